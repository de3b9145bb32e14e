-- One row per keyed table: a key is PREFIX followed by KEYVALUE, zero-padded
-- to KEYLENGTH. Transmission_Log has a one-character prefix: the rest of a
-- run's start-line key is the run number. Counters start after the seed rows
-- shipped in the later scripts.
CREATE TABLE TKEYS (
    TABLENAME TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,
    PREFIX TEXT COLLATE NOCASE,
    KEYLENGTH INTEGER,
    KEYVALUE INTEGER,
    TmStamp TEXT
);

INSERT INTO TKEYS (TABLENAME, PREFIX, KEYLENGTH, KEYVALUE) VALUES
    ('COMMSLOCK', 'CL', 8, 1),
    ('Debit_Statements', 'DS', 12, 1),
    ('QUARN_PARAMETERS', 'QP', 8, 1),
    ('SCHEDULER', 'SC', 8, 1),
    ('SYSTEM_MESSAGE', 'SM', 10, 1),
    ('Transmission_Log', 'L', 10, 1),
    ('USER_ENQUIRER_LINK', 'UE', 10, 1),
    ('USER_GROUP_LINK', 'UL', 10, 3),
    ('USER_GROUPS', 'UG', 8, 5),
    ('USERS', 'US', 8, 3),
    ('OXA_MSG_ERROR', 'ME', 12, 1),
    ('VQ3_Enquiries', 'VQ', 12, 1),
    ('VQ7_Responses', 'VR', 12, 1);
