/*
 * Builds a module's connections and data sets as children of the module, all sharing its one
 * configuration component. Each data set made through AddDataSet gets FillUniqueKey as its
 * after-insert handler.
 */
#include "CvDataModule.h"

#include "CvUniqueID.h"

TCvDataModule::TCvDataModule(QObject* owner) : QObject(owner), m_configInfo(new TCvConfigInfo(this))
{
    m_configInfo->setObjectName(QStringLiteral("CvConfigInfo"));
}

void TCvDataModule::FillUniqueKey(TCvDataSet* dataSet)
{
    // A data set without a UniqueKey field is left as it is.
    if (TField* key = dataSet->FindField(QStringLiteral("UniqueKey")))
        key->SetValue(NewUniqueKey());
}

TCvSQLDatabase* TCvDataModule::AddDatabase(const QString& name, const QString& programId)
{
    auto* db = new TCvSQLDatabase(this);
    db->setObjectName(name);
    db->SetCvConfigInfo(m_configInfo);
    db->SetProgramName(programId);
    return db;
}

TCvMSQuery* TCvDataModule::AddQuery(const QString& name, TCvSQLDatabase* db, const QString& sql)
{
    auto* query = AddDataSet<TCvMSQuery>(name, db);
    query->SetSQLText(sql);
    return query;
}
