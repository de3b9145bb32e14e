-- Export files between their first line and their name. A file is written
-- under a temporary name beside its own (FilePath + ".part") and takes its
-- name only after the rows it holds are marked exported; Ready is set in the
-- transaction that saves those marks. The start of the next export finds a
-- row that an interrupted export left: a ready file is put in place, one not
-- ready is removed (its rows are still unmarked).
CREATE TABLE IF NOT EXISTS PENDING_EXPORT_FILES (
    FilePath TEXT PRIMARY KEY NOT NULL,
    Ready INTEGER NOT NULL DEFAULT 0
);
