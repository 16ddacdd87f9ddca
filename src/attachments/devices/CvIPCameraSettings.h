#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TCvSQLDatabase;

// One network camera of the agency, with the marks of what changed in memory.
struct TCvIPCameraInfo
{
    QString CameraName;
    QString CameraURL;
    QString UserName;
    QString Password;
    int RotationAngle = 0;
    bool IsDeleted = false;
    bool IsAdded = false;
    bool IsUpdated = false;
};

// The network cameras of the logged-in user's agency (table CfgIPCamera), held in memory while the
// configuration dialog edits them and written back in one transaction by CommitChanges. A camera's
// rotation is written at once by UpdateRotationAngle.
class TCvIPCameraSettings
{
public:
    // Uses the configuration connection of the global server access module, creating the module
    // when it does not exist yet; a connection may be given instead. Loads the cameras.
    explicit TCvIPCameraSettings(TCvSQLDatabase* connection = nullptr);

    int CameraCount() const { return CameraSettings.size(); }
    // The names of the entries not marked deleted, each ending in CR LF.
    QString CameraString() const;
    QString UserName() const { return m_userName; }
    QString AgencyKey() const { return m_agencyKey; }
    QStringList IgnoreCameras() const { return m_ignoreCameras; }

    void GetCameras();
    // Raises on the first camera named like a connected video device (one name per line) and sets
    // that camera aside until RemoveIgnoredCamera.
    void CheckCameraConflict(const QString& videoDevices);
    void RemoveIgnoredCamera(const QString& name);

    // Exact, case-sensitive match; -1 when there is none.
    int GetIndexByName(const QString& cameraName) const;
    QString GetURL(int index) const;
    QString GetUserName(int index) const;
    QString GetPassword(int index) const;
    int GetRotationAngle(int index) const;

    void AddCameraAndMark(const QString& name);
    void DeleteCameraAndMark(const QString& name);
    void UpdateCameraInfo(const QString& name, const QString& url, const QString& userName, const QString& password);
    void UpdateRotationAngle(const QString& cameraName, int newAngle);
    // Inserts, deletes and updates the marked entries in one transaction: all or nothing.
    void CommitChanges();

    // Whether value is one whole line of str, without regard to letter case.
    static bool TokenInDelimString(const QString& str, const QString& value);

    QList<TCvIPCameraInfo> CameraSettings;

private:
    void ResolveAgency();
    void InsertCamera(const TCvIPCameraInfo& camera);
    void UpdateCamera(const TCvIPCameraInfo& camera);
    void DeleteCamera(const QString& name);
    const TCvIPCameraInfo* At(int index) const;

    TCvSQLDatabase* m_db = nullptr;
    QStringList m_ignoreCameras;
    QString m_userName;
    QString m_agencyKey;
    bool m_agencyResolved = false;
};
