#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "TestMain.h"
#include "platform/Clock.h"
#include "records/OxaMessageErrors.h"

using namespace Quarn;

namespace {

const QString Reference = QStringLiteral("{11111111-2222-3333-4444-555555555555}");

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
    errors.AddError("QS001", "First");
    errors.AddError("QS002", "Second");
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
        errors.AddError("QS001", "First");
        errors.AddError("QS002", "Second");
        QVERIFY(errors.Exists("n001") && errors.Exists("N002"));
        QVERIFY(errors.IsDirty() && errors.IsNew());
        QCOMPARE(errors.ToString(true), QStringLiteral("QS001 First\r\nQS002 Second"));
        QCOMPARE(errors.ToString(false), QStringLiteral("First\r\nSecond"));

        errors.ApplyWithMessageReference(Reference);
        QVERIFY(!errors.IsDirty() && !errors.IsNew());
        QCOMPARE(StoredErrors(*database), 2);
        QCOMPARE(errors.Item(1)->ID(), QStringLiteral("ME0000000001"));
        QCOMPARE(errors.Item(2)->OxaMsgReference(), Reference);

        OxaMessageErrors loaded;
        loaded.SetDataSource(database);
        loaded.Load(Reference);
        QCOMPARE(loaded.Count(), 2);
        QVERIFY(loaded.Exists("ME0000000001") && loaded.Exists("ME0000000002"));
        QCOMPARE(loaded.Item("ME0000000002")->Description(), QStringLiteral("Second"));
        QCOMPARE(loaded.LoadedReference(), Reference);
        QVERIFY(!loaded.IsDirty());
        QCOMPARE(OxaMessageErrors().ToString(true), QString());
    }

    // Keys of new errors count on after a removal instead of meeting a key
    // still held.
    void temporaryKeysNeverRepeatAfterRemove()
    {
        OxaMessageErrors errors;
        errors.AddError("A", "a");
        errors.AddError("B", "b");
        errors.AddError("C", "c");
        errors.Remove("N002");
        errors.Remove("N009");
        errors.AddError("D", "d");
        QCOMPARE(errors.Count(), 3);
        QCOMPARE(errors.Item("N004")->ErrorCode(), QStringLiteral("D"));
        QCOMPARE(errors.Item("N003")->ErrorCode(), QStringLiteral("C"));
        errors.Clear();
        errors.AddError("E", "e");
        QVERIFY(errors.Exists("N001"));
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
        QCOMPARE(errors.Find("QS001"), first);
        QVERIFY(!errors.Find("qs001"));
        // The new case is held, though it is no change to save.
        first->SetErrorCode("qs001");
        QVERIFY(!first->IsDirty());
        QCOMPARE(errors.Find("qs001"), first);
        first->SetDescription("FIRST");
        QVERIFY(first->IsDirty() && errors.IsDirty());

        // Nothing in an error added with neither code nor text.
        errors.AddError(QString(), QString());
        QVERIFY(!errors.Item(3)->IsDirty());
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
        errors.Item(1)->SetIsDeleted(true);
        auto added = errors.AddError("OX500", "Bad");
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
        errors.AddError("QS009", "Added since");
        errors.SetSetToClear(true);
        errors.ApplyWithMessageReference(Reference);
        QCOMPARE(StoredErrors(*database), storedAfter);
        QCOMPARE(errors.Count(), 0);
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
        theirs.Load(Reference);
        theirs.Item(1)->SetDescription("Theirs");
        theirs.Apply();
        mine.Item(1)->SetDescription("Mine");
        ExpectAppError([&] { mine.Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       QString(),
                       QStringLiteral("Concurrency prevented update."));
        QVERIFY(mine.Item(1)->IsDirty());
        QCOMPARE(
            QueryValue(*database, "SELECT Description FROM OXA_MSG_ERROR WHERE ID='ME0000000001'")
                .toString(),
            QStringLiteral("Theirs"));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_OxaMessageErrors)
#include "tst_OxaMessageErrors.moc"
