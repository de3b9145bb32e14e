-- Export files between their first line and their name. A file is written
-- under a temporary name beside its own (FilePath + ".part") and takes its
-- name only after the rows it holds are marked exported; in the transaction
-- that saves those marks, the rows it holds are listed in
-- PENDING_EXPORT_ROWS (keys of the table RowsTable), Digest gets the
-- BLAKE2b-256 digest of its bytes (hexadecimal), ChangeTime its time of
-- change once closed (in nanoseconds) and Ready is set. The start of the
-- next export finds a row that an interrupted export left: a ready file that
-- is proven the program's own is put in place, else its rows' marks are taken
-- back; a file not ready is removed (its rows are still unmarked).
CREATE TABLE IF NOT EXISTS PENDING_EXPORT_FILES (
    FilePath TEXT PRIMARY KEY NOT NULL,
    Ready INTEGER NOT NULL DEFAULT 0,
    RowsTable TEXT,
    Digest TEXT,
    ChangeTime TEXT
);

CREATE TABLE IF NOT EXISTS PENDING_EXPORT_ROWS (
    FilePath TEXT NOT NULL,
    RowKey TEXT NOT NULL,
    PRIMARY KEY (FilePath, RowKey)
) WITHOUT ROWID;
