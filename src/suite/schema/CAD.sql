-- version: 3
-- The suite's dispatch database: the parts of its geography this program reads.
CREATE TABLE IF NOT EXISTS CADGEO (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    STREET %TEXT%,
    DIRECTION %TEXT%,
    CROSS1 %TEXT%,
    CROSS2 %TEXT%,
    PLACENAME %TEXT%,
    GEO_PRIMARY_AREA %TEXT%,
    GEO_LAW_SUB1 %TEXT%,
    GEO_LAW_SUB2 %TEXT%,
    GEO_LAW_SUB3 %TEXT%,
    GEO_FIRE_SUB1 %TEXT%,
    GEO_FIRE_SUB2 %TEXT%,
    GEO_FIRE_SUB3 %TEXT%,
    GEO_EMS_SUB1 %TEXT%,
    GEO_EMS_SUB2 %TEXT%,
    GEO_EMS_SUB3 %TEXT%,
    CITY %TEXT%,
    STATE %TEXT%,
    ZIP %TEXT%,
    DIR1 %TEXT%,
    DIR2 %TEXT%,
    DIR3 %TEXT%,
    DIR4 %TEXT%,
    DIR5 %TEXT%,
    MAP_Y %TEXT%,
    MAP_X %TEXT%
);
CREATE INDEX IF NOT EXISTS CADGEO_STREET ON CADGEO (STREET);
-- The names of the geo area levels. The dispatch system derives them in a view; here they are
-- kept in a table of the same name, which readers cannot tell apart.
CREATE TABLE IF NOT EXISTS vwcv_CfgGeoAreaNames (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    GEO_PRIMARY_NAME %TEXT%,
    GEO_LAW_SUB1_NAME %TEXT%,
    GEO_LAW_SUB2_NAME %TEXT%,
    GEO_LAW_SUB3_NAME %TEXT%,
    GEO_FIRE_SUB1_NAME %TEXT%,
    GEO_FIRE_SUB2_NAME %TEXT%,
    GEO_FIRE_SUB3_NAME %TEXT%,
    GEO_EMS_SUB1_NAME %TEXT%,
    GEO_EMS_SUB2_NAME %TEXT%,
    GEO_EMS_SUB3_NAME %TEXT%
);

-- Alarm locations and geo views of the dispatch screens.
CREATE TABLE IF NOT EXISTS CFG_ALRM (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    ALARM_LOCATION %TEXT%,
    DESCRIPTION %TEXT%
);
CREATE TABLE IF NOT EXISTS CFG_GEO_VIEWS (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    DESCRIPT %TEXT%
);
-- The law geography: primary areas and their first subdivisions.
CREATE TABLE IF NOT EXISTS CFG_PGEO (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    GEO_PRIMARY_AREA %TEXT%,
    DESCRIPT %TEXT%
);
CREATE TABLE IF NOT EXISTS CFG_LGE1 (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    GEO_PRIMARY_AREA %TEXT%,
    GEO_LAW_SUB1 %TEXT%,
    DESCRIPT %TEXT%
);
