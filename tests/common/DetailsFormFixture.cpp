/*
 * Drives the permit details form for tests: Start makes the global modules and main window once,
 * Show reopens the view query on the permit and creates the form over the main window, and Open
 * also waits until the form is active and deals with the status list that drops down on opening.
 * The destructor frees the form first, then the main window, then the modules.
 */
#include "DetailsFormFixture.h"

#include "CvDBLib.h"
#include "dmPermits.h"
#include "fmPermitMain.h"
#include "fmViewPermit.h"
#include "PermitModules.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QtTest>

TDetailsFormFixture::TDetailsFormFixture() = default;

TDetailsFormFixture::~TDetailsFormFixture()
{
    m_form.reset();
    // Modules are destroyed only when Start made them, so an unused fixture leaves the globals
    // alone.
    if (m_main) {
        m_main.reset();
        TPermitModules::Destroy();
    }
}

QWidget* TDetailsFormFixture::FormWidget() const
{
    return m_form.get();
}

void TDetailsFormFixture::Start(const QString& user)
{
    // A later call, even for another user, keeps the modules and main window made for the first
    // user.
    if (m_main)
        return;
    TPermitModules::Create(user);
    m_main = std::make_unique<TfrmPermitMain>();
}

void TDetailsFormFixture::Show(const QString& user, const QString& permitNo)
{
    Start(user);
    ReopenDataSet(dtmPermits->qryViewPermit(), QStringLiteral("PermitNo"), permitNo);
    m_form = std::make_unique<TfrmViewPermit>(m_main.get());
    m_form->show();
}

void TDetailsFormFixture::Open(const QString& user, const QString& permitNo, bool keepStatusList)
{
    Show(user, permitNo);
    m_form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
    auto* status = Child<QComboBox>("dbcbPermitStatus");
    // Only an enabled list is waited for as dropped down, so a read-only permit opens without
    // waiting.
    if (status->isEnabled())
        QTRY_VERIFY(status->view()->isVisible());
    if (keepStatusList)
        return;
    status->hidePopup();
    // The closed list's window keeps the activation on the offscreen platform.
    QApplication::setActiveWindow(m_form.get());
    QVERIFY(m_form->isActiveWindow());
}

void TDetailsFormFixture::CloseAndReopen(const QString& user, const QString& permitNo)
{
    QVERIFY(m_form->close());
    m_form.reset();
    // Reopens with keepStatusList false, so the status list ends closed.
    Open(user, permitNo);
}

void TDetailsFormFixture::Release()
{
    m_form.reset();
}
