#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>

// The five permit types and five statuses every permit screen and list shares.
struct TPermitType
{
    QString Code;         // "AD", "BI", "CH", "TC", "WP"
    QString Name;         // as people read it
    QString RightSection; // access-right section of the type
    QString DetailTable;  // the type's detail table
};

class TPermitCodes
{
public:
    static const QList<TPermitType>& Types();
    // nullptr for an unknown code; codes compare without regard to case.
    static const TPermitType* FindType(const QString& code);

    enum TPermitStatus
    {
        psProcessing = 0,
        psApproved = 1,
        psDenied = 2,
        psRevoked = 3,
        psExpired = 4
    };
    // "Processing", "Approved", ... ; empty for any other value.
    static QString StatusName(const QVariant& status);
    // Yellow, green, blue, red, orange; silver for a null or any other status.
    static QColor StatusColor(const QVariant& status);
};
