-- The schema id of the file; start-up brings older ids up to date.
CREATE TABLE DBVERSION (
    DBVID INTEGER PRIMARY KEY NOT NULL,
    SCHEMAID TEXT COLLATE NOCASE,
    TmStamp TEXT
);

INSERT INTO DBVERSION (DBVID, SCHEMAID) VALUES (1, '1.21');
