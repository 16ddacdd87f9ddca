/*
 * Builds the shared configuration data module and answers agency, numbering, shared-setting, logo
 * and employee lookups from it. The constructor registers four connections and the tables, queries
 * and stored procedure on them, then DataModuleCreate may lay an INI login over the connection
 * strings, reads the juvenile ages, sets table orders and fills the global area code and geo
 * captions. Agency answers all pass through LocateUserAgency, which moves tblCFGAGNCY to the
 * user's row; PrimaryAgencyInfo, GetAgencyName, GetNextNumber and GetPrimaryAgencyInfo build on it
 * and turn failures into fixed values. Shared settings are read through one reused parameterised
 * query, so each read rebinds and reopens it.
 */
#include "dmMastCfg.h"

#include "CvApplication.h"
#include "CvDataSetModel.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvIniFile.h"
#include "CvPrompts.h"
#include "CvServerFunctions.h"
#include "CvUniqueID.h"
#include "dmAccess.h"

#include <memory>
#include <QFileInfo>

// GetPrimaryAgencyInfo reads the module only through this pointer and answers the no-agency value
// while it is null.
TdtmMastCfg* dtmMastCfg = nullptr;

// Overwritten by ReadGeoAreaNames and ReadAreaCode each time a module is created, so a second
// module replaces the first one's values.
QString GeoAreaName;
QString GeoLawSub1Name;
QString GeoLawSub2Name;
QString GeoLawSub3Name;
QString GeoFireSub1Name;
QString GeoFireSub2Name;
QString GeoFireSub3Name;
QString GeoEmsSub1Name;
QString GeoEmsSub2Name;
QString GeoEmsSub3Name;
QString LocalAreaCode;
QString ZoneCaption;
QString DistCaption;
QString GridCaption;

namespace {
// Every failure of GetPrimaryAgencyInfo and GetAgencyName gives this same text, so a caller cannot
// tell a missing agency from an unknown keyword or an error.
const QString kNoAgencyInfo = QStringLiteral("XXXX");
// GetNextNumber returns this both after a server refusal and after an exception.
const QString kNoNextNumber = QStringLiteral("ERRORERRORERROR");
const QString kCrLf = QStringLiteral("\r\n");

// Maps a PrimaryAgencyInfo keyword, compared without case, to the CFGAGNCY column read as text;
// "STATE" and "ORG_STATEA" both name ORG_STATEA and so answer the same value.
struct AgencyColumn
{
    const char* keyword;
    const char* column;
};

// "POPULATION" is the one keyword read as a number.
constexpr AgencyColumn kAgencyColumns[] = {
    {"NAME", "ORG"},
    {"ABBREV", "ORG_ABBREV"},
    {"ORGCOUNTY", "ORG_COUNTY"},
    {"ORGSTATE", "ORG_STATE"},
    {"ORG_STATEA", "ORG_STATEA"},
    {"BOSS", "ORG_HEAD"},
    {"BOSS_TITLE", "ORG_TITLE"},
    {"STREET", "ORG_ADD"},
    {"CITY", "ORG_CITY"},
    {"STATE", "ORG_STATEA"},
    {"ZIP", "ORG_ZIP"},
    {"MSTREET", "ORG_MADD"},
    {"MCITY", "ORG_MCITY"},
    {"MSTATE", "ORG_MSTATE"},
    {"MZIP", "ORG_MZIP"},
    {"PHONE", "ORG_PHONE"},
    {"ORI", "ORI"},
    {"UNIQUEKEY", "UNIQUEKEY"},
};

// The suite's own Exception already carries a QString message; any other standard exception's
// what() is decoded from the local 8-bit encoding.
QString messageOf(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const Exception*>(&error))
        return own->Message();
    return QString::fromLocal8Bit(error.what());
}

// The suite stores Booleans as text in more than one form: numbers (any non-zero is true) and the
// words True and False.
bool textToBool(const QString& text)
{
    // The words are checked first, case ignored, so "TRUE" and "false" never reach the number
    // parse.
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    bool isNumber = false;
    const double number = text.toDouble(&isNumber);
    if (!isNumber)
        throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
    return number != 0;
}

// Closes a data set on leaving the scope when the scope opened it.
class CloseOnExit
{
public:
    // m_close is the inverse of wasActive: a data set already open on entry stays open, one the
    // scope opened is closed; passing false always closes.
    explicit CloseOnExit(TCvDataSet* dataSet, bool wasActive) : m_dataSet(dataSet), m_close(!wasActive) {}
    ~CloseOnExit()
    {
        if (m_close)
            m_dataSet->Close();
    }
    // Copying is deleted so that no two guards close the same data set.
    CloseOnExit(const CloseOnExit&) = delete;
    CloseOnExit& operator=(const CloseOnExit&) = delete;

private:
    TCvDataSet* m_dataSet;
    bool m_close;
};
} // namespace

// Goes through the global module, so before the module exists every keyword answers "XXXX".
QString GetPrimaryAgencyInfo(const QString& AKeyword)
{
    if (!dtmMastCfg)
        return kNoAgencyInfo;
    return dtmMastCfg->PrimaryAgencyInfo(AKeyword).value_or(kNoAgencyInfo);
}

// Without the override the login overlay is never applied and the connection strings stay as
// configured.
TdtmMastCfg::TdtmMastCfg(QObject* owner) : TdtmMastCfg(owner, false, QString()) {}

// Sets the override, so DataModuleCreate lays the login from configFilename over the connection
// strings.
TdtmMastCfg::TdtmMastCfg(QObject* owner, const QString& configFilename) : TdtmMastCfg(owner, true, configFilename) {}

// Every connection and data set must exist before DataModuleCreate runs at the end, because it
// opens several of them.
TdtmMastCfg::TdtmMastCfg(QObject* owner, bool override, const QString& configFilename)
    : TCvDataModule(owner), m_override(override), m_configFilename(configFilename)
{
    setObjectName(QStringLiteral("dtmMastCfg"));
    m_dbCFG = AddDatabase(QStringLiteral("dbCFG"), QStringLiteral("CFG"));
    m_dbCAD = AddDatabase(QStringLiteral("dbCAD"), QStringLiteral("CAD"));
    // A second database object under the same CAD alias; tblCADGEO uses it while tblCFG_CAD uses
    // dbCAD.
    m_dbCADMain = AddDatabase(QStringLiteral("dbCADMain"), QStringLiteral("CAD"));
    m_dbEmpMast = AddDatabase(QStringLiteral("dbEmpMast"), QStringLiteral("EMPMAST"));

    m_tblCFGAGNCY = AddDataSet<TCvMSTable>(QStringLiteral("tblCFGAGNCY"), m_dbCFG);
    m_tblCFGAGNCY->SetTableName(QStringLiteral("CFGAGNCY"));
    // The left join with the filter on the agency's PRIMARY flag keeps only logos whose agency row
    // exists and is primary; PRIMARY is quoted because it is an SQL keyword.
    m_tblCFGLOGO = AddQuery(QStringLiteral("tblCFGLOGO"), m_dbCFG,
                            QStringLiteral("SELECT L.* FROM CFGLOGO L LEFT JOIN CFGAGNCY A ON L.AGENCY = A.UNIQUEKEY "
                                           "WHERE A.\"PRIMARY\" = 1"));
    m_tblVehClr = AddDataSet<TCvMSTable>(QStringLiteral("tblVehClr"), m_dbCFG);
    m_tblVehClr->SetTableName(QStringLiteral("VEHCLR"));
    m_tblCADGEO = AddDataSet<TCvMSTable>(QStringLiteral("tblCADGEO"), m_dbCADMain);
    m_tblCADGEO->SetTableName(QStringLiteral("CADGEO"));
    m_tblCADGEO->SetReadOnly(true);
    m_tblCADGEO->SetRecordLocksMake(false);
    m_dtsCADGEO = new TCvDataSetModel(m_tblCADGEO, this);
    m_dtsCADGEO->setObjectName(QStringLiteral("dtsCADGEO"));
    m_tblCFG_CAD = AddDataSet<TCvMSTable>(QStringLiteral("tblCFG_CAD"), m_dbCAD);
    m_tblCFG_CAD->SetTableName(QStringLiteral("vwcv_CfgGeoAreaNames"));
    m_tblAREACODE = AddDataSet<TCvMSTable>(QStringLiteral("tblAREACODE"), m_dbCFG);
    m_tblAREACODE->SetTableName(QStringLiteral("AREACODE"));

    // Only NextNumber is marked as output; GetNextNumber reads it and RETURN_VALUE back after
    // ExecProc.
    m_cvsp_GetNextNum = AddDataSet<TCvMSStoredProc>(QStringLiteral("cvsp_GetNextNum"), m_dbCFG);
    m_cvsp_GetNextNum->SetStoredProcName(QStringLiteral("cvsp_GetNextNumber;1"));
    m_cvsp_GetNextNum->ParamByName(QStringLiteral("NumberType"));
    m_cvsp_GetNextNum->ParamByName(QStringLiteral("Agency"));
    m_cvsp_GetNextNum->ParamByName(QStringLiteral("ServerKey"));
    m_cvsp_GetNextNum->ParamByName(QStringLiteral("NextNumber")).Output = true;

    // SharedIniReadString and SharedIniCheckIfExist both close this query, rebind the two
    // parameters and reopen it; no row means the setting is absent.
    m_qrySharedIni =
        AddQuery(QStringLiteral("qrySharedIni"), m_dbCFG,
                 QStringLiteral(
                     "SELECT /* 000046-000000 */ /* TdtmMastCfg.qrySharedIni to be used only by TdtmMastCfg.SharedIni "
                     "functions */ VariableValue FROM SHAREDINI WHERE VariableGroup = :VariableGroup AND "
                     "VariableId = :VariableId"));
    m_qrySharedIni->SetReadOnly(true);
    // One statement, so that two workstations writing the same new setting at once leave one row
    // (the table is unique on group and identifier) and a write is never half done. The row takes
    // the group and identifier as written, as an update of the row by them would.
    m_qryWriteSharedIni = AddQuery(
        QStringLiteral("qryWriteSharedIni"), m_dbCFG,
        QStringLiteral("INSERT INTO SHAREDINI (VariableGroup, VariableId, VariableValue, UniqueKey) "
                       "VALUES (:VariableGroup, :VariableId, :VariableValue, :UniqueKey) "
                       "ON CONFLICT (VariableGroup, VariableId) DO UPDATE SET VariableGroup = excluded.VariableGroup, "
                       "VariableId = excluded.VariableId, VariableValue = excluded.VariableValue"));

    // Runs last, once every data set above exists.
    DataModuleCreate();
}

TdtmMastCfg::~TdtmMastCfg()
{
    // Clears the global only when it still points at this module, so destroying a second module
    // leaves the first one registered.
    if (dtmMastCfg == this)
        dtmMastCfg = nullptr;
}

void TdtmMastCfg::DataModuleCreate()
{
    // Runs before the reads below, which open connections, so they come after the overlay is set.
    if (m_override)
        ApplyIniLoginOverlay();
    // Each age is 18 when its SHAREDINI row is missing or not a whole number, through
    // SharedIniReadInteger.
    m_juvenileSuspectAge = SharedIniReadInteger(QStringLiteral("JuvenileAges"), QStringLiteral("S"), 18);
    m_juvenileVictimAge = SharedIniReadInteger(QStringLiteral("JuvenileAges"), QStringLiteral("V"), 18);
    m_juvenileAge = SharedIniReadInteger(QStringLiteral("JuvenileAges"), QStringLiteral("General"), 18);
    // The agency order is set here, before LocateUserAgency first opens the table.
    SetTableOrderFields(m_tblCFGAGNCY, QStringLiteral("\"PRIMARY\", ORG_ABBREV"));
    // Cleared first so a mobile installation, which skips the read, is left with an empty code
    // rather than an earlier module's.
    LocalAreaCode.clear();
    if (!CvConfigInfo()->IsMobile())
        ReadAreaCode();
    SetTableOrderFields(m_tblVehClr, QStringLiteral("DESCRIPT"));
    SetTableOrderFields(m_tblCADGEO, QStringLiteral("STREET"));
    ReadGeoAreaNames();
}

// No built-in login here: a file without the keys lays empty ones over the connection strings.
void TdtmMastCfg::ApplyIniLoginOverlay()
{
    // A missing file leaves both empty, with the same effect as a file without the keys.
    QString user;
    QString password;
    if (QFileInfo::exists(m_configFilename)) {
        const TCvIniFile ini(m_configFilename);
        user = ini.ReadString(QStringLiteral("SQL"), QStringLiteral("Username"));
        password = ini.ReadString(QStringLiteral("SQL"), QStringLiteral("Password"));
    }
    // ApplyConnectionStringOverlay drops pieces whose value is empty, so "Integrated
    // Security=;User ID=u;Password=" over "Server=s;Integrated Security=SSPI" gives "Server=s;User
    // ID=u".
    CvConfigInfo()->SetConnectionStringOverlay(QStringLiteral("Integrated Security=;User ID=") + user +
                                               QStringLiteral(";Password=") + password);
}

void TdtmMastCfg::ReadAreaCode()
{
    // Takes AREACODE from the row Open makes current, then closes the table again.
    m_tblAREACODE->Open();
    LocalAreaCode = m_tblAREACODE->FieldByName(QStringLiteral("AREACODE")).AsString();
    m_tblAREACODE->Close();
}

void TdtmMastCfg::ReadGeoAreaNames()
{
    // All thirteen globals are cleared before either branch, so a mobile installation leaves the
    // ten names empty.
    QString* const globals[] = {&GeoAreaName,     &GeoLawSub1Name,  &GeoLawSub2Name, &GeoLawSub3Name, &GeoFireSub1Name,
                                &GeoFireSub2Name, &GeoFireSub3Name, &GeoEmsSub1Name, &GeoEmsSub2Name, &GeoEmsSub3Name,
                                &ZoneCaption,     &DistCaption,     &GridCaption};
    for (QString* global : globals)
        global->clear();
    if (CvConfigInfo()->IsMobile()) {
        // A mobile installation gets fixed captions without reading the CAD view.
        ZoneCaption = QStringLiteral("ZONE");
        DistCaption = QStringLiteral("DIST");
        GridCaption = QStringLiteral("GRID");
        return;
    }
    TCvMSTable* names = m_tblCFG_CAD;
    names->Open();
    // Reads one column of the view's current row as text.
    const auto column = [names](const char* name) { return names->FieldByName(QLatin1String(name)).AsString(); };
    GeoAreaName = column("GEO_PRIMARY_NAME");
    GeoLawSub1Name = column("GEO_LAW_SUB1_NAME");
    GeoLawSub2Name = column("GEO_LAW_SUB2_NAME");
    GeoLawSub3Name = column("GEO_LAW_SUB3_NAME");
    GeoFireSub1Name = column("GEO_FIRE_SUB1_NAME");
    GeoFireSub2Name = column("GEO_FIRE_SUB2_NAME");
    GeoFireSub3Name = column("GEO_FIRE_SUB3_NAME");
    GeoEmsSub1Name = column("GEO_EMS_SUB1_NAME");
    GeoEmsSub2Name = column("GEO_EMS_SUB2_NAME");
    GeoEmsSub3Name = column("GEO_EMS_SUB3_NAME");
    // The three captions copy the primary name and the first two law sub-level names.
    ZoneCaption = GeoAreaName;
    DistCaption = GeoLawSub1Name;
    GridCaption = GeoLawSub2Name;
    names->Close();
}

// ---- The user's agency ----

bool TdtmMastCfg::LocateUserAgency()
{
    // An open table is refreshed so that rows changed since the last lookup are seen before Locate
    // moves the current row.
    TCvMSTable* agencies = m_tblCFGAGNCY;
    if (agencies->Active())
        agencies->Refresh();
    else
        agencies->Open();
    QString abbreviation;
    // The abbreviation comes from the mobile settings file, else from the logged-in user's primary
    // agency; with neither it stays empty and the row flagged PRIMARY is located instead.
    if (CvConfigInfo()->IsMobile()) {
        abbreviation = TCvIniFile(CvConfigInfo()->CorvaneIni())
                           .ReadString(QStringLiteral("USER_DATA"), QStringLiteral("Agency"))
                           .trimmed();
    } else if (dtmAccess && !dtmAccess->UserName().isEmpty()) {
        abbreviation = dtmAccess->GetUserPrimaryAgency(dtmAccess->UserName());
    }
    // Rows are found as the server compares text: without regard to case.
    if (abbreviation.isEmpty())
        return agencies->Locate(QStringLiteral("PRIMARY"), 1);
    return agencies->Locate(QStringLiteral("ORG_ABBREV"), abbreviation, loCaseInsensitive);
}

std::optional<QString> TdtmMastCfg::PrimaryAgencyInfo(const QString& keyword)
{
    // Any exception, from opening the table to a missing column, ends in the catch below and gives
    // no value.
    try {
        if (!LocateUserAgency())
            return std::nullopt;
        // The only keyword outside kAgencyColumns; Pop_Served is read through AsInteger and
        // formatted as decimal digits.
        if (keyword.compare(QLatin1String("POPULATION"), Qt::CaseInsensitive) == 0)
            return QString::number(m_tblCFGAGNCY->FieldByName(QStringLiteral("Pop_Served")).AsInteger());
        // The first keyword that matches, case ignored, wins; an unknown keyword falls through to
        // no value.
        for (const AgencyColumn& entry : kAgencyColumns)
            if (keyword.compare(QLatin1String(entry.keyword), Qt::CaseInsensitive) == 0)
                return m_tblCFGAGNCY->FieldByName(QLatin1String(entry.column)).AsString();
    } catch (...) {
        // Every caller reads a failure as the missing-agency value.
    }
    return std::nullopt;
}

QString TdtmMastCfg::GetAgencyName()
{
    // Answers the same "XXXX" as GetPrimaryAgencyInfo when the agency cannot be read.
    return PrimaryAgencyInfo(QStringLiteral("NAME")).value_or(kNoAgencyInfo);
}

// ---- Next numbers and server keys ----

QString TdtmMastCfg::GetNextNumber(const QString& sWhatType, const QString& sAgency)
{
    try {
        QString agency = sAgency;
        if (agency.isEmpty()) {
            // Without the user's agency there is no series to take from; numbering under the
            // lookup's failure value would hand out numbers of an agency that does not exist.
            const std::optional<QString> own = PrimaryAgencyInfo(QStringLiteral("ABBREV"));
            if (!own)
                return kNoNextNumber;
            agency = *own;
        }
        const QString serverKey = CvConfigInfo()->ServerKey();
        TCvMSStoredProc* proc = m_cvsp_GetNextNum;
        proc->ParamByName(QStringLiteral("NumberType")).Value = sWhatType;
        proc->ParamByName(QStringLiteral("Agency")).Value = agency;
        proc->ParamByName(QStringLiteral("ServerKey")).Value = serverKey;
        // Cleared before each call so that a number left from an earlier call is not read back.
        proc->ParamByName(QStringLiteral("NextNumber")).Value = QString();
        proc->ExecProc();
        // A RETURN_VALUE of 0 means success; any other code shows an error box with the code, the
        // NextNumber text as description and the inputs.
        const int code = proc->ParamByName(QStringLiteral("RETURN_VALUE")).AsInteger();
        const QString nextNumber = proc->ParamByName(QStringLiteral("NextNumber")).AsString();
        // The number is trimmed of the padding it may carry.
        if (code == 0)
            return nextNumber.trimmed();
        // The box is shown inside the try, so an exception from it also ends at the failure value.
        TCvPrompts::Instance().MessageDlg(NextNumberFailureText(code, nextNumber, sWhatType, agency, serverKey),
                                          TMsgDlgType::mtError, mbOK);
    } catch (...) {
        // Callers treat the failure value as "no number"; the error itself is not shown.
    }
    return kNoNextNumber;
}

QString TdtmMastCfg::NextNumberFailureText(int code, const QString& description, const QString& whatType,
                                           const QString& agency, const QString& serverKey) const
{
    // Each line ends in CRLF, for example "Code: 3" followed by "Description: ..." on the next
    // line.
    return QStringLiteral("Could not obtain next number for ") + TCvApplication::Title() + QStringLiteral(".  ") +
           kCrLf + QStringLiteral("Please contact your administrator with the following information:  ") + kCrLf +
           QStringLiteral("Error returned by cvsp_GetNextNumber.  ") + kCrLf + QStringLiteral("Code: ") +
           QString::number(code) + kCrLf + QStringLiteral("Description: ") + description + kCrLf +
           QStringLiteral("Number Type: ") + whatType + kCrLf + QStringLiteral("Agency: ") + agency + kCrLf +
           QStringLiteral("Server Key: ") + serverKey;
}

QString TdtmMastCfg::GetServerKey(const QString& AAgencyAbbrev)
{
    // No abbreviation reads the primary agency's key; without a primary row the null result
    // converts to an empty string rather than raising.
    if (AAgencyAbbrev.isEmpty())
        return QueryScalar(m_dbCFG, QStringLiteral("SELECT TOP 1 ServerKey FROM CfgAgncy WHERE \"PRIMARY\" = 1"))
            .toString();
    const QVariant key =
        QueryScalar(m_dbCFG, QStringLiteral("SELECT TOP 1 ServerKey FROM CfgAgncy WHERE Org_Abbrev = :AgencyAbbrev"),
                    {AAgencyAbbrev});
    // A null result means no row for that abbreviation.
    if (key.isNull())
        throw Exception(QStringLiteral("Agency '%1' does not exist in table CfgAgncy.").arg(AAgencyAbbrev));
    return key.toString();
}

// ---- Shared settings ----

QString TdtmMastCfg::SharedIniReadString(const QString& ASection, const QString& AIdent, const QString& ADefault)
{
    TCvMSQuery* query = m_qrySharedIni;
    query->Close();
    query->ParamByName(QStringLiteral("VariableGroup")).Value = ASection;
    query->ParamByName(QStringLiteral("VariableId")).Value = AIdent;
    query->Open();
    const CloseOnExit closer(query, false);
    // The return value is read before the closer's destructor closes the query; a stored empty
    // value returns empty, not the default.
    return query->IsEmpty() ? ADefault : query->FieldByName(QStringLiteral("VariableValue")).AsString();
}

int TdtmMastCfg::SharedIniReadInteger(const QString& ASection, const QString& AIdent, int ADefault)
{
    bool isNumber = false;
    // The default is passed as text so a missing row parses back to it; a stored "17.5" or "abc"
    // fails toInt and also gives the default.
    const int value = SharedIniReadString(ASection, AIdent, QString::number(ADefault)).toInt(&isNumber);
    return isNumber ? value : ADefault;
}

bool TdtmMastCfg::SharedIniReadBool(const QString& ASection, const QString& AIdent, bool ADefault)
{
    // The default travels as "-1" or "0", which textToBool turns back into the same Boolean.
    return textToBool(SharedIniReadString(ASection, AIdent, ADefault ? QStringLiteral("-1") : QStringLiteral("0")));
}

bool TdtmMastCfg::SharedIniCheckIfExist(const QString& VariableGroup, const QString& VariableId)
{
    TCvMSQuery* query = m_qrySharedIni;
    query->Close();
    query->ParamByName(QStringLiteral("VariableGroup")).Value = VariableGroup;
    query->ParamByName(QStringLiteral("VariableId")).Value = VariableId;
    query->Open();
    const CloseOnExit closer(query, false);
    return !query->IsEmpty();
}

void TdtmMastCfg::SharedIniWriteString(const QString& VariableGroup, const QString& VariableId,
                                       const QString& VariableValue)
{
    try {
        // A new UniqueKey is made on each call but is stored only when a row is inserted; on a
        // conflict the update leaves the existing row's key.
        TCvMSQuery* query = m_qryWriteSharedIni;
        query->ParamByName(QStringLiteral("VariableGroup")).Value = VariableGroup;
        query->ParamByName(QStringLiteral("VariableId")).Value = VariableId;
        query->ParamByName(QStringLiteral("VariableValue")).Value = VariableValue;
        query->ParamByName(QStringLiteral("UniqueKey")).Value = NewUniqueKey();
        query->ExecSQL();
    } catch (const std::exception& error) {
        ShowWriteError(error, QStringLiteral("SharedIniWriteString"));
    }
}

void TdtmMastCfg::WorkstationSettingWrite(const QString& setting, const QString& computerName, const QString& value)
{
    try {
        // Passes setting, computer name, value and a new unique key, in that order.
        TCvServerFunctions::Call(m_dbCFG->Db(), QStringLiteral("cv_write_workstation_setting"),
                                 {setting, computerName, value, NewUniqueKey()});
    } catch (const std::exception& error) {
        ShowWriteError(error, QStringLiteral("WorkstationSettingWrite"));
    }
}

void TdtmMastCfg::ShowWriteError(const std::exception& error, const QString& procedure)
{
    // The text reads, for example, "<message> / Procedure : TdtmMastCfg.SharedIniWriteString".
    TCvPrompts::Instance().MessageDlg(messageOf(error) + QStringLiteral(" / Procedure : TdtmMastCfg.") + procedure,
                                      TMsgDlgType::mtError, mbOK);
}

// ---- Logo ----

QImage TdtmMastCfg::GetLogoAsJpeg()
{
    // A loaded logo is returned without touching the database; while it is null each call queries
    // again.
    if (m_primaryAgencyLogo.isNull())
        LoadPrimaryAgencyLogo();
    return m_primaryAgencyLogo;
}

// A blob that is no readable image counts as no logo.
void TdtmMastCfg::LoadPrimaryAgencyLogo()
{
    TCvMSQuery* logos = m_tblCFGLOGO;
    // Whether the query was open decides whether the guard closes it afterwards.
    const bool wasActive = logos->Active();
    if (!wasActive)
        logos->Open();
    const CloseOnExit closer(logos, wasActive);
    // Only the first row's blob is used.
    logos->First();
    const QByteArray bytes = logos->FieldByName(QStringLiteral("AgencyLogo")).Value().toByteArray();
    if (!bytes.isEmpty())
        m_primaryAgencyLogo.loadFromData(bytes);
}

// ---- Employees ----

QString TdtmMastCfg::GetEmployeeDivision(const QString& sPerno)
{
    // One query object serves both lookups on two connections and is freed when the method
    // returns.
    const std::unique_ptr<TCvMSQuery> query(m_dbEmpMast->CreateDataSet());
    query->SetReadOnly(true);
    // READUNCOMMITTED reads without waiting on row locks, so it may see uncommitted data.
    query->SetSQLText(QStringLiteral("SELECT DIVISION FROM EMPMAST (READUNCOMMITTED) WHERE PERNO = :PERNO"));
    query->ParamByName(QStringLiteral("PERNO")).Value = sPerno;
    query->Open();
    const QString divisionKey = query->FieldByName(QStringLiteral("DIVISION")).AsString();
    query->Close();
    // An employee without a division key, or without a row, gets an empty answer and no second
    // query.
    if (divisionKey.isEmpty())
        return QString();
    // The same query moves to the CFG connection to turn the division key into its name.
    query->SetConnection(m_dbCFG);
    query->SetSQLText(
        QStringLiteral("SELECT DIVISION FROM CFGDivisions (READUNCOMMITTED) WHERE UNIQUEKEY = :DIVISIONFOREIGNKEY"));
    query->ParamByName(QStringLiteral("DIVISIONFOREIGNKEY")).Value = divisionKey;
    query->Open();
    return query->FieldByName(QStringLiteral("DIVISION")).AsString();
}
