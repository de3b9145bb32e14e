/*
 * Checks how enquirers are loaded, looked up, changed and deleted in a database, together with
 * their reasons and their links to users. Rows are mostly stored through ReferenceFixture and then
 * read by separate objects or plain queries, so the checks see what was saved and not what is
 * still in memory. Changes and deletions are made on an object and reach the database on Apply,
 * which refuses them if the row was changed after it was loaded.
 */
#include "ExpectAppError.h"
#include "ReferenceFixture.h"
#include "TestMain.h"
#include "reference/Enquirers.h"
#include "reference/EnquiryReasons.h"
#include "reference/User.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// The list is gone when this returns, but the shared pointer keeps the enquirer alive, and it can
// still reach its reasons and save itself.
std::shared_ptr<Enquirer> LoadedEnquirer(const std::shared_ptr<CDataBase> &database,
                                         const QString &id)
{
    Enquirers enquirers;
    enquirers.SetDataSource(database);
    enquirers.LoadByIds(id);
    return enquirers.Item(id);
}

} // namespace

class tst_Enquirers : public QObject
{
    Q_OBJECT

private slots:
    void idsAreListedInNameOrder()
    {
        ReferenceFixture data;
        Enquirers enquirers;
        enquirers.SetDataSource(data.database);
        enquirers.Load();
        QCOMPARE(enquirers.GetEnquirerIdsAsString(), QString());

        // The ids run against the names on purpose: sorted by id, AA001 would come first and not
        // ZZ999, whose name is Alpha.
        data.StoredEnquirer(u"ZZ999"_s, u"Alpha"_s);
        data.StoredEnquirer(u"AA001"_s, u"Beta"_s);
        data.StoredEnquirer(u"MM500"_s, u"Gamma"_s);
        enquirers.Load();
        QCOMPARE(enquirers.GetEnquirerIdsAsString(), QStringLiteral("ZZ999,AA001,MM500"));

        // The order asked for does not count, the result is again sorted by name. A new load also
        // replaces what the list held.
        enquirers.LoadByIds(u"MM500,ZZ999"_s);
        QCOMPARE(enquirers.GetEnquirerIdsAsString(), QStringLiteral("ZZ999,MM500"));
        // An empty id text must load nothing, not every enquirer.
        enquirers.LoadByIds(u""_s);
        QCOMPARE(enquirers.Count(), 0);
        // The quote inside an id is doubled, so it cannot end the SQL text early.
        QCOMPARE(EnquirerIdIn(u"AB123,O'X"_s).ToString(), QStringLiteral(" IN ('AB123','O''X')"));
    }

    // Exists and Item match "ab123" to AB123, while Find wants the exact id and returns null
    // otherwise.
    void itemIgnoresLetterCaseFindDoesNot()
    {
        ReferenceFixture data;
        data.StoredEnquirer(u"AB123"_s, u"Alpha"_s);
        Enquirers enquirers;
        enquirers.SetDataSource(data.database);
        enquirers.Load();
        QVERIFY(enquirers.Exists(u"ab123"_s));
        QCOMPARE(enquirers.Item(u"ab123"_s)->Name(), QStringLiteral("Alpha"));
        QVERIFY(!enquirers.Find(u"ab123"_s));
        QVERIFY(enquirers.Find(u"AB123"_s));
    }

    void nullColumnsLoadAsTheirDefaults()
    {
        ReferenceFixture data;
        // A direct insert leaves the other columns null, which storing through Enquirer might not.
        // Null then reads as enabled, not default, and empty text.
        data.database->Execute(
            "INSERT INTO ENQUIRER (EnquirerId, EnqName) VALUES ('AB123', 'Old')");
        auto enquirer = LoadedEnquirer(data.database, u"AB123"_s);
        QVERIFY(enquirer->IsEnabled());
        QVERIFY(!enquirer->IsDefault());
        QCOMPARE(enquirer->ImportFolder(), QString());
        QVERIFY(!enquirer->IsNew() && !enquirer->IsDirty());
        QVERIFY(enquirer->OldTimeStamp().isNull());

        // A row that came without a stamp is still saved.
        enquirer->SetExportFolder(u"+Export"_s);
        enquirer->Apply();
        QCOMPARE(LoadedEnquirer(data.database, u"AB123"_s)->ExportFolder(),
                 QStringLiteral("+Export"));
    }

    void aChangedReasonRewritesItsEnquirer()
    {
        ReferenceFixture data;
        data.StoredEnquirer(u"AB123"_s, u"Alpha"_s, {u"01"_s, u"02"_s});
        auto enquirer = LoadedEnquirer(data.database, u"AB123"_s);
        const QVariant stamp = enquirer->OldTimeStamp();
        QVERIFY(!enquirer->IsDirty());
        // Only a reason is changed, yet the enquirer must report itself dirty, or its Apply could
        // pass over the change.
        enquirer->EnquiryReasons()->FindByEnquiryCode(u"02"_s)->SetDescription(u"Parking"_s);
        QVERIFY(enquirer->IsDirty());
        enquirer->Apply();
        QVERIFY(!enquirer->IsDirty());

        auto reloaded = LoadedEnquirer(data.database, u"AB123"_s);
        // The enquirer's own row gets a new stamp though none of its fields changed. That is how a
        // computer holding the older copy can notice the changed reason.
        QVERIFY(reloaded->OldTimeStamp() != stamp);
        QVERIFY(reloaded->EnquiryReasons()->FindByDescription(u"Parking"_s));
    }

    void deletingAnEnquirerTakesItsReasonsAndLinks()
    {
        ReferenceFixture data;
        data.StoredEnquirer(u"AB123"_s, u"Alpha"_s, {u"01"_s, u"02"_s});
        data.StoredEnquirer(u"CD456"_s, u"Beta"_s, {u"01"_s});
        auto user = data.StoredUser(u"Member"_s);
        auto all = std::make_shared<Enquirers>();
        all->SetDataSource(data.database);
        all->Load();
        // Links the user to both enquirers, so there is one link that must go and one that must
        // stay.
        user->ReplaceEnquirers(all);
        user->Apply();

        // Its reasons were never read.
        Enquirers enquirers;
        enquirers.SetDataSource(data.database);
        enquirers.Load();
        // Marking alone removes nothing. Apply deletes the row with its reasons and links and also
        // drops the enquirer from the list, leaving one of two.
        enquirers.Item(u"AB123"_s)->SetIsDeleted(true);
        enquirers.Apply();
        QCOMPARE(enquirers.Count(), 1);
        QCOMPARE(data.Column("SELECT EnquirerId FROM ENQUIRER"), QStringList{u"CD456"_s});
        QCOMPARE(data.Column("SELECT DISTINCT EnquirerId FROM ENQUIRY_REASON"),
                 QStringList{u"CD456"_s});
        QCOMPARE(data.Column("SELECT EnquirerId FROM USER_ENQUIRER_LINK"), QStringList{u"CD456"_s});
    }

    void aSaveAgainstAnotherComputersChangeFails()
    {
        ReferenceFixture data;
        data.StoredEnquirer(u"AB123"_s, u"Alpha"_s, {u"01"_s});
        auto here = LoadedEnquirer(data.database, u"AB123"_s);
        // Loaded over a second connection before either side saves, so both hold the same state of
        // the row.
        auto there = LoadedEnquirer(data.fresh.Connect(), u"AB123"_s);
        there->SetName(u"Changed there"_s);
        there->Apply();

        here->SetName(u"Changed here"_s);
        // The reason is changed too, to show that a refused save writes neither the enquirer nor
        // its reasons.
        here->EnquiryReasons()->Item(1)->SetDescription(u"Changed here"_s);
        ExpectAppError([&] { here->Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       QString(),
                       u"Concurrency prevented update."_s);
        QCOMPARE(data.Scalar("SELECT EnqName FROM ENQUIRER").toString(),
                 QStringLiteral("Changed there"));
        QCOMPARE(data.Scalar("SELECT Description FROM ENQUIRY_REASON").toString(),
                 QStringLiteral("Reason 01"));

        // The copy is still out of date after the refused save, so deleting it is refused as well
        // and its reason stays.
        here->SetIsDeleted(true);
        ExpectAppError([&] { here->Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       QString(),
                       u"Concurrency prevented update."_s);
        QCOMPARE(data.Count("SELECT COUNT(*) FROM ENQUIRY_REASON"), 1);
    }

    void aFailedListSaveLeavesNoRow()
    {
        ReferenceFixture data;
        Enquirers enquirers;
        enquirers.SetDataSource(data.database);
        for (const QString &id : {u"AA001"_s, u"BB002"_s}) {
            auto enquirer = std::make_shared<Enquirer>();
            enquirer->SetEnquirerId(id);
            enquirer->SetName(id);
            enquirers.Add(enquirer);
        }
        // The second id is taken meanwhile by another computer.
        data.StoredEnquirer(u"BB002"_s, u"Elsewhere"_s);
        // AA001 is free and BB002 is taken. The list is saved as a whole, so the clash must also
        // keep AA001 out and leave no transaction open on the connection.
        QVERIFY_THROWS_EXCEPTION(AppError, enquirers.Apply());
        QCOMPARE(data.Column("SELECT EnquirerId FROM ENQUIRER"), QStringList{u"BB002"_s});
        QVERIFY(!data.database->IsInTransaction());
    }

    void aNewEnquirerMarkedDeletedIsNeverWritten()
    {
        ReferenceFixture data;
        Enquirers enquirers;
        enquirers.SetDataSource(data.database);
        auto enquirer = std::make_shared<Enquirer>();
        enquirer->SetEnquirerId(u"AB123"_s);
        // The enquirer has no row to delete, so Apply only takes it out of the list and must not
        // insert it first.
        enquirer->SetIsDeleted(true);
        enquirers.Add(enquirer);
        enquirers.Apply();
        QCOMPARE(enquirers.Count(), 0);
        QCOMPARE(data.Count("SELECT COUNT(*) FROM ENQUIRER"), 0);
    }
};

QUARN_TEST_GUILESS_MAIN(tst_Enquirers)
#include "tst_Enquirers.moc"
