#pragma once

#include "CvDataModule.h"

#include <QString>

class TCvDataSet;
class TCvMSQuery;
class TCvMSTable;
class TCvSQLDatabase;

// The permit data model: connections to the PERMITS, CAD and CFG databases, a data set for every
// permit table and lookup, the lists the main window, details form, search frame and reports
// read, and the module's own operations: marking due permits expired and deleting a permit with
// everything that hangs on it. Every data set but tblPermitStyle fills UNIQUEKEY on insert.
//
// The detail tables follow qryViewPermit (PermitNo and UNIQUEKEY to PermitNo and PermitKey), the
// renewals follow their type's detail row, and the reprints follow the permit's UNIQUEKEY; a row
// inserted into one of them takes its link columns from its master.
class TdtmPermits : public TCvDataModule
{
    Q_OBJECT
public:
    // Creates the connections and data sets and opens them (DataModuleCreate); raises when a
    // connection or table is missing.
    explicit TdtmPermits(QObject* owner = nullptr);

    // The user's level per permit type ("FA", "LA" or "XX"), written by the main window after login.
    QString xsAdultEntertainmentAccess;
    QString xsBicycleAccess;
    QString xsConcealedGunAccess;
    QString xsTaxicabAccess;
    QString xsWeaponPurchaseAccess;
    // The level field of a type code; empty for a code outside the five.
    QString TypeAccess(const QString& typeCode) const;

    TCvSQLDatabase* dbPermits() const { return m_dbPermits; }
    TCvSQLDatabase* dbCAD() const { return m_dbCAD; }
    TCvSQLDatabase* dbCFG() const { return m_dbCFG; }

    // The main list: its line after "WHERE" is the search condition, line 0 takes the row cap,
    // and the macro PermitFilter keeps it to the types the user may see.
    TCvMSQuery* qryPermits() const { return m_qryPermits; }
    // The open permit (parameter PermitNo), master of the detail tables and reprints.
    TCvMSQuery* qryViewPermit() const { return m_qryViewPermit; }
    TCvMSQuery* tblAdultEnt() const { return m_tblAdultEnt; }
    TCvMSQuery* tblBicycles() const { return m_tblBicycles; }
    TCvMSQuery* tblConcealed() const { return m_tblConcealed; }
    TCvMSQuery* tblTaxiCabs() const { return m_tblTaxiCabs; }
    TCvMSQuery* tblWeapons() const { return m_tblWeapons; }
    // The detail data set of a type code; nullptr for a code outside the five.
    TCvMSQuery* DetailDataSet(const QString& typeCode) const;
    // Renewals of the open AD or TC permit, with the status name in RENEWALSTATUS.
    TCvMSQuery* tblAdultRenewals() const { return m_tblAdultRenewals; }
    TCvMSQuery* tblTaxicabRenewals() const { return m_tblTaxicabRenewals; }
    TCvMSQuery* qryReprints() const { return m_qryReprints; }
    TCvMSQuery* tblEditReprints() const { return m_tblEditReprints; }
    TCvMSQuery* qryNotes() const { return m_qryNotes; }
    TCvMSTable* tblStatus() const { return m_tblStatus; }
    TCvMSTable* tblPermitFees() const { return m_tblPermitFees; }
    TCvMSTable* tblPermitStyle() const { return m_tblPermitStyle; }
    TCvMSTable* tblConfig() const { return m_tblConfig; }
    TCvMSTable* tblGeoArea() const { return m_tblGeoArea; }
    TCvMSTable* tblGeoSub1() const { return m_tblGeoSub1; }
    TCvMSTable* tblCFGAGNCY() const { return m_tblCFGAGNCY; }
    TCvMSQuery* tblPermitTypes() const { return m_tblPermitTypes; }
    TCvMSQuery* qryFees() const { return m_qryFees; }
    TCvMSQuery* qryPaymentType() const { return m_qryPaymentType; }
    TCvMSQuery* qryLocations() const { return m_qryLocations; }
    TCvMSQuery* qryCollectionLocations() const { return m_qryCollectionLocations; }
    TCvMSQuery* qryUsedPermits() const { return m_qryUsedPermits; }
    TCvMSQuery* qryUsedStatus() const { return m_qryUsedStatus; }
    TCvMSQuery* qryUsedClerks() const { return m_qryUsedClerks; }
    TCvMSQuery* qryReportPermits() const { return m_qryReportPermits; }
    TCvMSQuery* tblAllPermits() const { return m_tblAllPermits; }
    TCvMSQuery* qryExport() const { return m_qryExport; }
    TCvMSQuery* qryPrintPermit() const { return m_qryPrintPermit; }

    // Keeps tblPermitTypes to the available types (AVAILABLE <> 0) or shows them all, reopening
    // it on the same type when it is open.
    void SetPermitTypesAvailableOnly(bool availableOnly);
    bool PermitTypesAvailableOnly() const { return m_permitTypesAvailableOnly; }

    // Whether a payment type asks for a check number; false for null, a type without the flag
    // and a key no longer in the table.
    bool UseCheckNumber(const QVariant& paymentTypeKey);
    // Reads the agencies' permit configurations (tblConfig) again, so that a header, picture, card
    // size or agency row another workstation saved since is what this program shows and prints.
    // A row this program is still editing (its window closed without saving) keeps its edit and its
    // lock: the data set is left as it is, to be posted where it would have been. Raises the
    // database's error.
    void ReadConfigAgain();
    // Reads the configurations and the lists a permit's details offer again (collection locations,
    // payment types, permit styles, and the vehicle colours when the configuration module exists),
    // so that rows another workstation added or switched off since are seen. Raises the database's
    // error.
    void ReadPermitListsAgain();
    // The UniqueKey of the permit configuration of an agency (its RPTAGENCY_ABBREV), found in
    // tblConfig; null when the agency has none.
    QVariant ConfigKeyOfAgency(const QString& agencyAbbrev);
    // Whether a row of qryCollectionLocations may be chosen for a permit of the agency whose
    // configuration key is given: an active location of that configuration.
    static bool OffersLocation(const TCvDataSet* locations, int row, const QVariant& configKey);
    // Whether a row of qryLocations or qryCollectionLocations is an active location: its Include
    // is set and not 0. A null Include, as older installations stored for an untouched box, is
    // inactive, in the configuration list and the permit's list alike.
    static bool IsActiveLocation(const TCvDataSet* locations, int row);

    // The after-insert handler of the module's data sets: a fresh UNIQUEKEY.
    static void AllDataSetsAfterInsert(TCvDataSet* dataSet);
    // An Approved permit whose ExpireDate lies before today becomes Expired, unless NoExpiration
    // is 1; a NULL NoExpiration or ExpireDate leaves it as it is. Raises the server's error.
    void UpdatePermitStatus(const QString& permitNo);
    // Deletes the permit with its attachments, renewals, detail rows of every type and notes in
    // one transaction; its reprints and the users' last entries stay. A row someone is editing
    // makes the whole delete fail with ECvDBLockError, and any error leaves everything in place.
    void DeletePermit(const QString& permitNo);

private:
    void CreateDataSets();
    void DataModuleCreate();
    TCvMSTable* AddTable(const QString& name, TCvSQLDatabase* db, const QString& tableName);
    // A query following master: its parameters named like masterFields take the master's values,
    // and a row inserted into it takes them into detailFields (both ";"-separated, paired in order).
    TCvMSQuery* AddDetailQuery(const QString& name, const QString& sql, TCvDataSet* master, const QString& masterFields,
                               const QString& detailFields);
    TCvMSQuery* AddRenewals(const QString& name, const QString& typeCode);

    TCvSQLDatabase* m_dbPermits = nullptr;
    TCvSQLDatabase* m_dbCAD = nullptr;
    TCvSQLDatabase* m_dbCFG = nullptr;

    TCvMSQuery* m_qryPermits = nullptr;
    TCvMSQuery* m_qryViewPermit = nullptr;
    TCvMSQuery* m_tblAdultEnt = nullptr;
    TCvMSQuery* m_tblBicycles = nullptr;
    TCvMSQuery* m_tblConcealed = nullptr;
    TCvMSQuery* m_tblTaxiCabs = nullptr;
    TCvMSQuery* m_tblWeapons = nullptr;
    TCvMSQuery* m_tblAdultRenewals = nullptr;
    TCvMSQuery* m_tblTaxicabRenewals = nullptr;
    TCvMSQuery* m_qryReprints = nullptr;
    TCvMSQuery* m_tblEditReprints = nullptr;
    TCvMSQuery* m_qryNotes = nullptr;
    TCvMSTable* m_tblStatus = nullptr;
    TCvMSTable* m_tblPermitFees = nullptr;
    TCvMSTable* m_tblPermitStyle = nullptr;
    TCvMSTable* m_tblConfig = nullptr;
    TCvMSTable* m_tblGeoArea = nullptr;
    TCvMSTable* m_tblGeoSub1 = nullptr;
    TCvMSTable* m_tblCFGAGNCY = nullptr;
    TCvMSQuery* m_tblPermitTypes = nullptr;
    TCvMSQuery* m_qryFees = nullptr;
    TCvMSQuery* m_qryPaymentType = nullptr;
    TCvMSQuery* m_qryLocations = nullptr;
    TCvMSQuery* m_qryCollectionLocations = nullptr;
    TCvMSQuery* m_qryUsedPermits = nullptr;
    TCvMSQuery* m_qryUsedStatus = nullptr;
    TCvMSQuery* m_qryUsedClerks = nullptr;
    TCvMSQuery* m_qryReportPermits = nullptr;
    TCvMSQuery* m_tblAllPermits = nullptr;
    TCvMSQuery* m_qryExport = nullptr;
    TCvMSQuery* m_qryPrintPermit = nullptr;

    bool m_permitTypesAvailableOnly = false;
};

// The one instance, created at start-up in the "Permit Tables" step.
extern TdtmPermits* dtmPermits;
