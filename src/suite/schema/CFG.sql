-- version: 5
-- The suite's configuration database.
CREATE TABLE IF NOT EXISTS ConnectLib (
    ProgramID %TEXT% NOT NULL PRIMARY KEY,
    ConnString %TEXT%,
    HelpFile %TEXT%,
    LogFile %TEXT%,
    UseInitial %BIT% NOT NULL DEFAULT 0
);
-- Agencies; the one with "PRIMARY" = 1 is the installation's own. "PRIMARY" is a reserved word on
-- both back ends, so it is always written quoted and in capitals.
CREATE TABLE IF NOT EXISTS CFGAGNCY (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    ORG_ABBREV %TEXT% NOT NULL UNIQUE,
    ORG %TEXT%,
    "PRIMARY" %BIT% NOT NULL DEFAULT 0,
    ORG_COUNTY %TEXT%,
    ORG_STATE %TEXT%,
    ORG_STATEA %TEXT%,
    ORG_HEAD %TEXT%,
    ORG_TITLE %TEXT%,
    ORG_ADD %TEXT%,
    ORG_CITY %TEXT%,
    ORG_ZIP %TEXT%,
    ORG_MADD %TEXT%,
    ORG_MCITY %TEXT%,
    ORG_MSTATE %TEXT%,
    ORG_MZIP %TEXT%,
    ORG_PHONE %TEXT%,
    ORI %TEXT%,
    Pop_Served %INT%,
    ServerKey %TEXT%
);
-- Agency logos; AGENCY holds the agency's UniqueKey.
CREATE TABLE IF NOT EXISTS CFGLOGO (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    AGENCY %KEY%,
    AgencyLogo %BLOB%
);
CREATE INDEX IF NOT EXISTS CFGLOGO_AGENCY ON CFGLOGO (AGENCY);
-- Settings shared by the suite's programs: one row per group and identifier.
CREATE TABLE IF NOT EXISTS SHAREDINI (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    VariableGroup %TEXT% NOT NULL,
    VariableId %TEXT% NOT NULL,
    VariableValue %TEXT%,
    UNIQUE (VariableGroup, VariableId)
);
-- Number series: the last number issued per agency, number type and calendar year.
CREATE TABLE IF NOT EXISTS CfgNextNumber (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    AGENCY %TEXT% NOT NULL,
    TYPE %TEXT% NOT NULL,
    NUMBERYEAR %INT% NOT NULL,
    LASTNUMBER %INT% NOT NULL,
    SessionUser TEXT,
    UNIQUE (AGENCY, TYPE, NUMBERYEAR)
);
CREATE TABLE IF NOT EXISTS VEHCLR (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    CODE %TEXT%,
    DESCRIPT %TEXT%
);
-- Eye and hair colours of the master name index.
CREATE TABLE IF NOT EXISTS CFGEYES (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    CODE %TEXT%,
    DESCRIPT %TEXT%
);
CREATE TABLE IF NOT EXISTS CFGHAIR (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    CODE %TEXT%,
    DESCRIPT %TEXT%
);
CREATE TABLE IF NOT EXISTS AREACODE (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    AREACODE %TEXT%
);
CREATE TABLE IF NOT EXISTS CFGDivisions (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    DIVISION %TEXT%
);

-- Identification types of the employee screens.
CREATE TABLE IF NOT EXISTS CFGID (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    CODE %TEXT%,
    DESCRIPTION %TEXT%
);
-- The report catalogue: the reports the administrators configured (FileName relative to the
-- program's folder) and the program groups and types each is offered to.
CREATE TABLE IF NOT EXISTS CfgReports (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    Title %TEXT%,
    FileName %TEXT%,
    SingleRecordRpt %BIT% NOT NULL DEFAULT 0,
    ReportNumParamName %TEXT%
);
CREATE TABLE IF NOT EXISTS CfgReportApplicability (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    FK_Report %KEY%,
    ProgramGroup %TEXT%,
    ReportType %TEXT%,
    DefaultReport %BIT% NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS CfgReportApplicability_Group ON CfgReportApplicability (ProgramGroup);
-- The agency's network cameras; AgencyFKey holds the agency's UniqueKey.
CREATE TABLE IF NOT EXISTS CfgIPCamera (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    CameraName %TEXT% NOT NULL,
    CameraURL %TEXT%,
    UserName %TEXT%,
    Password %TEXT%,
    RotationAngle %INT%,
    AgencyFKey %KEY%
);
CREATE INDEX IF NOT EXISTS CfgIPCamera_Agency ON CfgIPCamera (AgencyFKey, CameraName);
-- The agency's captions of the name index's custom intelligence flags, one row: a blank caption
-- leaves its flag unused.
CREATE TABLE IF NOT EXISTS CfgIntel (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    I_OTHER01 %TEXT%,
    I_OTHER02 %TEXT%,
    I_OTHER03 %TEXT%,
    I_OTHER04 %TEXT%,
    I_OTHER05 %TEXT%,
    I_OTHER06 %TEXT%,
    I_OTHER07 %TEXT%,
    I_OTHER08 %TEXT%,
    I_OTHER09 %TEXT%,
    I_OTHER10 %TEXT%,
    I_OTHER11 %TEXT%,
    I_OTHER12 %TEXT%,
    I_OTHER13 %TEXT%,
    I_OTHER14 %TEXT%,
    I_OTHER15 %TEXT%,
    I_OTHER16 %TEXT%,
    I_OTHER17 %TEXT%,
    I_OTHER18 %TEXT%,
    I_OTHER19 %TEXT%,
    I_OTHER20 %TEXT%
);
