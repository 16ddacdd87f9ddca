/*
 * Keeps the agency's network cameras in CameraSettings and writes edits back to Cfg..CfgIPCamera.
 * The constructor resolves the user's agency and loads the list. Edits only set the IsAdded,
 * IsDeleted and IsUpdated marks until CommitChanges carries them out. Rotation is the exception:
 * UpdateRotationAngle writes it at once. A camera whose name clashes with a connected video device
 * goes on an ignore list, and GetCameras skips it until RemoveIgnoredCamera takes it off.
 */
#include "CvIPCameraSettings.h"

#include "CvApplication.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvSQLDatabase.h"
#include "CvTransaction.h"
#include "CvUniqueID.h"
#include "dmAccess.h"

#include <QRegularExpression>

TCvIPCameraSettings::TCvIPCameraSettings(TCvSQLDatabase* connection) : m_db(connection)
{
    // The access module is made when needed and owned by the application; its user name and
    // configuration connection are the defaults here.
    if (!dtmAccess)
        dtmAccess = static_cast<TdtmAccess*>(TCvApplication::CreateOwned([] { return new TdtmAccess; }));
    m_userName = dtmAccess->UserName();
    if (!m_db)
        m_db = dtmAccess->dbCFG();
    GetCameras();
}

QString TCvIPCameraSettings::CameraString() const
{
    QString result;
    for (const TCvIPCameraInfo& camera : CameraSettings)
        if (!camera.IsDeleted)
            result += camera.CameraName + QStringLiteral("\r\n");
    return result;
}

void TCvIPCameraSettings::ResolveAgency()
{
    const QString abbreviation = dtmAccess ? dtmAccess->GetUserPrimaryAgency(m_userName) : QString();
    QVariant key;
    // The user's primary agency is looked up by its abbreviation. When that gives no key, the
    // agency flagged PRIMARY is used instead, and when neither exists the key stays empty.
    if (!abbreviation.isEmpty())
        key = QueryScalar(m_db,
                          QStringLiteral("SELECT TOP 1 UniqueKey FROM Cfg..CfgAgncy WHERE Org_Abbrev = :Abbreviation"),
                          {abbreviation});
    if (key.isNull() || key.toString().isEmpty())
        key = QueryScalar(m_db, QStringLiteral("SELECT UniqueKey FROM Cfg..CfgAgncy WHERE \"PRIMARY\" = 1"));
    m_agencyKey = key.isNull() ? QString() : key.toString();
    // The agency is resolved once per object, and later GetCameras calls reuse the key.
    m_agencyResolved = true;
}

void TCvIPCameraSettings::GetCameras()
{
    if (!m_agencyResolved)
        ResolveAgency();
    std::unique_ptr<TCvMSQuery> query(m_db->CreateDataSet());
    query->SetSQLText(QStringLiteral("SELECT CameraName, CameraURL, UserName, [Password], RotationAngle "
                                     "FROM Cfg..CfgIPCamera WHERE AgencyFKey = :AgencyFKey"));
    query->ParamByName(QStringLiteral("AgencyFKey")).SetAsString(m_agencyKey);
    query->Open();
    // Reloading replaces the whole list, so any marks not yet committed are lost.
    CameraSettings.clear();
    for (query->First(); !query->Eof(); query->Next()) {
        const QString name = query->FieldByName(QStringLiteral("CameraName")).AsString();
        // Names set aside by CheckCameraConflict are skipped, without regard to letter case.
        if (m_ignoreCameras.contains(name, Qt::CaseInsensitive))
            continue;
        TCvIPCameraInfo camera;
        camera.CameraName = name;
        camera.CameraURL = query->FieldByName(QStringLiteral("CameraURL")).AsString();
        camera.UserName = query->FieldByName(QStringLiteral("UserName")).AsString();
        camera.Password = query->FieldByName(QStringLiteral("Password")).AsString();
        camera.RotationAngle = query->FieldByName(QStringLiteral("RotationAngle")).AsInteger();
        CameraSettings.append(camera);
    }
}

void TCvIPCameraSettings::CheckCameraConflict(const QString& videoDevices)
{
    for (int i = 0; i < CameraSettings.size(); ++i) {
        const QString name = CameraSettings[i].CameraName;
        if (TokenInDelimString(videoDevices, name)) {
            // The camera is taken off the list and put on the ignore list before the exception is
            // raised, so a reload keeps it out too; cameras after it are not checked.
            m_ignoreCameras.append(name);
            CameraSettings.removeAt(i);
            throw Exception(QStringLiteral("A name conflict has been found between a camera connected to the computer "
                                           "and an IP Camera named [%1]. Please rename the IP Camera to make it "
                                           "available for use.")
                                .arg(name));
        }
    }
}

void TCvIPCameraSettings::RemoveIgnoredCamera(const QString& name)
{
    m_ignoreCameras.removeAll(name);
}

int TCvIPCameraSettings::GetIndexByName(const QString& cameraName) const
{
    for (int i = 0; i < CameraSettings.size(); ++i)
        if (CameraSettings[i].CameraName == cameraName)
            return i;
    return -1;
}

const TCvIPCameraInfo* TCvIPCameraSettings::At(int index) const
{
    // An index out of range gives null, so the getters below return an empty string or 0.
    return index >= 0 && index < CameraSettings.size() ? &CameraSettings[index] : nullptr;
}

QString TCvIPCameraSettings::GetURL(int index) const
{
    return At(index) ? At(index)->CameraURL : QString();
}

QString TCvIPCameraSettings::GetUserName(int index) const
{
    return At(index) ? At(index)->UserName : QString();
}

QString TCvIPCameraSettings::GetPassword(int index) const
{
    return At(index) ? At(index)->Password : QString();
}

int TCvIPCameraSettings::GetRotationAngle(int index) const
{
    return At(index) ? At(index)->RotationAngle : 0;
}

void TCvIPCameraSettings::AddCameraAndMark(const QString& name)
{
    TCvIPCameraInfo camera;
    camera.CameraName = name;
    camera.IsAdded = true;
    CameraSettings.append(camera);
}

void TCvIPCameraSettings::DeleteCameraAndMark(const QString& name)
{
    const int index = GetIndexByName(name);
    if (index < 0)
        return;
    // An entry added in this session has no row yet, so it is simply dropped; an entry that is
    // already stored is marked and deleted at commit.
    if (CameraSettings[index].IsAdded)
        CameraSettings.removeAt(index);
    else
        CameraSettings[index].IsDeleted = true;
}

void TCvIPCameraSettings::UpdateCameraInfo(const QString& name, const QString& url, const QString& userName,
                                           const QString& password)
{
    const int index = GetIndexByName(name);
    if (index < 0)
        return;
    TCvIPCameraInfo& camera = CameraSettings[index];
    // For an entry that is also marked added, commit inserts it and then updates it with the same
    // values.
    camera.IsUpdated = true;
    camera.CameraURL = url;
    camera.UserName = userName;
    camera.Password = password;
}

void TCvIPCameraSettings::UpdateRotationAngle(const QString& cameraName, int newAngle)
{
    const int index = GetIndexByName(cameraName);
    // The write is skipped when the angle has not changed; the row is matched by camera name and
    // agency.
    if (index < 0 || CameraSettings[index].RotationAngle == newAngle)
        return;
    CameraSettings[index].RotationAngle = newAngle;
    m_db->ExecSQL(
        QStringLiteral("UPDATE Cfg..CfgIPCamera SET RotationAngle = ? WHERE CameraName = ? AND AgencyFKey = ?"),
        {newAngle, cameraName, m_agencyKey});
}

void TCvIPCameraSettings::InsertCamera(const TCvIPCameraInfo& camera)
{
    m_db->ExecSQL(QStringLiteral("INSERT INTO Cfg..CfgIPCamera ([CameraName], [CameraURL], [UserName], [Password], "
                                 "[AgencyFKey], [UniqueKey]) VALUES (?, ?, ?, ?, ?, ?)"),
                  {camera.CameraName, camera.CameraURL, camera.UserName, camera.Password, m_agencyKey, NewUniqueKey()});
}

void TCvIPCameraSettings::UpdateCamera(const TCvIPCameraInfo& camera)
{
    m_db->ExecSQL(QStringLiteral("UPDATE Cfg..CfgIPCamera SET [CameraURL] = ?, UserName = ?, [Password] = ? "
                                 "WHERE CameraName = ? AND AgencyFKey = ?"),
                  {camera.CameraURL, camera.UserName, camera.Password, camera.CameraName, m_agencyKey});
}

void TCvIPCameraSettings::DeleteCamera(const QString& name)
{
    m_db->ExecSQL(QStringLiteral("DELETE FROM Cfg..CfgIPCamera WHERE CameraName = ? AND AgencyFKey = ?"),
                  {name, m_agencyKey});
}

void TCvIPCameraSettings::CommitChanges()
{
    TCvTransaction transaction(*m_db);
    // Inserts run first, then deletes, then updates, and each pass goes over the whole list.
    for (const TCvIPCameraInfo& camera : std::as_const(CameraSettings))
        if (camera.IsAdded)
            InsertCamera(camera);
    for (const TCvIPCameraInfo& camera : std::as_const(CameraSettings))
        if (camera.IsDeleted)
            DeleteCamera(camera.CameraName);
    for (const TCvIPCameraInfo& camera : std::as_const(CameraSettings))
        if (camera.IsUpdated)
            UpdateCamera(camera);
    // Reached only when every statement succeeded; an exception from ExecSQL skips the commit.
    transaction.Commit();
}

bool TCvIPCameraSettings::TokenInDelimString(const QString& str, const QString& value)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // Splits on CR LF, CR or LF. For example, Cam1 LF Cam2 matches cam2, but it does not match Cam
    // 2 or Cam.
    const QStringList lines = str.split(lineBreak);
    for (const QString& line : lines)
        if (line.compare(value, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}
