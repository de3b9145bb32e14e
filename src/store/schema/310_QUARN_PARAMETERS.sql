-- The server account of the installation, one row shared by a server and its
-- clients. QPassword holds the password enciphered, never in clear: it must
-- be sent to the server, so it has to be recoverable, and as a cipher text
-- it compares exactly. PendingQPassword holds, enciphered the same way, a new
-- password whose change the server may or may not have taken (its reply was
-- lost), until an exchange shows which one the server holds; NULL otherwise.
CREATE TABLE QUARN_PARAMETERS (
    Id TEXT PRIMARY KEY NOT NULL COLLATE NOCASE,
    UserName TEXT COLLATE NOCASE,
    QPassword TEXT,
    TmStamp TEXT,
    PendingQPassword TEXT
);
