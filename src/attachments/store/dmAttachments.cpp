/*
 * Stores one owner's attachments. A list query shows the owner's rows with computed icon and size
 * columns, and a one-row query inserts and edits a single row. Blob bytes go through a back end
 * built for the current connection and table, and that back end is dropped whenever either one
 * changes. An add creates the row with a one-byte placeholder, writes the file in chunks inside a
 * transaction and then requeries and locates the row; BeginUpdate and EndUpdate hold that requery
 * back during a batch. Opening saves a read-only temporary copy and hands it to a launcher; copies
 * are removed at destruction unless their launcher still runs. A connection must be set before an
 * owner key, because Blobs throws without one.
 */
#include "dmAttachments.h"

#include "_stdlib.h"
#include "CvAttachmentBlobs.h"
#include "CvAttachmentListQuery.h"
#include "CvClock.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvFileTypeImages.h"
#include "CvIniFile.h"
#include "CvPrompts.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvTransaction.h"
#include "CvUniqueID.h"
#include "utFileSysUtils.h"

#include <cmath>
#include <fcntl.h>
#include <memory>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <QProcess>
#include <QSaveFile>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kProgressText = QStringLiteral("Processing attachment...");
// How long a launcher is given to say it found no application; xdg-open says so well within it.
constexpr int kLauncherAnswerMs = 2000;

// Removes a read-only temporary copy; one still open in another program goes all the same.
void RemoveTempCopy(const QString& path)
{
    // The copy was made owner-read-only when it was opened; the owner's write permission is put
    // back before the copy is removed.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    QFile::remove(path);
}

// The name after the last folder delimiter of either kind.
QString NameWithoutFolder(const QString& path)
{
    // Either delimiter counts: "C:\docs/a.txt" gives "a.txt", and a name without one is returned
    // whole, because -1 + 1 is 0.
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

QString ChangeFileExt(const QString& name, const QString& extension)
{
    // "page.html" with ".url" gives "page.url"; a name without a point simply gets the extension
    // appended.
    const qsizetype point = name.lastIndexOf(QLatin1Char('.'));
    return (point < 0 ? name : name.left(point)) + extension;
}

QString UpperExtension(const QString& fileName)
{
    // The extension keeps its point and is upper-cased: "report.pdf" gives ".PDF", and a name
    // without a point gives an empty string.
    const QString name = NameWithoutFolder(fileName);
    const qsizetype point = name.lastIndexOf(QLatin1Char('.'));
    return point < 0 ? QString() : name.mid(point).toUpper();
}

QString NativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// Opens a file to be attached. Only a regular file is taken: a FIFO or a device would block the
// read or never end. The type is checked on the opened descriptor, without blocking on a FIFO.
void OpenSourceFile(QFile& file, const QString& path)
{
    // O_NONBLOCK lets the open of a FIFO with no writer return at once instead of waiting;
    // O_CLOEXEC keeps launched programs from inheriting the descriptor.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2")
                            .arg(NativePath(path), QString::fromLocal8Bit(strerror(errno))));
    struct stat status = {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        throw Exception(QStringLiteral("\"%1\" is not a regular file and cannot be attached.").arg(NativePath(path)));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Unbuffered makes each chunk read go straight to the descriptor; AutoCloseHandle gives the
    // descriptor to the QFile, so it is closed here only when that hand-over fails.
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(NativePath(path), file.errorString()));
    }
}

Exception CannotRead(const QString& path, const QFileDevice& file)
{
    return Exception(QStringLiteral("The file \"%1\" could not be read (%2); nothing was stored.")
                         .arg(NativePath(path), file.errorString()));
}

Exception ChangedWhileRead(const QString& path)
{
    return Exception(
        QStringLiteral("The file \"%1\" changed while it was being read; nothing was stored.").arg(NativePath(path)));
}

QStringList SplitKeys(const QString& text)
{
    QStringList items;
    // Items are split on ";" and trimmed, and blank items are dropped: "A; ;B;;C " gives A, B and
    // C.
    for (const QString& item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            items.append(item.trimmed());
    return items;
}
} // namespace

TdtmAttachments::TdtmAttachments(QObject* owner)
    : QObject(owner), m_qryAttachmentList(new TCvAttachmentListQuery(this)), m_qryOneAttachment(new TCvMSQuery(this)),
      m_attachedToFKeyFields(QStringLiteral("AttachedToFKey")), m_keyFields{QStringLiteral("AttachedToFKey")},
      m_launcher(DesktopLauncher())
{
    setObjectName(QStringLiteral("dtmAttachments"));

    m_qryAttachmentList->setObjectName(QStringLiteral("qryAttachmentList"));
    // Size comes from the server (the line is the back end's length expression, set at opening),
    // so the list never fetches a blob.
    m_qryAttachmentList->SetSQL({QStringLiteral("SELECT"), QStringLiteral("Description,"), QStringLiteral("FileName,"),
                                 QStringLiteral("DateAdded,"), QStringLiteral("Comments,"),
                                 QStringLiteral("CAST(COALESCE(length(Attachment), 0) AS BIGINT) AS Size,"),
                                 QStringLiteral("AddedByFKey,"), QStringLiteral("UniqueKey"),
                                 QStringLiteral("&AdditionalFields"), QStringLiteral("FROM"),
                                 QStringLiteral("&TableName"), QStringLiteral("WHERE"), QStringLiteral("1 = 1"),
                                 QStringLiteral("ORDER BY"), QStringLiteral("FileName")});
    // Until SetTableName is called, both the macro and the updating table name Attachments.
    m_qryAttachmentList->MacroByName(QStringLiteral("TableName")).Value = QStringLiteral("Attachments");
    m_qryAttachmentList->SetUpdatingTable(QStringLiteral("Attachments"));
    m_qryAttachmentList->SetOnIconIndex([this](const QString& fileName) { return IconIndexFor(fileName); });
    // Each reopen, post and delete drops the cached info list and fires OnAttachmentsUpdated with
    // a null data set.
    m_qryAttachmentList->AfterOpen = [this](TCvDataSet*) { ClearAttachmentList(); };
    m_qryAttachmentList->AfterPost = [this](TCvDataSet*) { ClearAttachmentList(); };
    m_qryAttachmentList->AfterDelete = [this](TCvDataSet*) { ClearAttachmentList(); };
    m_qryAttachmentList->BeforeDelete = [this](TCvDataSet* dataSet) {
        if (OnAttachmentBeforeDelete)
            OnAttachmentBeforeDelete(dataSet);
    };

    m_qryOneAttachment->setObjectName(QStringLiteral("qryOneAttachment"));
    // Every column but the blob, which moves only in chunks (the line is set at each opening).
    m_qryOneAttachment->SetSQL({QStringLiteral("SELECT"), QStringLiteral("*"), QStringLiteral("FROM"),
                                QStringLiteral("&TableName"), QStringLiteral("WHERE"),
                                QStringLiteral("UniqueKey = :UniqueKey")});
    m_qryOneAttachment->BeforeInsert = [this](TCvDataSet* dataSet) {
        if (OnAttachmentBeforeInsert)
            OnAttachmentBeforeInsert(dataSet);
    };
    m_qryOneAttachment->AfterInsert = [this](TCvDataSet* dataSet) {
        if (OnAttachmentAdded)
            OnAttachmentAdded(dataSet);
    };
}

TdtmAttachments::~TdtmAttachments()
{
    // A copy whose launcher still runs goes when the launcher ends; the run's temporary folder
    // goes at exit.
    for (const QString& path : std::as_const(m_tempFiles))
        if (!m_launching.contains(path))
            RemoveTempCopy(path);
}

TCvSQLDatabase* TdtmAttachments::Connection() const
{
    return m_qryAttachmentList->Connection();
}

void TdtmAttachments::SetConnection(TCvSQLDatabase* connection)
{
    m_qryAttachmentList->SetConnection(connection);
    m_qryOneAttachment->SetConnection(connection);
    // The back end is built for one connection, so the next Blobs call makes it again for the new
    // one.
    m_blobs.reset();
}

void TdtmAttachments::SetTableName(const QString& tableName)
{
    m_tableName = tableName;
    for (TCvMSQuery* query : {static_cast<TCvMSQuery*>(m_qryAttachmentList), m_qryOneAttachment}) {
        query->MacroByName(QStringLiteral("TableName")).Value = tableName;
        query->SetUpdatingTable(tableName);
    }
    m_blobs.reset();
}

TCvAttachmentBlobs& TdtmAttachments::Blobs()
{
    // Everything that touches blob bytes goes through here, so an unset connection fails with a
    // message before any SQL is run.
    if (!Connection())
        throw EDatabaseError(QStringLiteral("The attachment store has no connection."));
    if (!m_blobs)
        m_blobs = TCvAttachmentBlobs::For(Connection(), m_tableName);
    return *m_blobs;
}

qint64 TdtmAttachments::MaxAttachmentSize()
{
    return Blobs().MaxSize();
}

QString TdtmAttachments::TooLargeMessage(const QString& AFileName)
{
    // The limit is written with US grouping, so 2147483648 reads "2,147,483,648".
    return QStringLiteral("[%1] is too large to be added as an attachment.").arg(AFileName) +
           QStringLiteral("\nThis database holds attachments of up to %1 bytes.")
               .arg(QLocale(QLocale::English, QLocale::UnitedStates).toString(MaxAttachmentSize()));
}

void TdtmAttachments::SetAttachedToFKeyFields(const QString& fields)
{
    m_attachedToFKeyFields = fields;
    // "OwnerType; OwnerId" gives the key columns OwnerType and OwnerId, in that order.
    m_keyFields = SplitKeys(fields);
}

void TdtmAttachments::SetAttachedToFKey(const QString& keyValues)
{
    m_attachedToFKey = keyValues;
    if (keyValues.trimmed().isEmpty()) {
        m_qryAttachmentList->Close();
        ClearAttachmentList();
        return;
    }
    // Only ";" separates values; a blank or quote inside a key stays part of it.
    m_keyValues = SplitKeys(keyValues);
    OpenList();
}

void TdtmAttachments::CheckOwnerKey() const
{
    // Fewer values than columns are accepted: only the first columns are then matched, one per
    // value.
    if (m_keyValues.size() > m_keyFields.size())
        throw EDatabaseError(
            QStringLiteral("There are more owner key values than owner key columns (%1).").arg(m_attachedToFKeyFields));
}

void TdtmAttachments::OpenList()
{
    CheckOwnerKey();
    TCvAttachmentBlobs& blobs = Blobs();
    // The Size expression may call server functions, so they are checked before the list is
    // opened.
    blobs.Prepare();
    QString where = QStringLiteral("1 = 1");
    for (int i = 0; i < m_keyValues.size(); ++i)
        where += QStringLiteral(" AND ") + m_keyFields[i] + QStringLiteral(" = :OwnerKey") + QString::number(i);
    m_qryAttachmentList->Close();
    QStringList& sql = m_qryAttachmentList->SQL();
    // The line after "WHERE" holds the filter.
    sql[sql.indexOf(QStringLiteral("WHERE")) + 1] = where;
    // Index 5 is the Size line (SELECT, Description, FileName, DateAdded and Comments come before
    // it), now rewritten with the back end's length expression.
    sql[5] = QStringLiteral("CAST(COALESCE(") + blobs.LengthExpression() + QStringLiteral(", 0) AS BIGINT) AS Size,");
    for (int i = 0; i < m_keyValues.size(); ++i)
        m_qryAttachmentList->ParamByName(QStringLiteral("OwnerKey") + QString::number(i)).Value = m_keyValues[i];
    m_qryAttachmentList->Open();
}

void TdtmAttachments::SetAdditionalFieldsForDisplay(const QString& fields)
{
    m_additionalFieldsForDisplay = fields;
    QString macro;
    for (const QString& field : SplitKeys(fields))
        macro += QStringLiteral(", ") + field;
    // Each display field is prefixed with ", " to follow the UniqueKey line: "Ref; Notes" gives ",
    // Ref, Notes".
    m_qryAttachmentList->MacroByName(QStringLiteral("AdditionalFields")).Value = macro;
}

int TdtmAttachments::RecordCount() const
{
    // A closed list counts as 0 rows, not as an error.
    return m_qryAttachmentList->Active() ? m_qryAttachmentList->RecordCount() : 0;
}

bool TdtmAttachments::DataSetActive() const
{
    return m_qryAttachmentList->Active();
}

void TdtmAttachments::ClearAttachmentList()
{
    m_attachmentList.Clear();
    if (OnAttachmentsUpdated)
        OnAttachmentsUpdated(nullptr);
}

int TdtmAttachments::IconIndexFor(const QString& fileName)
{
    const QString extension = UpperExtension(fileName);
    // The cache is keyed by upper-case extension, so "a.PDF" and "b.pdf" share one image.
    const auto cached = m_iconTypes.constFind(extension);
    if (cached != m_iconTypes.constEnd())
        return *cached;
    // Without an images object every type gets 0, and that answer is cached like any other.
    const int index = m_fileTypeImages ? m_fileTypeImages->AddImageFor(NameWithoutFolder(fileName)) : 0;
    // A type without an image is remembered too, so the lookup runs once per type.
    m_iconTypes.insert(extension, index);
    return index;
}

std::unique_ptr<TCvAttachmentInfo> TdtmAttachments::InfoFromCurrentRow() const
{
    const TCvAttachmentListQuery& list = *m_qryAttachmentList;
    auto info = std::make_unique<TCvAttachmentInfo>();
    info->UniqueKey = list.FieldByName(QStringLiteral("UniqueKey")).AsString();
    info->FileName = list.FieldByName(QStringLiteral("FileName")).AsString();
    info->Size = list.FieldByName(QStringLiteral("Size")).Value().toLongLong();
    info->DateAdded = list.FieldByName(QStringLiteral("DateAdded")).AsDateTime();
    info->Comments = list.FieldByName(QStringLiteral("Comments")).AsString();
    info->AddedByFKey = list.FieldByName(QStringLiteral("AddedByFKey")).AsString();
    info->IconIndex = list.FieldByName(QStringLiteral("IconIndex")).AsInteger();
    return info;
}

const TCvAttachmentInfoList& TdtmAttachments::AttachmentList()
{
    TCvAttachmentListQuery& list = *m_qryAttachmentList;
    // The list is built only when the cache is empty and the query is open with rows; the loop
    // moves the cursor, so the record number is put back on success and on failure alike.
    if (m_attachmentList.IsEmpty() && list.Active() && !list.IsEmpty()) {
        const int recNo = list.RecNo();
        try {
            for (list.First(); !list.Eof(); list.Next())
                m_attachmentList.Add(InfoFromCurrentRow());
        } catch (...) {
            list.SetRecNo(recNo);
            throw;
        }
        list.SetRecNo(recNo);
    }
    return m_attachmentList;
}

const TCvAttachmentInfo* TdtmAttachments::CurrentAttachment()
{
    if (!m_qryAttachmentList->Active() || m_qryAttachmentList->IsEmpty())
        return nullptr;
    // The info is kept in a member, so the returned pointer stays valid until the next call
    // overwrites it.
    m_currentAttachment = std::move(*InfoFromCurrentRow());
    return &m_currentAttachment;
}

void TdtmAttachments::ReopenOneAttachment(const QString& uniqueKey)
{
    // The Attachment column is left out, so reopening a row never fetches its blob.
    QStringList columns{QStringLiteral("UniqueKey"), QStringLiteral("Description"), QStringLiteral("FileName"),
                        QStringLiteral("DateAdded"), QStringLiteral("Comments"),    QStringLiteral("AddedByFKey")};
    // Owner key columns and display fields are added once each, compared without regard to case,
    // so posting keeps their values.
    for (const QString& column : std::as_const(m_keyFields) + SplitKeys(m_additionalFieldsForDisplay))
        if (!columns.contains(column, Qt::CaseInsensitive))
            columns.append(column);
    m_qryOneAttachment->Close();
    // Index 1 is the column line of the one-row query.
    m_qryOneAttachment->SQL()[1] = columns.join(QStringLiteral(", "));
    ReopenDataSet(m_qryOneAttachment, QStringLiteral("UniqueKey"), uniqueKey);
}

QString TdtmAttachments::CreateAttachmentRecord()
{
    // Checking first means no row is created for a key that cannot be written.
    CheckOwnerKey();
    const QString key = NewUniqueKey();
    // The key is new, so this opens an empty result to which the row is appended.
    ReopenOneAttachment(key);
    ChangeOneAttachment([&](TCvMSQuery& row) {
        row.Append();
        row.FieldByName(QStringLiteral("UniqueKey")).SetAsString(key);
        for (int i = 0; i < m_keyValues.size(); ++i)
            row.FieldByName(m_keyFields[i]).SetAsString(m_keyValues[i]);
        row.FieldByName(QStringLiteral("AddedByFKey")).SetAsString(m_userFKey);
        row.FieldByName(QStringLiteral("DateAdded")).SetAsDateTime(TCvClock::Instance().Now());
        row.Post();
    });
    // The stored form of a row that has no file yet: one zero byte.
    Blobs().OpenWriter(key, 1)->Write(0, QByteArray(1, '\0'));
    return key;
}

void TdtmAttachments::ReportProgress(const TCvProgressEvent& onProgress, qint64 done, qint64 total)
{
    // Rounded to whole percent: 512 of 2048 gives 25, and a total of 0 gives 0 instead of dividing
    // by zero.
    if (onProgress)
        onProgress(this, total > 0 ? static_cast<int>(std::lround(double(done) * 100.0 / double(total))) : 0,
                   kProgressText);
}

void TdtmAttachments::WriteBlob(const QString& uniqueKey, QIODevice& source, qint64 size, const QString& sourceName,
                                const TCvProgressEvent& onProgress)
{
    // The writer is opened for the full size before any byte is read, so the back end holds a
    // value of that length from the start.
    const std::unique_ptr<TCvBlobWriter> writer = Blobs().OpenWriter(uniqueKey, size);
    QByteArray buffer;
    for (qint64 written = 0; written < size;) {
        // No more than one chunk is read, and never past size: with a size of 2.5 chunks the reads
        // are one chunk, one chunk, then half a chunk.
        buffer = source.read(std::min<qint64>(m_chunkSize, size - written));
        // An empty read before size is reached is a read error when the device reports one, and
        // otherwise a file that has shrunk.
        if (buffer.isEmpty()) {
            const auto* file = qobject_cast<QFileDevice*>(&source);
            if (file && file->error() != QFileDevice::NoError)
                throw CannotRead(sourceName, *file);
            throw ChangedWhileRead(sourceName); // it shrank
        }
        // Progress is reported before each write with the bytes already written, so a file of 2.5
        // chunks reports 0, 40 and 80 percent.
        ReportProgress(onProgress, written, size);
        writer->Write(written, buffer);
        written += buffer.size();
    }
    // The end must read as an end: a failing read there (a file that reports no size, as under
    // /proc, and fails when read) is an error too.
    char extra = 0;
    const qint64 beyond = source.read(&extra, 1);
    if (beyond < 0) {
        if (const auto* file = qobject_cast<QFileDevice*>(&source))
            throw CannotRead(sourceName, *file);
        throw ChangedWhileRead(sourceName);
    }
    if (beyond > 0)
        throw ChangedWhileRead(sourceName); // it grew
}

bool TdtmAttachments::LoadAttachmentFromFile(const QString& AUniqueKey, const QString& AFileName,
                                             const TCvProgressEvent& AOnProgress)
{
    ReopenOneAttachment(AUniqueKey);
    // A row missing for the key gives false before the file is even opened.
    if (m_qryOneAttachment->IsEmpty())
        return false;
    QFile file;
    OpenSourceFile(file, AFileName);
    const qint64 size = file.size();
    // The size is checked against the back end's limit before the transaction starts.
    if (size > MaxAttachmentSize())
        throw Exception(TooLargeMessage(AFileName));

    // Half a file is never kept.
    TCvTransaction transaction(*Connection());
    ChangeOneAttachment([&](TCvMSQuery& row) {
        row.Edit();
        // Only the name after the folder is stored, cut to MaxFileNameLength characters.
        row.FieldByName(QStringLiteral("FileName")).SetAsString(NameWithoutFolder(AFileName).left(MaxFileNameLength));
        row.Post();
        // The write runs inside ChangeOneAttachment, so a failed write also cancels any edit still
        // pending on the row.
        WriteBlob(AUniqueKey, file, size, AFileName, AOnProgress);
    });
    transaction.Commit();
    // The row is located in the list once the transaction has been committed.
    RefreshAndLocate(AUniqueKey);
    return true;
}

QString TdtmAttachments::AddFileAttachment(const QString& AFileName, const QString& AComments,
                                           const TCvProgressEvent& AOnProgress)
{
    // Creating the row, loading the file and setting the comments run in one transaction.
    TCvTransaction transaction(*Connection());
    const QString key = CreateAttachmentRecord();
    if (!LoadAttachmentFromFile(key, AFileName, AOnProgress))
        return QString();
    // Empty comments leave the Comments column as the new row set it.
    if (!AComments.isEmpty()) {
        ChangeOneAttachment([&](TCvMSQuery& row) {
            row.Edit();
            row.FieldByName(QStringLiteral("Comments")).SetAsString(AComments);
            row.Post();
        });
    }
    transaction.Commit();
    RefreshAndLocate(key);
    return key;
}

QStringList TdtmAttachments::AddFileAttachments(const QStringList& AFileNames, const TAcceptFile& AAccept,
                                                const TCvProgressEvent& AOnProgress)
{
    QStringList keys;
    BeginUpdate();
    try {
        TCvTransaction transaction(*Connection());
        const qsizetype count = AFileNames.size();
        for (qsizetype i = 0; i < count; ++i) {
            const QString& fileName = AFileNames[i];
            const QFileInfo info(fileName);
            // The accept callback gets each file's size, or -1 when the file does not exist; a
            // refused file gets no row and no key.
            if (AAccept && !AAccept(fileName, info.exists() ? info.size() : -1))
                continue;
            const QString key = CreateAttachmentRecord();
            // The batch's share done, not only the file's.
            LoadAttachmentFromFile(key, fileName, [&](QObject* sender, int percent, const QString& text) {
                if (AOnProgress)
                    AOnProgress(sender, int((i * 100 + percent) / count), text);
            });
            keys.append(key);
        }
        transaction.Commit();
    } catch (...) {
        // EndUpdate runs on both paths, so a failed batch still releases the held-back requery.
        EndUpdate();
        throw;
    }
    EndUpdate();
    return keys;
}

void TdtmAttachments::ChangeOneAttachment(const std::function<void(TCvMSQuery& row)>& change)
{
    try {
        change(*m_qryOneAttachment);
    } catch (...) {
        // An edit or insert left open by the change is cancelled, so the one-row query is not left
        // in that state for its next use.
        const TDataSetState state = m_qryOneAttachment->State();
        if (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert)
            m_qryOneAttachment->Cancel();
        throw;
    }
}

bool TdtmAttachments::SaveAttachmentToFile(const QString& AUniqueKey, const QString& AFileName,
                                           const TCvProgressEvent& AOnProgress)
{
    const std::unique_ptr<TCvBlobReader> reader = Blobs().OpenReader(AUniqueKey);
    // No reader means no stored value, and then no file is created.
    if (!reader)
        return false;
    const qint64 total = reader->Size();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves an existing target as it was.
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(NativePath(AFileName), file.errorString()));
    for (qint64 position = 0; position < total; position += m_chunkSize) {
        ReportProgress(AOnProgress, position + 1, total);
        const qint64 count = std::min<qint64>(m_chunkSize, total - position);
        const QByteArray chunk = reader->Read(position, count);
        // A short chunk means the value shrank while it was being read.
        if (chunk.size() != count)
            throw Exception(QStringLiteral("The attachment changed while it was being read."));
        if (file.write(chunk) != chunk.size())
            throw Exception(
                QStringLiteral("Cannot write file \"%1\". %2").arg(NativePath(AFileName), file.errorString()));
    }
    if (!file.commit())
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(NativePath(AFileName), file.errorString()));
    return true;
}

bool TdtmAttachments::SaveAttachmentsToFolder(const QStringList& AUniqueKeys, const QString& APath,
                                              bool AMakeFileNamesUnique, const TCvProgressEvent& AOnProgress)
{
    if (AUniqueKeys.isEmpty())
        return false;
    QStringList placeholders;
    // One named parameter per key, :Key0, :Key1 and so on; the names are bound below without their
    // colon.
    for (int i = 0; i < AUniqueKeys.size(); ++i)
        placeholders.append(QStringLiteral(":Key") + QString::number(i));
    std::unique_ptr<TCvMSQuery> query(Connection()->CreateDataSet());
    query->SetReadOnly(true);
    query->SetSQLText(QStringLiteral("SELECT UniqueKey, FileName FROM ") + m_tableName +
                      QStringLiteral(" WHERE UniqueKey IN (") + placeholders.join(QStringLiteral(", ")) +
                      QStringLiteral(") ORDER BY FileName, DateAdded, UniqueKey"));
    for (int i = 0; i < AUniqueKeys.size(); ++i)
        query->ParamByName(placeholders[i].mid(1)).Value = AUniqueKeys[i];
    query->Open();
    // A trailing slash is added only when the path lacks one.
    const QString folder = APath.endsWith(QLatin1Char('/')) ? APath : APath + QLatin1Char('/');
    bool written = false;
    for (query->First(); !query->Eof(); query->Next()) {
        // Characters not allowed in file names are removed from the stored name before it is
        // joined to the folder.
        QString target = folder + CleanFileName(query->FieldByName(QStringLiteral("FileName")).AsString());
        if (AMakeFileNamesUnique)
            target = MakeUniqueFileName(target, false);
        if (SaveAttachmentToFile(query->FieldByName(QStringLiteral("UniqueKey")).AsString(), target, AOnProgress))
            written = true;
    }
    // True when at least one attachment was written; keys that match no row are simply absent from
    // the query.
    return written;
}

bool TdtmAttachments::SaveAttachmentsToFolder(const TCvAttachmentInfoList& AAttachments, const QString& APath,
                                              bool AMakeFileNamesUnique, const TCvProgressEvent& AOnProgress)
{
    QStringList keys;
    for (const auto& info : AAttachments)
        keys.append(info->UniqueKey);
    return SaveAttachmentsToFolder(keys, APath, AMakeFileNamesUnique, AOnProgress);
}

TdtmAttachments::TFileLauncher TdtmAttachments::DesktopLauncher(const QString& program)
{
    return [program](const QUrl& url, const TLaunchFinished& finished) {
        const bool file = url.isLocalFile();
        // The process is parented to the application, so it outlives the store that started it.
        auto* launcher = new QProcess(QCoreApplication::instance());
        launcher->setProcessChannelMode(QProcess::ForwardedChannels);
        // Told once, from the event loop even when the launcher fails inside start(); nothing is
        // told while the program ends, which ends a launcher still running. The launcher goes only
        // once its outcome is told, so none left means none still to tell.
        const auto tell = [launcher, finished](TLaunchOutcome outcome, const QString& why) {
            if (QCoreApplication::closingDown() || !QCoreApplication::instance())
                return;
            QMetaObject::invokeMethod(
                launcher,
                [launcher, finished, outcome, why] {
                    finished(outcome, why);
                    launcher->deleteLater();
                },
                Qt::QueuedConnection);
        };
        QObject::connect(
            launcher, &QProcess::errorOccurred, launcher, [tell, program, file](QProcess::ProcessError error) {
                // Only a failure to start is reported here; other process errors lead to the
                // finished signal instead.
                if (error == QProcess::FailedToStart)
                    tell(TLaunchOutcome::NotRun,
                         QStringLiteral("No program could be started to open the %1: the launcher \"%2\" could not be "
                                        "run; it may not be installed.")
                             .arg(file ? QStringLiteral("file") : QStringLiteral("link"), program));
            });
        const auto handedOver = std::make_shared<bool>(false);
        QObject::connect(launcher, &QProcess::finished, launcher,
                         [tell, handedOver](int exitCode, QProcess::ExitStatus status) {
                             // Exit code 0 counts as opened; so does any exit at all once the
                             // launcher has run past kLauncherAnswerMs, since it has handed the
                             // file over by then.
                             const bool opened = *handedOver || (status == QProcess::NormalExit && exitCode == 0);
                             tell(opened ? TLaunchOutcome::Opened : TLaunchOutcome::NoApplication, QString());
                         });
        QTimer::singleShot(kLauncherAnswerMs, launcher, [launcher, handedOver] {
            // A launcher that ended in time is heard first, however late the event loop gets here.
            if (!launcher->waitForFinished(0))
                *handedOver = true;
        });
        // A local file is passed by its path; any other URL is passed as text.
        launcher->start(program, {file ? url.toLocalFile() : url.toString()});
    };
}

void TdtmAttachments::Launch(const QUrl& url, const QString& copy, const QString& failure, const QString& noApplication)
{
    // Copies in m_launching are skipped by the destructor until their launcher reports back.
    if (!copy.isEmpty())
        m_launching.insert(copy);
    // The QPointer tells the callback whether the store still exists when the launcher ends.
    const QPointer<TdtmAttachments> store(this);
    m_launcher(url, [store, copy, failure, noApplication](TLaunchOutcome outcome, const QString& why) {
        if (!copy.isEmpty()) {
            // The copy outlives a store destroyed meanwhile until its launcher is done with it.
            if (store)
                store->m_launching.remove(copy);
            else
                RemoveTempCopy(copy);
        }
        if (outcome != TLaunchOutcome::Opened)
            TCvPrompts::Instance().ShowError(failure + (outcome == TLaunchOutcome::NotRun ? why : noApplication));
    });
}

void TdtmAttachments::OpenAttachment(const QString& AUniqueKey, const TCvProgressEvent& AOnProgress)
{
    ReopenOneAttachment(AUniqueKey);
    if (m_qryOneAttachment->IsEmpty())
        throw Exception(QStringLiteral("Attachment not found"));
    // Only the part after the folder is used for the copy's name and for messages.
    const QString fileName = NameWithoutFolder(m_qryOneAttachment->FieldByName(QStringLiteral("FileName")).AsString());

    if (UpperExtension(fileName) == QLatin1String(".URL")) {
        // A link is a few lines; a larger value is no usable link and opens as a file.
        QByteArray text;
        // A value larger than one chunk is never read as a link, and the attachment is opened as a
        // file instead.
        if (const std::unique_ptr<TCvBlobReader> reader = Blobs().OpenReader(AUniqueKey);
            reader && reader->Size() <= m_chunkSize)
            text = reader->Read(0, reader->Size());
        const QString url = TCvIniFile::FromText(QString::fromUtf8(text))
                                .ReadString(QStringLiteral("InternetShortcut"), QStringLiteral("URL"))
                                .trimmed();
        // An empty or missing URL entry also falls through to opening the attachment as a file.
        if (!url.isEmpty()) {
            Launch(QUrl::fromUserInput(url), QString(),
                   QStringLiteral("Error opening URL \"") + url + QStringLiteral("\": "),
                   QStringLiteral("No program could open the link."));
            return;
        }
    }

    QString copyName = CleanFileName(fileName);
    // A name that is empty, or only "." or "..", once cleaned, is replaced by "Attachment".
    if (copyName.isEmpty() || copyName == QLatin1String(".") || copyName == QLatin1String(".."))
        copyName = QStringLiteral("Attachment");
    const QString path = MakeUniqueFileName(copyName, true);
    // An attachment with no stored value opens nothing and shows no message.
    if (!SaveAttachmentToFile(AUniqueKey, path, AOnProgress))
        return;
    // The copy is left readable by its owner only, and is tracked for removal.
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    m_tempFiles.append(path);
    // The clerk knows the attachment by its name, not by the temporary copy's path.
    Launch(QUrl::fromLocalFile(path), path, QStringLiteral("Error opening file \"") + fileName + QStringLiteral("\": "),
           QStringLiteral("No program is associated with this type of file."));
}

QString TdtmAttachments::AddAttachmentWithContent(const QString& fileName, const QByteArray& content,
                                                  const QString& comments)
{
    // The row, its name, its comments and its bytes are all stored in one transaction.
    TCvTransaction transaction(*Connection());
    const QString key = CreateAttachmentRecord();
    ReopenOneAttachment(key);
    ChangeOneAttachment([&](TCvMSQuery& row) {
        row.Edit();
        row.FieldByName(QStringLiteral("FileName")).SetAsString(fileName.left(MaxFileNameLength));
        // Null comments leave the column as the new row set it; empty but non-null comments are
        // written as empty.
        if (!comments.isNull())
            row.FieldByName(QStringLiteral("Comments")).SetAsString(comments);
        row.Post();
        QBuffer source;
        source.setData(content);
        source.open(QIODevice::ReadOnly);
        // The bytes come from an in-memory buffer, so its size is known exactly and no progress is
        // reported.
        WriteBlob(key, source, content.size(), fileName, {});
    });
    transaction.Commit();
    RefreshAndLocate(key);
    return key;
}

QString TdtmAttachments::AddURLAttachment(const QString& AURL)
{
    // The shortcut is line-based, so a URL containing a line break would break its format.
    if (AURL.contains(QLatin1Char('\n')) || AURL.contains(QLatin1Char('\r')))
        throw Exception(QStringLiteral("A link must be one line of text; \"%1\" holds a line break.").arg(AURL));
    const qsizetype cut = std::max(AURL.lastIndexOf(QLatin1Char('\\')), AURL.lastIndexOf(QLatin1Char(':')));
    const QString fileName = ChangeFileExt(CleanFileName(AURL.mid(cut + 1)), QStringLiteral(".url"));
    const QByteArray shortcut = (QStringLiteral("[InternetShortcut]\r\nURL=") + AURL).toUtf8();
    // The URL itself is also stored as the row's comments.
    return AddAttachmentWithContent(fileName, shortcut, AURL);
}

QString TdtmAttachments::AddImageAttachment(const QByteArray& AJPEGData, const QString& AFileName)
{
    // Null comments leave the image row's Comments column unset.
    return AddAttachmentWithContent(AFileName, AJPEGData, QString());
}

void TdtmAttachments::RefreshDataSet()
{
    // Inside BeginUpdate and EndUpdate the requery is only marked as pending, and EndUpdate runs
    // it once.
    if (m_updateCount > 0) {
        m_refreshPending = true;
        return;
    }
    RequeryKeepUniqueKey(m_qryAttachmentList);
}

void TdtmAttachments::RefreshAndLocate(const QString& uniqueKey)
{
    // The key is remembered so that EndUpdate can locate the last row added in a batch.
    m_lastAdded = uniqueKey;
    RefreshDataSet();
    if (m_updateCount == 0)
        LocateAttachment(uniqueKey);
}

void TdtmAttachments::EndUpdate()
{
    // An EndUpdate without a matching BeginUpdate is ignored; only the outermost one requeries,
    // and only when a refresh was held back.
    if (m_updateCount == 0 || --m_updateCount > 0 || !m_refreshPending)
        return;
    m_refreshPending = false;
    RequeryKeepUniqueKey(m_qryAttachmentList);
    LocateAttachment(m_lastAdded);
}

bool TdtmAttachments::LocateAttachment(const QString& AUniqueKey)
{
    // A closed list finds nothing and gives false.
    return m_qryAttachmentList->Active() && m_qryAttachmentList->Locate(QStringLiteral("UniqueKey"), AUniqueKey);
}

QString TdtmAttachments::CleanFileName(const QString& AFileName)
{
    return RemoveChars(AFileName, QStringLiteral("\\/:*?<>|"));
}
