/*
 * Checks single blacklist entries and the list of them against a database: exact storage, lookup
 * by mark, change tracking, refusal of stale saves and the all-or-nothing save of a list. A
 * BlackListDatabase in the test supplies the connection, and its helpers save an entry, load one
 * or load the list. Conflicts are staged by loading or creating an entry over a second connection
 * to the same database and saving it first. Setters only change the object in memory; the table
 * changes when Apply is called, so the tests look at both sides.
 */
#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "TestMain.h"
#include "platform/Clock.h"
#include "records/VRMBlackList.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// Has whole seconds, the precision of the stored text "2016-05-20 09:15:30", so the value read
// back can be compared for equality.
const QDateTime Listed(QDate(2016, 5, 20), QTime(9, 15, 30));

// Keeps one fresh database and a main connection to it for the length of a test. Tests that need a
// second user call Connect on fresh again.
struct BlackListDatabase
{
    BlackListDatabase()
        : database(fresh.Connect())
    {}

    // Saves a complete entry and returns it in its state after Apply, so that a test can read its
    // flags and its new time stamp.
    std::shared_ptr<BlackListedVRM> Stored(const QString &vrm, const QString &reason = u"Stolen"_s)
    {
        auto entry = std::make_shared<BlackListedVRM>();
        entry->SetDataSource(database);
        entry->SetVRM(vrm);
        entry->SetReason(reason);
        entry->SetBlacklistedBy(u"Admin"_s);
        entry->SetBlacklistedOn(Listed);
        entry->Apply();
        return entry;
    }

    // Without a second argument the main connection is used. Passing another one gives an entry
    // that reads and saves as a different user would. An unknown mark does not fail here: the
    // entry comes back new and empty.
    std::shared_ptr<BlackListedVRM> Loaded(const QString &vrm, std::shared_ptr<CDataBase> from = {})
    {
        auto entry = std::make_shared<BlackListedVRM>();
        entry->SetDataSource(from ? from : database);
        entry->Load(vrm);
        return entry;
    }

    VRMBlackList LoadedList()
    {
        VRMBlackList list;
        list.SetDataSource(database);
        list.Load();
        return list;
    }

    // Every row in full, so a test can tell that nothing at all changed.
    QStringList Rows()
    {
        // Joining a NULL with || makes the whole result NULL in SQL, so each column that may be
        // empty is replaced first. The time stamp is included, which exposes even a save that
        // wrote the same values again.
        return QueryColumn(*database,
                           "SELECT VRM || '|' || IFNULL(Reason, '<null>') || '|' || "
                           "IFNULL(BlacklistedBy, '<null>') || '|' || IFNULL(BlacklistedOn, "
                           "'<null>') || '|' || IFNULL(TmStamp, '<null>') FROM VRM_BLACKLIST "
                           "ORDER BY VRM");
    }

    // Must be declared before the connection: members are initialised in this order, and the
    // constructor calls Connect on it. They are destroyed in reverse, so this object's hold on the
    // connection goes before the database does.
    FreshDatabase fresh;
    std::shared_ptr<CDataBase> database;
};

} // namespace

class tst_VRMBlackList : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(13, 0, 0))); }
    void cleanup() { Clock::Reset(); }

    void entryIsStoredAsTypedAndReadBack()
    {
        BlackListDatabase data;
        // The leading space and the small letters must survive, so saving may neither trim nor
        // capitalise. The quote in the reason checks that it is stored as plain text.
        auto entry = data.Stored(u" ab12 cde"_s, u"Owner's request"_s);
        QVERIFY(!entry->IsNew() && !entry->IsDirty() && entry->BeenApplied());
        // The stamp is not known in advance. It is taken from the entry, which also proves that
        // Apply put the stored stamp into the object.
        QCOMPARE(data.Rows(),
                 QStringList{u" ab12 cde|Owner's request|Admin|2016-05-20 09:15:30|"_s
                             + entry->OldTimeStamp().toString()});

        auto loaded = data.Loaded(u" ab12 cde"_s);
        QCOMPARE(loaded->VRM(), QStringLiteral(" ab12 cde"));
        QCOMPARE(loaded->Reason(), QStringLiteral("Owner's request"));
        QCOMPARE(loaded->BlacklistedBy(), QStringLiteral("Admin"));
        QCOMPARE(loaded->BlacklistedOn(), Listed);
        // BeenApplied tells that this object was saved, not that its row exists: it is true after
        // Apply above and false after a plain load.
        QVERIFY(!loaded->IsNew() && !loaded->IsDirty() && !loaded->BeenApplied());

        // Empty texts are kept as NULL and read back empty.
        loaded->SetReason(QString());
        loaded->SetBlacklistedOn(QDateTime());
        loaded->Apply();
        auto reread = data.Loaded(u" ab12 cde"_s);
        QCOMPARE(reread->Reason(), QString());
        QVERIFY(!reread->BlacklistedOn().isValid());
        // Asks the table directly, because an empty text and a NULL would look alike once read
        // into a QString.
        QCOMPARE(QueryValue(*data.database,
                            "SELECT COUNT(*) FROM VRM_BLACKLIST WHERE Reason IS "
                            "NULL AND BlacklistedOn IS NULL")
                     .toInt(),
                 1);
    }

    void loadOfAnUnknownMarkLeavesANewEmptyEntry_data()
    {
        QTest::addColumn<QString>("vrm");
        QTest::newRow("unknown") << "ZZ99ZZZ";
        QTest::newRow("empty") << "";
    }
    void loadOfAnUnknownMarkLeavesANewEmptyEntry()
    {
        QFETCH(QString, vrm);
        BlackListDatabase data;
        data.Stored(u"AB12CDE"_s);
        auto entry = std::make_shared<BlackListedVRM>();
        entry->SetDataSource(data.database);
        // Gives the entry an existing mark and makes it dirty first, so the test can tell that a
        // failed Load really clears the object and does not just leave it alone.
        entry->SetVRM(u"AB12CDE"_s);
        entry->Load(vrm);
        QVERIFY(entry->IsNew() && !entry->IsDirty());
        QCOMPARE(entry->VRM(), QString());
    }

    // A mark is looked up as it stands: the characters that are wildcards
    // elsewhere match only themselves, and a quote is part of the mark.
    void lookupByMarkIsAnExactMatch_data()
    {
        // The mark to look up and the stored mark it should find; an empty second value means that
        // nothing matches.
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("found");
        QTest::newRow("percent") << "AB%"
                                 << "AB%";
        // Taken as a pattern, this would match every row, and the star further down would do the
        // same in a GLOB comparison.
        QTest::newRow("percent-alone") << "%"
                                       << "";
        QTest::newRow("underscore") << "A_C"
                                    << "A_C";
        // With the underscore as a wildcard this would find AB12CDE.
        QTest::newRow("underscore-no-pattern") << "AB_2CDE"
                                               << "";
        QTest::newRow("star") << "AB*"
                              << "";
        QTest::newRow("star-alone") << "*"
                                    << "";
        QTest::newRow("quote") << "O'NE1L"
                               << "O'NE1L";
        // Pasted into the SQL text, this would close the string and make the condition true for
        // every row. As a plain value it is an unknown mark.
        QTest::newRow("quote-injection") << "' OR '1'='1"
                                         << "";
        // Case is the one difference that is ignored, and the entry returns the mark as stored,
        // not as asked.
        QTest::newRow("other-case") << "ab12cde"
                                    << "AB12CDE";
        QTest::newRow("prefix-only") << "AB12"
                                     << "";
    }
    void lookupByMarkIsAnExactMatch()
    {
        QFETCH(QString, asked);
        QFETCH(QString, found);
        BlackListDatabase data;
        for (const QString &vrm : {u"AB12CDE"_s, u"ABC"_s, u"AB%"_s, u"A_C"_s, u"O'NE1L"_s})
            data.Stored(vrm);
        // An unknown mark leaves the VRM empty, so the same comparison serves both for found and
        // for missing marks.
        QCOMPARE(data.Loaded(asked)->VRM(), found);

        VRMBlackList list = data.LoadedList();
        // The list searches by its own keys, so it has to give the same answers as the database
        // for every row of the data.
        QCOMPARE(list.Exists(asked), !found.isEmpty());
        // Item throws for an unknown key, so callers that are unsure have to ask Exists first.
        if (!found.isEmpty())
            QCOMPARE(list.Item(asked)->VRM(), found);
        else
            QVERIFY_THROWS_EXCEPTION(AppError, list.Item(asked));
    }

    void setterRules_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("dirty");
        // Whether a new value counts as a change depends on the field: the user name is compared
        // without case, the mark and the reason exactly. "ADMIN" for "Admin" leaves the entry
        // clean, while "STOLEN" for "Stolen" does not.
        QTest::newRow("user-other-case") << "BlacklistedBy" << QVariant(u"ADMIN"_s) << false;
        QTest::newRow("user-other") << "BlacklistedBy" << QVariant(u"Clerk"_s) << true;
        QTest::newRow("mark-other-case") << "VRM" << QVariant(u"ab12cde"_s) << true;
        QTest::newRow("reason-same") << "Reason" << QVariant(u"Stolen"_s) << false;
        QTest::newRow("reason-other-case") << "Reason" << QVariant(u"STOLEN"_s) << true;
        QTest::newRow("date-same") << "BlacklistedOn" << QVariant(Listed) << false;
        // One second is enough to count as a change of date.
        QTest::newRow("date-other") << "BlacklistedOn" << QVariant(Listed.addSecs(1)) << true;
        QTest::newRow("date-to-null") << "BlacklistedOn" << QVariant(QDateTime()) << true;
    }
    void setterRules()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(bool, dirty);
        BlackListDatabase data;
        data.Stored(u"AB12CDE"_s);
        // A freshly loaded entry is clean, so a dirty flag at the end can only come from the one
        // setter called below.
        auto entry = data.Loaded(u"AB12CDE"_s);
        if (field == u"BlacklistedBy"_s)
            entry->SetBlacklistedBy(value.toString());
        else if (field == u"VRM"_s)
            entry->SetVRM(value.toString());
        else if (field == u"Reason"_s)
            entry->SetReason(value.toString());
        else
            entry->SetBlacklistedOn(value.toDateTime());
        QCOMPARE(entry->IsDirty(), dirty);
    }

    void nullDateStaysCleanWhenSetToNull()
    {
        BlackListedVRM entry;
        // A new entry has no date yet, so setting an invalid one changes nothing. Two missing
        // dates count as equal.
        entry.SetBlacklistedOn(QDateTime());
        QVERIFY(!entry.IsDirty());
        entry.SetBlacklistedOn(Listed);
        QVERIFY(entry.IsDirty());
    }

    // The edit dialog's confirmation: prepared defaults, a suggested reason,
    // then Save (EndEdit) or Cancel (CancelEdit).
    void editDialogConfirmation()
    {
        BlackListDatabase data;
        // The mark is not stored yet, so this gives a new, empty entry bound to the database.
        auto entry = data.Loaded(u"AB12CDE"_s);
        entry->SetBlacklistedBy(u"Admin"_s);
        entry->SetBlacklistedOn(Listed);
        entry->SetVRM(u"AB12CDE"_s);
        // Makes the values set so far the starting point: the entry is clean again, and a later
        // CancelEdit returns to them. Without this call the prepared defaults would count as the
        // user's own changes.
        entry->EndSetDefaultsEdit();
        QVERIFY(!entry->IsDirty() && !entry->BeenApplied());
        entry->SetReason(u"Suggested"_s);
        QVERIFY(entry->IsDirty());

        entry->SetIsDeleted(true);
        // Goes back to the prepared state: the deletion mark and the suggested reason are gone,
        // and the entry is still new.
        entry->CancelEdit();
        QVERIFY(!entry->IsDeleted() && !entry->IsDirty() && entry->IsNew());
        QCOMPARE(entry->Reason(), QString());
        QVERIFY(!entry->BeenApplied());

        entry->SetReason(u"Kept"_s);
        entry->EndEdit();
        // EndEdit only confirms the edit. BeenApplied is already true here, but the entry stays
        // dirty because nothing is written until Apply.
        QVERIFY(entry->BeenApplied() && entry->IsDirty());
        entry->Apply();
        QCOMPARE(data.Loaded(u"AB12CDE"_s)->Reason(), QStringLiteral("Kept"));
    }

    void staleSaveIsRefused_data()
    {
        QTest::addColumn<bool>("deletes");
        QTest::newRow("update") << false;
        QTest::newRow("delete") << true;
    }
    void staleSaveIsRefused()
    {
        QFETCH(bool, deletes);
        BlackListDatabase data;
        data.Stored(u"AB12CDE"_s);
        auto mine = data.Loaded(u"AB12CDE"_s);
        // Both copies are read before either is saved, so they hold the same time stamp. The save
        // over the second connection then makes the stamp held by mine out of date.
        auto elsewhere = data.Loaded(u"AB12CDE"_s, data.fresh.Connect());
        elsewhere->SetReason(u"Changed elsewhere"_s);
        elsewhere->Apply();

        if (deletes)
            mine->SetIsDeleted(true);
        else
            mine->SetReason(u"Mine"_s);
        const QVariant readStamp = mine->OldTimeStamp();
        ExpectAppError([&] { mine->Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       u"BlackListedVRM"_s,
                       u"Concurrency prevented update."_s);
        // A refused save leaves the object as it was, changes and old stamp included. A second
        // attempt would therefore be refused again until the entry is reloaded.
        QVERIFY(mine->IsDirty() && !mine->BeenApplied());
        QCOMPARE(mine->OldTimeStamp(), readStamp);
        // The other user's row has neither been overwritten nor deleted.
        QCOMPARE(data.Loaded(u"AB12CDE"_s)->Reason(), QStringLiteral("Changed elsewhere"));
    }

    void listOrderAndLookups()
    {
        BlackListDatabase data;
        // Stored out of order, so the sorted result below cannot come from the order of insertion.
        for (const QString &vrm : {u"XY51ABC"_s, u"AB12CDE"_s, u"M1"_s})
            data.Stored(vrm);
        VRMBlackList list = data.LoadedList();
        QStringList order;
        for (const auto &entry : list)
            order << entry->VRM();
        QCOMPARE(order, (QStringList{u"AB12CDE"_s, u"M1"_s, u"XY51ABC"_s}));

        // A text is looked up as a key, in any case; a number is a position from 1 to the count,
        // here 3.
        QVERIFY(list.Exists(u"ab12cde"_s) && list.Exists(3) && !list.Exists(4));
        // Find compares the mark exactly, unlike Exists and Item, so a caller with small letters
        // gets null here while Item returns the entry.
        QVERIFY(!list.Find(u"ab12cde"_s));
        QCOMPARE(list.Find(u"AB12CDE"_s), list.Item(u"ab12cde"_s));
        // The loaded entry has the stored mark M1, whose key is already in the list, so Add
        // refuses it with error 457.
        ExpectAppError([&] { list.Add(data.Loaded(u"m1"_s)); },
                       457,
                       QString(),
                       u"This key is already associated with an element of this collection"_s);
        // Removing an unknown key does nothing and throws nothing; the next call removes M1 in
        // spite of its case.
        list.Remove(u"nothing"_s);
        list.Remove(u"m1"_s);
        QCOMPARE(list.Count(), 2);
    }

    void listApplyWritesEveryChangeInOneGo()
    {
        BlackListDatabase data;
        for (const QString &vrm : {u"GONE1"_s, u"KEPT1"_s})
            data.Stored(vrm);
        VRMBlackList list = data.LoadedList();
        list.Item(u"GONE1"_s)->SetIsDeleted(true);
        list.Item(u"KEPT1"_s)->SetReason(u"Updated"_s);
        auto added = std::make_shared<BlackListedVRM>();
        added->SetVRM(u"NEW1"_s);
        added->SetReason(u"Added"_s);
        list.Add(added);
        // New and marked as deleted before it was ever saved: it must leave the list without any
        // row being written.
        auto abandoned = std::make_shared<BlackListedVRM>();
        abandoned->SetVRM(u"NEVER1"_s);
        abandoned->SetIsDeleted(true);
        list.Add(abandoned);

        list.Apply();
        QVERIFY(!list.IsDirty() && !list.IsNew());
        QStringList held;
        for (const auto &entry : list)
            held << entry->VRM();
        // Apply also tidies the list: deleted entries are gone from it, whether or not they had a
        // row.
        QCOMPARE(held, (QStringList{u"KEPT1"_s, u"NEW1"_s}));
        QCOMPARE(QueryColumn(*data.database,
                             "SELECT VRM || ':' || Reason FROM VRM_BLACKLIST "
                             "ORDER BY VRM"),
                 (QStringList{u"KEPT1:Updated"_s, u"NEW1:Added"_s}));
    }

    // The save is one transaction: whichever of its statements fails, the
    // table is left exactly as it was.
    void failedListApplyWritesNothing_data()
    {
        // Names the statement that is made to fail. The list always holds one pending delete, one
        // update and one insert.
        QTest::addColumn<QString>("failing");
        QTest::newRow("delete-of-a-row-changed-elsewhere") << "delete";
        QTest::newRow("insert-of-a-mark-added-elsewhere") << "insert";
        QTest::newRow("update-of-a-row-changed-elsewhere") << "update";
    }
    void failedListApplyWritesNothing()
    {
        QFETCH(QString, failing);
        BlackListDatabase data;
        for (const QString &vrm : {u"DEL1"_s, u"UPD1"_s})
            data.Stored(vrm);
        VRMBlackList list = data.LoadedList();
        list.Item(u"DEL1"_s)->SetIsDeleted(true);
        list.Item(u"UPD1"_s)->SetReason(u"Mine"_s);
        auto added = std::make_shared<BlackListedVRM>();
        added->SetVRM(u"INS1"_s);
        added->SetReason(u"Mine"_s);
        list.Add(added);

        auto elsewhere = data.fresh.Connect();
        if (failing == u"insert"_s) {
            auto other = std::make_shared<BlackListedVRM>();
            other->SetDataSource(elsewhere);
            // Small letters on purpose: the mark clashes with the pending INS1 although the case
            // differs.
            other->SetVRM(u"ins1"_s);
            other->SetReason(u"Theirs"_s);
            other->Apply();
        } else {
            // Saving the row from the other connection changes its time stamp, so the list's own
            // delete or update of that row no longer matches.
            auto other = data.Loaded(failing == u"delete"_s ? u"DEL1"_s : u"UPD1"_s, elsewhere);
            other->SetReason(u"Theirs"_s);
            other->Apply();
        }
        // Taken after the other user's save, so the comparison below covers only what the failed
        // Apply may have left behind.
        const QStringList before = data.Rows();

        QVERIFY_THROWS_EXCEPTION(AppError, list.Apply());
        // For "update", for example, DEL1 must still be present and INS1 absent, though neither of
        // those two statements is at fault.
        QCOMPARE(data.Rows(), before);
        // The failed save has to end its transaction too; one left open would take in whatever is
        // written next on this connection.
        QVERIFY(!data.database->IsInTransaction());
    }
};

QUARN_TEST_GUILESS_MAIN(tst_VRMBlackList)
#include "tst_VRMBlackList.moc"
