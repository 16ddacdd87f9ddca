#pragma once

#include <array>
#include <QString>

class TCvDataSet;

// The result of a geo validation: 26 values, numbered here from 0 (the first value is index 0).
// 0 and 4 have no source; 1 direction, 2 street, 3 cross streets, 5 place name, 6-15 the ten geo
// areas (primary; law, fire and EMS sub-areas 1-3), 16 city, 17 state, 18 zip, 19-23 directions
// 1-5, 24 map Y, 25 map X.
using TGeoValidationValues = std::array<QString, 26>;

namespace GeoValidation {
constexpr int ValueCount = 26;
// The length of a full cross-street record.
constexpr int CrossStreetRecordLength = 455;
// The longest cross-street text taken from a geo row.
constexpr int MaxCrossStreetsLength = 40;

// Every value a single blank.
void Clear(TGeoValidationValues& values);
// Fills the values from a fixed-width cross-street record; a short record leaves the fields it
// lacks empty. The map coordinates keep what they held.
void FromCrossStreet(const QString& record, TGeoValidationValues& values);
// Fills the values from the current row of a CADGEO data set. Values 0 and 4 keep what they held.
void FromCadGeo(const TCvDataSet& cadGeo, TGeoValidationValues& values);
// The cross streets of a geo row: "CROSS1 / CROSS2", either alone, or a single blank; at most 40
// characters.
QString CrossStreets(const QString& cross1, const QString& cross2);
} // namespace GeoValidation
