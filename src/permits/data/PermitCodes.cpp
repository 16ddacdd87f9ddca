/*
 * Holds the fixed table of permit types and turns a stored status into a name or a color. Types
 * builds its list once; FindType searches it. StatusName and StatusColor both check the value
 * through statusValue before using it as an index into their arrays.
 */
#include "PermitCodes.h"

const QList<TPermitType>& TPermitCodes::Types()
{
    // A function-local static, built on first call and kept for the whole run. That is why
    // FindType can return pointers into it.
    static const QList<TPermitType> types = {
        {QStringLiteral("AD"), QStringLiteral("Adult Entertainment"), QStringLiteral("ADULTENTERTAIN"),
         QStringLiteral("ADULTENT")},
        {QStringLiteral("BI"), QStringLiteral("Bicycle Registration"), QStringLiteral("BICYCLES"),
         QStringLiteral("BICYCLES")},
        {QStringLiteral("CH"), QStringLiteral("Concealed Handgun"), QStringLiteral("CONCEALEDGUN"),
         QStringLiteral("CONCEALED")},
        {QStringLiteral("TC"), QStringLiteral("Taxicab Driver"), QStringLiteral("TAXICAB"), QStringLiteral("TAXICABS")},
        {QStringLiteral("WP"), QStringLiteral("Weapon Purchase"), QStringLiteral("WEAPONPURCHASE"),
         QStringLiteral("WEAPONS")},
    };
    return types;
}

const TPermitType* TPermitCodes::FindType(const QString& code)
{
    // The argument is trimmed before comparing, so "ch " finds the "CH" entry.
    for (const TPermitType& type : Types())
        if (type.Code.compare(code.trimmed(), Qt::CaseInsensitive) == 0)
            return &type;
    return nullptr;
}

namespace {
bool statusValue(const QVariant& status, int* value)
{
    // A null status counts as no status.
    if (status.isNull())
        return false;
    bool ok = false;
    *value = status.toString().trimmed().toInt(&ok);
    // The range check keeps the index inside the five-entry arrays. A 5 or a -1 gives an empty
    // name and a silver color.
    return ok && *value >= TPermitCodes::psProcessing && *value <= TPermitCodes::psExpired;
}
} // namespace

QString TPermitCodes::StatusName(const QVariant& status)
{
    // Listed in enum order, so names[psApproved] is "Approved". colors below follows the same
    // order.
    static const QString names[] = {QStringLiteral("Processing"), QStringLiteral("Approved"), QStringLiteral("Denied"),
                                    QStringLiteral("Revoked"), QStringLiteral("Expired")};
    int value = 0;
    return statusValue(status, &value) ? names[value] : QString();
}

QColor TPermitCodes::StatusColor(const QVariant& status)
{
    static const QColor colors[] = {QColor(255, 255, 0), QColor(0, 128, 0), QColor(0, 0, 255), QColor(255, 0, 0),
                                    QColor(255, 128, 0)};
    int value = 0;
    return statusValue(status, &value) ? colors[value] : QColor(192, 192, 192);
}
