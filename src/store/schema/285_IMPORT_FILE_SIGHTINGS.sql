-- What a run saw of an import file that stays in its folder: its size and
-- its times of change as its file system stamps them (on a network share,
-- by the server's clock), where it was seen (SeenOn: the computer and the
-- boot of it), and since when it has been seen so there, by that boot's own
-- clock, which runs from the start of the boot and which no setting of the
-- time moves (SeenSinceMs, milliseconds). A later run on the same computer
-- and boot that finds the file unchanged knows for how long it has been so;
-- a row of another computer or boot counts for nothing, since its clock is
-- not this one's. Rows go when their file leaves the folder.
CREATE TABLE IF NOT EXISTS IMPORT_FILE_SIGHTINGS (
    FilePath TEXT NOT NULL,
    SeenOn TEXT NOT NULL,
    FileSize INTEGER NOT NULL,
    ModifiedNs INTEGER NOT NULL,
    ChangedNs INTEGER NOT NULL,
    SeenSinceMs INTEGER NOT NULL,
    PRIMARY KEY (FilePath, SeenOn)
);
