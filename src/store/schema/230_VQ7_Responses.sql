-- Keeper responses: the server's answer to each vehicle enquiry.
CREATE TABLE VQ7_Responses (
    VQ7ID TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,
    Control_Reference INTEGER,
    When_Prepared TEXT,
    When_Received TEXT,
    Date_Of_Response TEXT,
    VRM TEXT COLLATE NOCASE,
    Enquiry_Reference TEXT COLLATE NOCASE,
    TORV_ERR_Code TEXT COLLATE NOCASE,
    Hardcopy_Code TEXT COLLATE NOCASE,
    Make TEXT COLLATE NOCASE,
    Model TEXT COLLATE NOCASE,
    Colour TEXT COLLATE NOCASE,
    Engine_Capacity TEXT COLLATE NOCASE,
    Seating_Capacity TEXT COLLATE NOCASE,
    Taxation_Category TEXT COLLATE NOCASE,
    VIN TEXT COLLATE NOCASE,
    Number_Of_Keepers INTEGER,
    Date_Last_Keeper_Change TEXT,
    Date_Of_License_Expiry TEXT,
    Date_Of_Theft TEXT,
    Date_Of_Recovery TEXT,
    Date_Of_Event TEXT,
    Date_First_Registered TEXT,
    Keeper_Name_Code TEXT COLLATE NOCASE,
    Keeper_Title_Code TEXT COLLATE NOCASE,
    Keeper_Name_1 TEXT COLLATE NOCASE,
    Keeper_Name_2 TEXT COLLATE NOCASE,
    Keeper_Address_1 TEXT COLLATE NOCASE,
    Keeper_Address_2 TEXT COLLATE NOCASE,
    Keeper_Address_3 TEXT COLLATE NOCASE,
    Keeper_Address_4 TEXT COLLATE NOCASE,
    Keeper_Post_Town TEXT COLLATE NOCASE,
    Keeper_Post_Code TEXT COLLATE NOCASE,
    Engine TEXT COLLATE NOCASE,
    Title TEXT COLLATE NOCASE,
    DateOfExport TEXT,
    DateOfScrap TEXT,
    CompanyName TEXT COLLATE NOCASE,
    OtherName TEXT COLLATE NOCASE,
    Comment TEXT COLLATE NOCASE,
    OxaMsgReference TEXT COLLATE NOCASE,
    ForAutoExport INTEGER,
    OxaExportedDate TEXT,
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
-- The screen's VRM search and sort, and the check for a response received
-- before (VRM, date of event, reference and date of response).
CREATE INDEX VQ7_Responses_VRM ON VQ7_Responses (VRM, Date_Of_Event);
-- A response by its enquiry reference and control reference.
CREATE INDEX VQ7_Responses_Enquiry_Reference
    ON VQ7_Responses (Enquiry_Reference, Control_Reference);
-- The responses of one collection, and the highest control reference.
CREATE INDEX VQ7_Responses_Control_Reference ON VQ7_Responses (Control_Reference);
-- The last days of the screen, the print by time received, the purge.
CREATE INDEX VQ7_Responses_When_Received ON VQ7_Responses (When_Received);
-- Responses counted by date of response (the statement page).
CREATE INDEX VQ7_Responses_Date_Of_Response ON VQ7_Responses (Date_Of_Response);
-- The responses waiting for export.
CREATE INDEX VQ7_Responses_Exportable ON VQ7_Responses (OxaExportedDate, ForAutoExport);
-- A response's stored errors, and the responses with an error code.
CREATE INDEX VQ7_Responses_OxaMsgReference ON VQ7_Responses (OxaMsgReference);
