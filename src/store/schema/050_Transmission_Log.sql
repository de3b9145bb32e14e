-- The transmission log: the lines of every run of every computer.
CREATE TABLE Transmission_Log (
    LogId TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,
    Time_Of_Event TEXT,
    Run_Number INTEGER,
    Event_Code INTEGER,
    Event_Text TEXT COLLATE NOCASE,
    ProcessCode TEXT COLLATE NOCASE,
    UserName TEXT COLLATE NOCASE,
    ComputerName TEXT COLLATE NOCASE,
    TmStamp TEXT
);

CREATE INDEX Transmission_Log_Run_Number ON Transmission_Log (Run_Number);
CREATE INDEX Transmission_Log_Time_Of_Event ON Transmission_Log (Time_Of_Event);
