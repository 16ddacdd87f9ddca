-- version: 5
-- The suite's employee database: employees, the users who log in, and their logins.
CREATE TABLE IF NOT EXISTS EMPMAST (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    PERNO %TEXT% NOT NULL UNIQUE,
    SSN %TEXT%,
    FNAME %TEXT%,
    MNAME %TEXT%,
    LNAME %TEXT%,
    NAME %TEXT%,
    TITLE %TEXT%,
    UNIT %TEXT%,
    RANK %TEXT%,
    EMPID %TEXT%,
    BADGE_NUMBER %TEXT%,
    CALLNO %TEXT%,
    AGENCY %TEXT%,
    PrimaryAgency %TEXT%,
    Office_No %TEXT%,
    DIVISION %KEY%,
    HIDE %BIT% NOT NULL DEFAULT 0,
    ISAPPARATUS %BIT% NOT NULL DEFAULT 0
);
-- Emergency contacts and pictures of an employee.
CREATE TABLE IF NOT EXISTS EMERGEN (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    PERNO %TEXT% NOT NULL,
    NAME %TEXT%,
    RELATION %TEXT%,
    PHONE %TEXT%,
    ADDRESS %TEXT%
);
CREATE INDEX IF NOT EXISTS EMERGEN_PERNO ON EMERGEN (PERNO);
CREATE TABLE IF NOT EXISTS PICTURE (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    PERNO %TEXT% NOT NULL,
    PICTURE %BLOB%,
    DATE %DATETIME%
);
CREATE INDEX IF NOT EXISTS PICTURE_PERNO ON PICTURE (PERNO);
-- EncryptedPassword holds an Argon2id hash string (never the password); PwdChangeNow = 1 makes
-- the next login ask for a new password; a Disabled user cannot log in. DbRole names the PostgreSQL
-- role that may change the row's password (the clerk's own login); other roles cannot.
CREATE TABLE IF NOT EXISTS Users (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    UserName %TEXT% NOT NULL UNIQUE,
    PerNo %TEXT%,
    WindowsUserName %TEXT%,
    UseWindowsAuthentication %BIT% NOT NULL DEFAULT 0,
    EncryptedPassword TEXT,
    PwdLastChanged %DATETIME%,
    PwdChangeNow %BIT% NOT NULL DEFAULT 0,
    Disabled %BIT% NOT NULL DEFAULT 0,
    DbRole TEXT
);
CREATE INDEX IF NOT EXISTS Users_PerNo ON Users (PerNo);
CREATE INDEX IF NOT EXISTS Users_WindowsUserName ON Users (WindowsUserName);
-- Every login attempt, accepted or refused. LoginSessionKey is set for accepted primary logins
-- and ends the login when it is handed back at logout. The times are the server's; SessionUser is
-- the database login that wrote the row (on SQLite the operating-system account).
CREATE TABLE IF NOT EXISTS LoginHistory (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    LoginSessionKey %KEY% UNIQUE,
    UserName %TEXT%,
    Success %BIT% NOT NULL,
    PrimaryLogin %BIT% NOT NULL,
    ModuleName %TEXT%,
    ModuleVersion %TEXT%,
    ComputerName %TEXT%,
    OSUserName %TEXT%,
    LoginTime %DATETIME% NOT NULL,
    LogoutTime %DATETIME%,
    Message %TEXT%,
    SessionUser TEXT
);
CREATE INDEX IF NOT EXISTS LoginHistory_UserName ON LoginHistory (UserName, LoginTime);
-- The searches users saved in the suite's programs: per program (the executable's name in
-- capitals) and person number; SearchName is unique per program and user, without regard to case.
CREATE TABLE IF NOT EXISTS SavedSearches (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    ProgramName %TEXT% NOT NULL,
    PerNo %TEXT% NOT NULL,
    SearchName %TEXT% NOT NULL,
    SearchState %TEXT%,
    SearchSummary %TEXT%
);
CREATE INDEX IF NOT EXISTS SavedSearches_User ON SavedSearches (ProgramName, PerNo, SearchName);
-- Wrong passwords in a row per database login (on SQLite the operating-system account) and user
-- name (known or not) typed at it: the name is refused at that login until LockedUntil. The times
-- are the server's; LastFailure decides which of a login's rows make room first.
CREATE TABLE IF NOT EXISTS LoginFailures (
    SessionUser TEXT NOT NULL,
    UserName %TEXT% NOT NULL,
    FailedCount INTEGER NOT NULL DEFAULT 0,
    LockedUntil %DATETIME%,
    LastFailure %DATETIME% NOT NULL,
    PRIMARY KEY (SessionUser, UserName)
);
