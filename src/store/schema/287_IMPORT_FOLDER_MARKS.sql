-- The installation (this database, whatever computers share it) as the
-- marks of the import folders it imports name it: made at random when it
-- first imports, one row.
CREATE TABLE IF NOT EXISTS INSTALLATION_IDENTITY (
    Singleton INTEGER PRIMARY KEY NOT NULL CHECK (Singleton = 1),
    InstallationId TEXT NOT NULL
);

-- The mark of another installation found on an import folder, as this
-- installation last saw it: the SHA-256 of its bytes (MarkDigest, in
-- hexadecimal), and since when a computer has seen it so, by its boot
-- clock (BootId, the boot's identity; SeenSinceBootMs, milliseconds since
-- that boot), which no setting of the time moves. A mark seen unchanged
-- for long enough, on one boot of one computer, is one its installation
-- no longer renews. A row goes once the folder is this installation's.
CREATE TABLE IF NOT EXISTS IMPORT_FOLDER_MARKS_SEEN (
    FolderPath TEXT PRIMARY KEY NOT NULL,
    MarkDigest TEXT NOT NULL,
    BootId TEXT NOT NULL,
    SeenSinceBootMs INTEGER NOT NULL
);
