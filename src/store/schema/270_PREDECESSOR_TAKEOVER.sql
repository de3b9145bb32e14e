-- The take-over of the predecessor's data, recorded in the transaction that
-- commits the data. A working copy found beside a row was left by a start
-- that stopped between that commit and the copy's deletion: its data is
-- here already, and the start deletes it instead of taking it over again.
CREATE TABLE IF NOT EXISTS PREDECESSOR_TAKEOVER (
    TakenOverOn TEXT NOT NULL
);
