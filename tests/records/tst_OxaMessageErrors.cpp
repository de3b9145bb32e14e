/*
 * Checks the list of errors kept for a message reference: its keys before and after a save, how
 * changes and deletions reach OXA_MSG_ERROR, and what happens when another connection has changed
 * a row. An error begins in memory with AddError, gets its reference and stored key when
 * ApplyWithMessageReference runs, and comes back through Load or through a result shared by
 * several lists. List and table are checked separately because they can differ: a deleted error
 * stays in the list after its row has gone.
 */
#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "TestMain.h"
#include "platform/Clock.h"
#include "records/OxaMessageErrors.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

const QString Reference = QStringLiteral("{11111111-2222-3333-4444-555555555555}");

// Counts in the table itself, so errors still held by a list do not blur the result.
int StoredErrors(CDataBase &database, const QString &reference = Reference)
{
    return QueryValue(database,
                      "SELECT COUNT(*) FROM OXA_MSG_ERROR WHERE OxaMsgReference="
                          + Sql::Text(reference))
        .toInt();
}

// Two errors stored under the reference, through a list.
void StoreTwo(const std::shared_ptr<CDataBase> &database)
{
    OxaMessageErrors errors;
    errors.SetDataSource(database);
    errors.AddError(u"QS001"_s, u"First"_s);
    errors.AddError(u"QS002"_s, u"Second"_s);
    // The errors had no reference when added; the save gives both this one. In a fresh database
    // they become ME0000000001 and ME0000000002.
    errors.ApplyWithMessageReference(Reference);
}

} // namespace

class tst_OxaMessageErrors : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(13, 0))); }
    void cleanup() { Clock::Reset(); }

    void newErrorsAreKeyedUntilSavedThenByTheirKey()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        OxaMessageErrors errors;
        errors.SetDataSource(database);
        errors.AddError(u"QS001"_s, u"First"_s);
        errors.AddError(u"QS002"_s, u"Second"_s);
        // Errors without a stored key are numbered N001, N002 in the order added, and the lookup
        // ignores letter case.
        QVERIFY(errors.Exists(u"n001"_s) && errors.Exists(u"N002"_s));
        QVERIFY(errors.IsDirty() && errors.IsNew());
        // True puts the code before each description. The line break stands between errors, with
        // none after the last.
        QCOMPARE(errors.ToString(true), QStringLiteral("QS001 First\r\nQS002 Second"));
        QCOMPARE(errors.ToString(false), QStringLiteral("First\r\nSecond"));

        errors.ApplyWithMessageReference(Reference);
        QVERIFY(!errors.IsDirty() && !errors.IsNew());
        QCOMPARE(StoredErrors(*database), 2);
        // Positions count from 1. The objects added above carry their stored keys after the save,
        // without a reload.
        QCOMPARE(errors.Item(1)->ID(), QStringLiteral("ME0000000001"));
        QCOMPARE(errors.Item(2)->OxaMsgReference(), Reference);

        OxaMessageErrors loaded;
        loaded.SetDataSource(database);
        loaded.Load(Reference);
        QCOMPARE(loaded.Count(), 2);
        QVERIFY(loaded.Exists(u"ME0000000001"_s) && loaded.Exists(u"ME0000000002"_s));
        QCOMPARE(loaded.Item(u"ME0000000002"_s)->Description(), QStringLiteral("Second"));
        QCOMPARE(loaded.LoadedReference(), Reference);
        QVERIFY(!loaded.IsDirty());
        QCOMPARE(OxaMessageErrors().ToString(true), QString());
    }

    // The errors of a list's rows, read in one query: each error once, even
    // when several rows carry its reference or carry it in another letter
    // case; none of a reference the rows do not carry.
    void errorsOfManyReferencesAreReadOnceEach()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        const QString other = u"{AAAAAAAA-0000-0000-0000-000000000000}"_s;
        const QString unselected = u"{BBBBBBBB-0000-0000-0000-000000000000}"_s;
        StoreTwo(database);
        // The reference also serves as the description, so the text shows below whose error was
        // handed out.
        for (const QString &reference : {other, unselected}) {
            OxaMessageErrors errors;
            errors.SetDataSource(database);
            errors.AddError(u"QS009"_s, reference);
            errors.ApplyWithMessageReference(reference);
        }

        // The references come as a query of one column. It repeats one, gives another in small
        // letters, and adds a NULL and a reference that has no errors.
        const Sql references = "SELECT column1 FROM (VALUES (" + Sql::Text(Reference) + "), ("
                               + Sql::Text(Reference) + "), (" + Sql::Text(other.toLower())
                               + "), (NULL), (" + Sql::Text(u"{no-errors}"_s) + "))";
        auto loaded = OxaMessageErrors::LoadForReferences(*database, references);
        // Entries count references, not errors: the three selected errors make two entries, and
        // the repeat, the NULL and {no-errors} add none.
        QCOMPARE(loaded.size(), 2);

        OxaMessageErrors twice;
        // Takes the errors of this reference out of the shared result, found without regard to
        // letter case. A second list asking for the same reference would find nothing.
        twice.LoadFrom(Reference.toLower(), loaded);
        QCOMPARE(twice.ToString(true), u"QS001 First\r\nQS002 Second"_s);
        OxaMessageErrors once;
        once.LoadFrom(other, loaded);
        QCOMPARE(once.ToString(false), other);
        OxaMessageErrors none;
        none.LoadFrom(unselected, loaded);
        QCOMPARE(none.Count(), 0);
        // Both entries were taken by the lists above, and asking for the unselected reference put
        // nothing in.
        QVERIFY(loaded.isEmpty());
    }

    // Keys of new errors count on after a removal instead of meeting a key
    // still held.
    void temporaryKeysNeverRepeatAfterRemove()
    {
        OxaMessageErrors errors;
        errors.AddError(u"A"_s, u"a"_s);
        errors.AddError(u"B"_s, u"b"_s);
        errors.AddError(u"C"_s, u"c"_s);
        errors.Remove(u"N002"_s);
        // Removing a key that is not held does nothing.
        errors.Remove(u"N009"_s);
        errors.AddError(u"D"_s, u"d"_s);
        QCOMPARE(errors.Count(), 3);
        // N001 and N003 were left, so a number taken from the count would have been N003 again.
        // Numbering goes on from the last one given.
        QCOMPARE(errors.Item(u"N004"_s)->ErrorCode(), QStringLiteral("D"));
        QCOMPARE(errors.Item(u"N003"_s)->ErrorCode(), QStringLiteral("C"));
        // Clearing also starts the numbering again, so the next error is N001.
        errors.Clear();
        errors.AddError(u"E"_s, u"e"_s);
        QVERIFY(errors.Exists(u"N001"_s));
    }

    void setterAndFindRules()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        StoreTwo(database);
        OxaMessageErrors errors;
        errors.SetDataSource(database);
        errors.Load(Reference);
        auto first = errors.Item(1);
        // Find goes by error code, with letter case, whereas Exists and Item take the key without
        // it.
        QCOMPARE(errors.Find(u"QS001"_s), first);
        QVERIFY(!errors.Find(u"qs001"_s));
        // The new case is held, though it is no change to save.
        first->SetErrorCode(u"qs001"_s);
        QVERIFY(!first->IsDirty());
        QCOMPARE(errors.Find(u"qs001"_s), first);
        // For the description, unlike the code, a change of letter case is a change to save.
        first->SetDescription(u"FIRST"_s);
        QVERIFY(first->IsDirty() && errors.IsDirty());

        // Nothing in an error added with neither code nor text.
        errors.AddError(QString(), QString());
        QVERIFY(!errors.Item(3)->IsDirty());
        // Writes the new description and passes over the unchanged third error, so the table still
        // has two rows.
        errors.Apply();
        QCOMPARE(StoredErrors(*database), 2);
        QCOMPARE(
            QueryValue(*database, "SELECT Description FROM OXA_MSG_ERROR WHERE ID='ME0000000001'")
                .toString(),
            QStringLiteral("FIRST"));
    }

    void deletedErrorsAreDeletedAndNewDeletedOnesWriteNothing()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        StoreTwo(database);
        OxaMessageErrors errors;
        errors.SetDataSource(database);
        errors.Load(Reference);
        // Marks the error; its row goes when the list is applied.
        errors.Item(1)->SetIsDeleted(true);
        auto added = errors.AddError(u"OX500"_s, u"Bad"_s);
        // Deleted before it was stored, so the save inserts nothing, yet the error counts as
        // applied and no longer new.
        added->SetIsDeleted(true);
        errors.ApplyWithMessageReference(Reference);
        QCOMPARE(StoredErrors(*database), 1);
        QVERIFY(!added->IsNew() && added->BeenApplied());
        // Deleted errors stay held until the list is loaded again.
        QCOMPARE(errors.Count(), 3);
    }

    void clearAllDeletesTheLoadedReferenceOnly_data()
    {
        QTest::addColumn<bool>("loadFirst");
        QTest::addColumn<int>("storedAfter");
        QTest::newRow("loaded") << true << 0;
        // Clearing goes by the reference the list was loaded with, not by the one passed to the
        // save. This list has loaded none, so both stored rows stay.
        QTest::newRow("never-loaded") << false << 2;
    }
    void clearAllDeletesTheLoadedReferenceOnly()
    {
        QFETCH(bool, loadFirst);
        QFETCH(int, storedAfter);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        StoreTwo(database);
        OxaMessageErrors errors;
        errors.SetDataSource(database);
        if (loadFirst)
            errors.Load(Reference);
        // Not yet stored when the list is cleared, so it is dropped from memory and gets no row.
        errors.AddError(u"QS009"_s, u"Added since"_s);
        errors.SetSetToClear(true);
        errors.ApplyWithMessageReference(Reference);
        QCOMPARE(StoredErrors(*database), storedAfter);
        QCOMPARE(errors.Count(), 0);
        // The save resets the flag, so a later save of the same list does not clear again.
        QVERIFY(!errors.SetToClear());
        QCOMPARE(
            QueryValue(*database, "SELECT COUNT(*) FROM OXA_MSG_ERROR WHERE ErrorCode='QS009'"),
            QVariant(0));
    }

    void changedElsewhereFailsAndStaysDirty()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto other = fresh.Connect();
        StoreTwo(database);
        OxaMessageErrors mine;
        mine.SetDataSource(database);
        mine.Load(Reference);
        OxaMessageErrors theirs;
        theirs.SetDataSource(other);
        // Both lists read the row before either saves, so the second save starts from an outdated
        // state.
        theirs.Load(Reference);
        theirs.Item(1)->SetDescription(u"Theirs"_s);
        theirs.Apply();
        mine.Item(1)->SetDescription(u"Mine"_s);
        ExpectAppError([&] { mine.Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       QString(),
                       QStringLiteral("Concurrency prevented update."));
        // The refused change stays marked as unsaved, while the table keeps the text saved first.
        QVERIFY(mine.Item(1)->IsDirty());
        QCOMPARE(
            QueryValue(*database, "SELECT Description FROM OXA_MSG_ERROR WHERE ID='ME0000000001'")
                .toString(),
            QStringLiteral("Theirs"));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_OxaMessageErrors)
#include "tst_OxaMessageErrors.moc"
