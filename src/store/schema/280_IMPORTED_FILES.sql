-- Import files whose enquiries are stored while the files still lie in their
-- import folder. A row is written in the transaction that stores a file's
-- enquiries, and goes once the file has left the folder (deleted, or moved
-- into its archive). A row found by a later import means that a run stopped
-- in between: the file, when it still holds the bytes imported (the same
-- SHA-256 Digest, in hexadecimal), leaves the folder then, and is not
-- imported again; a file of other bytes at its name is imported as a new one.
-- FileSize is the number of bytes imported and ModifiedMs the file's time of
-- change before they were read: the file leaves its folder only while it
-- still shows both, so that lines added while it was imported are not lost.
CREATE TABLE IF NOT EXISTS IMPORTED_FILES (
    FilePath TEXT PRIMARY KEY NOT NULL,
    FileSize INTEGER NOT NULL,
    ModifiedMs INTEGER NOT NULL,
    Digest TEXT
);
