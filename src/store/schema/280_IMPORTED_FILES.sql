-- Import files whose enquiries are stored while the files still lie in their
-- import folder. A row is written in the transaction that stores a file's
-- enquiries, and goes once the file has left the folder (deleted, or moved
-- into its archive). A row found by a later import means that a run stopped
-- in between: the file, when it is still the one imported (same size, same
-- time of change), leaves the folder then, and is not imported again.
CREATE TABLE IF NOT EXISTS IMPORTED_FILES (
    FilePath TEXT PRIMARY KEY NOT NULL,
    FileSize INTEGER NOT NULL,
    ModifiedMs INTEGER NOT NULL
);
