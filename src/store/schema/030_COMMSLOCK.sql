-- Locks shared between computers: 1 communications, 2 administration,
-- 4 bulk update. A lock is free while LockedBy is NULL. One row per lock
-- type: two computers that take a never-used type at the same moment cannot
-- both insert it.
CREATE TABLE COMMSLOCK (
    Id TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,
    ComputerName TEXT COLLATE NOCASE,
    LockedBy TEXT COLLATE NOCASE,
    LockedOn TEXT,
    LockType INTEGER,
    TmStamp TEXT
);

CREATE UNIQUE INDEX COMMSLOCK_LockType ON COMMSLOCK (LockType);
