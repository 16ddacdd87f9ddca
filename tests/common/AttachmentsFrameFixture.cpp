/*
 * Builds the attachments frame inside its own host widget and replaces its file launcher with one
 * that reports every file as opened at once. It also watches the model of the grid named
 * wdgrAttachments with QAbstractItemModelTester. Bind gives the frame the connection, the
 * Permit_Attachments table and Owner as its key.
 */
#include "AttachmentsFrameFixture.h"

#include "CvDBGrid.h"
#include "dmAttachments.h"
#include "faAttachments.h"

#include <QAction>

TAttachmentsFrameFixture::TAttachmentsFrameFixture(TCvSQLDatabase* connection, bool bound)
    : m_connection(connection), m_host(std::make_unique<QWidget>()), m_frame(new TfraAttachments(m_host.get()))
{
    m_frame->dtmAttachments()->SetFileLauncher([](const QUrl&, const TdtmAttachments::TLaunchFinished& finished) {
        finished(TdtmAttachments::TLaunchOutcome::Opened, QString());
    });
    m_modelTester = std::make_unique<QAbstractItemModelTester>(
        m_frame->findChild<TCvDBGrid*>(QStringLiteral("wdgrAttachments"))->model(),
        QAbstractItemModelTester::FailureReportingMode::QtTest);
    if (bound)
        Bind();
    m_host->resize(800, 400);
    m_host->show();
}

TAttachmentsFrameFixture::~TAttachmentsFrameFixture()
{
    // The tester goes before the host, which owns the frame and grid, so it never outlives the
    // model it watches.
    m_modelTester.reset();
    m_host.reset();
}

void TAttachmentsFrameFixture::Bind()
{
    m_frame->SetConnection(m_connection);
    m_frame->SetTableName(QStringLiteral("Permit_Attachments"));
    m_frame->SetAttachedToFKey(QLatin1String(Owner));
}

QWidget* TAttachmentsFrameFixture::Control(const char* name) const
{
    return m_frame->findChild<QWidget*>(QLatin1String(name));
}

QAction* TAttachmentsFrameFixture::Action(const char* name) const
{
    return m_frame->findChild<QAction*>(QLatin1String(name));
}
