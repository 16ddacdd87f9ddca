/*
 * Builds the name-index module over three connections. It holds the person query tblMNI with its
 * alias, street-name, address, occupation and log queries, the arrest lookup, and two business
 * queries. All person queries take one MniNo parameter and are opened and closed as a group for
 * one person. tblMNI and the arrest lookup make sure the juvenile function is registered on their
 * connection before they open. The module also sets a person's wanted flags from their arrests,
 * logs a person's record, writes the printed person summary and adds phone numbers. The arrest
 * lookup's juvenile right starts at 0 and is bound again after each login.
 */
#include "dmMNI.h"

#include "_stdlib.h"
#include "CalcFieldsQuery.h"
#include "CvClock.h"
#include "CvDBLib.h"
#include "CvExceptions.h"
#include "CvPrompts.h"
#include "CvRegionalSettings.h"
#include "CvSqlDialect.h"
#include "CvUniqueID.h"
#include "dmAccess.h"
#include "JuvenileFunction.h"

#include <memory>

TdtmMNI* dtmMNI = nullptr;

namespace {
const QString kMniNo = QStringLiteral("MniNo");
const QString kLF = QStringLiteral("\n");
const QString kCRLF = QStringLiteral("\r\n");
const QString kIndent = QStringLiteral("     ");
const QString kNoneFound = QStringLiteral("     * none found in MNI *\n");

// Joins the given lines with line feeds, so each SQL text keeps one clause per line.
QString lines(std::initializer_list<const char*> sql)
{
    QStringList result;
    for (const char* line : sql)
        result.append(QString::fromUtf8(line));
    return result.join(QLatin1Char('\n'));
}

// A date column as the workstation shows it: the short date, with the time only when it has one.
QString dateText(const TField& field)
{
    // A null or invalid value prints as empty text. A value at midnight prints as the short date
    // alone, and any other time adds the time of day.
    const QDateTime value = field.AsDateTime();
    if (!value.isValid())
        return QString();
    const TCvRegionalSettings& regional = TCvRegionalSettings::Instance();
    return value.time() == QTime(0, 0) ? regional.FormatDate(value.date()) : regional.FormatDateTime(value);
}

QString text(const TCvDataSet* dataSet, const QString& name)
{
    return dataSet->FieldByName(name).AsString();
}

// prefix + value + " " when the column is not null, else nothing.
QString labelled(const TCvDataSet* dataSet, const QString& prefix, const QString& name)
{
    const TField& field = dataSet->FieldByName(name);
    return field.IsNull() ? QString() : prefix + field.AsString() + QLatin1Char(' ');
}

// Text columns of the log have fixed widths; longer text is cut, as the column would.
void setLogText(TCvDataSet* log, const QString& name, const QString& value, int width)
{
    // For example, a 30-character last name written to LNAME (width 25) keeps its first 25
    // characters.
    log->FieldByName(name).SetValue(value.left(width));
}

void setLogText(TCvDataSet* log, const QString& name, const TField& source, int width)
{
    // A null source clears the log column instead of writing empty text into it.
    if (source.IsNull())
        log->FieldByName(name).Clear();
    else
        setLogText(log, name, source.AsString(), width);
}
} // namespace

TdtmMNI::TdtmMNI(QObject* owner) : TCvDataModule(owner)
{
    setObjectName(QStringLiteral("dtmMNI"));
    m_dbMNI = AddDatabase(QStringLiteral("dbMNI"), QStringLiteral("MNI"));
    m_dbArrest = AddDatabase(QStringLiteral("dbArrest"), QStringLiteral("ARREST"));
    m_dbMBI = AddDatabase(QStringLiteral("dbMBI"), QStringLiteral("MBI"));
    // Each fresh connection removes itself from m_juvenileFunctionReady, so the next open of
    // tblMNI or the arrest lookup registers the function again.
    for (TCvSQLDatabase* db : {m_dbMNI, m_dbArrest})
        connect(db, &TCvSQLDatabase::AfterConnect, this, [this, db] { m_juvenileFunctionReady.remove(db); });

    m_tblMNI = AddDataSet<TCalcFieldsQuery>(QStringLiteral("tblMNI"), m_dbMNI);
    m_tblMNI->SetSQLText(
        lines({"SELECT", "  MNI.*, CFG.dbo.fncv_IsJuvenile2(DOB, GetDate(), GetDate(), 'General') AS Juv", "FROM",
               "  MNI (readuncommitted)", "WHERE", "  ECSOID LIKE :MniNo"}));
    // Name and CalcAge are not table columns; tblMNICalcFields computes them from each row's
    // values.
    m_tblMNI->SetCalcFields({{QStringLiteral("Name"), QMetaType(QMetaType::QString)},
                             {QStringLiteral("CalcAge"), QMetaType(QMetaType::Int)}},
                            [this](const TCalcFieldsQuery::TRowValue& value) { return tblMNICalcFields(value); });

    m_tblMNI_AKA = AddQuery(QStringLiteral("tblMNI_AKA"), m_dbMNI,
                            lines({"SELECT", "  *", "FROM", "  MNI_AKA", "WHERE", "  ECSOID LIKE :MniNo"}));
    m_tblMNI_SNAM = AddQuery(QStringLiteral("tblMNI_SNAM"), m_dbMNI,
                             lines({"SELECT", "  *", "FROM", "  MNI_SNAM", "WHERE", "  ECSOID LIKE :MniNo"}));
    // Each address brings its linked phone through FKPHONENUM, with null phone columns when there
    // is no phone row. PHONE_DATE and ADD_DATE rename the two DATE columns so both can be read.
    m_tblMNI_ADD = AddQuery(
        QStringLiteral("tblMNI_ADD"), m_dbMNI,
        lines({"SELECT p.PHONE,  p.[DATE] PHONE_DATE, a.ECSOID, a.HOUSENU, a.QUAD, a.STREET, a.HOUSESU, "
               "a.CITY,a.STATE,a. ZIP, ",
               "a.ZONE, a.DISTGRID, a.GEOSUB2, a.GEOSUB3, a.FKPHONENUM, a.[FROM], a.[TO], a.[DATE] ADD_DATE,",
               "a.COMMENT, a.LATITUDE, a.LONGITUDE, a.UNIQUEKEY , a.EMAIL, a.CURRENTADD, a.VERIFYADD, a.COUNTY",
               "FROM MNI_ADD a", "LEFT JOIN MNI_PHONE p ON p.UNIQUEKEY = a.FKPHONENUM", "WHERE ECSOID LIKE :MniNo"}));
    // Each occupation brings its linked phone in the same way, and OCCU_DATE is the name the sort
    // order and the summary use.
    m_tblMNI_OCCU = AddQuery(
        QStringLiteral("tblMNI_OCCU"), m_dbMNI,
        lines({"SELECT OCCU.[BEGIN], OCCU.ECSOID, OCCU.TITLE, OCCU.BUSINESS, OCCU.HOUSENU, OCCU.QUAD, OCCU.STREET,",
               "OCCU.HOUSESU, OCCU.CITY, OCCU.STATE, OCCU.ZIP, OCCU.ZONE, OCCU.DISTGRID, OCCU.GEOSUB2, OCCU.GEOSUB3,",
               "OCCU.PATROL, OCCU.TRACT, OCCU.FKPHONENUM, OCCU.COMMENT, OCCU.[FROM], OCCU.[TO], OCCU.ECSOID_BAK,",
               "OCCU.[END], OCCU.LATITUDE, OCCU.LONGITUDE, OCCU.UNIQUEKEY, OCCU.[DATE] OCCU_DATE, OCCU.MBINO,",
               "OCCU.COUNTY, PHONE.PHONE, PHONE.[DATE] PHONE_DATE", "FROM MNI_OCCU OCCU",
               "LEFT JOIN MNI_PHONE PHONE ON PHONE.UNIQUEKEY = OCCU.FKPHONENUM", "WHERE OCCU.ECSOID LIKE :MniNo"}));
    m_tblMni_Log = AddQuery(QStringLiteral("tblMni_Log"), m_dbMNI,
                            lines({"SELECT", "  *", "FROM", "  MNI_LOG", "WHERE", "  MNINO LIKE :MniNo"}));
    // SQL Server's "Alias = expression" is written "expression AS Alias", which both back ends read.
    m_tblArrPerLookup = AddQuery(
        QStringLiteral("tblArrPerLookup"), m_dbArrest,
        lines({"SELECT /* 000048-000001 */",
               "  P.ARRESTNO,",
               "  P.ARRESTTYPE,",
               "  P.WARSTATUS,",
               "  P.CODE,",
               "  P.SHOWCODE,",
               "  P.ECSOID,",
               "  P.UNIQUEKEY,",
               "  A.REPORTDATE REPDATE,",
               "  A.REPOFFNAME REPOFFICER,",
               "  A.OFFENSENO,",
               "  A.FINISHED,",
               "    CASE",
               "      WHEN A.OTTIC = 1 then UPPER(CA3.ShortDescription)",
               "      ELSE UPPER(CA1.ShortDescription)",
               "    end AS ArrTypeShortLookup,",
               "    CASE ",
               "      WHEN A.ArrestType <> 'A' and A.ArrestType <> 'N' then UPPER(CA2.LongDescription)",
               "      ELSE ''",
               "    end AS WarStatusLookup",
               "FROM",
               "  vwcv_Arr_Per P WITH (NOLOCK)",
               "  LEFT JOIN Arrest A WITH (NOLOCK) ON (P.ArrestNo = A.ArrestNo)",
               "  LEFT OUTER JOIN CfgArrType CA1 WITH (READUNCOMMITTED) ON ((A.ARRESTTYPE = CA1.ArrestType) and "
               "(CA1.GroupID = 1))",
               "  LEFT OUTER JOIN CfgArrType CA2 WITH (READUNCOMMITTED) ON ((A.WARSTATUS = CA2.WarStatus) and "
               "(CA2.GroupID = 2))",
               "  LEFT OUTER JOIN CfgArrType CA3 WITH (READUNCOMMITTED) ON ((A.ARRESTTYPE = CA3.ArrestType) and "
               "(CA3.GroupID = 3))",
               "WHERE",
               "  P.ECSOID = :MniNo AND",
               "  (1=:CanViewJuvenileInfo OR CFG.dbo.fncv_IsJuvenile2(P.DOB, A.OCCUR_DATE, GetDate(), P.CODE) = 0)"}));
    // Until a login says otherwise the user may not see juvenile arrests. The parameter is bound as
    // 1 or 0: PostgreSQL compares no integer with a Boolean.
    m_tblArrPerLookup->ParamByName(QStringLiteral("CanViewJuvenileInfo")).Value = 0;
    // These run before every open, so a reopen after a reconnect registers the function before the
    // query needs it.
    m_tblMNI->BeforeOpen = [this](TCvDataSet*) { PrepareJuvenileFunction(m_dbMNI); };
    m_tblArrPerLookup->BeforeOpen = [this](TCvDataSet*) { PrepareJuvenileFunction(m_dbArrest); };

    m_tblMBI = AddQuery(QStringLiteral("tblMBI"), m_dbMBI,
                        lines({"SELECT", "  *", "FROM", "  MBI", "WHERE", "  ECSOBID = :MbiNo"}));
    m_dsMbiLookup =
        AddQuery(QStringLiteral("dsMbiLookup"), m_dbMBI,
                 lines({"SELECT",     "  BUSINESS,", "  DECALNO,",  "  CONTACT,", "  ECSOBID,", "  PHONE1,",
                        "  HOUSENU,", "  QUAD,",     "  STREET,",   "  HOUSESU,", "  CITY,",    "  STATE,",
                        "  ZIP,",     "  ZONE,",     "  DISTGRID,", "  GEOSUB2,", "  GEOSUB3,", "  UNIQUEKEY",
                        "FROM",       "  MBI",       "WHERE",       "  1=1",      "ORDER BY",   "  BUSINESS"}));
    m_dsMbiLookup->AfterInsert = nullptr;

    // DataModuleCreate runs last, once every data set it orders exists.
    DataModuleCreate();
}

void TdtmMNI::DataModuleCreate()
{
    // Without the access module no login handler is registered, and the arrest lookup keeps the 0
    // bound in the constructor.
    if (dtmAccess)
        dtmAccess->AddAfterLoginEvent(this, &TdtmMNI::SetArrestLookupJuvenileParam);
    // Current addresses come first, then the newest entries, which matches the "Current/Last Known
    // is Listed First" heading in GetMniPrintInfo.
    SetDataSetOrderBy(m_tblMNI_ADD, QStringLiteral("CURRENTADD DESC, ADD_DATE DESC"));
    SetDataSetOrderBy(m_tblMNI_AKA, QStringLiteral("DATE DESC"));
    SetDataSetOrderBy(m_tblMNI_OCCU, QStringLiteral("OCCU_DATE DESC"));
    SetDataSetOrderBy(m_tblMNI_SNAM, QStringLiteral("DATE DESC"));
    SetDataSetOrderBy(m_tblMni_Log, QStringLiteral("MNINO, DATE DESC, TIME DESC"));
    // This order uses the aliases A and P from the lookup's own SQL.
    SetDataSetOrderBy(m_tblArrPerLookup, QStringLiteral("A.REPORTDATE DESC, P.ARRESTNO DESC"));
    SetDataSetOrderBy(m_tblMBI, QStringLiteral("BUSINESS"));
}

void TdtmMNI::PrepareJuvenileFunction(TCvSQLDatabase* db)
{
    db->Connect(); // a new connection forgets what an earlier one had registered
    if (m_juvenileFunctionReady.contains(db))
        return;
    // The connection is marked ready only after Install returns, so if Install raises, the next
    // open tries again.
    TJuvenileFunction::Install(db);
    m_juvenileFunctionReady.insert(db);
}

QVariantList TdtmMNI::tblMNICalcFields(const std::function<QVariant(const QString&)>& value) const
{
    const auto textOf = [&value](const char* name) { return value(QLatin1String(name)).toString(); };
    // For example, LNAME Doe, TITLE Jr, FNAME Jane, MNAME Ann gives "Doe Jr, Jane Ann". Empty
    // parts still leave their spaces and comma, and the name is cut to 50 characters.
    const QString name = textOf("LNAME") + QLatin1Char(' ') + textOf("TITLE") + QStringLiteral(", ") + textOf("FNAME") +
                         QLatin1Char(' ') + textOf("MNAME");
    QVariant age;
    const QDateTime birth = TField::ToDateTime(value(QStringLiteral("DOB")));
    if (birth.isValid()) {
        const TCvRegionalSettings& regional = TCvRegionalSettings::Instance();
        // The age is worked out from both dates formatted as regional short dates. A null or
        // invalid DOB leaves CalcAge null.
        age = AgeInYears(regional.FormatDate(birth.date()), regional.FormatDate(TCvClock::Instance().Today()));
    }
    // The values are returned in the order the calculated fields were declared: Name first, then
    // CalcAge.
    return {name.left(50), age};
}

QList<TCvDataSet*> TdtmMNI::PersonDataSets() const
{
    // These are the data sets keyed by MniNo that open and close together; the business queries
    // are not among them.
    return {m_tblMNI, m_tblMNI_AKA, m_tblMNI_SNAM, m_tblMNI_ADD, m_tblMNI_OCCU, m_tblMni_Log, m_tblArrPerLookup};
}

void TdtmMNI::OpenAllDetailDataSets(const QString& mniNo)
{
    ReopenDataSets(PersonDataSets(), kMniNo, mniNo);
}

void TdtmMNI::CloseAllDetailDataSets()
{
    for (TCvDataSet* dataSet : PersonDataSets())
        dataSet->Close();
}

void TdtmMNI::SetArrestLookupJuvenileParam(QObject* sender)
{
    // The login event passes the access module as its sender. Any other sender falls back to the
    // global dtmAccess, and with neither one the right counts as not granted.
    const auto* access = qobject_cast<TdtmAccess*>(sender);
    if (!access)
        access = dtmAccess;
    const bool canView = access && access->CanViewJuvenileInfo();
    TParam& param = m_tblArrPerLookup->ParamByName(QStringLiteral("CanViewJuvenileInfo"));
    // An unchanged binding returns early, so a new login with the same right does not reopen the
    // list. For example, a bound 0 and a user without the right does nothing.
    if (param.Value.isValid() && param.Value.toInt() == (canView ? 1 : 0))
        return;
    param.Value = canView ? 1 : 0;
    // An open list shows what the new right allows.
    if (m_tblArrPerLookup->Active()) {
        m_tblArrPerLookup->Close();
        m_tblArrPerLookup->Open();
    }
}

void TdtmMNI::WriteLogRecord(const QString& sLogAction)
{
    // Nothing is logged when tblMNI has no ECSOID column or its current row has a null ECSOID.
    const TField* id = m_tblMNI->FindField(QStringLiteral("ECSOID"));
    if (!id || id->IsNull())
        return;
    const TCvDataSet* person = m_tblMNI;
    TCvDataSet* log = m_tblMni_Log;
    const QDateTime now = TCvClock::Instance().Now();
    // The row is appended before its fields are filled. If any step raises, the append is
    // cancelled and the error passed on, so no half-filled row is left pending in the log.
    log->Append();
    try {
        setLogText(log, QStringLiteral("MNINO"), *id, 15);
        // The user name is cut to 10 characters; without the access module it is written empty.
        setLogText(log, QStringLiteral("USERNAME"), dtmAccess ? dtmAccess->UserName() : QString(), 10);
        // The date is converted by the SQL dialect, not written as regional text.
        log->FieldByName(QStringLiteral("DATE")).SetValue(TCvSqlDialect::ToDatabase(now.date()));
        // A time of day, on the zero date as the suite keeps times.
        log->FieldByName(QStringLiteral("TIME"))
            .SetValue(TCvSqlDialect::ToDatabase(QDateTime(QDate(1899, 12, 30), now.time())));
        setLogText(log, QStringLiteral("LNAME"), person->FieldByName(QStringLiteral("LNAME")), 25);
        setLogText(log, QStringLiteral("FNAME"), person->FieldByName(QStringLiteral("FNAME")), 15);
        setLogText(log, QStringLiteral("MNAME"), person->FieldByName(QStringLiteral("MNAME")), 15);
        setLogText(log, QStringLiteral("TITLE"), person->FieldByName(QStringLiteral("TITLE")), 15);
        // DOB is copied as it is, null included, without a width limit.
        log->FieldByName(QStringLiteral("DOB")).SetValue(person->FieldByName(QStringLiteral("DOB")).Value());
        setLogText(log, QStringLiteral("RACE"), person->FieldByName(QStringLiteral("RACE")), 1);
        setLogText(log, QStringLiteral("SEX"), person->FieldByName(QStringLiteral("SEX")), 1);
        setLogText(log, QStringLiteral("LOG_ACTION"), sLogAction, 100);
        log->Post();
    } catch (...) {
        log->Cancel();
        throw;
    }
}

void TdtmMNI::UpdateWantedFlag(const QString& flagColumn, const QString& showCode, const QString& sMniNo)
{
    // SHOWCODE is read from the arrest rows already loaded, so the lookup must stand on sMniNo
    // before this is called. UpdateMNIWantedFlags makes sure of that.
    const TField& code = m_tblArrPerLookup->FieldByName(QStringLiteral("SHOWCODE"));
    bool flag = false;
    // The scan stops at the first row whose code matches, ignoring case. With no arrest rows, the
    // flag is written as 0.
    for (int row = 0; row < m_tblArrPerLookup->RecordCount() && !flag; ++row)
        flag = m_tblArrPerLookup->CellValue(row, code.Index()).toString().compare(showCode, Qt::CaseInsensitive) == 0;
    std::unique_ptr<TCvMSQuery> update(m_dbMNI->CreateDataSet());
    // The column name becomes part of the SQL text, while the flag and the person number go in as
    // parameters. UpdateMNIWantedFlags passes only fixed column names.
    update->SetSQLText(QStringLiteral("UPDATE MNI SET ") + flagColumn +
                       QStringLiteral(" = :Flag WHERE ECSOID = :MNINo"));
    update->ParamByName(QStringLiteral("Flag")).Value = flag ? 1 : 0;
    update->ParamByName(QStringLiteral("MNINo")).Value = sMniNo;
    update->ExecSQL();
}

bool TdtmMNI::UpdateMNIWantedFlags(const QString& sMniNo, bool bLocate, bool bShowError)
{
    // The open data sets are reused only when they show this person: the flags of one person must
    // never be computed from another's arrests.
    const auto showsPerson = [&sMniNo](TCvMSQuery* dataSet) {
        // A data set counts as showing the person only if it is open and its bound number equals
        // sMniNo exactly. Any other text, even the same number in other case, causes a reopen.
        return dataSet->Active() && dataSet->ParamByName(kMniNo).Value.toString() == sMniNo;
    };
    // bLocate forces a reopen even when both data sets already show this person.
    if (bLocate || !showsPerson(m_tblMNI) || !showsPerson(m_tblArrPerLookup))
        ReopenDataSets({m_tblMNI, m_tblArrPerLookup}, kMniNo, sMniNo);
    // An unknown number writes no flags and returns false.
    if (m_tblMNI->IsEmpty())
        return false;
    try {
        // The codes A, S and O set the Arrest, WarAct and WarOth columns, one UPDATE each and in
        // that order.
        UpdateWantedFlag(QStringLiteral("Arrest"), QStringLiteral("A"), sMniNo);
        UpdateWantedFlag(QStringLiteral("WarAct"), QStringLiteral("S"), sMniNo);
        UpdateWantedFlag(QStringLiteral("WarOth"), QStringLiteral("O"), sMniNo);
        // tblMNI is read again so it shows the new flags, then moved back onto the person.
        RequeryKeepUniqueKey(m_tblMNI);
        m_tblMNI->Locate(QStringLiteral("ECSOID"), sMniNo, loCaseInsensitive);
    } catch (const EDatabaseError& error) {
        if (bShowError)
            TCvPrompts::Instance().MessageDlg(QStringLiteral("Cannot update MNI Warrant status.\r\n") + error.Message(),
                                              TMsgDlgType::mtError, mbOK);
        return false;
    }
    return true;
}

bool TdtmMNI::CheckLeoStatus(TCvDataSet* dDataSet, QString& sReason)
{
    // Both flags can hold at once. Their reasons are then joined by CRLF, so I_LEO and I_STATEATT
    // both true give two lines and true.
    sReason.clear();
    bool isProtected = false;
    if (dDataSet->FieldByName(QStringLiteral("I_LEO")).AsBoolean()) {
        sReason += QStringLiteral("(Law Enforcement Official, Former, Spouse, or Child of LEO)");
        isProtected = true;
    }
    if (dDataSet->FieldByName(QStringLiteral("I_STATEATT")).AsBoolean()) {
        if (!sReason.isEmpty())
            sReason += kCRLF;
        sReason += QStringLiteral("(State Attorney or Judge)");
        isProtected = true;
    }
    return isProtected;
}

QString TdtmMNI::GetMniPrintInfo(const QString& sMNINO, int iType, const QString& sStaticAddress)
{
    // Only the person and the four lists this summary prints are reopened; the log and the arrest
    // lookup are left as they are.
    ReopenDataSets({m_tblMNI, m_tblMNI_AKA, m_tblMNI_SNAM, m_tblMNI_OCCU, m_tblMNI_ADD}, kMniNo, sMNINO);
    const QString staticAddress =
        sStaticAddress.isEmpty() ? QString() : QStringLiteral("Address") + kLF + sStaticAddress + kLF;
    // With no person row, the result is only the static address, if any, followed by the not-found
    // line.
    if (m_tblMNI->IsEmpty())
        return staticAddress + QStringLiteral("* No Details found in MNI.");
    QString reason;
    // For a protected person, the result is only the reasons and "Information Private."; no
    // details follow.
    if (CheckLeoStatus(m_tblMNI, reason))
        return reason + kCRLF + QStringLiteral("Information Private.");

    QString result = QStringLiteral("Birth Location: ");
    const std::pair<const char*, const char*> birthPlace[] = {{"B_CITY", "City: "},
                                                              {"B_COUNTY", "County: "},
                                                              {"B_STATE", "State: "},
                                                              {"B_NATION", "Nation: "},
                                                              {"CITIZEN_OF", "Citizenship: "}};
    // Each part of the birthplace appears only when it is not null, as label, value and a space.
    // For example, with only B_STATE set the line is "Birth Location: State: <value> ".
    for (const auto& [column, label] : birthPlace)
        result += labelled(m_tblMNI, QLatin1String(label), QLatin1String(column));
    result += kLF;

    if (!staticAddress.isEmpty()) {
        result += staticAddress;
    } else {
        result += QStringLiteral("Addresses (Current/Last Known is Listed First)") + kLF;
        const TCvDataSet* address = m_tblMNI_ADD;
        // These loops move the detail data sets' current rows, so afterwards each list stands at
        // its end.
        for (m_tblMNI_ADD->First(); !m_tblMNI_ADD->Eof(); m_tblMNI_ADD->Next())
            result += kIndent + text(address, QStringLiteral("HOUSENU")) + QLatin1Char(' ') +
                      text(address, QStringLiteral("QUAD")) + QLatin1Char(' ') +
                      text(address, QStringLiteral("STREET")) + QLatin1Char(' ') +
                      labelled(address, QStringLiteral("Apt/Lot: "), QStringLiteral("HOUSESU")) +
                      text(address, QStringLiteral("CITY")) + QLatin1Char(' ') +
                      text(address, QStringLiteral("STATE")) + QLatin1Char(' ') + text(address, QStringLiteral("ZIP")) +
                      QLatin1Char(' ') + labelled(address, QStringLiteral("Phone: "), QStringLiteral("PHONE")) +
                      QStringLiteral("Entered: ") + dateText(address->FieldByName(QStringLiteral("ADD_DATE"))) + kLF;
        // An empty list adds the "none found" line under its heading.
        if (m_tblMNI_ADD->IsEmpty())
            result += kNoneFound;
    }

    result += QStringLiteral("Occupations (Current/Last Known is Listed First)") + kLF;
    const TCvDataSet* job = m_tblMNI_OCCU;
    // Each occupation takes two lines: business, title, phone and entry date, then the address
    // indented by a tab.
    for (m_tblMNI_OCCU->First(); !m_tblMNI_OCCU->Eof(); m_tblMNI_OCCU->Next())
        result += kIndent + QStringLiteral("Business: ") + text(job, QStringLiteral("BUSINESS")) +
                  QStringLiteral(", ") + QStringLiteral("Job Title: ") + text(job, QStringLiteral("TITLE")) +
                  QStringLiteral(", ") + labelled(job, QStringLiteral("Phone: "), QStringLiteral("PHONE")) +
                  QStringLiteral("Entered: ") + dateText(job->FieldByName(QStringLiteral("OCCU_DATE"))) + kLF +
                  QLatin1Char('\t') + kIndent + text(job, QStringLiteral("HOUSENU")) + QLatin1Char(' ') +
                  text(job, QStringLiteral("QUAD")) + QLatin1Char(' ') + text(job, QStringLiteral("STREET")) +
                  QLatin1Char(' ') + labelled(job, QStringLiteral("Suite: "), QStringLiteral("HOUSESU")) +
                  text(job, QStringLiteral("CITY")) + QLatin1Char(' ') + text(job, QStringLiteral("STATE")) +
                  QLatin1Char(' ') + text(job, QStringLiteral("ZIP")) + kLF;
    if (m_tblMNI_OCCU->IsEmpty())
        result += kNoneFound;

    // Aliases and street names are added only when iType is 1.
    if (iType == 1) {
        result += QStringLiteral("Aliases (Last, First Middle Title DOB)") + kLF;
        const TCvDataSet* alias = m_tblMNI_AKA;
        for (m_tblMNI_AKA->First(); !m_tblMNI_AKA->Eof(); m_tblMNI_AKA->Next())
            result += kIndent + text(alias, QStringLiteral("LNAME")) + QStringLiteral(", ") +
                      text(alias, QStringLiteral("FNAME")) + QLatin1Char(' ') + text(alias, QStringLiteral("MNAME")) +
                      QLatin1Char(' ') + text(alias, QStringLiteral("TITLE")) + QLatin1Char(' ') +
                      dateText(alias->FieldByName(QStringLiteral("DOB"))) + kLF;
        if (m_tblMNI_AKA->IsEmpty())
            result += kNoneFound;
        result += QStringLiteral("Street Names") + kLF;
        for (m_tblMNI_SNAM->First(); !m_tblMNI_SNAM->Eof(); m_tblMNI_SNAM->Next())
            result += kIndent + text(m_tblMNI_SNAM, QStringLiteral("STREETNAME")) + kLF;
        if (m_tblMNI_SNAM->IsEmpty())
            result += kNoneFound;
    }
    return result;
}

QString TdtmMNI::AddPhone(const QString& sMNINo, const QString& sPhoneNumber, int iType, const QDateTime& dtFromDate,
                          const QDateTime& dtToDate)
{
    // A blank phone number inserts nothing and returns an empty key, so the caller can tell that
    // no row was written.
    if (sPhoneNumber.trimmed().isEmpty())
        return QString();
    // Dates are stored as dates (the short date drops the time), never as regional text.
    const auto dateOrNull = [](const QDateTime& value) {
        return value.isValid() ? TCvSqlDialect::ToDatabase(value.date()) : QVariant();
    };
    // The returned key is the UNIQUEKEY that the address and occupation queries join phones on
    // through FKPHONENUM.
    const QString key = NewUniqueKey();
    // PrimaryNumber is written as 0 and Date as today. A From or To date that is invalid is stored
    // as null.
    m_dbMNI->ExecSQL(QStringLiteral("INSERT INTO MNI_PHONE (UniqueKey, MniNo, Phone, PhoneType, PrimaryNumber, [From], "
                                    "[To], [Date]) VALUES (?, ?, ?, ?, 0, ?, ?, ?)"),
                     {key, sMNINo, sPhoneNumber, iType, dateOrNull(dtFromDate), dateOrNull(dtToDate),
                      TCvSqlDialect::ToDatabase(TCvClock::Instance().Today())});
    return key;
}

QString TdtmMNI::tblMni_LogDOBGetText() const
{
    // A null or invalid DOB shows as empty text; otherwise it shows as the regional short date
    // without a time.
    const QDateTime dateOfBirth = m_tblMni_Log->FieldByName(QStringLiteral("DOB")).AsDateTime();
    return dateOfBirth.isValid() ? TCvRegionalSettings::Instance().FormatDate(dateOfBirth.date()) : QString();
}
