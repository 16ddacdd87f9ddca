-- version: 2
-- The suite's arrest database: arrests and warrants, the persons they name, and the codes that
-- describe them.
CREATE TABLE IF NOT EXISTS ARREST (
    UNIQUEKEY %KEY% NOT NULL PRIMARY KEY,
    ARRESTNO %TEXT% NOT NULL UNIQUE,
    ARRESTTYPE %TEXT%,
    WARSTATUS %TEXT%,
    OTTIC %BIT% DEFAULT 0,
    REPORTDATE %DATETIME%,
    OCCUR_DATE %DATETIME%,
    REPOFFNAME %TEXT%,
    OFFENSENO %TEXT%,
    AGENCY %TEXT%,
    FINISHED %BIT% DEFAULT 0
);
-- One row per person an arrest or warrant names. DOB is the person's date of birth as the arrest
-- recorded it; CODE is the person's role (the juvenile ages are kept per role); SHOWCODE says which
-- of the name index's flags the row counts for: "A" arrest, "S" active warrant, "O" other warrant.
CREATE TABLE IF NOT EXISTS ARR_PER (
    UNIQUEKEY %KEY% NOT NULL PRIMARY KEY,
    ARRESTNO %TEXT% NOT NULL,
    ECSOID %TEXT%,
    LNAME %TEXT%,
    FNAME %TEXT%,
    MNAME %TEXT%,
    DOB %DATETIME%,
    ARRESTTYPE %TEXT%,
    WARSTATUS %TEXT%,
    CODE %TEXT%,
    SHOWCODE %TEXT%
);
CREATE INDEX IF NOT EXISTS ARR_PER_ECSOID ON ARR_PER (ECSOID);
CREATE INDEX IF NOT EXISTS ARR_PER_ARRESTNO ON ARR_PER (ARRESTNO);
-- Descriptions of arrest types (GroupID 1, and 3 for tickets) and warrant states (GroupID 2).
CREATE TABLE IF NOT EXISTS CfgArrType (
    UNIQUEKEY %KEY% NOT NULL PRIMARY KEY,
    GroupID %INT% NOT NULL,
    ArrestType %TEXT%,
    WarStatus %TEXT%,
    ShortDescription %TEXT%,
    LongDescription %TEXT%
);
-- A person's arrest rows as the suite's programs read them. Views cannot be replaced in a way both
-- back ends accept, so it is dropped and created again (on PostgreSQL setup replaces it in place,
-- keeping its rights, when its query changed).
DROP VIEW IF EXISTS vwcv_Arr_Per;
CREATE VIEW vwcv_Arr_Per AS
SELECT UNIQUEKEY, ARRESTNO, ECSOID, LNAME, FNAME, MNAME, DOB, ARRESTTYPE, WARSTATUS, CODE, SHOWCODE
FROM ARR_PER;
