/*
 * Fills the 26 geo-validation values from one of two sources: a fixed-width cross-street record,
 * or the current row of a CADGEO data set. Clear sets every value to a single blank. The two fill
 * functions each write only some values and leave the rest as they were, so a caller that wants no
 * leftovers calls Clear first. FromCadGeo builds its cross-street text through CrossStreets.
 */
#include "GeoValidationValues.h"

#include "_stdlib.h"
#include "CvDataSet.h"

namespace {
// Positions of a cross-street record, counted from 1.
struct TRecordField
{
    // Index into TGeoValidationValues that receives this piece.
    int value;
    // 1-based start column in the record; piece turns it into Qt's 0-based index.
    int first;
    int length;
};
// The last field, zip, ends at column 451 + 5 - 1 = 455, which is CrossStreetRecordLength.
constexpr TRecordField kTrimmedFields[] = {
    {2, 1, 30},    // street
    {3, 31, 30},   // cross street
    {16, 61, 18},  // city
    {5, 119, 55},  // place name
    {19, 174, 55}, // direction 1
    {20, 229, 55}, // direction 2
    {21, 284, 55}, // direction 3
    {22, 339, 55}, // direction 4
    {23, 394, 55}, // direction 5
    {17, 449, 2},  // state
    {18, 451, 5},  // zip
};
// The ten 4-character areas take columns 79 to 118 (79 + 10 * 4 - 1), right before the place name
// at 119.
constexpr int kFirstGeoArea = 79;
constexpr int kGeoAreaLength = 4;
constexpr int kGeoAreaCount = 10;
constexpr int kFirstGeoAreaValue = 6;

// Listed in the same order as values 6 to 15, so kGeoAreaFields[i] feeds values[kFirstGeoAreaValue
// + i].
const char* const kGeoAreaFields[kGeoAreaCount] = {
    "GEO_PRIMARY_AREA", "GEO_LAW_SUB1",  "GEO_LAW_SUB2", "GEO_LAW_SUB3", "GEO_FIRE_SUB1",
    "GEO_FIRE_SUB2",    "GEO_FIRE_SUB3", "GEO_EMS_SUB1", "GEO_EMS_SUB2", "GEO_EMS_SUB3",
};

QString piece(const QString& record, int first, int length)
{
    // QString::mid returns what is left, or an empty string, when the record ends early. This is
    // how a short record leaves its missing fields empty.
    return record.mid(first - 1, length);
}
} // namespace

void GeoValidation::Clear(TGeoValidationValues& values)
{
    values.fill(QStringLiteral(" "));
}

void GeoValidation::FromCrossStreet(const QString& record, TGeoValidationValues& values)
{
    // These three values never come out of a record. Direction (1) is blanked here, unlike
    // FromCadGeo, which reads it.
    values[0] = QStringLiteral(" ");
    values[1] = QStringLiteral(" ");
    values[4] = QStringLiteral(" ");
    for (const TRecordField& field : kTrimmedFields)
        values[field.value] = piece(record, field.first, field.length).trimmed();
    // The areas are not trimmed, so each keeps its full 4-character width as the record has it.
    for (int i = 0; i < kGeoAreaCount; ++i)
        values[kFirstGeoAreaValue + i] = piece(record, kFirstGeoArea + i * kGeoAreaLength, kGeoAreaLength);
}

QString GeoValidation::CrossStreets(const QString& cross1, const QString& cross2)
{
    const QString first = cross1.trimmed();
    const QString second = cross2.trimmed();
    QString streets;
    // Example: " Main " and "Oak" give "Main / Oak". "" and "Oak" give "Oak". Two blanks give " ".
    if (!first.isEmpty())
        streets = second.isEmpty() ? first : QString(first + QStringLiteral(" / ") + second).trimmed();
    else
        streets = second.isEmpty() ? QStringLiteral(" ") : second;
    // Cuts to MaxCrossStreetsLength (40) characters, which can cut through the second street.
    return streets.left(MaxCrossStreetsLength);
}

void GeoValidation::FromCadGeo(const TCvDataSet& cadGeo, TGeoValidationValues& values)
{
    const auto text = [&cadGeo](const char* field) {
        return cadGeo.FieldByName(QLatin1String(field)).AsString().trimmed();
    };
    values[1] = text("DIRECTION");
    values[2] = text("STREET");
    values[3] = CrossStreets(text("CROSS1"), text("CROSS2"));
    values[5] = text("PLACENAME");
    for (int i = 0; i < kGeoAreaCount; ++i)
        values[kFirstGeoAreaValue + i] = RightJustify(text(kGeoAreaFields[i]), kGeoAreaLength);
    values[16] = text("CITY");
    values[17] = text("STATE");
    values[18] = text("ZIP");
    const char* const directions[] = {"DIR1", "DIR2", "DIR3", "DIR4", "DIR5"};
    // DIR1 to DIR5 go to values 19 to 23.
    for (int i = 0; i < 5; ++i)
        values[19 + i] = text(directions[i]);
    values[24] = text("MAP_Y");
    values[25] = text("MAP_X");
}
