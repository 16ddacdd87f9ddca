#pragma once

// The start of every test program: the application object Qt Test would make, then what the
// program's own main installs, so a test runs against the wiring the program has. A test without
// windows (PR_TEST_GUILESS_MAIN) links no window library and gets the server routines only.
#include "SuiteRoutines.h"

#include <QtTest>

#ifdef QT_WIDGETS_LIB
#include "CvCrashHandler.h"
#include "CvWidgetServices.h"
#endif

inline void InstallTestServices()
{
#ifdef QT_WIDGETS_LIB
    InstallUiServices();
    InstallErrorRouting();
#endif
    TSuiteRoutines::RegisterAll();
}

#define PR_TEST_MAIN(TestObject) QTEST_MAIN_WRAPPER(TestObject, QTEST_MAIN_SETUP() InstallTestServices();)
#define PR_TEST_GUILESS_MAIN(TestObject)                                                                               \
    QTEST_MAIN_WRAPPER(TestObject, QTEST_QAPP_SETUP(QCoreApplication) InstallTestServices();)
