/*
 * Copies a person from the name index into a permit row, and a business from the business index
 * into a detail row, or clears those links. Each link function reopens the index table on the
 * requested number and closes it again through a scope guard on every way out. It puts the target
 * row into edit state only after the index has shown a match. Person changes are left unposted for
 * the caller. Business changes are posted here.
 */
#include "PermitIndexLinks.h"

#include "CvDataSet.h"
#include "CvDBLib.h"
#include "dmMNI.h"

#include "CalcFieldsQuery.h"

namespace {
// Rows already in insert or edit state are left as they are. Edit is called only on a browsing
// row.
void EditWhenBrowsing(TCvDataSet* dataSet)
{
    if (dataSet->State() == TDataSetState::dsBrowse)
        dataSet->Edit();
}

// A missing column, a null value and a blank text all become null, so a blank source value empties
// the permit field rather than storing spaces.
QVariant Trimmed(const TCvDataSet* source, const QString& field)
{
    const TField* column = source->FindField(field);
    if (!column || column->IsNull())
        return QVariant();
    const QString text = column->AsString().trimmed();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QVariant Coordinate(const TCvDataSet* source, const QString& field)
{
    const TField* column = source->FindField(field);
    // Read as a float with no trimming; a null stays null.
    return column && !column->IsNull() ? QVariant(column->AsFloat()) : QVariant();
}
} // namespace

const QStringList& TPermitIndexLinks::PersonFields()
{
    static const QStringList fields{
        QStringLiteral("MNINo"),  QStringLiteral("LName"),     QStringLiteral("FName"),     QStringLiteral("MName"),
        QStringLiteral("Title"),  QStringLiteral("StreetNum"), QStringLiteral("StreetDir"), QStringLiteral("Street"),
        QStringLiteral("AptLot"), QStringLiteral("City"),      QStringLiteral("State"),     QStringLiteral("Zip"),
        QStringLiteral("Phone"),  QStringLiteral("County"),    QStringLiteral("Longitude"), QStringLiteral("Latitude")};
    return fields;
}

bool TPermitIndexLinks::LinkPerson(TCvDataSet* permit, TdtmMNI* names, const QString& mniNo)
{
    const QString number = mniNo.trimmed();
    if (number.isEmpty())
        return false;
    TCvDataSet* person = names->tblMNI();
    TCvDataSet* addresses = names->tblMNI_ADD();
    // Both tables are reopened on the trimmed number. The guard below closes only the person
    // table.
    ReopenDataSets({person, addresses}, QStringLiteral("MniNo"), number);
    struct TClose
    {
        TCvDataSet* DataSet;
        ~TClose() { DataSet->Close(); }
    } closePerson{person};
    // Checked before EditWhenBrowsing, so a number the index does not hold leaves the permit
    // untouched and unlocked.
    if (person->IsEmpty())
        return false;

    EditWhenBrowsing(permit);
    const bool hasAddress = !addresses->IsEmpty();
    // With no address row, every address field gets null. This erases any address the permit held
    // before.
    const auto address = [&](const QString& field) { return hasAddress ? Trimmed(addresses, field) : QVariant(); };
    permit->FieldByName(QStringLiteral("MNINo")).SetValue(number);
    for (const QString& field :
         {QStringLiteral("LName"), QStringLiteral("FName"), QStringLiteral("MName"), QStringLiteral("Title")})
        permit->FieldByName(field).SetValue(Trimmed(person, field));
    // Permit column on the left, address column on the right. The names differ for StreetNum
    // (HouseNu), StreetDir (Quad) and AptLot (HouseSu).
    const QList<QPair<QString, QString>> addressFields{
        {QStringLiteral("StreetNum"), QStringLiteral("HouseNu")}, {QStringLiteral("StreetDir"), QStringLiteral("Quad")},
        {QStringLiteral("Street"), QStringLiteral("Street")},     {QStringLiteral("AptLot"), QStringLiteral("HouseSu")},
        {QStringLiteral("City"), QStringLiteral("City")},         {QStringLiteral("State"), QStringLiteral("State")},
        {QStringLiteral("Zip"), QStringLiteral("Zip")},           {QStringLiteral("Phone"), QStringLiteral("Phone")},
        {QStringLiteral("County"), QStringLiteral("County")}};
    for (const auto& [target, source] : addressFields)
        permit->FieldByName(target).SetValue(address(source));
    for (const QString& field : {QStringLiteral("Longitude"), QStringLiteral("Latitude")})
        permit->FieldByName(field).SetValue(hasAddress ? Coordinate(addresses, field) : QVariant());
    return true;
}

void TPermitIndexLinks::ClearPerson(TCvDataSet* permit)
{
    EditWhenBrowsing(permit);
    // Uses the same list the header names, so an unlink clears exactly what a link writes.
    for (const QString& field : PersonFields())
        permit->FieldByName(field).Clear();
}

bool TPermitIndexLinks::LinkBusiness(TCvDataSet* detail, TdtmMNI* names, const QString& mbiNo,
                                     const QString& numberField, const QString& nameField)
{
    if (mbiNo.trimmed().isEmpty())
        return false;
    TCvDataSet* business = names->tblMBI();
    // Unlike the person link, the number is used as given, not trimmed, both for the lookup and
    // for the value written below.
    ReopenDataSet(business, QStringLiteral("MbiNo"), mbiNo);
    struct TClose
    {
        TCvDataSet* DataSet;
        ~TClose() { DataSet->Close(); }
    } closeBusiness{business};
    if (business->IsEmpty())
        return false;
    EditWhenBrowsing(detail);
    detail->FieldByName(numberField).SetValue(mbiNo);
    detail->FieldByName(nameField).SetValue(business->FieldByName(QStringLiteral("Business")).Value());
    // Posted here, unlike LinkPerson, so the caller has nothing left to save for the business
    // link.
    detail->Post();
    return true;
}

void TPermitIndexLinks::ClearBusiness(TCvDataSet* detail, const QString& numberField, const QString& nameField)
{
    // An empty detail set in browse state has no row to edit, so it returns before Edit or Post.
    if (detail->State() == TDataSetState::dsBrowse && detail->IsEmpty())
        return; // no detail row yet: nothing is linked
    EditWhenBrowsing(detail);
    detail->FieldByName(numberField).Clear();
    detail->FieldByName(nameField).Clear();
    detail->Post();
}
