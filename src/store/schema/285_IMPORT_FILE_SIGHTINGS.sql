-- What a run saw of an import file that stays in its folder: its size and
-- its times of change as its file system stamps them (on a network share,
-- by the server's clock), and since when this computer, by its own clock,
-- has seen the file so (SeenSinceMs, milliseconds since the epoch). A later
-- run that finds the file unchanged knows for how long it has been so
-- without comparing a file server's stamps with this computer's clock. A
-- row goes when its file leaves the folder.
CREATE TABLE IF NOT EXISTS IMPORT_FILE_SIGHTINGS (
    FilePath TEXT PRIMARY KEY NOT NULL,
    FileSize INTEGER NOT NULL,
    ModifiedNs INTEGER NOT NULL,
    ChangedNs INTEGER NOT NULL,
    SeenSinceMs INTEGER NOT NULL
);
