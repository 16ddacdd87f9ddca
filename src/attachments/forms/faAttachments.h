#pragma once

#include "CvUserAccessLib.h"
#include "dmAttachments.h"

#include <functional>
#include <memory>
#include <QWidget>

namespace Ui {
class TfraAttachments;
}

class QAction;
class QMenu;
class TCvAttachmentListModel;
class TCvFileTypeIconList;
class TCvGridSorter;

// One owner's attachments: a grid of files with icon, name, size, date and comments, tool buttons,
// a grid menu and an Add menu. The frame owns its store; a host sets a connection, a table name
// and an owner key, and the rights (AccessDelete, EditingEnabled).
//
// Capture devices add their commands to the Add menu with AddSourceAction and store what they
// captured with AddFileAttachment (a file, with comments) or AddImageAttachment (JPEG bytes, with
// the file name asked of the user).
class TfraAttachments : public QWidget
{
    Q_OBJECT
    Q_CLASSINFO("HelpPage", "attachments.html")
public:
    using TNotifyEvent = TdtmAttachments::TNotifyEvent;
    using TMenuEvent = std::function<void(QMenu* menu)>;

    explicit TfraAttachments(QWidget* parent = nullptr);
    ~TfraAttachments() override;

    TCvSQLDatabase* Connection() const { return m_store->Connection(); }
    void SetConnection(TCvSQLDatabase* connection) { m_store->SetConnection(connection); }
    QString TableName() const { return m_store->TableName(); }
    void SetTableName(const QString& tableName) { m_store->SetTableName(tableName); }
    QString AttachedToFKeyFields() const { return m_store->AttachedToFKeyFields(); }
    void SetAttachedToFKeyFields(const QString& fields) { m_store->SetAttachedToFKeyFields(fields); }
    QString AttachedToFKey() const { return m_store->AttachedToFKey(); }
    // Opens the list for the owner (closes it for a blank key) and updates the commands.
    void SetAttachedToFKey(const QString& keyValues);
    QString AdditionalFieldsForDisplay() const { return m_store->AdditionalFieldsForDisplay(); }
    void SetAdditionalFieldsForDisplay(const QString& fields) { m_store->SetAdditionalFieldsForDisplay(fields); }
    QString UserFKey() const { return m_store->UserFKey(); }
    void SetUserFKey(const QString& userFKey) { m_store->SetUserFKey(userFKey); }
    int RecordCount() const { return m_store->RecordCount(); }
    // salNone: no deleting; salLimited: only rows whose AddedByFKey equals UserFKey; salFull: any.
    TCvAccessLevel AccessDelete() const { return m_accessDelete; }
    void SetAccessDelete(TCvAccessLevel access);
    // True only while set and the list is open.
    bool EditingEnabled() const;
    void SetEditingEnabled(bool enabled);
    TdtmAttachments* dtmAttachments() const { return m_store.get(); }

    void SetOnAttachmentAdded(TNotifyEvent event) { m_store->OnAttachmentAdded = std::move(event); }
    void SetOnAttachmentBeforeInsert(TNotifyEvent event) { m_store->OnAttachmentBeforeInsert = std::move(event); }
    void SetOnAttachmentBeforeDelete(TNotifyEvent event) { m_store->OnAttachmentBeforeDelete = std::move(event); }
    void SetOnAttachmentsUpdated(TNotifyEvent event) { m_store->OnAttachmentsUpdated = std::move(event); }
    // Fired with the Add menu each time it opens.
    TMenuEvent OnBeforeAddPopup;

    // The Add menu; AddSourceAction appends a capture device's command to it.
    QMenu* pmAddSourceMenu() const { return m_addMenu; }
    void AddSourceAction(QAction* action);

    // Stores one file with its comments, in one transaction, with progress. False, after saying
    // why, when it could not be stored; nothing of it is then kept.
    bool AddFileAttachment(const QString& fileName, const QString& comments = QString());
    // Asks for a file name (proposedName as the start, prompt as the question) and stores the JPEG
    // bytes under it, with ".jpg" as its extension. False when cancelled or, after saying why,
    // when it could not be stored.
    bool AddImageAttachment(const QByteArray& jpegData, const QString& proposedName, const QString& prompt);
    // Asks for a file name until it is valid or cancelled; the name then ends in extension.
    bool PromptForFileName(const QString& prompt, const QString& proposedName, const QString& extension,
                           QString& fileName);

    // The commands, as the buttons, menus, keys and drops run them.
    void tbAddClick();
    void AddFromFileClick();
    void AddFromScannerClick();
    void AddFromClipboardClick();
    void AddFromRecorderClick();
    void AddFromCameraClick();
    void AddURLClick();
    void OpenClick();
    void SaveAsClick();
    void DeleteClick();
    void EditCommentsClick();
    void RefreshClick();

    // Gives the grid the focus when it can take it.
    void SetFocus();
    void UpdateCommandStates();

protected:
    // How the frame talks to the user; a host may override each. Its commands' errors follow the
    // windows' rule (RunHandler).
    virtual void ShowInformation(const QString& Msg);
    virtual bool Confirm(const QString& Msg);
    virtual bool InputFileName(const QString& Caption, const QString& Prompt, QString& Value);
    virtual bool InputURL(const QString& Caption, const QString& Prompt, QString& Value);
    // False, after saying so, when the file is larger than the database holds.
    virtual bool CheckFileSize(const QString& FileName, qint64 Size);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateActions();
    // Stores files in one transaction, with progress: a file over the size limit is said so and
    // skipped, any other failure rolls the whole batch back and passes on.
    void AddFiles(const QStringList& fileNames);
    void SetupGrid();
    bool HasRows() const;
    bool CanDeleteCurrent() const;
    // Runs a command unless a parent of the frame is hidden; errors become messages.
    void RunCommand(const std::function<void()>& command, bool refocus = true);
    // Runs store work with the hourglass and the progress panel.
    void WithProgress(const std::function<void(const TCvProgressEvent&)>& work);
    void CentreProgressPanel();
    QString CurrentKey() const;

    std::unique_ptr<Ui::TfraAttachments> ui;
    std::unique_ptr<TdtmAttachments> m_store;
    std::unique_ptr<TCvFileTypeIconList> m_icons;
    TCvAttachmentListModel* m_model = nullptr;
    TCvGridSorter* m_gridSorter = nullptr;
    QMenu* m_gridMenu = nullptr;
    QMenu* m_addMenu = nullptr;
    QAction* m_actAddFromFile = nullptr;
    QAction* m_actAddFromClipboard = nullptr;
    QAction* m_actAddURL = nullptr;
    QAction* m_actOpen = nullptr;
    QAction* m_actSaveAs = nullptr;
    QAction* m_actDelete = nullptr;
    QAction* m_actEditComments = nullptr;
    TCvAccessLevel m_accessDelete = salFull;
    bool m_editingEnabled = true;
};
