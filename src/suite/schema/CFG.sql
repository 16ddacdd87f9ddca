-- version: 1
-- The suite's configuration database.
CREATE TABLE IF NOT EXISTS ConnectLib (
    ProgramID %TEXT% NOT NULL PRIMARY KEY,
    ConnString %TEXT%,
    HelpFile %TEXT%,
    LogFile %TEXT%,
    UseInitial %BIT% NOT NULL DEFAULT 0
);
