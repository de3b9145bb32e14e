-- Vehicle enquiries: entered or imported, sent in batches, answered.
CREATE TABLE VQ3_Enquiries (
    VQ3ID TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,
    When_Entered TEXT,
    Date_Of_Enquiry TEXT,
    VRM TEXT COLLATE NOCASE,
    Date_Of_Event TEXT,
    Enquiry_Reference TEXT COLLATE NOCASE,
    Hardcopy_Response INTEGER,
    Control_Reference INTEGER,
    When_Prepared TEXT,
    When_Sent TEXT,
    Response_Received INTEGER,
    Auto_Import INTEGER,
    Auto_Response_Exported INTEGER,
    TorvValidate INTEGER,
    OxaMsgReference TEXT COLLATE NOCASE,
    IntermediaryId TEXT COLLATE NOCASE,
    EnquirerId TEXT COLLATE NOCASE,
    EnquirerName TEXT COLLATE NOCASE,
    EnquiryCode TEXT COLLATE NOCASE,
    EnquiryCodeDesc TEXT COLLATE NOCASE,
    IsTest INTEGER,
    TmStamp TEXT
);

-- No index leads with IsTest: nearly every row is live, so it narrows
-- nothing, and the planner (which has no statistics) would take it before
-- the columns that do.
-- The duplicate searches, the enquiry a response answers, the screen's VRM
-- search and sort.
CREATE INDEX VQ3_Enquiries_VRM ON VQ3_Enquiries (VRM, Date_Of_Event);
-- The enquiries waiting to be sent (When_Sent IS NULL) or for a response,
-- the purges of old sent enquiries, the enquiries sent in a period.
CREATE INDEX VQ3_Enquiries_When_Sent ON VQ3_Enquiries (When_Sent, Response_Received);
-- The screen's last days.
CREATE INDEX VQ3_Enquiries_When_Entered ON VQ3_Enquiries (When_Entered);
-- An enquiry's stored errors.
CREATE INDEX VQ3_Enquiries_OxaMsgReference ON VQ3_Enquiries (OxaMsgReference);
