/*
 * Runs the program's start-up: a splash window shows progress while the data modules are created
 * one after another under a single batch of configuration lookups, then the forms, then the
 * message loop. Every module and form goes through the create helper, which stores the new object
 * in its global pointer before anything else uses it. StepNames feeds the splash's progress text,
 * so its count and order must match the PrimaryStepIt calls in Run.
 */
#include "StartupSequence.h"

#include "CvApplication.h"
#include "CvConfigInfo.h"
#include "CvCrashHandler.h"
#include "dmAccess.h"
#include "dmEMPMAST.h"
#include "dmMastCfg.h"
#include "dmMNI.h"
#include "dmPermits.h"
#include "fmGeoValidation.h"
#include "fmPermitMain.h"
#include "fmSplash.h"
#include "PermitReportsLink.h"

#include <QApplication>

namespace {
// The factory builds a default-constructed T; appCreate picks TCvApplication::CreateForm,
// otherwise CreateOwned, and the result is cast back to T* and stored in the given global.
template <class T> T* create(T*& global, bool appCreate)
{
    const auto factory = [] { return new T; };
    global = static_cast<T*>(appCreate ? TCvApplication::CreateForm(factory) : TCvApplication::CreateOwned(factory));
    return global;
}
} // namespace

// Five names, read by index in Run, so a new step needs both a name here and a matching
// PrimaryStepIt call.
QStringList TStartupSequence::StepNames()
{
    return {QStringLiteral("Server Access Tables"), QStringLiteral("Configuration Tables"),
            QStringLiteral("MNI Tables"), QStringLiteral("Permit Tables"), QStringLiteral("User Interface")};
}

int TStartupSequence::Run()
{
    // Taken before any step, so a start that ended without an exit code can still be told apart
    // from one that raised an error.
    const int exceptionsBefore = TCvCrashHandler::ExceptionCount();
    frmSplash = static_cast<TfrmSplash*>(TCvApplication::CreateOwned([] { return new TfrmSplash; }));
    frmSplash->ShowProgress();
    frmSplash->show();
    TCvApplication::SetTitle(QStringLiteral("Permits & Registration"));

    const QStringList steps = StepNames();
    const int count = static_cast<int>(steps.size());
    {
        // The data modules look up each of their databases' settings in turn.
        const TCvConfigLookupBatch lookups;
        // Each step is announced with the step total before its modules are created.
        frmSplash->PrimaryStepIt(count, steps[0]);
        create(dtmAccess, false);
        create(dtmEMPMAST, false);
        frmSplash->PrimaryStepIt(count, steps[1]);
        create(dtmMastCfg, false);
        frmSplash->PrimaryStepIt(count, steps[2]);
        create(dtmMNI, false);
        frmSplash->PrimaryStepIt(count, steps[3]);
        create(dtmPermits, false);
    }
    frmSplash->PrimaryStepIt(count, steps[4]);
    // The main window frees the splash, logs the user in and may refuse them.
    create(frmPermitMain, true);
    CreatePermitReportsForm();
    create(frmGeoValidation, true);

    // Either the application was told to end during start-up or the main form reports that it did
    // not start.
    if (TCvApplication::Terminated() || !frmPermitMain->Started()) {
        // A start that ended on an error (the login's included) is a failed start.
        if (TCvApplication::ExitCode() == 0 && TCvCrashHandler::ExceptionCount() > exceptionsBefore)
            return 1;
        return TCvApplication::ExitCode();
    }
    frmPermitMain->show();
    // Showing the main form can itself end the application, in which case the loop is not entered.
    if (TCvApplication::Terminated())
        return TCvApplication::ExitCode();
    return QApplication::exec();
}
