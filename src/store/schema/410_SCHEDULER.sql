-- The schedules of unattended and Send & Receive runs, one row each. The
-- program only reads and updates these five rows; it never adds one. They
-- ship switched off (run mode 1, never) with the days and times an
-- administrator is most likely to want, so that turning one on is one
-- choice: imports and exports on working days at 08:00 and 18:00, the
-- collection alone at 12:00, the maintenance every night at 02:00.
-- NextRunUTC and LastRunUTC hold the moments of the two wall-clock readings
-- in UTC (ISO 8601), which tell the two showings of an hour the clocks
-- repeat apart; the readings stay as the predecessor's files have them.
CREATE TABLE SCHEDULER (
    ScheduleID TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,
    NextRunDateTime TEXT,
    LastRunDateTime TEXT,
    RunAtID INTEGER,
    DaysToRun TEXT COLLATE NOCASE,
    Every15Mins INTEGER,
    Every30Mins INTEGER,
    Every60Mins INTEGER,
    FirstTime TEXT COLLATE NOCASE,
    LastTime TEXT COLLATE NOCASE,
    TmStamp TEXT,
    NextRunUTC TEXT,
    LastRunUTC TEXT
);

INSERT INTO SCHEDULER (ScheduleID, RunAtID, DaysToRun, Every15Mins, Every30Mins, Every60Mins,
                       FirstTime, LastTime) VALUES
    ('HCOMMS', 1, '1111100', 0, 0, 0, '08:00', '18:00'),
    ('HEXCOM', 1, '1111100', 0, 0, 0, '12:00', NULL),
    ('HMAINT', 1, '1111111', 0, 0, 0, '02:00', NULL),
    ('HCOMIM', 1, '1111100', 0, 0, 0, '08:00', '18:00'),
    ('HEXCIM', 1, '1111100', 0, 0, 0, '12:00', NULL);
