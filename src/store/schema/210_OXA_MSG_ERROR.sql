-- The errors stored under the message reference of an enquiry or a
-- response: the server's codes and texts and the client validation codes.
CREATE TABLE OXA_MSG_ERROR (
    ID TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,
    Description TEXT COLLATE NOCASE,
    OxaMsgReference TEXT COLLATE NOCASE,
    ErrorCode TEXT COLLATE NOCASE,
    TmStamp TEXT
);

-- Every reach into this table goes by reference: a record's own errors, the
-- errors of the records a list loads or purges, the waiting enquiries
-- without errors.
CREATE INDEX OXA_MSG_ERROR_OxaMsgReference ON OXA_MSG_ERROR (OxaMsgReference);
CREATE INDEX OXA_MSG_ERROR_ErrorCode ON OXA_MSG_ERROR (ErrorCode);
