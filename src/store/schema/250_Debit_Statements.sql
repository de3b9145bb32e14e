-- Debit statements: what the service charged an enquirer for the enquiries
-- answered in one charge period. Amounts are whole ten-thousandths, so they
-- stay exact. One enquirer may have several statements with the same
-- transaction date: nothing here may make them unique.
CREATE TABLE Debit_Statements (
    DebId TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,
    Control_Reference INTEGER,
    When_Prepared TEXT,
    When_Received TEXT,
    DEBSTA_Reference TEXT COLLATE NOCASE,
    Issue_Date TEXT,
    Transaction_Date TEXT,
    Charge_Period_Start TEXT,
    Charge_Period_End TEXT,
    Total_Amount_Of_Debit INTEGER,
    Number_Of_Charges INTEGER,
    Rate_Of_Charge INTEGER,
    Total_Amount_Of_Charge INTEGER,
    TORV_Bank_Account_Number TEXT COLLATE NOCASE,
    TORV_Bank_Account_Name TEXT COLLATE NOCASE,
    TORV_Bank_Sort_Code TEXT COLLATE NOCASE,
    TP_Bank_Account_Number TEXT COLLATE NOCASE,
    TP_Bank_Account_Name TEXT COLLATE NOCASE,
    TP_Bank_Sort_Code TEXT COLLATE NOCASE,
    EnquirerId TEXT COLLATE NOCASE,
    EnquirerName TEXT COLLATE NOCASE,
    OxaExportedDate TEXT,
    IsTest INTEGER,
    TmStamp TEXT
);

-- A received statement is looked up by control reference and transaction
-- date; lists go by enquirer, export state and charge period; the purge by
-- the time of receipt.
CREATE INDEX Debit_Statements_Control_Reference
    ON Debit_Statements (Control_Reference, Transaction_Date);
CREATE INDEX Debit_Statements_EnquirerId ON Debit_Statements (EnquirerId);
CREATE INDEX Debit_Statements_Charge_Period_Start ON Debit_Statements (Charge_Period_Start);
CREATE INDEX Debit_Statements_When_Received ON Debit_Statements (When_Received);
