#pragma once

#include "CvDataModule.h"

#include <QDateTime>
#include <QSet>
#include <QString>

class TCalcFieldsQuery;

// The master name module: one person of the name index with aliases, street names, addresses,
// occupations, log and arrests, one business of the business index, and the list of every
// business. It also writes the name index: log rows, warrant flags and phone numbers.
//
// The person data sets stay closed until a caller reopens them for one MNI number. Their
// parameter MniNo is matched with LIKE, so "%" and "_" in it match by pattern.
class TdtmMNI : public TCvDataModule
{
    Q_OBJECT
public:
    explicit TdtmMNI(QObject* owner = nullptr);

    TCvSQLDatabase* dbMNI() const { return m_dbMNI; }
    TCvSQLDatabase* dbArrest() const { return m_dbArrest; }
    TCvSQLDatabase* dbMBI() const { return m_dbMBI; }

    // One person by MNI number, with the calculated fields Name and CalcAge and the column Juv
    // (1 while the person is a juvenile).
    TCalcFieldsQuery* tblMNI() const { return m_tblMNI; }
    TCvMSQuery* tblMNI_AKA() const { return m_tblMNI_AKA; }
    TCvMSQuery* tblMNI_SNAM() const { return m_tblMNI_SNAM; }
    // Addresses with their phone numbers, the current address first, then the newest.
    TCvMSQuery* tblMNI_ADD() const { return m_tblMNI_ADD; }
    TCvMSQuery* tblMNI_OCCU() const { return m_tblMNI_OCCU; }
    TCvMSQuery* tblMni_Log() const { return m_tblMni_Log; }
    // The person's arrests; those made while a juvenile only for users who may see them.
    TCvMSQuery* tblArrPerLookup() const { return m_tblArrPerLookup; }
    // One business by MBI number (parameter MbiNo).
    TCvMSQuery* tblMBI() const { return m_tblMBI; }
    // Every business; the main window opens it.
    TCvMSQuery* dsMbiLookup() const { return m_dsMbiLookup; }

    // The seven person data sets, in the order they are opened together.
    QList<TCvDataSet*> PersonDataSets() const;
    // Reopens the person data sets with MniNo = mniNo.
    void OpenAllDetailDataSets(const QString& mniNo);
    void CloseAllDetailDataSets();

    // Appends a log row for the person at which tblMNI stands (nothing when it stands on none);
    // tblMni_Log must be open.
    void WriteLogRecord(const QString& sLogAction);
    // Sets the person's flags Arrest, WarAct and WarOth from the arrests of show code "A", "S"
    // and "O" that tblArrPerLookup lists, then requeries tblMNI and stands on the person. False
    // when there is no such person, or, after an error box when bShowError, on a database error.
    bool UpdateMNIWantedFlags(const QString& sMniNo, bool bLocate, bool bShowError);
    // Whether the current person row is protected (a law enforcement official, a state attorney
    // or judge); sReason receives the reasons, one a line.
    static bool CheckLeoStatus(TCvDataSet* dDataSet, QString& sReason);
    // A printable text of the person: birth place, addresses (or sStaticAddress), occupations and,
    // for iType 1, aliases and street names.
    QString GetMniPrintInfo(const QString& sMNINO, int iType, const QString& sStaticAddress);
    // Adds a phone number of the person and returns its key; nothing and an empty key for a
    // blank number. Invalid dates are stored as NULL.
    QString AddPhone(const QString& sMNINo, const QString& sPhoneNumber, int iType, const QDateTime& dtFromDate,
                     const QDateTime& dtToDate);

    // The after-login handler: whether the arrest list shows arrests made as a juvenile follows
    // the logged-in user's juvenile right. Repeatable.
    void SetArrestLookupJuvenileParam(QObject* sender);

    // The text the log shows for the DOB of its current row: the short date, empty for none.
    QString tblMni_LogDOBGetText() const;

private:
    void DataModuleCreate();
    void PrepareJuvenileFunction(TCvSQLDatabase* db);
    QVariantList tblMNICalcFields(const std::function<QVariant(const QString&)>& value) const;
    void UpdateWantedFlag(const QString& flagColumn, const QString& showCode, const QString& sMniNo);

    TCvSQLDatabase* m_dbMNI = nullptr;
    TCvSQLDatabase* m_dbArrest = nullptr;
    TCvSQLDatabase* m_dbMBI = nullptr;
    TCalcFieldsQuery* m_tblMNI = nullptr;
    TCvMSQuery* m_tblMNI_AKA = nullptr;
    TCvMSQuery* m_tblMNI_SNAM = nullptr;
    TCvMSQuery* m_tblMNI_ADD = nullptr;
    TCvMSQuery* m_tblMNI_OCCU = nullptr;
    TCvMSQuery* m_tblMni_Log = nullptr;
    TCvMSQuery* m_tblArrPerLookup = nullptr;
    TCvMSQuery* m_tblMBI = nullptr;
    TCvMSQuery* m_dsMbiLookup = nullptr;
    // Connections on which fncv_IsJuvenile2 is ready since they last connected.
    QSet<TCvSQLDatabase*> m_juvenileFunctionReady;
};

// The module the program creates at start-up; null until then.
extern TdtmMNI* dtmMNI;
