-- Export files between their first line and their name. A file is written
-- under a temporary name beside its own (FilePath + ".part"), and each step
-- on it is committed before the next, in Stage: "reserved" before its first
-- line; "written" once it is closed, with the rows it holds listed in
-- PENDING_EXPORT_ROWS (keys of the table RowsTable, and the TmStamp each had
-- when its line was written) and the BLAKE2b-256 digest of its bytes in
-- Digest (hexadecimal); "marked" once those rows' marks are committed (Ready
-- is set from then on); "linking" just before the file takes its name;
-- "linked" once it stands at its name ("linked-unflushed" and the computer's
-- boot id while its folder could not be written to the disk). The row goes
-- once the temporary name is gone. The start of the next export finishes or
-- undoes what an interrupted export left, from the step and from what the
-- file proves (its owner and its digest, the name it stands at).
CREATE TABLE IF NOT EXISTS PENDING_EXPORT_FILES (
    FilePath TEXT PRIMARY KEY NOT NULL,
    Ready INTEGER NOT NULL DEFAULT 0,
    RowsTable TEXT,
    Digest TEXT,
    Stage TEXT
);

CREATE TABLE IF NOT EXISTS PENDING_EXPORT_ROWS (
    FilePath TEXT NOT NULL,
    RowKey TEXT NOT NULL,
    RowStamp TEXT,
    PRIMARY KEY (FilePath, RowKey)
) WITHOUT ROWID;
