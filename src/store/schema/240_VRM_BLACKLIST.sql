-- Registration marks about which no enquiry may be raised, shared by test and
-- live use. A mark is kept as it was typed; it matches without regard to case.
CREATE TABLE VRM_BLACKLIST (
    VRM TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,
    Reason TEXT COLLATE NOCASE,
    BlacklistedBy TEXT COLLATE NOCASE,
    BlacklistedOn TEXT,
    TmStamp TEXT
);
