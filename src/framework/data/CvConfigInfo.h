#pragma once

#include "CorvaneCfg.h"

// Answers the connection questions from the configuration table ConnectLib. Nothing is cached:
// every lookup opens a short-lived connection of its own, so a changed row takes effect at the
// next connect.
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
