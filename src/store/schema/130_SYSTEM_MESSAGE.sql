-- Notices from the server.
CREATE TABLE SYSTEM_MESSAGE (
    Id TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,
    ServerMessageId TEXT COLLATE NOCASE,
    EffectiveFrom TEXT,
    EffectiveTo TEXT,
    Priority INTEGER,
    Title TEXT COLLATE NOCASE,
    Body TEXT COLLATE NOCASE,
    TmStamp TEXT
);
