-- version: 2
-- The suite database OFFENSE; its tables come with the modules that use them.
-- Requests to interview a person when an officer meets them, in force from STARTDATE to ENDDATE
-- (open-ended without one) unless cancelled.
CREATE TABLE IF NOT EXISTS FI_REQUEST (
    UNIQUEKEY %KEY% NOT NULL PRIMARY KEY,
    MNINO %TEXT%,
    STARTDATE %DATETIME%,
    ENDDATE %DATETIME%,
    REASON %TEXT%,
    REQUESTEDBY %TEXT%,
    CANCELLED %BIT% DEFAULT 0
);
CREATE INDEX IF NOT EXISTS FI_REQUEST_MNINO ON FI_REQUEST (MNINO);
-- Trespass warnings given to a person for a place, in force from STARTDATE to ENDDATE.
CREATE TABLE IF NOT EXISTS TRESPASS_WARNING (
    UNIQUEKEY %KEY% NOT NULL PRIMARY KEY,
    MNINO %TEXT%,
    STARTDATE %DATETIME%,
    ENDDATE %DATETIME%,
    LOCATION %TEXT%,
    ISSUEDBY %TEXT%,
    CANCELLED %BIT% DEFAULT 0
);
CREATE INDEX IF NOT EXISTS TRESPASS_WARNING_MNINO ON TRESPASS_WARNING (MNINO);
