-- Users, their groups and memberships. The seed groups carry the role codes
-- the program tests; "Admin" is the administrator who sets the installation
-- up, "AUTOEXECUTE" the user of unattended runs.
CREATE TABLE USER_GROUPS (
    UGroupId TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,
    Name TEXT COLLATE NOCASE,
    Description TEXT COLLATE NOCASE,
    Roles TEXT COLLATE NOCASE,
    TmStamp TEXT
);

CREATE TABLE USERS (
    UserId TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,
    UserName TEXT COLLATE NOCASE,
    UPassword TEXT COLLATE NOCASE,
    Description TEXT COLLATE NOCASE,
    Enabled INTEGER,
    CanChangPw INTEGER,
    TmStamp TEXT
);

CREATE TABLE USER_GROUP_LINK (
    Id TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,
    UGroupId TEXT COLLATE NOCASE,
    UserId TEXT COLLATE NOCASE,
    TmStamp TEXT
);

CREATE INDEX USER_GROUP_LINK_UserId ON USER_GROUP_LINK (UserId);
CREATE INDEX USER_GROUP_LINK_UGroupId ON USER_GROUP_LINK (UGroupId);

INSERT INTO USER_GROUPS (UGroupId, Name, Description, Roles) VALUES
    ('UG000001', 'System Users', 'System administrators', 'SYSADMIN'),
    ('UG000002', 'Administrators', 'Administrators', 'ADMIN'),
    ('UG000003', 'Managers', 'Managers', 'MGR'),
    ('UG000004', 'Normal Users', 'Normal users', 'CLER');

-- Passwords are kept only as salted PBKDF2-HMAC-SHA256 digests
-- ("PBKDF2-SHA256$rounds$salt$digest"). Admin's starting password is the one
-- the README gives; AUTOEXECUTE's is the one the installation writes into
-- the AutoExecutePassword setting for unattended runs.
INSERT INTO USERS (UserId, UserName, UPassword, Description, Enabled, CanChangPw) VALUES
    ('US000001', 'Admin',
     'PBKDF2-SHA256$100000$uu413ktgn3i3KloZfsQoMQ==$KKICsfirlyTU61ov7Y7m+ApUxP45YDhTacxp040sq7c=',
     'Administrator', 1, 1),
    ('US000002', 'AUTOEXECUTE',
     'PBKDF2-SHA256$100000$mDqTqq5LjnLEDadD998z9g==$2jvTB8S3bpW5FYSDlPECEiQ7iAXyrn2O0zm+gU3jRso=',
     'Unattended runs', 1, 0);

INSERT INTO USER_GROUP_LINK (Id, UGroupId, UserId) VALUES
    ('UL00000001', 'UG000002', 'US000001'),
    ('UL00000002', 'UG000001', 'US000002');
