#pragma once

#include "CvDataModule.h"
#include "PrimaryAgencyInfoProviderInterface.h"

#include <exception>
#include <optional>
#include <QImage>
#include <QString>

class TCvDataSetModel;

// The suite's shared configuration module: the agencies and the user's own agency, next numbers of
// the number series, the settings shared by every program (table SHAREDINI), the primary agency's
// logo, and the code tables this program shows (vehicle colours, CAD streets).
class TdtmMastCfg : public TCvDataModule, public IPrimaryAgencyInfoProvider
{
    Q_OBJECT
    Q_INTERFACES(IPrimaryAgencyInfoProvider)
public:
    explicit TdtmMastCfg(QObject* owner = nullptr);
    // configFilename names an INI file whose section "SQL" ("Username", "Password") gives the
    // database login laid over every connection string.
    TdtmMastCfg(QObject* owner, const QString& configFilename);
    ~TdtmMastCfg() override;

    // Connections.
    TCvSQLDatabase* dbCFG() const { return m_dbCFG; }
    TCvSQLDatabase* dbCAD() const { return m_dbCAD; }
    TCvSQLDatabase* dbCADMain() const { return m_dbCADMain; }
    TCvSQLDatabase* dbEmpMast() const { return m_dbEmpMast; }

    // Data sets.
    TCvMSTable* tblCFGAGNCY() const { return m_tblCFGAGNCY; }
    // The logo rows of the primary agency.
    TCvMSQuery* tblCFGLOGO() const { return m_tblCFGLOGO; }
    TCvMSTable* tblVehClr() const { return m_tblVehClr; }
    // Read-only, without record locks: the streets of the geo validation grid.
    TCvMSTable* tblCADGEO() const { return m_tblCADGEO; }
    TCvDataSetModel* dtsCADGEO() const { return m_dtsCADGEO; }
    TCvMSTable* tblCFG_CAD() const { return m_tblCFG_CAD; }
    TCvMSTable* tblAREACODE() const { return m_tblAREACODE; }
    TCvMSStoredProc* cvsp_GetNextNum() const { return m_cvsp_GetNextNum; }
    TCvMSQuery* qrySharedIni() const { return m_qrySharedIni; }
    TCvMSQuery* qryWriteSharedIni() const { return m_qryWriteSharedIni; }

    // The next number of a series ("XY26PMT000007"); a blank agency means the user's own. Never
    // raises: "ERRORERRORERROR" after a refusal of the server (shown in an error box) or any
    // other failure (not shown).
    QString GetNextNumber(const QString& sWhatType, const QString& sAgency);
    // The agency's server key, the primary agency's without an abbreviation. Raises for an
    // abbreviation without a CfgAgncy row.
    QString GetServerKey(const QString& AAgencyAbbrev);

    // The settings shared by the suite's programs, one value per group and identifier. Readers let
    // database errors through; the writer shows them and returns.
    QString SharedIniReadString(const QString& ASection, const QString& AIdent, const QString& ADefault);
    // A stored value that is not a number gives the default.
    int SharedIniReadInteger(const QString& ASection, const QString& AIdent, int ADefault);
    // "0" and "False" read false, other numbers and "True" true (case ignored); other text raises
    // EConvertError.
    bool SharedIniReadBool(const QString& ASection, const QString& AIdent, bool ADefault);
    bool SharedIniCheckIfExist(const QString& VariableGroup, const QString& VariableId);
    void SharedIniWriteString(const QString& VariableGroup, const QString& VariableId, const QString& VariableValue);
    // A capture setting of one workstation (group "VideoCapture", identifier "<setting>
    // (<computer>)"), written through the server function a clerk's login may call: every other
    // shared setting is the administrators'. Errors are shown as the writer's.
    void WorkstationSettingWrite(const QString& setting, const QString& computerName, const QString& value);

    // IPrimaryAgencyInfoProvider. The logo is loaded on first use and kept; without one, the next
    // call looks again.
    QImage GetLogoAsJpeg() override;
    QString GetAgencyName() override;

    // The name of the employee's division, or empty.
    QString GetEmployeeDivision(const QString& sPerno);

    // Ages below which a suspect, a victim or anyone else counts as a juvenile.
    int JuvenileSuspectAge() const { return m_juvenileSuspectAge; }
    int JuvenileVictimAge() const { return m_juvenileVictimAge; }
    int JuvenileAge() const { return m_juvenileAge; }

    // One column of the user's agency by keyword (see GetPrimaryAgencyInfo); none when there is
    // no such agency row, the keyword is unknown or the lookup failed.
    std::optional<QString> PrimaryAgencyInfo(const QString& keyword);

private:
    static void ShowWriteError(const std::exception& error, const QString& procedure);
    TdtmMastCfg(QObject* owner, bool override, const QString& configFilename);
    void DataModuleCreate();
    void ApplyIniLoginOverlay();
    void ReadAreaCode();
    void ReadGeoAreaNames();
    // Makes the user's agency the current row of tblCFGAGNCY; false when it has no row.
    bool LocateUserAgency();
    void LoadPrimaryAgencyLogo();
    QString NextNumberFailureText(int code, const QString& description, const QString& whatType, const QString& agency,
                                  const QString& serverKey) const;

    bool m_override = false;
    QString m_configFilename;
    QImage m_primaryAgencyLogo;
    int m_juvenileSuspectAge = 18;
    int m_juvenileVictimAge = 18;
    int m_juvenileAge = 18;

    TCvSQLDatabase* m_dbCFG = nullptr;
    TCvSQLDatabase* m_dbCAD = nullptr;
    TCvSQLDatabase* m_dbCADMain = nullptr;
    TCvSQLDatabase* m_dbEmpMast = nullptr;
    TCvMSTable* m_tblCFGAGNCY = nullptr;
    TCvMSQuery* m_tblCFGLOGO = nullptr;
    TCvMSTable* m_tblVehClr = nullptr;
    TCvMSTable* m_tblCADGEO = nullptr;
    TCvDataSetModel* m_dtsCADGEO = nullptr;
    TCvMSTable* m_tblCFG_CAD = nullptr;
    TCvMSTable* m_tblAREACODE = nullptr;
    TCvMSStoredProc* m_cvsp_GetNextNum = nullptr;
    TCvMSQuery* m_qrySharedIni = nullptr;
    TCvMSQuery* m_qryWriteSharedIni = nullptr;
};

// One column of the logged-in user's agency (the settings file's "USER_DATA" agency on a mobile
// installation, the primary agency when there is neither), from the global module: "NAME",
// "ABBREV", "ORGCOUNTY", "ORGSTATE", "ORG_STATEA", "BOSS", "BOSS_TITLE", "STREET", "CITY", "STATE",
// "ZIP", "MSTREET", "MCITY", "MSTATE", "MZIP", "PHONE", "ORI", "UNIQUEKEY", "POPULATION" (case
// ignored). Never raises: "XXXX" for a missing agency, an unknown keyword or any error.
QString GetPrimaryAgencyInfo(const QString& AKeyword);

// The module the program creates at start-up; null until then.
extern TdtmMastCfg* dtmMastCfg;

// Names of the geo area levels and the local telephone area code, set when a module is created
// (left empty on a mobile installation, whose captions read "ZONE", "DIST", "GRID").
extern QString GeoAreaName;
extern QString GeoLawSub1Name;
extern QString GeoLawSub2Name;
extern QString GeoLawSub3Name;
extern QString GeoFireSub1Name;
extern QString GeoFireSub2Name;
extern QString GeoFireSub3Name;
extern QString GeoEmsSub1Name;
extern QString GeoEmsSub2Name;
extern QString GeoEmsSub3Name;
extern QString LocalAreaCode;
extern QString ZoneCaption;
extern QString DistCaption;
extern QString GridCaption;
