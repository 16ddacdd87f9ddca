-- version: 2
-- The suite's fleet database: the vehicles assigned to employees.
CREATE TABLE IF NOT EXISTS VEHICLE (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    AssignNo %TEXT%,
    UNITNO %TEXT%,
    VEHNO %TEXT%,
    MAKE %TEXT%,
    MODEL %TEXT%,
    VYEAR %TEXT%,
    LICENSE %TEXT%
);
CREATE INDEX IF NOT EXISTS VEHICLE_AssignNo ON VEHICLE (AssignNo);
