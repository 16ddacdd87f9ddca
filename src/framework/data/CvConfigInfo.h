#pragma once

#include "CorvaneCfg.h"

// Answers the connection questions from the configuration table ConnectLib. Nothing is cached:
// every lookup reads the row afresh, so a changed row takes effect at the next connect. A lookup
// opens a short-lived connection of its own, unless a TCvConfigLookupBatch is alive.
class TCvConfigInfo : public TCvCustomConfigInfo
{
    Q_OBJECT
public:
    using TCvCustomConfigInfo::TCvCustomConfigInfo;

    QString LookupProgramValue(const QString& programId, const QString& fieldName,
                               const QString& defaultValue) override;
    void GetProgramList(QStringList& programs) override;

    QString CvVersion() const { return QStringLiteral("2.1"); }
};

// While one is alive, settings lookups share one connection to each settings database instead of
// each opening its own: start-up looks up the settings of every database in turn, and a connection
// to a server costs several milliseconds. The rows are still read afresh at every lookup; the shared
// connections close when the last batch ends.
class TCvConfigLookupBatch
{
public:
    TCvConfigLookupBatch();
    ~TCvConfigLookupBatch();
    TCvConfigLookupBatch(const TCvConfigLookupBatch&) = delete;
    TCvConfigLookupBatch& operator=(const TCvConfigLookupBatch&) = delete;
};
