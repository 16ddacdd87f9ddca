#pragma once

#include "CvMSAccess.h"
#include "utAttachmentInfo.h"

#include <functional>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>

class TCvAttachmentBlobs;
class TCvAttachmentListQuery;
class TCvFileTypeImages;
class TCvSQLDatabase;
class QIODevice;

// Reports a transfer's progress: the share done in percent and a text for the user.
using TCvProgressEvent = std::function<void(QObject* Sender, int APercentDone, const QString& AMsg)>;

// The attachment store: files of any kind, and web links, kept in the blob column of a table of
// rows tied to an owning record by one or more key columns. It lists one owner's attachments
// with a display size and a file-type icon, moves files into and out of the blob in chunks, and
// opens an attachment with the program the desktop associates with its type, through a
// read-only temporary copy that is deleted with the store. A blob moves one chunk at a time in
// both directions (TCvAttachmentBlobs), so a file of any size costs one chunk of memory.
//
// Table shape: UniqueKey, the owner key column(s), Description, FileName, DateAdded, Comments,
// Attachment (blob) and AddedByFKey.
class TdtmAttachments : public QObject
{
    Q_OBJECT
public:
    // How a launch ended: the file or link went to an application, the launcher found none for
    // it, or the launcher could not be run at all.
    enum class TLaunchOutcome
    {
        Opened,
        NoApplication,
        NotRun
    };
    // Told once, when the launcher is done with the file or link; for NotRun, why says what could
    // not be run.
    using TLaunchFinished = std::function<void(TLaunchOutcome outcome, const QString& why)>;
    // Hands a file or link to the desktop and returns without waiting for it.
    using TFileLauncher = std::function<void(const QUrl& url, const TLaunchFinished& finished)>;
    using TNotifyEvent = std::function<void(QObject* Sender)>;

    static constexpr int ChunkSize = 512000;
    static constexpr int MaxFileNameLength = 75;

    explicit TdtmAttachments(QObject* owner = nullptr);
    ~TdtmAttachments() override;

    TCvSQLDatabase* Connection() const;
    // Chunk size of blob transfers; tests make it small to cross many chunk boundaries.
    int ChunkSizeInUse() const { return m_chunkSize; }
    void SetChunkSize(int chunkSize) { m_chunkSize = chunkSize; }
    void SetConnection(TCvSQLDatabase* connection);
    QString TableName() const { return m_tableName; }
    // Does not reopen the list.
    void SetTableName(const QString& tableName);
    QString AttachedToFKeyFields() const { return m_attachedToFKeyFields; }
    // ";"-separated owner key columns; does not reopen the list.
    void SetAttachedToFKeyFields(const QString& fields);
    QString AttachedToFKey() const { return m_attachedToFKey; }
    // ";"-separated owner key values, paired in order with the key columns. Opens the list, or
    // closes it for a blank value.
    void SetAttachedToFKey(const QString& keyValues);
    QString UserFKey() const { return m_userFKey; }
    void SetUserFKey(const QString& userFKey) { m_userFKey = userFKey; }
    QString AdditionalFieldsForDisplay() const { return m_additionalFieldsForDisplay; }
    // ";"-separated further columns for the list, from its next opening.
    void SetAdditionalFieldsForDisplay(const QString& fields);

    int RecordCount() const;
    // Every listed attachment, built at first read after the list changed.
    const TCvAttachmentInfoList& AttachmentList();
    // The list's current row, read anew at each call; null when the list has no row.
    const TCvAttachmentInfo* CurrentAttachment();

    TCvAttachmentListQuery* qryAttachmentList() const { return m_qryAttachmentList; }
    TCvMSQuery* qryOneAttachment() const { return m_qryOneAttachment; }
    // The images behind the list's IconIndex, kept by the list's viewer; none: every row shows 0.
    void SetFileTypeImages(TCvFileTypeImages* images) { m_fileTypeImages = images; }

    // Events: a row is about to be appended to, or was appended to, the one-row query (Sender:
    // that query); a list row is about to be deleted (Sender: the list query); the attachment
    // list was cleared (no Sender).
    TNotifyEvent OnAttachmentBeforeInsert, OnAttachmentAdded, OnAttachmentBeforeDelete, OnAttachmentsUpdated;

    // The desktop's opener of files and links (DesktopLauncher()), replaced by tests.
    void SetFileLauncher(TFileLauncher launcher) { m_launcher = std::move(launcher); }
    // Starts the program given (the desktop's xdg-open by default) on the file or link, which
    // finds the application for it, and returns at once. The outcome comes from the event loop:
    // NotRun, naming the program, when it cannot be started; NoApplication when it soon ends with
    // a failure (no application, or none that could run); Opened when it ends well, or when it
    // is still running once it has had its time to fail (it then runs the application itself,
    // whose end says nothing about the opening). The launcher belongs to the application object,
    // so it outlives the window that started it and is freed when it ends.
    static TFileLauncher DesktopLauncher(const QString& program = QStringLiteral("xdg-open"));

    // The largest file the connection's back end stores (at most 2 GB).
    qint64 MaxAttachmentSize();
    // "[path] is too large to be added as an attachment." with the back end's limit.
    QString TooLargeMessage(const QString& AFileName);

    // Appends a row for the current owner holding a one-byte placeholder; returns its key. Starts
    // no transaction: callers wrap it.
    QString CreateAttachmentRecord();
    // Writes a file into an existing row; false when there is no such row. Only a regular file
    // within MaxAttachmentSize is taken, and one that changes size while it is read is refused;
    // the write runs in a transaction (a savepoint in the caller's), so a failure leaves the
    // previous content.
    bool LoadAttachmentFromFile(const QString& AUniqueKey, const QString& AFileName,
                                const TCvProgressEvent& AOnProgress = {});
    // A new row holding the file and, when not empty, the comments; all or nothing. Returns the
    // new key.
    QString AddFileAttachment(const QString& AFileName, const QString& AComments = QString(),
                              const TCvProgressEvent& AOnProgress = {});
    // Whether a file of the given size (-1: none) is to be added; may say why not.
    using TAcceptFile = std::function<bool(const QString& fileName, qint64 size)>;
    // Adds the files in one transaction, with one list requery at the end. A file accept turns
    // down is skipped; any failure undoes the whole batch and passes on. Returns the new keys.
    QStringList AddFileAttachments(const QStringList& AFileNames, const TAcceptFile& AAccept,
                                   const TCvProgressEvent& AOnProgress = {});
    // Writes a row's blob into a file; false, creating no file, when the blob is null. The file is
    // written beside the target and renamed over it at the end, so a failure leaves an existing
    // file as it was.
    bool SaveAttachmentToFile(const QString& AUniqueKey, const QString& AFileName,
                              const TCvProgressEvent& AOnProgress = {});
    // Writes the rows into APath, ordered by file name; true when at least one file was written.
    bool SaveAttachmentsToFolder(const QStringList& AUniqueKeys, const QString& APath, bool AMakeFileNamesUnique,
                                 const TCvProgressEvent& AOnProgress = {});
    bool SaveAttachmentsToFolder(const TCvAttachmentInfoList& AAttachments, const QString& APath,
                                 bool AMakeFileNamesUnique, const TCvProgressEvent& AOnProgress = {});
    // Opens a link with the desktop, or a file through a read-only temporary copy, and returns once
    // the launcher is started. A launcher's failure is told when it comes, as an error message
    // (TCvPrompts). A copy stays until its launcher is done with it, even when the store goes first.
    void OpenAttachment(const QString& AUniqueKey, const TCvProgressEvent& AOnProgress = {});
    // Stores a link as an Internet-shortcut text; returns the new key. A link with a line break
    // is refused, since the shortcut would not read it back.
    QString AddURLAttachment(const QString& AURL);
    // Stores JPEG file bytes under AFileName; returns the new key.
    QString AddImageAttachment(const QByteArray& AJPEGData, const QString& AFileName);

    // Requeries the list and stays on the same row. Between BeginUpdate and EndUpdate the requery
    // waits for EndUpdate, which then moves to the last row added, so adding many files costs
    // one requery.
    void RefreshDataSet();
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();
    bool DataSetActive() const;
    bool LocateAttachment(const QString& AUniqueKey);

    // The name without any of \ / : * ? < > |.
    static QString CleanFileName(const QString& AFileName);
    // The temporary copies made so far.
    QStringList TempFiles() const { return m_tempFiles; }

private:
    void CheckOwnerKey() const;
    void OpenList();
    void ClearAttachmentList();
    int IconIndexFor(const QString& fileName);
    TCvAttachmentBlobs& Blobs();
    void ReopenOneAttachment(const QString& uniqueKey);
    // Runs a change of the one-row query; when it fails, an unposted edit or insert is dropped.
    void ChangeOneAttachment(const std::function<void(TCvMSQuery& row)>& change);
    QString AddAttachmentWithContent(const QString& fileName, const QByteArray& content, const QString& comments);
    // Replaces the row's blob with size bytes of source, chunk by chunk.
    void WriteBlob(const QString& uniqueKey, QIODevice& source, qint64 size, const QString& sourceName,
                   const TCvProgressEvent& onProgress);
    void RefreshAndLocate(const QString& uniqueKey);
    // Hands url to the launcher; copy names the temporary copy it opens (none for a link, which
    // may name any file). A failure is told as failure followed by the launcher's reason, or by
    // noApplication when it found no application.
    void Launch(const QUrl& url, const QString& copy, const QString& failure, const QString& noApplication);
    std::unique_ptr<TCvAttachmentInfo> InfoFromCurrentRow() const;
    void ReportProgress(const TCvProgressEvent& onProgress, qint64 done, qint64 total);

    TCvAttachmentListQuery* m_qryAttachmentList;
    TCvMSQuery* m_qryOneAttachment;
    std::unique_ptr<TCvAttachmentBlobs> m_blobs;
    TCvFileTypeImages* m_fileTypeImages = nullptr;
    int m_chunkSize = ChunkSize;
    int m_updateCount = 0;
    bool m_refreshPending = false;
    QString m_lastAdded;
    QStringList m_tempFiles;
    QSet<QString> m_launching;       // copies whose launcher is not done with them yet
    QHash<QString, int> m_iconTypes; // upper-case extension -> image index
    QString m_attachedToFKey;
    QString m_attachedToFKeyFields;
    QString m_tableName;
    QString m_userFKey;
    QString m_additionalFieldsForDisplay;
    QStringList m_keyFields;
    QStringList m_keyValues;
    TCvAttachmentInfoList m_attachmentList;
    TCvAttachmentInfo m_currentAttachment;
    TFileLauncher m_launcher;
};
