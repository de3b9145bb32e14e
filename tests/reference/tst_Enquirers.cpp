#include "ExpectAppError.h"
#include "ReferenceFixture.h"
#include "TestMain.h"
#include "reference/Enquirers.h"
#include "reference/EnquiryReasons.h"
#include "reference/User.h"

using namespace Quarn;

namespace {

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

        data.StoredEnquirer("ZZ999", "Alpha");
        data.StoredEnquirer("AA001", "Beta");
        data.StoredEnquirer("MM500", "Gamma");
        enquirers.Load();
        QCOMPARE(enquirers.GetEnquirerIdsAsString(), QStringLiteral("ZZ999,AA001,MM500"));

        enquirers.LoadByIds("MM500,ZZ999");
        QCOMPARE(enquirers.GetEnquirerIdsAsString(), QStringLiteral("ZZ999,MM500"));
        enquirers.LoadByIds("");
        QCOMPARE(enquirers.Count(), 0);
        QCOMPARE(EnquirerIdIn("AB123,O'X").ToString(), QStringLiteral(" IN ('AB123','O''X')"));
    }

    void itemIgnoresLetterCaseFindDoesNot()
    {
        ReferenceFixture data;
        data.StoredEnquirer("AB123", "Alpha");
        Enquirers enquirers;
        enquirers.SetDataSource(data.database);
        enquirers.Load();
        QVERIFY(enquirers.Exists("ab123"));
        QCOMPARE(enquirers.Item("ab123")->Name(), QStringLiteral("Alpha"));
        QVERIFY(!enquirers.Find("ab123"));
        QVERIFY(enquirers.Find("AB123"));
    }

    void nullColumnsLoadAsTheirDefaults()
    {
        ReferenceFixture data;
        data.database->Execute(
            "INSERT INTO ENQUIRER (EnquirerId, EnqName) VALUES ('AB123', 'Old')");
        auto enquirer = LoadedEnquirer(data.database, "AB123");
        QVERIFY(enquirer->IsEnabled());
        QVERIFY(!enquirer->IsDefault());
        QCOMPARE(enquirer->ImportFolder(), QString());
        QVERIFY(!enquirer->IsNew() && !enquirer->IsDirty());
        QVERIFY(enquirer->OldTimeStamp().isNull());

        // A row that came without a stamp is still saved.
        enquirer->SetExportFolder("+Export");
        enquirer->Apply();
        QCOMPARE(LoadedEnquirer(data.database, "AB123")->ExportFolder(), QStringLiteral("+Export"));
    }

    void aChangedReasonRewritesItsEnquirer()
    {
        ReferenceFixture data;
        data.StoredEnquirer("AB123", "Alpha", {"01", "02"});
        auto enquirer = LoadedEnquirer(data.database, "AB123");
        const QVariant stamp = enquirer->OldTimeStamp();
        QVERIFY(!enquirer->IsDirty());
        enquirer->EnquiryReasons()->FindByEnquiryCode("02")->SetDescription("Parking");
        QVERIFY(enquirer->IsDirty());
        enquirer->Apply();
        QVERIFY(!enquirer->IsDirty());

        auto reloaded = LoadedEnquirer(data.database, "AB123");
        QVERIFY(reloaded->OldTimeStamp() != stamp);
        QVERIFY(reloaded->EnquiryReasons()->FindByDescription("Parking"));
    }

    void deletingAnEnquirerTakesItsReasonsAndLinks()
    {
        ReferenceFixture data;
        data.StoredEnquirer("AB123", "Alpha", {"01", "02"});
        data.StoredEnquirer("CD456", "Beta", {"01"});
        auto user = data.StoredUser("Member");
        auto all = std::make_shared<Enquirers>();
        all->SetDataSource(data.database);
        all->Load();
        user->ReplaceEnquirers(all);
        user->Apply();

        // Its reasons were never read.
        Enquirers enquirers;
        enquirers.SetDataSource(data.database);
        enquirers.Load();
        enquirers.Item("AB123")->SetIsDeleted(true);
        enquirers.Apply();
        QCOMPARE(enquirers.Count(), 1);
        QCOMPARE(data.Column("SELECT EnquirerId FROM ENQUIRER"), QStringList{"CD456"});
        QCOMPARE(data.Column("SELECT DISTINCT EnquirerId FROM ENQUIRY_REASON"),
                 QStringList{"CD456"});
        QCOMPARE(data.Column("SELECT EnquirerId FROM USER_ENQUIRER_LINK"), QStringList{"CD456"});
    }

    void aSaveAgainstAnotherComputersChangeFails()
    {
        ReferenceFixture data;
        data.StoredEnquirer("AB123", "Alpha", {"01"});
        auto here = LoadedEnquirer(data.database, "AB123");
        auto there = LoadedEnquirer(data.fresh.Connect(), "AB123");
        there->SetName("Changed there");
        there->Apply();

        here->SetName("Changed here");
        here->EnquiryReasons()->Item(1)->SetDescription("Changed here");
        ExpectAppError([&] { here->Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       QString(),
                       "Concurrency prevented update.");
        QCOMPARE(data.Scalar("SELECT EnqName FROM ENQUIRER").toString(),
                 QStringLiteral("Changed there"));
        QCOMPARE(data.Scalar("SELECT Description FROM ENQUIRY_REASON").toString(),
                 QStringLiteral("Reason 01"));

        here->SetIsDeleted(true);
        ExpectAppError([&] { here->Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       QString(),
                       "Concurrency prevented update.");
        QCOMPARE(data.Count("SELECT COUNT(*) FROM ENQUIRY_REASON"), 1);
    }

    void aFailedListSaveLeavesNoRow()
    {
        ReferenceFixture data;
        Enquirers enquirers;
        enquirers.SetDataSource(data.database);
        for (const char *id : {"AA001", "BB002"}) {
            auto enquirer = std::make_shared<Enquirer>();
            enquirer->SetEnquirerId(id);
            enquirer->SetName(id);
            enquirers.Add(enquirer);
        }
        // The second id is taken meanwhile by another computer.
        data.StoredEnquirer("BB002", "Elsewhere");
        QVERIFY_THROWS_EXCEPTION(AppError, enquirers.Apply());
        QCOMPARE(data.Column("SELECT EnquirerId FROM ENQUIRER"), QStringList{"BB002"});
        QVERIFY(!data.database->IsInTransaction());
    }

    void aNewEnquirerMarkedDeletedIsNeverWritten()
    {
        ReferenceFixture data;
        Enquirers enquirers;
        enquirers.SetDataSource(data.database);
        auto enquirer = std::make_shared<Enquirer>();
        enquirer->SetEnquirerId("AB123");
        enquirer->SetIsDeleted(true);
        enquirers.Add(enquirer);
        enquirers.Apply();
        QCOMPARE(enquirers.Count(), 0);
        QCOMPARE(data.Count("SELECT COUNT(*) FROM ENQUIRER"), 0);
    }
};

QUARN_TEST_GUILESS_MAIN(tst_Enquirers)
#include "tst_Enquirers.moc"
