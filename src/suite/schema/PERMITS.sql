-- version: 3
-- The suite database PERMITS: the permits, their type details, renewals, reprints, notes and
-- attachments, the status and type lookups, and each agency's permit configuration.
-- One row per permit. Its UNIQUEKEY owns the detail rows (PermitKey), the attachments
-- (AttachedToFKey) and the reprints (PermitKey); the detail tables, renewals and notes also carry
-- its PERMITNO. A NULL NoExpiration or EXPIREDATE never lets a permit expire on its own; new rows
-- start with NoExpiration 0 so that they do.
CREATE TABLE IF NOT EXISTS PERMITS (
    UNIQUEKEY %KEY% NOT NULL PRIMARY KEY,
    PERMITNO %TEXT%,
    PERMITTYPE %TEXT%,
    PERMITSTATUS %INT%,
    DATEENTERED %DATETIME%,
    APPLYDATE %DATETIME%,
    ISSUEDATE %DATETIME%,
    EXPIREDATE %DATETIME%,
    NoExpiration %BIT% DEFAULT 0,
    CLERK %TEXT%,
    MNINO %TEXT%,
    LNAME %TEXT%,
    FNAME %TEXT%,
    MNAME %TEXT%,
    TITLE %TEXT%,
    StreetNum %TEXT%,
    StreetDir %TEXT%,
    Street %TEXT%,
    AptLot %TEXT%,
    City %TEXT%,
    State %TEXT%,
    Zip %TEXT%,
    Phone %TEXT%,
    County %TEXT%,
    Longitude %FLOAT%,
    Latitude %FLOAT%,
    STATENO %TEXT%,
    AGENCYNO %TEXT%,
    COMMENTS %TEXT%,
    ARCHIVED %BIT%,
    hteREGKEY %INT%,
    ddsiBookingSeqNo %INT%,
    Approval %TEXT%,
    Fee %MONEY%,
    PaymentType %KEY%,
    CheckNumber %TEXT%,
    SubStation %KEY%,
    PermitStyle %KEY%,
    Signature %BLOB%,
    LastBackgroundCheckDate %DATETIME%,
    ModifiedBy %TEXT%,
    LastModified %DATETIME%
);
CREATE INDEX IF NOT EXISTS PERMITS_PERMITNO ON PERMITS (PERMITNO);
CREATE INDEX IF NOT EXISTS PERMITS_NAME ON PERMITS (LNAME, FNAME, MNAME, TITLE);
CREATE INDEX IF NOT EXISTS PERMITS_MNINO ON PERMITS (MNINO);
CREATE INDEX IF NOT EXISTS PERMITS_EXPIREDATE ON PERMITS (EXPIREDATE);
-- The list by issue date reads one range of issue dates.
CREATE INDEX IF NOT EXISTS PERMITS_ISSUEDATE ON PERMITS (ISSUEDATE);
-- The search bar's lookups ask whether any permit uses a status, type or clerk.
CREATE INDEX IF NOT EXISTS PERMITS_STATUS ON PERMITS (PERMITSTATUS);
CREATE INDEX IF NOT EXISTS PERMITS_TYPE ON PERMITS (PERMITTYPE);
CREATE INDEX IF NOT EXISTS PERMITS_CLERK ON PERMITS (CLERK);
-- The main list's order as the dialect writes it, so a capped list reads only its first rows.
CREATE INDEX IF NOT EXISTS PERMITS_LIST ON PERMITS (LNAME %NULLSFIRST%, FNAME %NULLSFIRST%, MNAME %NULLSFIRST%,
    TITLE %NULLSFIRST%, PERMITNO %NULLSFIRST%);
-- The detail tables: at most one row per permit, of the permit's own type.
CREATE TABLE IF NOT EXISTS ADULTENT (
    UNIQUEKEY %KEY% NOT NULL PRIMARY KEY,
    PermitNo %TEXT%,
    PermitKey %KEY%,
    EmployerName %TEXT%,
    MBINo %TEXT%,
    JobPosition %TEXT%,
    StageName %TEXT%,
    DateEmployed %DATETIME%,
    CaseNo %TEXT%,
    OCA %TEXT%,
    OtherID %TEXT%,
    OTHERIDNO %TEXT%
);
CREATE INDEX IF NOT EXISTS ADULTENT_PERMITNO ON ADULTENT (PermitNo);
CREATE INDEX IF NOT EXISTS ADULTENT_PERMITKEY ON ADULTENT (PermitKey);
-- ReceiptNo is the tag number, OAN the owner applied number, PURCHASEDFROM an MBI number;
-- the three colours are VEHCLR codes.
CREATE TABLE IF NOT EXISTS BICYCLES (
    UNIQUEKEY %KEY% NOT NULL PRIMARY KEY,
    PermitNo %TEXT%,
    PermitKey %KEY%,
    ReceiptNo %TEXT%,
    SerialNo %TEXT%,
    OAN %TEXT%,
    Make %TEXT%,
    FrameColor %TEXT%,
    FenderColor %TEXT%,
    OriginalPaint %TEXT%,
    PURCHASEDFROM %TEXT%,
    PURCHASEDFROMNAME %TEXT%,
    RegisterFee %MONEY%,
    AmountPaid %MONEY%,
    IssueOfficer %TEXT%
);
CREATE INDEX IF NOT EXISTS BICYCLES_PERMITNO ON BICYCLES (PermitNo);
CREATE INDEX IF NOT EXISTS BICYCLES_PERMITKEY ON BICYCLES (PermitKey);
-- MilitaryStatus: 1 Active, 2 Reserve, 3 Discharged, 4 N/A.
CREATE TABLE IF NOT EXISTS CONCEALED (
    UNIQUEKEY %KEY% NOT NULL PRIMARY KEY,
    PermitNo %TEXT%,
    PermitKey %KEY%,
    MilitaryStatus %INT%,
    IsEmergency %BIT%
);
CREATE INDEX IF NOT EXISTS CONCEALED_PERMITNO ON CONCEALED (PermitNo);
CREATE INDEX IF NOT EXISTS CONCEALED_PERMITKEY ON CONCEALED (PermitKey);
CREATE TABLE IF NOT EXISTS TAXICABS (
    UNIQUEKEY %KEY% NOT NULL PRIMARY KEY,
    PermitNo %TEXT%,
    PermitKey %KEY%,
    EmployerName %TEXT%,
    MBINo %TEXT%,
    StateChauffeurNo %TEXT%,
    PreviousRefusal %BIT%,
    ApplyFee %MONEY%,
    PermitFee %MONEY%,
    AmountPaid %MONEY%
);
CREATE INDEX IF NOT EXISTS TAXICABS_PERMITNO ON TAXICABS (PermitNo);
CREATE INDEX IF NOT EXISTS TAXICABS_PERMITKEY ON TAXICABS (PermitKey);
-- ReasonApplying: C collection, H hunting, P protection, T target shooting.
CREATE TABLE IF NOT EXISTS WEAPONS (
    UNIQUEKEY %KEY% NOT NULL PRIMARY KEY,
    PermitNo %TEXT%,
    PermitKey %KEY%,
    EmployerName %TEXT%,
    MBINo %TEXT%,
    JobPosition %TEXT%,
    DateEmployed %DATETIME%,
    ReasonApplying %TEXT%,
    BeenConvicted %BIT%,
    BeenMental %BIT%,
    Reference1 %TEXT%,
    Reference2 %TEXT%,
    Reference3 %TEXT%,
    TimeInCounty %TEXT%,
    Township %TEXT%,
    TownshipState %TEXT%,
    PermitFee %MONEY%,
    AmountPaid %MONEY%
);
CREATE INDEX IF NOT EXISTS WEAPONS_PERMITNO ON WEAPONS (PermitNo);
CREATE INDEX IF NOT EXISTS WEAPONS_PERMITKEY ON WEAPONS (PermitKey);
-- Renewals of AD and TC permits; STATUS is a PERMITSTATUS code.
CREATE TABLE IF NOT EXISTS RENEWALS (
    UNIQUEKEY %KEY% NOT NULL PRIMARY KEY,
    PERMITNO %TEXT%,
    PERMITKEY %KEY%,
    PERMITTYPE %TEXT%,
    APPLYDATE %DATETIME%,
    EXPIREDATE %DATETIME%,
    PREVIOUSNAME %TEXT%,
    STATUS %INT%,
    CLERK %TEXT%
);
CREATE INDEX IF NOT EXISTS RENEWALS_PERMITNO ON RENEWALS (PERMITNO, PERMITKEY);
-- Reprints outlive their permit: deleting a permit leaves them.
CREATE TABLE IF NOT EXISTS Reprints (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    PermitKey %KEY%,
    PermitStyle %KEY%,
    PaymentType %KEY%,
    CheckNumber %TEXT%,
    Fee %MONEY%,
    SubStation %KEY%,
    Clerk %TEXT%,
    ModifiedBy %TEXT%,
    LastModified %DATETIME%,
    ReprintDate %DATETIME%
);
CREATE INDEX IF NOT EXISTS Reprints_PermitKey ON Reprints (PermitKey);
-- CreatedBy and ModifiedBy hold person numbers.
CREATE TABLE IF NOT EXISTS Permit_Notes (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    PermitNo %TEXT%,
    Comments %TEXT%,
    DateCreated %DATETIME%,
    CreatedBy %TEXT%,
    LastModified %DATETIME%,
    ModifiedBy %TEXT%
);
CREATE INDEX IF NOT EXISTS Permit_Notes_PermitNo ON Permit_Notes (PermitNo);
-- Files attached to a permit, owned by the permit's UNIQUEKEY.
CREATE TABLE IF NOT EXISTS Permit_Attachments (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    AttachedToFKey %KEY%,
    Description %TEXT%,
    FileName %TEXT%,
    DateAdded %DATETIME%,
    Comments %TEXT%,
    Attachment %LOB%,
    AddedByFKey %KEY%
);
CREATE INDEX IF NOT EXISTS Permit_Attachments_Owner ON Permit_Attachments (AttachedToFKey);
CREATE TABLE IF NOT EXISTS PERMITSTATUS (
    UNIQUEKEY %KEY% NOT NULL PRIMARY KEY,
    STATUSCODE %INT% NOT NULL UNIQUE,
    STATUSNAME %TEXT%
);
-- The status codes are fixed: programs test them by number. A seed's statement inserts the rows
-- its SELECT finds missing; setup runs that SELECT alone first and writes only when it finds any.
INSERT INTO PERMITSTATUS (UNIQUEKEY, STATUSCODE, STATUSNAME)
    SELECT column1, column2, column3 FROM (VALUES
        ('PermitStatus0000000000', 0, 'Processing'),
        ('PermitStatus0000000001', 1, 'Approved'),
        ('PermitStatus0000000002', 2, 'Denied'),
        ('PermitStatus0000000003', 3, 'Revoked'),
        ('PermitStatus0000000004', 4, 'Expired')) seed
    WHERE NOT EXISTS (SELECT 1 FROM PERMITSTATUS s WHERE s.UNIQUEKEY = seed.column1 OR s.STATUSCODE = seed.column2)
    ON CONFLICT DO NOTHING;
-- The five type codes are fixed; an agency may rename a type or make it unavailable.
CREATE TABLE IF NOT EXISTS PERMITTYPES (
    UNIQUEKEY %KEY% NOT NULL PRIMARY KEY,
    CODE %TEXT% NOT NULL UNIQUE,
    PermitType %TEXT%,
    AVAILABLE %BIT% NOT NULL DEFAULT 1
);
INSERT INTO PERMITTYPES (UNIQUEKEY, CODE, PermitType, AVAILABLE)
    SELECT column1, column2, column3, column4 FROM (VALUES
        ('PermitTypeAD0000000000', 'AD', 'ADULT ENTERTAINMENT PERMIT', 1),
        ('PermitTypeBI0000000000', 'BI', 'BICYCLE REGISTRATION', 1),
        ('PermitTypeCH0000000000', 'CH', 'CONCEALED HANDGUN PERMIT', 1),
        ('PermitTypeTC0000000000', 'TC', 'TAXICAB DRIVER PERMIT', 1),
        ('PermitTypeWP0000000000', 'WP', 'WEAPON PURCHASE PERMIT', 1)) seed
    WHERE NOT EXISTS (SELECT 1 FROM PERMITTYPES t WHERE t.UNIQUEKEY = seed.column1 OR t.CODE = seed.column2)
    ON CONFLICT DO NOTHING;
CREATE TABLE IF NOT EXISTS PERMITFEES (
    UNIQUEKEY %KEY% NOT NULL PRIMARY KEY,
    PERMITTYPE %TEXT%,
    DESCRIPTION %TEXT%,
    FEE %MONEY%
);
-- Only payment types with Include = 1 are offered; UseCheckNumber asks for a check number.
CREATE TABLE IF NOT EXISTS Permit_PaymentType (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    Description %TEXT%,
    UseCheckNumber %BIT%,
    Include %BIT%
);
CREATE TABLE IF NOT EXISTS PermitPaymentStyle (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    Description %TEXT%
);
-- One row per agency that prints permits; RPTAGENCY_ABBREV finds it from a permit number.
-- The xxASKCOPY flags offer the user's last entry of the type when a permit is added.
CREATE TABLE IF NOT EXISTS PERMITCONFIG (
    UNIQUEKEY %KEY% NOT NULL PRIMARY KEY,
    RPTAGENCY %TEXT%,
    RPTAGENCY_ABBREV %TEXT%,
    AgencyImage %BLOB%,
    Signature %BLOB%,
    ADHDR %TEXT%,
    ADIMG %TEXT%,
    BIHDR %TEXT%,
    CHHDR %TEXT%,
    CHMessage %TEXT%,
    CHBoldMessage %TEXT%,
    TCHDR %TEXT%,
    TCCOMMENTS %TEXT%,
    TCIMG %TEXT%,
    TCRPTSIZE %TEXT%,
    TCBACKGROUND %TEXT%,
    TCSignature %TEXT%,
    WPHDR %TEXT%,
    CWHDR %TEXT%,
    ADASKCOPY %BIT%,
    BIASKCOPY %BIT%,
    CHASKCOPY %BIT%,
    TCASKCOPY %BIT%,
    WPASKCOPY %BIT%
);
CREATE INDEX IF NOT EXISTS PERMITCONFIG_ABBREV ON PERMITCONFIG (RPTAGENCY_ABBREV);
-- Collection locations of a configured agency; those with Include = 1 are offered for a permit.
CREATE TABLE IF NOT EXISTS Permit_Locations (
    UniqueKey %KEY% NOT NULL PRIMARY KEY,
    FK_Agency %KEY%,
    Location %TEXT%,
    Include %BIT%
);
CREATE INDEX IF NOT EXISTS Permit_Locations_Agency ON Permit_Locations (FK_Agency);
-- The last permit of each type a user closed, offered when the user adds the next one.
CREATE TABLE IF NOT EXISTS PERMITS_USR (
    UNIQUEKEY %KEY% NOT NULL PRIMARY KEY,
    USERNAME %TEXT% NOT NULL,
    PERMITTYPE %TEXT% NOT NULL,
    MNINO %TEXT%,
    LNAME %TEXT%,
    FNAME %TEXT%,
    MNAME %TEXT%,
    TITLE %TEXT%,
    StreetNum %TEXT%,
    StreetDir %TEXT%,
    Street %TEXT%,
    AptLot %TEXT%,
    City %TEXT%,
    State %TEXT%,
    Zip %TEXT%,
    Phone %TEXT%,
    County %TEXT%,
    Longitude %FLOAT%,
    Latitude %FLOAT%,
    CLERK %TEXT%,
    APPLYDATE %DATETIME%,
    ISSUEDATE %DATETIME%,
    EXPIREDATE %DATETIME%,
    MBINO %TEXT%,
    BUSINESS %TEXT%,
    UNIQUE (USERNAME, PERMITTYPE)
);
