-- The enquiry screen's orders, one index each: its list is read a page at a
-- time, each page starting after the last row of the one before, which only
-- an index in exactly the list's order finds at once, however far down.
-- A missing VRM or date sorts as the empty text (where SQLite puts Null) and
-- the key decides between equal values, so that every row has a place of
-- its own. The first also holds the columns every list is filtered on, so
-- that a page skips rows of other enquirers without reading them.
-- Made only where missing: start-up adds them to files made before them.
CREATE INDEX IF NOT EXISTS VQ3_Enquiries_ListByDate ON VQ3_Enquiries
    (IFNULL(Date_Of_Event,''), IFNULL(VRM,'') COLLATE NOCASE, VQ3ID, EnquirerId, IsTest);
CREATE INDEX IF NOT EXISTS VQ3_Enquiries_ListByDateDesc ON VQ3_Enquiries
    (IFNULL(Date_Of_Event,'') DESC, IFNULL(VRM,'') COLLATE NOCASE, VQ3ID);
CREATE INDEX IF NOT EXISTS VQ3_Enquiries_ListByVrm ON VQ3_Enquiries
    (IFNULL(VRM,'') COLLATE NOCASE, IFNULL(Date_Of_Event,''), VQ3ID);
CREATE INDEX IF NOT EXISTS VQ3_Enquiries_ListByVrmDesc ON VQ3_Enquiries
    (IFNULL(VRM,'') COLLATE NOCASE DESC, IFNULL(Date_Of_Event,''), VQ3ID);
-- The count of a whole list reads only the columns every list is filtered
-- on: a narrow index of them, far fewer pages than any other. Its first
-- value is one no query asks for, so that the planner takes it only to count
-- or read those columns, never to find rows (it would take an index on the
-- enquirer before the list orders, and sort the whole list).
CREATE INDEX IF NOT EXISTS VQ3_Enquiries_ListOwners ON VQ3_Enquiries
    (IsTest IS NULL, EnquirerId, IsTest);
