#pragma once

#include <memory>
#include <QAbstractItemModelTester>
#include <QString>
#include <QWidget>

class QAction;
class TCvSQLDatabase;
class TfraAttachments;

// The attachments frame in a window of its own over the Permit_Attachments table of a connection,
// its file launcher opening nothing, its grid's model watched by QAbstractItemModelTester for as
// long as the frame lives.
class TAttachmentsFrameFixture
{
public:
    static constexpr const char* Owner = "PermitKey000000000001";

    // bound: attached to the permit Owner at once (else by Bind).
    explicit TAttachmentsFrameFixture(TCvSQLDatabase* connection, bool bound = true);
    ~TAttachmentsFrameFixture();
    TAttachmentsFrameFixture(const TAttachmentsFrameFixture&) = delete;
    TAttachmentsFrameFixture& operator=(const TAttachmentsFrameFixture&) = delete;

    void Bind();
    QWidget* Host() const { return m_host.get(); }
    TfraAttachments* Frame() const { return m_frame; }
    // A control or an action of the frame by object name; null when there is none.
    QWidget* Control(const char* name) const;
    QAction* Action(const char* name) const;

private:
    TCvSQLDatabase* m_connection;
    std::unique_ptr<QWidget> m_host;
    TfraAttachments* m_frame;
    std::unique_ptr<QAbstractItemModelTester> m_modelTester;
};
