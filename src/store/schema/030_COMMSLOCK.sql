-- Locks shared between computers: 1 communications, 2 administration,
-- 4 bulk update. A lock is free while LockedBy is NULL. One row per lock
-- type: two computers that take a never-used type at the same moment cannot
-- both insert it. HolderProcesses names the processes of the holder's
-- computer that hold the lock (the time stamp the lock was taken with, then
-- one mark for each process), so that a lock left by a copy that ended can be
-- told from one in use; it means nothing once TmStamp has changed.
CREATE TABLE COMMSLOCK (
    Id TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,
    ComputerName TEXT COLLATE NOCASE,
    LockedBy TEXT COLLATE NOCASE,
    LockedOn TEXT,
    LockType INTEGER,
    TmStamp TEXT,
    HolderProcesses TEXT
);

CREATE UNIQUE INDEX COMMSLOCK_LockType ON COMMSLOCK (LockType);
