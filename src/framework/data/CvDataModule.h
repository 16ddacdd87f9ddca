#pragma once

#include "CvConfigInfo.h"
#include "CvMSAccess.h"
#include "CvSQLDatabase.h"

#include <QObject>

// The base of the data modules: a configuration component that answers every connection's
// program ID, the module's connections, and its data sets, each of which gets a fresh UniqueKey
// when a row is inserted.
class TCvDataModule : public QObject
{
    Q_OBJECT
public:
    // Locates and reads the suite's settings file (raising EIniFileException when it cannot).
    explicit TCvDataModule(QObject* owner = nullptr);

    TCvConfigInfo* CvConfigInfo() const { return m_configInfo; }

    // The after-insert handler every data set of a module shares.
    static void FillUniqueKey(TCvDataSet* dataSet);

protected:
    // A connection named name for the program ID; the connection is not opened here.
    TCvSQLDatabase* AddDatabase(const QString& name, const QString& programId);
    // A data set of the module on db, named name, filling UniqueKey after insert.
    template <class T> T* AddDataSet(const QString& name, TCvSQLDatabase* db)
    {
        auto* dataSet = new T(this);
        dataSet->setObjectName(name);
        dataSet->SetConnection(db);
        dataSet->AfterInsert = &TCvDataModule::FillUniqueKey;
        return dataSet;
    }
    TCvMSQuery* AddQuery(const QString& name, TCvSQLDatabase* db, const QString& sql);

private:
    TCvConfigInfo* m_configInfo;
};
