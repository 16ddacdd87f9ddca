#pragma once

#include "CvDataModule.h"

// The employee module: the employee list behind every clerk and officer choice, and the
// employee-side tables the suite's modules share. Creating it opens its tables; a missing table or
// connection raises EDatabaseError.
class TdtmEMPMAST : public TCvDataModule
{
    Q_OBJECT
public:
    explicit TdtmEMPMAST(QObject* owner = nullptr);

    TCvSQLDatabase* dbEMPMAST() const { return m_dbEMPMAST; }
    TCvSQLDatabase* dbFleetMgmt() const { return m_dbFleetMgmt; }
    TCvSQLDatabase* dbCfg() const { return m_dbCfg; }
    TCvSQLDatabase* dbCAD() const { return m_dbCAD; }
    TCvSQLDatabase* dbAccess() const { return m_dbAccess; }

    // Every employee: PERNO, NAME, HIDE, ISAPPARATUS, ordered by PERNO.
    TCvMSQuery* tblEmpMast() const { return m_tblEmpMast; }
    // Whether a row of tblEmpMast is offered for a new clerk or officer choice: neither hidden nor
    // an apparatus.
    static bool OffersEmployee(const TCvDataSet* employees, int row);
    // The NAME of a person number in tblEmpMast; the number itself when no row has it.
    QString EmployeeName(const QVariant& perNo) const;
    // Details of the employee at which tblEmpMast stands.
    TCvMSQuery* tblEmergen() const { return m_tblEmergen; }
    TCvMSQuery* tblPicture() const { return m_tblPicture; }
    TCvMSQuery* tblVehicle() const { return m_tblVehicle; }
    TCvMSTable* tblIDCard() const { return m_tblIDCard; }
    TCvMSTable* tblCfgAlarm() const { return m_tblCfgAlarm; }
    TCvMSTable* tblCFGGeoViews() const { return m_tblCFGGeoViews; }
    // Declared for the suite's other modules; this program never opens them.
    TCvMSTable* tblAgencyAccess() const { return m_tblAgencyAccess; }
    TCvMSQuery* qryCallNo() const { return m_qryCallNo; }
    TCvMSQuery* qryCFGUNIT_ROLES() const { return m_qryCFGUNIT_ROLES; }
    TCvMSQuery* qryEmpMastGeoViewXRef() const { return m_qryEmpMastGeoViewXRef; }
    TCvMSQuery* qryCFG_EMPMAST_ATTRIB() const { return m_qryCFG_EMPMAST_ATTRIB; }
    TCvMSQuery* qryCFGSTATION() const { return m_qryCFGSTATION; }
    TCvMSQuery* qryCFGATTRIBUTES() const { return m_qryCFGATTRIBUTES; }
    TCvMSQuery* qryCFGUNIT_TYPES() const { return m_qryCFGUNIT_TYPES; }

private:
    void DataModuleCreate();
    TCvMSQuery* AddDetail(const QString& name, TCvSQLDatabase* db, const QString& sql);
    TCvMSTable* AddTable(const QString& name, TCvSQLDatabase* db, const QString& tableName);

    TCvSQLDatabase* m_dbEMPMAST = nullptr;
    TCvSQLDatabase* m_dbFleetMgmt = nullptr;
    TCvSQLDatabase* m_dbCfg = nullptr;
    TCvSQLDatabase* m_dbCAD = nullptr;
    TCvSQLDatabase* m_dbAccess = nullptr;
    TCvMSQuery* m_tblEmpMast = nullptr;
    TCvMSQuery* m_tblEmergen = nullptr;
    TCvMSQuery* m_tblPicture = nullptr;
    TCvMSQuery* m_tblVehicle = nullptr;
    TCvMSTable* m_tblIDCard = nullptr;
    TCvMSTable* m_tblCfgAlarm = nullptr;
    TCvMSTable* m_tblCFGGeoViews = nullptr;
    TCvMSTable* m_tblAgencyAccess = nullptr;
    TCvMSQuery* m_qryCallNo = nullptr;
    TCvMSQuery* m_qryCFGUNIT_ROLES = nullptr;
    TCvMSQuery* m_qryEmpMastGeoViewXRef = nullptr;
    TCvMSQuery* m_qryCFG_EMPMAST_ATTRIB = nullptr;
    TCvMSQuery* m_qryCFGSTATION = nullptr;
    TCvMSQuery* m_qryCFGATTRIBUTES = nullptr;
    TCvMSQuery* m_qryCFGUNIT_TYPES = nullptr;
};

// The module the program creates at start-up; null until then.
extern TdtmEMPMAST* dtmEMPMAST;
