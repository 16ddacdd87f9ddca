/*
 * Builds the employee module: five connections, the employee query with its detail queries, and
 * several configuration tables and queries. It then sets the sort orders and opens the data sets
 * this program reads. The emergency, picture and vehicle queries follow the row tblEmpMast stands
 * on through its PERNO, so moving through the employee list re-reads them. OffersEmployee and
 * EmployeeName read rows that are already loaded, by row index, so neither one moves tblEmpMast's
 * current row.
 */
#include "dmEMPMAST.h"

#include "CvDBLib.h"
#include "CvMSAccess.h"

TdtmEMPMAST* dtmEMPMAST = nullptr;

TdtmEMPMAST::TdtmEMPMAST(QObject* owner) : TCvDataModule(owner)
{
    setObjectName(QStringLiteral("dtmEMPMAST"));
    m_dbEMPMAST = AddDatabase(QStringLiteral("dbEMPMAST"), QStringLiteral("EMPMAST"));
    m_dbFleetMgmt = AddDatabase(QStringLiteral("dbFleetMgmt"), QStringLiteral("FLEETMGMT"));
    m_dbCfg = AddDatabase(QStringLiteral("dbCfg"), QStringLiteral("CFG"));
    m_dbCAD = AddDatabase(QStringLiteral("dbCAD"), QStringLiteral("CAD"));
    m_dbAccess = AddDatabase(QStringLiteral("dbAccess"), QStringLiteral("USERACCESS"));

    m_tblEmpMast = AddQuery(QStringLiteral("tblEmpMast"), m_dbEMPMAST,
                            QStringLiteral("SELECT PERNO, NAME, HIDE, ISAPPARATUS\nFROM EMPMAST"));
    m_tblEmergen = AddDetail(QStringLiteral("tblEmergen"), m_dbEMPMAST,
                             QStringLiteral("SELECT *\nFROM EMERGEN\nWHERE PERNO = :PERNO"));
    m_tblPicture = AddDetail(QStringLiteral("tblPicture"), m_dbEMPMAST,
                             QStringLiteral("SELECT *\nFROM PICTURE\nWHERE PERNO = :PERNO"));
    // Vehicles come from the fleet database and are matched on AssignNo against the employee's
    // PERNO.
    m_tblVehicle = AddDetail(QStringLiteral("tblVehicle"), m_dbFleetMgmt,
                             QStringLiteral("SELECT *\nFROM VEHICLE\nWHERE AssignNo = :PERNO"));
    m_tblIDCard = AddTable(QStringLiteral("tblIDCard"), m_dbCfg, QStringLiteral("CFGID"));
    m_tblCfgAlarm = AddTable(QStringLiteral("tblCfgAlarm"), m_dbCAD, QStringLiteral("CFG_ALRM"));
    m_tblCFGGeoViews = AddTable(QStringLiteral("tblCFGGeoViews"), m_dbCAD, QStringLiteral("CFG_GEO_VIEWS"));

    m_tblAgencyAccess = AddTable(QStringLiteral("tblAgencyAccess"), m_dbAccess, QStringLiteral("AGENCYACCESS"));
    m_qryCallNo = AddQuery(QStringLiteral("qryCallNo"), m_dbEMPMAST, QString());
    m_qryCFGUNIT_ROLES = AddQuery(QStringLiteral("qryCFGUNIT_ROLES"), m_dbCfg,
                                  QStringLiteral("SELECT *\nFROM CFGUNIT_ROLES\nORDER BY ID"));
    m_qryEmpMastGeoViewXRef =
        AddQuery(QStringLiteral("qryEmpMastGeoViewXRef"), m_dbEMPMAST,
                 QStringLiteral("SELECT *\nFROM EMPMASTGEOVIEWXREF\nWHERE FKeyEmpMast = :UNIQUEKEY"));
    // Edits made through this query are written to EMPMASTGEOVIEWXREF.
    m_qryEmpMastGeoViewXRef->SetUpdatingTable(QStringLiteral("EMPMASTGEOVIEWXREF"));
    m_qryCFG_EMPMAST_ATTRIB =
        AddQuery(QStringLiteral("qryCFG_EMPMAST_ATTRIB"), m_dbCfg, QStringLiteral("SELECT *\nFROM CFG_EMPMAST_ATTRIB"));
    m_qryCFGSTATION = AddQuery(QStringLiteral("qryCFGSTATION"), m_dbCfg, QStringLiteral("SELECT *\nFROM CFGSTATION"));
    m_qryCFGATTRIBUTES =
        AddQuery(QStringLiteral("qryCFGATTRIBUTES"), m_dbCfg, QStringLiteral("SELECT *\nFROM CFGATTRIBUTES"));
    m_qryCFGUNIT_TYPES =
        AddQuery(QStringLiteral("qryCFGUNIT_TYPES"), m_dbCfg, QStringLiteral("SELECT *\nFROM CFGUNIT_TYPES"));

    // DataModuleCreate runs last, once every data set it orders or opens has been created.
    DataModuleCreate();
}

bool TdtmEMPMAST::OffersEmployee(const TCvDataSet* employees, int row)
{
    // A column counts as set when it exists and holds either a non-zero number or the text "true"
    // in any case. A missing column or a null counts as not set. For example, HIDE = 1 or "TRUE"
    // leaves a row out, while a null HIDE keeps it in.
    const auto isSet = [employees, row](const QString& name) {
        const TField* field = employees->FindField(name);
        const QVariant value = field ? employees->CellValue(row, field->Index()) : QVariant();
        // toInt gives 0 for the text "true", which is why the text is compared separately.
        return !value.isNull() &&
               (value.toInt() != 0 || value.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0);
    };
    return !isSet(QStringLiteral("HIDE")) && !isSet(QStringLiteral("ISAPPARATUS"));
}

QString TdtmEMPMAST::EmployeeName(const QVariant& perNo) const
{
    // Both sides are compared trimmed, so " 42" finds a PERNO stored as "42 ". A blank number, or
    // a list without PERNO or NAME, gives back the trimmed number.
    const QString wanted = perNo.toString().trimmed();
    const TField* number = m_tblEmpMast->FindField(QStringLiteral("PERNO"));
    const TField* name = m_tblEmpMast->FindField(QStringLiteral("NAME"));
    if (wanted.isEmpty() || !number || !name)
        return wanted;
    // Scans every loaded row in PERNO order; the first match wins.
    for (int row = 0; row < m_tblEmpMast->RecordCount(); ++row) {
        if (m_tblEmpMast->CellValue(row, number->Index()).toString().trimmed() == wanted)
            return m_tblEmpMast->CellValue(row, name->Index()).toString();
    }
    return wanted;
}

TCvMSQuery* TdtmEMPMAST::AddDetail(const QString& name, TCvSQLDatabase* db, const QString& sql)
{
    TCvMSQuery* detail = AddQuery(name, db, sql);
    // Each detail follows tblEmpMast's current PERNO, which fills the :PERNO parameter of its SQL.
    detail->SetMasterSource(m_tblEmpMast, QStringLiteral("PERNO"));
    return detail;
}

TCvMSTable* TdtmEMPMAST::AddTable(const QString& name, TCvSQLDatabase* db, const QString& tableName)
{
    auto* table = AddDataSet<TCvMSTable>(name, db);
    table->SetTableName(tableName);
    return table;
}

void TdtmEMPMAST::DataModuleCreate()
{
    // The orders are set before anything opens, so that each table is read once, in its order.
    SetDataSetOrderBy(m_tblEmpMast, QStringLiteral("perno"));
    SetDataSetOrderBy(m_tblEmergen, QStringLiteral("PERNO"));
    SetDataSetOrderBy(m_tblPicture, QStringLiteral("PERNO"));
    SetDataSetOrderBy(m_tblVehicle, QStringLiteral("AssignNo"));
    SetTableOrderFields(m_tblIDCard, QStringLiteral("DESCRIPTION"));
    SetTableOrderFields(m_tblCfgAlarm, QStringLiteral("ALARM_LOCATION"));
    SetTableOrderFields(m_tblCFGGeoViews, QStringLiteral("DESCRIPT"));
    m_tblEmpMast->Open(); // opens the details it leads
    // The other data sets created in the constructor are not opened here.
    for (TCvDataSet* table :
         QList<TCvDataSet*>{m_tblEmergen, m_tblVehicle, m_tblPicture, m_tblIDCard, m_tblCfgAlarm, m_tblCFGGeoViews})
        table->Open();
}
