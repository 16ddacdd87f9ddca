/*
 * Builds the permit data module on three connections (permits, CAD and configuration) and holds
 * the helpers the permit forms call. The main list query, one permit's view query, and the detail,
 * renewal, reprint, note and lookup data sets it creates all read the permits connection, apart
 * from three tables read from CAD and configuration. Detail queries hang on a master data set:
 * they follow its current row, and each new detail row copies the master's key fields into its
 * own. The constructor must add the connections before creating the data sets, because their
 * definitions read them, and DataModuleCreate runs last because it opens data sets. The remaining
 * methods filter the type list, look up payment and agency settings, reread lists, mark an
 * approved permit expired, and delete a permit with all its rows in one transaction.
 */
#include "dmPermits.h"

#include "CvClock.h"
#include "CvDBLib.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"
#include "CvSqlDialect.h"
#include "CvTransaction.h"
#include "dmAccess.h"
#include "dmMastCfg.h"
#include "PermitCodes.h"
#include "PermitRenewals.h"

#include <vector>

// Null until the program assigns the module it creates.
TdtmPermits* dtmPermits = nullptr;

namespace {
// The main list shows the type's name as PermitType and its code as PermitCode. Rows are written
// to PERMITS, whose PERMITTYPE column takes the code: the name is display only.
class TPermitListQuery : public TCvMSQuery
{
public:
    using TCvMSQuery::TCvMSQuery;

protected:
    // Swaps the type's display name for its code before the base class writes the row. Example: a
    // row showing PermitType "BICYCLE" with PermitCode "BI" is posted with "BI" in the PermitType
    // slot.
    void InternalPost(bool inserting, const QList<QVariant>& buffer, const QList<QVariant>& original) override
    {
        const TField* code = FindField(QStringLiteral("PermitCode"));
        const TField* name = FindField(QStringLiteral("PermitType"));
        // With either field gone from the select list there is nothing to swap, so the row is
        // posted as it is.
        if (!code || !name) {
            TCvMSQuery::InternalPost(inserting, buffer, original);
            return;
        }
        QList<QVariant> written = buffer;
        QList<QVariant> before = original;
        // The original buffer gets the same swap, so the new and old values in that slot are both
        // codes; an empty original stays empty.
        written[name->Index()] = buffer.value(code->Index());
        if (!before.isEmpty())
            before[name->Index()] = original.value(code->Index());
        TCvMSQuery::InternalPost(inserting, written, before);
    }

    // After a post the row is read back. What comes back in the PermitType slot is taken as the
    // code and moved to PermitCode, while the name shown is kept from the row as it stood.
    // Example: back comes "BI" under PermitType; the result has PermitCode "BI" and PermitType
    // still "BICYCLE".
    std::optional<QList<QVariant>> ReadRowFromServer(const QList<QVariant>& row) override
    {
        std::optional<QList<QVariant>> fresh = TCvMSQuery::ReadRowFromServer(row);
        const TField* code = FindField(QStringLiteral("PermitCode"));
        const TField* name = FindField(QStringLiteral("PermitType"));
        if (fresh && code && name) {
            (*fresh)[code->Index()] = fresh->value(name->Index());
            (*fresh)[name->Index()] = row.value(name->Index());
        }
        // When the base read gives no row, or either field is missing, the result is returned
        // untouched.
        return fresh;
    }
};

// One select-list line per column, each ending in a comma; the last one too when more follow.
QStringList selectColumns(const QString& prefix, const QStringList& columns, bool moreFollow = false)
{
    QStringList lines;
    for (const QString& column : columns)
        lines.append(prefix + column + QLatin1Char(','));
    // Example: prefix "  P." and columns {A, B} give "  P.A," and "  P.B"; with moreFollow the
    // last keeps its comma, "  P.B,". No columns give an empty list, and nothing is chopped.
    if (!lines.isEmpty() && !moreFollow)
        lines.last().chop(1);
    return lines;
}

// Splits a field list such as "PermitNo;UNIQUEKEY" into trimmed names. Empty parts between two
// semicolons are dropped, but a part holding only spaces survives as an empty name, because
// trimming comes after the split.
QStringList fieldList(const QString& text)
{
    QStringList fields = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& field : fields)
        field = field.trimmed();
    return fields;
}

// Who saved a row last and when, as the logged-in user.
void StampModified(TCvDataSet* row)
{
    // Without the access module the stamp gets an empty person number instead of the user's.
    TPermitRenewals::StampModified(row, dtmAccess ? dtmAccess->GetLoginPERNO(dtmAccess->UserName()) : QString());
}
} // namespace

// The order matters: CreateDataSets reads m_dbPermits, m_dbCAD and m_dbCFG, so they are added
// first. DataModuleCreate opens data sets that CreateDataSets has made, so it comes last.
TdtmPermits::TdtmPermits(QObject* owner) : TCvDataModule(owner)
{
    setObjectName(QStringLiteral("dtmPermits"));
    m_dbPermits = AddDatabase(QStringLiteral("dbPermits"), QStringLiteral("PERMITS"));
    m_dbCAD = AddDatabase(QStringLiteral("dbCAD"), QStringLiteral("CAD"));
    m_dbCFG = AddDatabase(QStringLiteral("dbCFG"), QStringLiteral("CFG"));
    CreateDataSets();
    DataModuleCreate();
}

// The code is trimmed and upper-cased first, so " bi" maps to the bicycle right. An unknown code
// gives an empty string.
QString TdtmPermits::TypeAccess(const QString& typeCode) const
{
    const QString code = typeCode.trimmed().toUpper();
    if (code == QLatin1String("AD"))
        return xsAdultEntertainmentAccess;
    if (code == QLatin1String("BI"))
        return xsBicycleAccess;
    if (code == QLatin1String("CH"))
        return xsConcealedGunAccess;
    if (code == QLatin1String("TC"))
        return xsTaxicabAccess;
    if (code == QLatin1String("WP"))
        return xsWeaponPurchaseAccess;
    return QString();
}

// Takes the same five codes as TypeAccess, normalised the same way. It returns the detail query
// made for that type in CreateDataSets, or null for any other code.
TCvMSQuery* TdtmPermits::DetailDataSet(const QString& typeCode) const
{
    const QString code = typeCode.trimmed().toUpper();
    if (code == QLatin1String("AD"))
        return m_tblAdultEnt;
    if (code == QLatin1String("BI"))
        return m_tblBicycles;
    if (code == QLatin1String("CH"))
        return m_tblConcealed;
    if (code == QLatin1String("TC"))
        return m_tblTaxiCabs;
    if (code == QLatin1String("WP"))
        return m_tblWeapons;
    return nullptr;
}

// A new row gets its unique key from FillUniqueKey. Detail queries call this before copying their
// master's keys.
void TdtmPermits::AllDataSetsAfterInsert(TCvDataSet* dataSet)
{
    FillUniqueKey(dataSet);
}

// Creates the data set on the given connection and binds it to the named table.
TCvMSTable* TdtmPermits::AddTable(const QString& name, TCvSQLDatabase* db, const QString& tableName)
{
    auto* table = AddDataSet<TCvMSTable>(name, db);
    table->SetTableName(tableName);
    return table;
}

TCvMSQuery* TdtmPermits::AddDetailQuery(const QString& name, const QString& sql, TCvDataSet* master,
                                        const QString& masterFields, const QString& detailFields)
{
    // Makes a query on the permits connection that follows master through the listed master
    // fields.
    TCvMSQuery* detail = AddQuery(name, m_dbPermits, sql);
    detail->SetMasterSource(master, masterFields);
    const QStringList from = fieldList(masterFields);
    const QStringList to = fieldList(detailFields);
    // This handler takes the place of any after-insert handler the query had. It first gives the
    // row its key, then copies the master fields into the detail fields in pairs. Example: with
    // "PermitNo;UNIQUEKEY" and "PermitNo;PermitKey", the new row's PermitKey gets the master's
    // UNIQUEKEY.
    detail->AfterInsert = [master, from, to](TCvDataSet* dataSet) {
        AllDataSetsAfterInsert(dataSet);
        // A closed or empty master has no row to copy from, so the new row only gets its own key.
        if (!master->Active() || master->IsEmpty())
            return;
        // Pairs beyond the shorter list are ignored, and a detail field that does not exist is
        // skipped quietly.
        for (int i = 0; i < from.size() && i < to.size(); ++i)
            if (TField* field = dataSet->FindField(to[i]))
                field->SetValue(master->FieldByName(from[i]).Value());
    };
    return detail;
}

// Only "AD" hangs the renewals on the adult entertainment permits; any other code hangs them on
// the taxicab permits. The code is quoted into the SQL as a literal.
TCvMSQuery* TdtmPermits::AddRenewals(const QString& name, const QString& typeCode)
{
    // Only the type's own renewals, and a new one is of that type. The status name is a lookup:
    // kept current when a row is posted, so a grid shows it at once.
    TCvMSQuery* renewals = AddDetailQuery(
        name,
        QStringList{QStringLiteral("SELECT RENEWALS.*, PERMITSTATUS.STATUSNAME AS RENEWALSTATUS"),
                    QStringLiteral("FROM RENEWALS"),
                    QStringLiteral("LEFT JOIN PERMITSTATUS ON PERMITSTATUS.STATUSCODE = RENEWALS.STATUS"),
                    QStringLiteral("WHERE RENEWALS.PERMITNO = :PERMITNO AND RENEWALS.PERMITKEY = :PERMITKEY"),
                    QStringLiteral("AND RENEWALS.PERMITTYPE = ") + TCvSqlDialect::QuotedString(typeCode)}
            .join(QLatin1Char('\n')),
        typeCode == QLatin1String("AD") ? m_tblAdultEnt : m_tblTaxiCabs, QStringLiteral("PERMITNO;PERMITKEY"),
        QStringLiteral("PERMITNO;PERMITKEY"));
    // Captures the linking handler by value and runs it first, so the new renewal has its key and
    // permit numbers before its type is set.
    renewals->AfterInsert = [linkMaster = renewals->AfterInsert, typeCode](TCvDataSet* dataSet) {
        linkMaster(dataSet);
        dataSet->FieldByName(QStringLiteral("PERMITTYPE")).SetValue(typeCode);
    };
    TCvSQLDatabase* db = m_dbPermits;
    // The handler captures the connection instead of this. It runs the renewal check first, then
    // fills the status name. A null status gives a null name instead of running the query.
    renewals->BeforePost = [db](TCvDataSet* dataSet) {
        TPermitRenewals::CheckRenewalEntered(dataSet);
        const TField& status = dataSet->FieldByName(QStringLiteral("STATUS"));
        dataSet->FieldByName(QStringLiteral("RENEWALSTATUS"))
            .SetValue(status.IsNull()
                          ? QVariant()
                          : QueryScalar(db,
                                        QStringLiteral("SELECT STATUSNAME FROM PERMITSTATUS WHERE STATUSCODE = :Code"),
                                        {status.AsInteger()}));
    };
    return renewals;
}

void TdtmPermits::CreateDataSets()
{
    // The permit columns of the main list. The joined and aliased columns follow them in the SQL,
    // which is why the last column keeps its comma.
    const QStringList listColumns{
        QStringLiteral("MNINO"),       QStringLiteral("LNAME"),     QStringLiteral("FNAME"),
        QStringLiteral("MNAME"),       QStringLiteral("TITLE"),     QStringLiteral("PERMITNO"),
        QStringLiteral("APPLYDATE"),   QStringLiteral("ISSUEDATE"), QStringLiteral("EXPIREDATE"),
        QStringLiteral("STATENO"),     QStringLiteral("AGENCYNO"),  QStringLiteral("DATEENTERED"),
        QStringLiteral("PERMITSTATUS")};
    // Constructed directly as a TPermitListQuery, so its name, connection and after-insert handler
    // are set here by hand.
    m_qryPermits = new TPermitListQuery(this);
    m_qryPermits->setObjectName(QStringLiteral("qryPermits"));
    m_qryPermits->SetConnection(m_dbPermits);
    m_qryPermits->AfterInsert = &AllDataSetsAfterInsert;
    // "1 = 1" keeps the WHERE valid when the PermitFilter macro is empty. A filter text starting
    // with " AND " extends it. The type's code comes back as PermitCode and its upper-cased name
    // as PermitType, the slots that TPermitListQuery swaps.
    m_qryPermits->SetSQL(
        QStringList{QStringLiteral("SELECT")} + selectColumns(QStringLiteral("  PERMIT."), listColumns, true) +
        QStringList{QStringLiteral("  PERMITSTATUS.STATUSNAME,"), QStringLiteral("  PERMIT.CLERK,"),
                    QStringLiteral("  PERMIT.COMMENTS,"), QStringLiteral("  PERMIT.UNIQUEKEY,"),
                    QStringLiteral("  PERMIT.hteREGKEY,"), QStringLiteral("  PERMIT.ddsiBookingSeqNo,"),
                    QStringLiteral("  PERMIT.PermitType AS PermitCode,"),
                    QStringLiteral("  UPPER(PERMITTYPES.PermitType) AS PermitType"),
                    QStringLiteral("FROM PERMITS PERMIT"), QStringLiteral("LEFT JOIN PERMITSTATUS"),
                    QStringLiteral("  ON PERMIT.PERMITSTATUS = PERMITSTATUS.STATUSCODE"),
                    QStringLiteral("LEFT JOIN PERMITTYPES"),
                    QStringLiteral("  ON PERMIT.PERMITTYPE = PERMITTYPES.CODE"), QStringLiteral("WHERE"),
                    QStringLiteral("1 = 1"), QStringLiteral("&PermitFilter")});

    // Every column of one permit. tblAllPermits takes the leading columns up to COMMENTS, so
    // reordering this list changes that query too.
    const QStringList viewColumns{
        QStringLiteral("DATEENTERED"),  QStringLiteral("PERMITNO"),     QStringLiteral("PERMITTYPE"),
        QStringLiteral("PERMITSTATUS"), QStringLiteral("APPLYDATE"),    QStringLiteral("ISSUEDATE"),
        QStringLiteral("EXPIREDATE"),   QStringLiteral("CLERK"),        QStringLiteral("MNINO"),
        QStringLiteral("LNAME"),        QStringLiteral("FNAME"),        QStringLiteral("MNAME"),
        QStringLiteral("TITLE"),        QStringLiteral("COMMENTS"),     QStringLiteral("ARCHIVED"),
        QStringLiteral("UNIQUEKEY"),    QStringLiteral("hteREGKEY"),    QStringLiteral("ddsiBookingSeqNo"),
        QStringLiteral("STATENO"),      QStringLiteral("AGENCYNO"),     QStringLiteral("NoExpiration"),
        QStringLiteral("Approval"),     QStringLiteral("Fee"),          QStringLiteral("CheckNumber"),
        QStringLiteral("SubStation"),   QStringLiteral("StreetNum"),    QStringLiteral("StreetDir"),
        QStringLiteral("Street"),       QStringLiteral("AptLot"),       QStringLiteral("City"),
        QStringLiteral("State"),        QStringLiteral("Zip"),          QStringLiteral("Phone"),
        QStringLiteral("ModifiedBy"),   QStringLiteral("LastModified"), QStringLiteral("Signature"),
        QStringLiteral("PaymentType"),  QStringLiteral("County"),       QStringLiteral("Longitude"),
        QStringLiteral("Latitude"),     QStringLiteral("PermitStyle"),  QStringLiteral("LastBackgroundCheckDate")};
    // Built with empty SQL, then given its SQL from the column list. It reads the one permit
    // numbered :PermitNo.
    m_qryViewPermit = AddQuery(QStringLiteral("qryViewPermit"), m_dbPermits, QString());
    m_qryViewPermit->SetSQL(QStringList{QStringLiteral("SELECT")} + selectColumns(QStringLiteral("  "), viewColumns) +
                            QStringList{QStringLiteral("FROM Permits"), QStringLiteral("WHERE PermitNo = :PermitNo")});
    // A save that changes the permit names who made it and when; one that changes nothing leaves
    // the last editor as it was.
    m_qryViewPermit->BeforePost = [](TCvDataSet* permit) {
        // Stamps the permit only if the save changes something.
        if (permit->HasChanges())
            StampModified(permit);
    };

    // The detail tables: whole tables in the permit's terms, narrowed to the open permit.
    const auto detail = [this](const QString& name, const QString& table) {
        // Each detail query selects its table's rows for the current permit: PermitNo matches the
        // permit number, and PermitKey matches the permit's UNIQUEKEY. New rows get both values
        // from qryViewPermit.
        return AddDetailQuery(name,
                              QStringLiteral("SELECT * FROM ") + table +
                                  QStringLiteral("\nWHERE PermitNo = :PermitNo AND PermitKey = :UNIQUEKEY"),
                              m_qryViewPermit, QStringLiteral("PermitNo;UNIQUEKEY"),
                              QStringLiteral("PermitNo;PermitKey"));
    };
    // One detail query per type code that DetailDataSet and TypeAccess accept.
    m_tblAdultEnt = detail(QStringLiteral("tblAdultEnt"), QStringLiteral("ADULTENT"));
    m_tblBicycles = detail(QStringLiteral("tblBicycles"), QStringLiteral("BICYCLES"));
    m_tblConcealed = detail(QStringLiteral("tblConcealed"), QStringLiteral("CONCEALED"));
    m_tblTaxiCabs = detail(QStringLiteral("tblTaxiCabs"), QStringLiteral("TAXICABS"));
    m_tblWeapons = detail(QStringLiteral("tblWeapons"), QStringLiteral("WEAPONS"));

    // Only the adult entertainment and taxicab types have renewals.
    m_tblAdultRenewals = AddRenewals(QStringLiteral("tblAdultRenewals"), QStringLiteral("AD"));
    m_tblTaxicabRenewals = AddRenewals(QStringLiteral("tblTaxicabRenewals"), QStringLiteral("TC"));

    // Reprints of the current permit, oldest first, with clerk, style, payment and location names
    // joined in for display. The raw keys come back too, as ClerkKey, PermitStyleKey,
    // PaymentTypeKey and SubStationKey. Clerks come from the employee database.
    m_qryReprints = AddDetailQuery(
        QStringLiteral("qryReprints"),
        QStringList{
            QStringLiteral(
                "Select r.UniqueKey, r.PermitKey, style.Description PermitStyle, pt.[Description] PaymentType, "),
            QStringLiteral("r.Fee, loc.Location SubStation,"),
            QStringLiteral("r.ModifiedBy, r.LastModified, r.ReprintDate, r.CheckNumber,"),
            QStringLiteral("e.Name ClerkName,"),
            QStringLiteral("r.Clerk ClerkKey, r.PermitStyle PermitStyleKey, r.PaymentType PaymentTypeKey, r.SubStation "
                           "SubStationKey"),
            QStringLiteral("from Reprints r"),
            QStringLiteral("left outer join EmpMast.dbo.EmpMast e on r.Clerk = e.PerNo"),
            QStringLiteral("left outer join PermitPaymentStyle style on style.UniqueKey = r.PermitStyle"),
            QStringLiteral("left outer join Permit_PaymentType pt on pt.UniqueKey = r.PaymentType "),
            QStringLiteral("left outer join Permit_Locations loc on loc.UniqueKey = r.SubStation"),
            QStringLiteral("LEFT JOIN PermitConfig Cfg (readuncommitted) ON Cfg.UniqueKey = loc.FK_Agency"),
            QStringLiteral("WHERE r.PermitKey = :UNIQUEKEY"), QStringLiteral("ORDER BY r.ReprintDate")}
            .join(QLatin1Char('\n')),
        m_qryViewPermit, QStringLiteral("UNIQUEKEY"), QStringLiteral("PermitKey"));
    // The same reprint rows as whole table rows, for editing. A new row's PermitKey is copied from
    // the permit's UNIQUEKEY.
    m_tblEditReprints = AddDetailQuery(QStringLiteral("tblEditReprints"),
                                       QStringLiteral("SELECT * FROM Reprints\nWHERE PermitKey = :UNIQUEKEY"),
                                       m_qryViewPermit, QStringLiteral("UNIQUEKEY"), QStringLiteral("PermitKey"));
    // Every saved reprint names who saved it and when.
    m_tblEditReprints->BeforePost = &StampModified;

    // SUBSTRING, not a cast to VARCHAR(200): SQLite ignores the length of a cast.
    m_qryNotes = AddQuery(QStringLiteral("qryNotes"), m_dbPermits, QString());
    m_qryNotes->SetSQL(
        {QStringLiteral("SELECT"), QStringLiteral("  Permit.UniqueKey,"), QStringLiteral("  Permit.PermitNo,"),
         QStringLiteral("  Permit.Comments,"), QStringLiteral("  SUBSTRING(Permit.Comments, 1, 200) AS ShortComments,"),
         QStringLiteral("  Permit.DateCreated,"), QStringLiteral("  Permit.CreatedBy,"),
         QStringLiteral("  Permit.LastModified,"), QStringLiteral("  Permit.ModifiedBy,"),
         QStringLiteral("  EmpMast.Name"), QStringLiteral("FROM  Permit_Notes Permit"),
         QStringLiteral("LEFT JOIN EmpMast..EmpMast EmpMast ON EmpMast.PerNo = Permit.ModifiedBy"),
         QStringLiteral("WHERE PermitNo = :PermitNo"), QStringLiteral("ORDER BY Permit.DateCreated DESC")});
    m_qryNotes->Options().TrimVarChar = false; // a note comes back exactly as written

    // Plain whole-table data sets. Four read the permits connection, two read CAD and one reads
    // configuration.
    m_tblStatus = AddTable(QStringLiteral("tblStatus"), m_dbPermits, QStringLiteral("PERMITSTATUS"));
    m_tblPermitFees = AddTable(QStringLiteral("tblPermitFees"), m_dbPermits, QStringLiteral("PERMITFEES"));
    m_tblPermitStyle = AddTable(QStringLiteral("tblPermitStyle"), m_dbPermits, QStringLiteral("PermitPaymentStyle"));
    m_tblPermitStyle->AfterInsert = nullptr; // its rows get their key from whoever adds them
    m_tblConfig = AddTable(QStringLiteral("tblConfig"), m_dbPermits, QStringLiteral("PERMITCONFIG"));
    m_tblGeoArea = AddTable(QStringLiteral("tblGeoArea"), m_dbCAD, QStringLiteral("CFG_PGEO"));
    m_tblGeoSub1 = AddTable(QStringLiteral("tblGeoSub1"), m_dbCAD, QStringLiteral("CFG_LGE1"));
    m_tblCFGAGNCY = AddTable(QStringLiteral("tblCFGAGNCY"), m_dbCFG, QStringLiteral("CFGAGNCY"));

    // The PermitFilter macro narrows the type list; SetPermitTypesAvailableOnly sets it.
    m_tblPermitTypes = AddQuery(QStringLiteral("tblPermitTypes"), m_dbPermits, QString());
    m_tblPermitTypes->SetSQL({QStringLiteral("SELECT"), QStringLiteral("  PERMITTYPE, CODE, AVAILABLE, UNIQUEKEY"),
                              QStringLiteral("FROM  PERMITTYPES PERMIT"), QStringLiteral("WHERE"),
                              QStringLiteral("1 = 1"), QStringLiteral("&PermitFilter"),
                              QStringLiteral("ORDER BY Permit.PermitType")});

    // Every fee that any permit uses, plus one NULL row so the list can offer no fee. UNION drops
    // duplicate fees.
    m_qryFees = AddQuery(QStringLiteral("qryFees"), m_dbPermits, QString());
    m_qryFees->SetSQL({QStringLiteral("SELECT DISTINCT Fee"), QStringLiteral("FROM Permits"), QStringLiteral("UNION"),
                       QStringLiteral("SELECT Null AS Fee"), QStringLiteral("ORDER BY Fee ")});

    // Only the payment types marked Include = 1, with whether each one needs a check number.
    m_qryPaymentType = AddQuery(QStringLiteral("qryPaymentType"), m_dbPermits, QString());
    m_qryPaymentType->SetSQL({QStringLiteral("SELECT DISTINCT"), QStringLiteral("  UniqueKey,"),
                              QStringLiteral("  Description,"), QStringLiteral("  UseCheckNumber"),
                              QStringLiteral("FROM Permit_PaymentType (readuncommitted)"),
                              QStringLiteral("WHERE Include = 1"), QStringLiteral("ORDER BY Description")});

    // The locations of one agency, chosen by the :AgencyKey parameter.
    m_qryLocations = AddQuery(QStringLiteral("qryLocations"), m_dbPermits, QString());
    m_qryLocations->SetSQL({QStringLiteral("SELECT"), QStringLiteral("  UniqueKey,"), QStringLiteral("  FK_Agency,"),
                            QStringLiteral("  Location,"), QStringLiteral("  Include"),
                            QStringLiteral("FROM   Permit_Locations "), QStringLiteral("WHERE FK_Agency = :AgencyKey"),
                            QStringLiteral("ORDER BY Location")});
    // Active is stored as 1 or 0: a location saved with the box untouched is inactive, as it shows.
    m_qryLocations->BeforePost = [](TCvDataSet* locations) {
        // An Include already set to 1 or 0 is left as the user set it.
        TField& include = locations->FieldByName(QStringLiteral("Include"));
        if (include.IsNull())
            include.SetValue(0);
    };

    // Every agency's locations, each with its agency's abbreviation from the matching
    // configuration row. Agencies without such a row give a null Agency.
    m_qryCollectionLocations = AddQuery(QStringLiteral("qryCollectionLocations"), m_dbPermits, QString());
    m_qryCollectionLocations->SetSQL(
        {QStringLiteral("SELECT"), QStringLiteral("  Location.UniqueKey,"), QStringLiteral("  Location.FK_Agency,"),
         QStringLiteral("  Location.Location,"), QStringLiteral("  Location.Include,"),
         QStringLiteral("  Cfg. RptAgency_Abbrev AS Agency"),
         QStringLiteral("FROM   Permit_Locations Location (readuncommitted)"),
         QStringLiteral("LEFT JOIN PermitConfig Cfg (readuncommitted) ON Cfg.UniqueKey = Location.FK_Agency"),
         QStringLiteral("ORDER BY Location")});

    // The search bar's lookups read their small lookup tables and keep the values some permit
    // uses: an EXISTS is one index seek per lookup row, where a DISTINCT over the permits reads the
    // whole register. Every row a join would give has its lookup row (the codes are fixed and
    // keyed, the clerks are employees), so the choices are the same.
    m_qryUsedPermits = AddQuery(QStringLiteral("qryUsedPermits"), m_dbPermits, QString());
    // The type filter (a list of codes) is tested on the type rows, not inside the EXISTS: there it
    // made SQLite walk every permit of each type the clerk may not see before giving it up.
    m_qryUsedPermits->SetSQL(
        {QStringLiteral("SELECT DISTINCT Permit.PermitType, UPPER(Permit.TypeName) AS Description"),
         QStringLiteral("FROM (SELECT Code AS PermitType, PermitType AS TypeName"),
         QStringLiteral("      FROM PermitTypes (readuncommitted)) Permit"),
         QStringLiteral("WHERE IsNull(Permit.PermitType, '') <> ''"),
         QStringLiteral("  AND EXISTS (SELECT 1 FROM Permits Permits (readuncommitted)"),
         QStringLiteral("              WHERE Permits.PermitType = Permit.PermitType)"), QStringLiteral("&PermitFilter"),
         QStringLiteral("ORDER BY Description")});

    // Only status codes of zero or more that some permit uses.
    m_qryUsedStatus = AddQuery(QStringLiteral("qryUsedStatus"), m_dbPermits, QString());
    m_qryUsedStatus->SetSQL(
        {QStringLiteral("SELECT PermitStatus.StatusCode AS Status, PermitStatus.StatusName AS Description"),
         QStringLiteral("FROM PermitStatus PermitStatus(readuncommitted)"),
         QStringLiteral("WHERE PermitStatus.StatusCode >= 0"),
         QStringLiteral("  AND EXISTS (SELECT 1 FROM Permits Permits(readuncommitted)"),
         QStringLiteral("              WHERE Permits.PermitStatus = PermitStatus.StatusCode)"),
         QStringLiteral("ORDER BY PermitStatus.StatusName")});

    // Only employees named as clerk on some permit; a blank clerk matches no one.
    m_qryUsedClerks = AddQuery(QStringLiteral("qryUsedClerks"), m_dbPermits, QString());
    m_qryUsedClerks->SetSQL(
        QStringList{QStringLiteral("SELECT DISTINCT")} +
        selectColumns(QStringLiteral("  EmpMast."),
                      {QStringLiteral("UNIQUEKEY"), QStringLiteral("NAME"), QStringLiteral("CALLNO"),
                       QStringLiteral("UNIT"), QStringLiteral("PERNO"), QStringLiteral("HIDE"), QStringLiteral("LNAME"),
                       QStringLiteral("FNAME"), QStringLiteral("MNAME"), QStringLiteral("AGENCY"),
                       QStringLiteral("TITLE")}) +
        QStringList{QStringLiteral("FROM   EmpMast..EmpMast EmpMast (readuncommitted)"),
                    QStringLiteral("WHERE EXISTS (SELECT 1 FROM Permits (readuncommitted)"),
                    QStringLiteral("              WHERE Permits.Clerk = EmpMast.PerNo AND Permits.Clerk <> '')"),
                    QStringLiteral("ORDER BY Name")});

    // A UNION is ordered by its result columns: Description is the type's name.
    m_qryReportPermits = AddQuery(QStringLiteral("qryReportPermits"), m_dbPermits, QString());
    // The types present are found by one index seek each (the next type after the last one found),
    // not by reading every permit; they are the rows SELECT DISTINCT over Permits gives.
    m_qryReportPermits->SetSQL(
        {QStringLiteral("WITH RECURSIVE UsedTypes(PermitType) AS ("),
         QStringLiteral("  SELECT MIN(PermitType) FROM Permits (readuncommitted) WHERE PermitType > ''"),
         QStringLiteral("  UNION ALL"),
         QStringLiteral("  SELECT (SELECT MIN(Permits.PermitType) FROM Permits (readuncommitted)"),
         QStringLiteral("          WHERE Permits.PermitType > UsedTypes.PermitType)"),
         QStringLiteral("  FROM UsedTypes WHERE UsedTypes.PermitType IS NOT NULL)"),
         QStringLiteral("SELECT DISTINCT Permit.PermitType, PermitTypes.PermitType AS Description,"),
         QStringLiteral("  1 AS SortOrder"), QStringLiteral("FROM UsedTypes Permit"),
         QStringLiteral("LEFT JOIN PermitTypes PermitTypes(readuncommitted)"),
         QStringLiteral("  ON Permit.PermitType = PermitTypes.Code"),
         QStringLiteral("WHERE IsNull(Permit.PermitType, '') <> ''"), QStringLiteral("&PermitFilter"),
         QStringLiteral("UNION"), QStringLiteral("SELECT"), QStringLiteral("  '', '<ALL PERMIT TYPES>', 0"),
         QStringLiteral("ORDER BY SortOrder, Description")});

    // Selects the leading view columns up to COMMENTS, then the permit's keys and numbers; it has
    // no WHERE. Its order is set in DataModuleCreate.
    m_tblAllPermits = AddQuery(QStringLiteral("tblAllPermits"), m_dbPermits, QString());
    // The open permit's columns up to COMMENTS, then its keys and numbers.
    const QStringList allColumns =
        viewColumns.mid(0, viewColumns.indexOf(QStringLiteral("COMMENTS")) + 1) +
        QStringList{QStringLiteral("UNIQUEKEY"), QStringLiteral("hteREGKEY"), QStringLiteral("ddsiBookingSeqNo"),
                    QStringLiteral("STATENO"), QStringLiteral("AGENCYNO")};
    // Example: COMMENTS is at index 13, so mid(0, 14) takes DATEENTERED through COMMENTS; with the
    // five keys that makes 19 columns. If COMMENTS were dropped from viewColumns, indexOf would
    // give -1 and only the five keys would remain.
    m_tblAllPermits->SetSQL(QStringList{QStringLiteral("SELECT")} + selectColumns(QStringLiteral("  "), allColumns) +
                            QStringList{QStringLiteral("FROM   PERMITS")});

    // The export ends in "WHERE 1 = 1" so that conditions can be added after it. Each permit
    // holder's address is one row: the current one first, else the newest by Date. Its phone is
    // looked up through FKPHONENUM.
    m_qryExport = AddQuery(QStringLiteral("qryExport"), m_dbPermits, QString());
    m_qryExport->SetSQL(
        QStringList{QStringLiteral("SELECT")} +
        selectColumns(QStringLiteral(" "), {QStringLiteral("PERMIT.LNAME"),
                                            QStringLiteral("PERMIT.FNAME"),
                                            QStringLiteral("PERMIT.MNAME"),
                                            QStringLiteral("PERMIT.TITLE"),
                                            QStringLiteral("PERMIT.PERMITNO"),
                                            QStringLiteral("PERMIT.APPLYDATE"),
                                            QStringLiteral("PERMIT.ISSUEDATE"),
                                            QStringLiteral("PERMIT.EXPIREDATE"),
                                            QStringLiteral("PERMIT.STATENO"),
                                            QStringLiteral("PERMIT.AGENCYNO"),
                                            QStringLiteral("PERMITSTATUS.STATUSNAME"),
                                            QStringLiteral("PERMITTYPES.PermitType"),
                                            QStringLiteral("ADDRESS.HOUSENU AS CurrentAddress_StreetNum"),
                                            QStringLiteral("ADDRESS.QUAD AS CurrentAddress_StreetDir"),
                                            QStringLiteral("ADDRESS.STREET AS CurrentAddress_Street"),
                                            QStringLiteral("ADDRESS.HOUSESU AS CurrentAddress_AptLot"),
                                            QStringLiteral("ADDRESS.CITY AS CurrentAddress_CITY"),
                                            QStringLiteral("ADDRESS.STATE AS CurrentAddress_STATE"),
                                            QStringLiteral("ADDRESS.ZIP AS CurrentAddress_ZIP"),
                                            QStringLiteral("PHONE.Phone AS CurrentAddress_Phone")}) +
        QStringList{
            QStringLiteral("FROM PERMITS PERMIT (readuncommitted)"),
            QStringLiteral("LEFT JOIN PERMITSTATUS (readuncommitted)"),
            QStringLiteral("  ON PERMIT.PERMITSTATUS = PERMITSTATUS.STATUSCODE"),
            QStringLiteral("LEFT JOIN PERMITTYPES (readuncommitted)"),
            QStringLiteral("  ON PERMIT.PERMITTYPE = PERMITTYPES.CODE"),
            QStringLiteral("LEFT JOIN MNI..MNI_ADD ADDRESS (readuncommitted)"),
            QStringLiteral("  ON ADDRESS.ECSOID = PERMIT.MNINO"),
            QStringLiteral("    AND ADDRESS.UniqueKey = (SELECT TOP 1 UniqueKey FROM MNI..MNI_Add (readuncommitted)"),
            QStringLiteral("                             WHERE ECSOID = PERMIT.MNINO"),
            QStringLiteral("                             ORDER BY CurrentAdd DESC, Date DESC)"),
            // Only the columns the export reads: MNI_PHONE's own MNINO would make the search's
            // unqualified MNINo ambiguous.
            QStringLiteral("LEFT JOIN (SELECT UNIQUEKEY, Phone FROM MNI..MNI_PHONE (readuncommitted)) PHONE"),
            QStringLiteral("  ON PHONE.UNIQUEKEY = ADDRESS.FKPHONENUM"), QStringLiteral("WHERE"),
            QStringLiteral("1 = 1")});

    // Starts with no SQL.
    m_qryPrintPermit = AddQuery(QStringLiteral("qryPrintPermit"), m_dbPermits, QString());
    m_qryPrintPermit->SetSQL({});
}

void TdtmPermits::DataModuleCreate()
{
    // Only the reports form reads the permits through tblAllPermits, and it writes its own query
    // first: the order is set here, the register is read there.
    SetDataSetOrderBy(m_tblAllPermits, QStringLiteral("LName, FName, MName, Title, PermitNo"));
    m_qryViewPermit->Open(); // no permit yet: its parameter is unset
    // The permit view opens before its details, and the adult entertainment and taxicab tables
    // open before the renewals that hang on them. qryPermits, tblEditReprints, qryNotes,
    // tblPermitTypes, qryFees, qryLocations, qryCollectionLocations, qryUsedPermits,
    // qryReportPermits, tblAllPermits, qryExport and qryPrintPermit are not opened here.
    for (TCvDataSet* dataSet : QList<TCvDataSet*>{
             m_tblAdultEnt, m_qryReprints, m_tblBicycles, m_tblConcealed, m_tblTaxiCabs, m_tblWeapons, m_tblPermitFees,
             m_tblAdultRenewals, m_tblTaxicabRenewals, m_tblStatus, m_tblConfig, m_tblGeoArea, m_tblGeoSub1,
             m_qryPaymentType, m_tblPermitStyle, m_qryUsedStatus, m_qryUsedClerks, m_tblCFGAGNCY})
        dataSet->Open();
    // qryFees, every fee in use, is read by the details form each time its fee list drops down.
    SetDataSetOrderBy(m_tblCFGAGNCY, QStringLiteral("ORG"));
}

// The flag is stored even when the filter does not change. Example: with the list open on "BI",
// switching to available types only reopens the list and looks for "BI" again. If that type is now
// filtered out, the list stays wherever it opened. A closed list only gets the new filter, which
// takes effect at its next open.
void TdtmPermits::SetPermitTypesAvailableOnly(bool availableOnly)
{
    m_permitTypesAvailableOnly = availableOnly;
    const QString filter = availableOnly ? QStringLiteral(" AND AVAILABLE <> 0 ") : QString();
    if (m_tblPermitTypes->MacroByName(QStringLiteral("PermitFilter")).Value == filter)
        return;
    const bool wasOpen = m_tblPermitTypes->Active();
    const QVariant code = wasOpen && !m_tblPermitTypes->IsEmpty()
                              ? m_tblPermitTypes->FieldByName(QStringLiteral("CODE")).Value()
                              : QVariant();
    m_tblPermitTypes->Close();
    m_tblPermitTypes->MacroByName(QStringLiteral("PermitFilter")).Value = filter;
    if (!wasOpen)
        return;
    m_tblPermitTypes->Open();
    if (!code.isNull())
        m_tblPermitTypes->Locate(QStringLiteral("CODE"), code);
}

// False for a null key, for no matching payment type, or for a null UseCheckNumber. Any nonzero
// value means a check number is needed.
bool TdtmPermits::UseCheckNumber(const QVariant& paymentTypeKey)
{
    if (paymentTypeKey.isNull())
        return false;
    const QVariant use = QueryScalar(
        m_dbPermits,
        QStringLiteral(
            "SELECT TOP 1 UseCheckNumber FROM Permit_PaymentType (Readuncommitted)WHERE UniqueKey = :UniqueKey"),
        {paymentTypeKey});
    return !use.isNull() && use.toInt() != 0;
}

// A closed configuration is opened. An open one is refreshed only while browsing, so a row being
// edited or inserted is left as it is.
void TdtmPermits::ReadConfigAgain()
{
    if (!m_tblConfig->Active())
        m_tblConfig->Open();
    else if (m_tblConfig->State() == TDataSetState::dsBrowse)
        m_tblConfig->Refresh();
}

// Each list is closed and opened again, so a list that was closed ends up open. The vehicle colour
// table is reread only when the master configuration module exists.
void TdtmPermits::ReadPermitListsAgain()
{
    // The locations hang on the agency's configuration row: one made since must be found too.
    ReadConfigAgain();
    std::vector<TCvDataSet*> lists{m_qryCollectionLocations, m_qryPaymentType, m_tblPermitStyle};
    if (dtmMastCfg)
        lists.push_back(dtmMastCfg->tblVehClr());
    for (TCvDataSet* list : lists) {
        list->Close();
        list->Open();
    }
}

// Finds the agency by abbreviation, ignoring case, and returns that row's key. It moves
// tblConfig's current row as it does so, and gives null when no agency matches.
QVariant TdtmPermits::ConfigKeyOfAgency(const QString& agencyAbbrev)
{
    if (!m_tblConfig->Active())
        m_tblConfig->Open();
    if (!m_tblConfig->Locate(QStringLiteral("RPTAGENCY_ABBREV"), agencyAbbrev, loCaseInsensitive))
        return QVariant();
    return m_tblConfig->FieldByName(QStringLiteral("UNIQUEKEY")).Value();
}

// Both sides are compared as text, so a key of 5 matches "5". A null key, or locations without
// FK_Agency, offer nothing.
bool TdtmPermits::OffersLocation(const TCvDataSet* locations, int row, const QVariant& configKey)
{
    const TField* agency = locations->FindField(QStringLiteral("FK_Agency"));
    if (!agency || configKey.isNull())
        return false;
    return IsActiveLocation(locations, row) &&
           locations->CellValue(row, agency->Index()).toString() == configKey.toString();
}

// A null Include counts as inactive, matching what qryLocations' BeforePost stores for an
// untouched box.
bool TdtmPermits::IsActiveLocation(const TCvDataSet* locations, int row)
{
    const TField* include = locations->FindField(QStringLiteral("Include"));
    if (!include)
        return false;
    const QVariant included = locations->CellValue(row, include->Index());
    return !included.isNull() && included.toInt() != 0;
}

// Only an approved permit with that number, whose ExpireDate is before today's midnight and whose
// NoExpiration is not 1, becomes expired. Example: one that expired yesterday changes, one
// expiring today does not. A NULL NoExpiration fails the <> test in SQL, so such a row is left
// alone.
void TdtmPermits::UpdatePermitStatus(const QString& permitNo)
{
    // Today is the database server's, as every workstation sharing it sees it, not this one's
    // clock; it is bound as a value (midnight, in the stored form), so the comparison is the same
    // on every back end.
    const QDate serverToday =
        TCvSqlDialect::DateTimeFromDatabase(QueryScalar(m_dbPermits, QStringLiteral("SELECT GETDATE()"))).date();
    // The two status codes are formatted into the text. The permit number and the date are bound
    // as parameters.
    m_dbPermits->ExecSQL(QStringLiteral("UPDATE Permits SET PermitStatus = %1 WHERE PermitNo = ? AND ExpireDate < ? "
                                        "AND PermitStatus = %2 AND NoExpiration <> 1")
                             .arg(TPermitCodes::psExpired)
                             .arg(TPermitCodes::psApproved),
                         {permitNo, TCvSqlDialect::ToDatabase(serverToday)});
}

// The permit number is quoted into every delete. Attachments go first, because their subquery
// finds them through rows of Permits. Permits goes last, and the commit follows only after every
// delete has run.
void TdtmPermits::DeletePermit(const QString& permitNo)
{
    const QString quoted = TCvSqlDialect::QuotedString(permitNo);
    TCvTransaction transaction(*m_dbPermits);
    // IN, not "=": should two permits share the number, both lose their attachments along
    // with their rows instead of the delete failing or leaving orphans.
    DeleteFromTables(m_dbPermits, {QStringLiteral("Permit_Attachments")},
                     QStringLiteral("AttachedTOFkey IN (Select UniqueKey FROM Permits WHERE PermitNo = ") + quoted +
                         QLatin1Char(')'));
    DeleteFromTables(m_dbPermits,
                     {QStringLiteral("Renewals"), QStringLiteral("Weapons"), QStringLiteral("TaxiCabs"),
                      QStringLiteral("Permit_Notes"), QStringLiteral("Concealed"), QStringLiteral("Bicycles"),
                      QStringLiteral("AdultEnt"), QStringLiteral("Permits")},
                     QStringLiteral("PermitNo = ") + quoted);
    transaction.Commit();
}
