#include "dmAttachments.h"

#include "CvAttachmentListQuery.h"
#include "CvClock.h"
#include "CvDBLib.h"
#include "CvIniFile.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvUniqueID.h"
#include "_stdlib.h"
#include "utAssocIcon.h"
#include "utFileSysUtils.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace {
const QString kProgressText = QStringLiteral("Processing attachment...");

// The name after the last folder delimiter of either kind.
QString NameWithoutFolder(const QString& path)
{
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(slash + 1);
}

QString ChangeFileExt(const QString& name, const QString& extension)
{
    const qsizetype point = name.lastIndexOf(QLatin1Char('.'));
    return (point < 0 ? name : name.left(point)) + extension;
}

QString UpperExtension(const QString& fileName)
{
    const QString name = NameWithoutFolder(fileName);
    const qsizetype point = name.lastIndexOf(QLatin1Char('.'));
    return point < 0 ? QString() : name.mid(point).toUpper();
}

QStringList SplitKeys(const QString& text)
{
    QStringList items;
    for (const QString& item : text.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!item.trimmed().isEmpty())
            items.append(item.trimmed());
    return items;
}
} // namespace

TdtmAttachments::TdtmAttachments(QObject* owner)
    : QObject(owner),
      m_qryAttachmentList(new TCvAttachmentListQuery(this)),
      m_qryOneAttachment(new TCvMSQuery(this)),
      m_attachedToFKeyFields(QStringLiteral("AttachedToFKey")),
      m_keyFields{QStringLiteral("AttachedToFKey")},
      m_launcher([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      m_iconLookup(&GetFileTypeIcon)
{
    setObjectName(QStringLiteral("dtmAttachments"));
    m_attachmentIcons.append(QIcon::fromTheme(QStringLiteral("text-x-generic")));

    m_qryAttachmentList->setObjectName(QStringLiteral("qryAttachmentList"));
    // Size comes from the server, so the list never fetches a blob.
    m_qryAttachmentList->SetSQL({QStringLiteral("SELECT"), QStringLiteral("Description,"), QStringLiteral("FileName,"),
                                 QStringLiteral("DateAdded,"), QStringLiteral("Comments,"),
                                 QStringLiteral("CAST(COALESCE(length(Attachment), 0) AS BIGINT) AS Size,"),
                                 QStringLiteral("AddedByFKey,"), QStringLiteral("UniqueKey"),
                                 QStringLiteral("&AdditionalFields"), QStringLiteral("FROM"),
                                 QStringLiteral("&TableName"), QStringLiteral("WHERE"), QStringLiteral("1 = 1"),
                                 QStringLiteral("ORDER BY"), QStringLiteral("FileName")});
    m_qryAttachmentList->MacroByName(QStringLiteral("TableName")).Value = QStringLiteral("Attachments");
    m_qryAttachmentList->SetUpdatingTable(QStringLiteral("Attachments"));
    m_qryAttachmentList->SetOnIconIndex([this](const QString& fileName) { return IconIndexFor(fileName); });
    m_qryAttachmentList->AfterOpen = [this](TCvDataSet*) { ClearAttachmentList(); };
    m_qryAttachmentList->AfterPost = [this](TCvDataSet*) { ClearAttachmentList(); };
    m_qryAttachmentList->AfterDelete = [this](TCvDataSet*) { ClearAttachmentList(); };
    m_qryAttachmentList->BeforeDelete = [this](TCvDataSet* dataSet) {
        if (OnAttachmentBeforeDelete)
            OnAttachmentBeforeDelete(dataSet);
    };

    m_qryOneAttachment->setObjectName(QStringLiteral("qryOneAttachment"));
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
    // A copy still open in another program may stay; the run's temporary folder goes at exit.
    for (const QString& path : std::as_const(m_tempFiles)) {
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        QFile::remove(path);
    }
}

TCvSQLDatabase* TdtmAttachments::Connection() const
{
    return m_qryAttachmentList->Connection();
}

void TdtmAttachments::SetConnection(TCvSQLDatabase* connection)
{
    m_qryAttachmentList->SetConnection(connection);
    m_qryOneAttachment->SetConnection(connection);
}

void TdtmAttachments::SetTableName(const QString& tableName)
{
    m_tableName = tableName;
    for (TCvMSQuery* query : {static_cast<TCvMSQuery*>(m_qryAttachmentList), m_qryOneAttachment}) {
        query->MacroByName(QStringLiteral("TableName")).Value = tableName;
        query->SetUpdatingTable(tableName);
    }
}

void TdtmAttachments::SetAttachedToFKeyFields(const QString& fields)
{
    m_attachedToFKeyFields = fields;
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
    if (m_keyValues.size() > m_keyFields.size())
        throw EDatabaseError(QStringLiteral("There are more owner key values than owner key columns (%1).")
                                 .arg(m_attachedToFKeyFields));
}

void TdtmAttachments::OpenList()
{
    CheckOwnerKey();
    QString where = QStringLiteral("1 = 1");
    for (int i = 0; i < m_keyValues.size(); ++i)
        where += QStringLiteral(" AND ") + m_keyFields[i] + QStringLiteral(" = :OwnerKey") + QString::number(i);
    m_qryAttachmentList->Close();
    QStringList& sql = m_qryAttachmentList->SQL();
    sql[sql.indexOf(QStringLiteral("WHERE")) + 1] = where;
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
    m_qryAttachmentList->MacroByName(QStringLiteral("AdditionalFields")).Value = macro;
}

int TdtmAttachments::RecordCount() const
{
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
    const auto cached = m_iconTypes.constFind(extension);
    if (cached != m_iconTypes.constEnd())
        return *cached;
    const QIcon icon = m_iconLookup ? m_iconLookup(NameWithoutFolder(fileName)) : QIcon();
    int index = 0;
    if (!icon.isNull()) {
        m_attachmentIcons.append(icon);
        index = static_cast<int>(m_attachmentIcons.size()) - 1;
    }
    // A type without an icon is remembered too, so the lookup runs once per type.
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
    info->Icon = m_attachmentIcons.value(list.FieldByName(QStringLiteral("IconIndex")).AsInteger());
    return info;
}

const TCvAttachmentInfoList& TdtmAttachments::AttachmentList()
{
    TCvAttachmentListQuery& list = *m_qryAttachmentList;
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
    m_currentAttachment = std::move(*InfoFromCurrentRow());
    return &m_currentAttachment;
}

void TdtmAttachments::ReopenOneAttachment(const QString& uniqueKey)
{
    ReopenDataSet(m_qryOneAttachment, QStringLiteral("UniqueKey"), uniqueKey);
}

QString TdtmAttachments::CreateAttachmentRecord()
{
    CheckOwnerKey();
    const QString key = NewUniqueKey();
    ReopenOneAttachment(key);
    TCvMSQuery& row = *m_qryOneAttachment;
    row.Append();
    row.FieldByName(QStringLiteral("UniqueKey")).SetAsString(key);
    for (int i = 0; i < m_keyValues.size(); ++i)
        row.FieldByName(m_keyFields[i]).SetAsString(m_keyValues[i]);
    row.FieldByName(QStringLiteral("AddedByFKey")).SetAsString(m_userFKey);
    row.FieldByName(QStringLiteral("DateAdded")).SetAsDateTime(TCvClock::Instance().Now());
    // The stored form of a row that has no file yet: one zero byte.
    row.FieldByName(QStringLiteral("Attachment")).SetValue(QByteArray(1, '\0'));
    row.Post();
    return key;
}

void TdtmAttachments::ReportProgress(const TCvProgressEvent& onProgress, qint64 done, qint64 total)
{
    if (onProgress)
        onProgress(this, total > 0 ? static_cast<int>(std::lround(double(done) * 100.0 / double(total))) : 0,
                   kProgressText);
}

void TdtmAttachments::WriteChunk(const QString& uniqueKey, const QByteArray& bytes, bool first)
{
    TCvSQLDatabase* connection = Connection();
    QString value = QStringLiteral("?");
    if (!first) {
        // SQLite's || yields text; the cast keeps the appended bytes a blob.
        value = connection->Dialect().IsPostgreSQL() ? QStringLiteral("Attachment || ?")
                                                     : QStringLiteral("CAST(Attachment || ? AS BLOB)");
    }
    connection->ExecSQL(QStringLiteral("UPDATE ") + m_tableName + QStringLiteral(" SET Attachment = ") + value
                            + QStringLiteral(" WHERE UniqueKey = ?"),
                        {bytes, uniqueKey});
}

bool TdtmAttachments::LoadAttachmentFromFile(const QString& AUniqueKey, const QString& AFileName,
                                             const TCvProgressEvent& AOnProgress)
{
    ReopenOneAttachment(AUniqueKey);
    if (m_qryOneAttachment->IsEmpty())
        return false;
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(AFileName), file.errorString()));

    m_qryOneAttachment->Edit();
    m_qryOneAttachment->FieldByName(QStringLiteral("FileName"))
        .SetAsString(NameWithoutFolder(AFileName).left(MaxFileNameLength));
    m_qryOneAttachment->Post();

    const qint64 size = file.size();
    qint64 written = 0;
    QByteArray buffer;
    for (;;) {
        buffer = file.read(ChunkSize);
        if (buffer.isEmpty())
            break;
        ReportProgress(AOnProgress, written, size);
        WriteChunk(AUniqueKey, buffer, written == 0);
        written += buffer.size();
    }
    if (file.error() != QFileDevice::NoError)
        throw Exception(QStringLiteral("Cannot read file \"%1\". %2").arg(QDir::toNativeSeparators(AFileName), file.errorString()));
    // An empty file is stored as an empty value, so it reads back as the empty file it was.
    if (written == 0)
        WriteChunk(AUniqueKey, QByteArray(""), true);

    RefreshDataSet();
    LocateAttachment(AUniqueKey);
    return true;
}

bool TdtmAttachments::SaveAttachmentToFile(const QString& AUniqueKey, const QString& AFileName,
                                           const TCvProgressEvent& AOnProgress)
{
    const QVariant length = QueryScalar(Connection(),
                                        QStringLiteral("SELECT length(Attachment) FROM ") + m_tableName
                                            + QStringLiteral(" WHERE UniqueKey = :UniqueKey"),
                                        {AUniqueKey});
    if (length.isNull())
        return false;
    const qint64 total = length.toLongLong();
    QFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(QDir::toNativeSeparators(AFileName), file.errorString()));
    const QString chunkSql = QStringLiteral("SELECT substr(Attachment, :Offset, :Count) FROM ") + m_tableName
                             + QStringLiteral(" WHERE UniqueKey = :UniqueKey");
    for (qint64 position = 1; position <= total; position += ChunkSize) {
        ReportProgress(AOnProgress, position, total);
        const qint64 count = std::min<qint64>(ChunkSize, total - position + 1);
        const QByteArray chunk = QueryScalar(Connection(), chunkSql, {position, count, AUniqueKey}).toByteArray();
        if (chunk.size() != count)
            throw Exception(QStringLiteral("The attachment changed while it was being read."));
        if (file.write(chunk) != chunk.size())
            throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(QDir::toNativeSeparators(AFileName), file.errorString()));
    }
    if (!file.flush())
        throw Exception(QStringLiteral("Cannot write file \"%1\". %2").arg(QDir::toNativeSeparators(AFileName), file.errorString()));
    return true;
}

bool TdtmAttachments::SaveAttachmentsToFolder(const QStringList& AUniqueKeys, const QString& APath,
                                              bool AMakeFileNamesUnique, const TCvProgressEvent& AOnProgress)
{
    if (AUniqueKeys.isEmpty())
        return false;
    QStringList placeholders;
    for (int i = 0; i < AUniqueKeys.size(); ++i)
        placeholders.append(QStringLiteral(":Key") + QString::number(i));
    std::unique_ptr<TCvMSQuery> query(Connection()->CreateDataSet());
    query->SetReadOnly(true);
    query->SetSQLText(QStringLiteral("SELECT UniqueKey, FileName FROM ") + m_tableName
                      + QStringLiteral(" WHERE UniqueKey IN (") + placeholders.join(QStringLiteral(", "))
                      + QStringLiteral(") ORDER BY FileName, DateAdded, UniqueKey"));
    for (int i = 0; i < AUniqueKeys.size(); ++i)
        query->ParamByName(placeholders[i].mid(1)).Value = AUniqueKeys[i];
    query->Open();
    const QString folder = APath.endsWith(QLatin1Char('/')) ? APath : APath + QLatin1Char('/');
    bool written = false;
    for (query->First(); !query->Eof(); query->Next()) {
        QString target = folder + CleanFileName(query->FieldByName(QStringLiteral("FileName")).AsString());
        if (AMakeFileNamesUnique)
            target = MakeUniqueFileName(target, false);
        if (SaveAttachmentToFile(query->FieldByName(QStringLiteral("UniqueKey")).AsString(), target, AOnProgress))
            written = true;
    }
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

void TdtmAttachments::OpenAttachment(const QString& AUniqueKey, const TCvProgressEvent& AOnProgress)
{
    ReopenOneAttachment(AUniqueKey);
    if (m_qryOneAttachment->IsEmpty())
        throw Exception(QStringLiteral("Attachment not found"));
    const QString fileName = NameWithoutFolder(m_qryOneAttachment->FieldByName(QStringLiteral("FileName")).AsString());

    if (UpperExtension(fileName) == QLatin1String(".URL")) {
        const QByteArray text = QueryScalar(Connection(),
                                            QStringLiteral("SELECT Attachment FROM ") + m_tableName
                                                + QStringLiteral(" WHERE UniqueKey = :UniqueKey"),
                                            {AUniqueKey})
                                    .toByteArray();
        const QString url = TCvIniFile::FromText(QString::fromUtf8(text))
                                .ReadString(QStringLiteral("InternetShortcut"), QStringLiteral("URL"))
                                .trimmed();
        if (!url.isEmpty()) {
            QString cause;
            try {
                if (!m_launcher(QUrl::fromUserInput(url)))
                    cause = QStringLiteral("No program could open the link.");
            } catch (const std::exception& e) {
                cause = QString::fromUtf8(e.what());
            }
            if (!cause.isEmpty())
                throw ECvURLOpenError(QStringLiteral("Error opening URL \"") + url + QStringLiteral("\": ") + cause);
            return;
        }
    }

    QString copyName = CleanFileName(fileName);
    if (copyName.isEmpty() || copyName == QLatin1String(".") || copyName == QLatin1String(".."))
        copyName = QStringLiteral("Attachment");
    const QString path = MakeUniqueFileName(copyName, true);
    if (!SaveAttachmentToFile(AUniqueKey, path, AOnProgress))
        return;
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    m_tempFiles.append(path);
    QString cause;
    try {
        if (!m_launcher(QUrl::fromLocalFile(path)))
            cause = QStringLiteral("No program is associated with this type of file.");
    } catch (const std::exception& e) {
        cause = QString::fromUtf8(e.what());
    }
    if (!cause.isEmpty())
        throw Exception(QStringLiteral("Error opening file \"") + path + QStringLiteral("\": ") + cause);
}

QString TdtmAttachments::AddAttachmentWithContent(const QString& fileName, const QByteArray& content,
                                                  const QString& comments)
{
    TCvSQLDatabase* connection = Connection();
    QString key;
    connection->StartTransaction();
    try {
        key = CreateAttachmentRecord();
        ReopenOneAttachment(key);
        TCvMSQuery& row = *m_qryOneAttachment;
        row.Edit();
        row.FieldByName(QStringLiteral("FileName")).SetAsString(fileName.left(MaxFileNameLength));
        row.FieldByName(QStringLiteral("Attachment")).SetValue(content);
        if (!comments.isNull())
            row.FieldByName(QStringLiteral("Comments")).SetAsString(comments);
        row.Post();
        connection->Commit();
    } catch (...) {
        if (m_qryOneAttachment->State() == TDataSetState::dsEdit || m_qryOneAttachment->State() == TDataSetState::dsInsert)
            m_qryOneAttachment->Cancel();
        if (connection->InTransaction())
            connection->Rollback();
        throw;
    }
    RefreshDataSet();
    LocateAttachment(key);
    return key;
}

QString TdtmAttachments::AddURLAttachment(const QString& AURL)
{
    const qsizetype cut = std::max(AURL.lastIndexOf(QLatin1Char('\\')), AURL.lastIndexOf(QLatin1Char(':')));
    const QString fileName = ChangeFileExt(CleanFileName(AURL.mid(cut + 1)), QStringLiteral(".url"));
    const QByteArray shortcut = (QStringLiteral("[InternetShortcut]\r\nURL=") + AURL).toUtf8();
    return AddAttachmentWithContent(fileName, shortcut, AURL);
}

QString TdtmAttachments::AddImageAttachment(const QByteArray& AJPEGData, const QString& AFileName)
{
    return AddAttachmentWithContent(AFileName, AJPEGData, QString());
}

void TdtmAttachments::RefreshDataSet()
{
    RequeryKeepUniqueKey(m_qryAttachmentList);
}

bool TdtmAttachments::LocateAttachment(const QString& AUniqueKey)
{
    return m_qryAttachmentList->Active() && m_qryAttachmentList->Locate(QStringLiteral("UniqueKey"), AUniqueKey);
}

QString TdtmAttachments::CleanFileName(const QString& AFileName)
{
    return RemoveChars(AFileName, QStringLiteral("\\/:*?<>|"));
}
