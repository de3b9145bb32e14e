-- Import files whose enquiries are stored while the files still lie in their
-- import folder. A row is written in the transaction that stores a file's
-- enquiries, and goes once the file has left the folder (deleted, or moved
-- into its archive). A row found by a later import means that a run stopped
-- in between, or that the file grew while it was imported and stays to be
-- read on: the file, when it still holds the bytes imported (the same
-- SHA-256 Digest, in hexadecimal), leaves the folder then, and is not
-- imported again; when it begins with them and holds more, the import reads
-- on after them; a file of other bytes at its name is imported as a new one.
-- FileSize is the number of bytes imported: whole lines, each with its whole
-- line break, and a last line without one only when its enquiry was stored
-- (a line that runs over that end was completed after its start was stored,
-- and is not imported again). ModifiedMs is the file's time of change before
-- they were read. PutAwayAs says how the run that stored them meant to put
-- the file away at once ('delete' unattended, 'archive' interactive), so that
-- a run that finds it left by a stopped run finishes that step as it was
-- begun; empty for a file left on purpose (still written), which the run
-- that finds it whole puts away as its own mode says.
CREATE TABLE IF NOT EXISTS IMPORTED_FILES (
    FilePath TEXT PRIMARY KEY NOT NULL,
    FileSize INTEGER NOT NULL,
    ModifiedMs INTEGER NOT NULL,
    Digest TEXT,
    PutAwayAs TEXT
);
