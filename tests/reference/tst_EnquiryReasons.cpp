#include "ExpectAppError.h"
#include "ReferenceFixture.h"
#include "TestMain.h"
#include "reference/Enquirers.h"
#include "reference/EnquiryReasons.h"

using namespace Quarn;

namespace {

std::shared_ptr<EnquiryReason> NewReason(const QString &enquirerId, const QString &id = {})
{
    auto reason = std::make_shared<EnquiryReason>();
    reason->SetEnquirerId(enquirerId);
    reason->SetID(id);
    return reason;
}

QStringList StoredKeys(ReferenceFixture &data)
{
    return data.Column("SELECT Id FROM ENQUIRY_REASON ORDER BY Id");
}

} // namespace

class tst_EnquiryReasons : public QObject
{
    Q_OBJECT

private slots:
    void newReasonsTakeTheFirstFreeNumber_data()
    {
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("key");

        QTest::newRow("empty-list") << QStringList() << ""
                                    << "AB123001";
        QTest::newRow("gap") << QStringList{"AB123001", "AB123003"} << ""
                             << "AB123002";
        QTest::newRow("held-in-other-case") << QStringList{"ab123001"} << ""
                                            << "AB123002";
        QStringList full;
        for (int number = 1; number <= 999; ++number)
            full << QStringLiteral("AB123%1").arg(number, 3, 10, QLatin1Char('0'));
        QTest::newRow("past-999") << full << ""
                                  << "AB1231000";
        QTest::newRow("given-key-kept") << QStringList{"AB123001"} << "AB123777"
                                        << "AB123777";
    }

    void newReasonsTakeTheFirstFreeNumber()
    {
        QFETCH(QStringList, held);
        QFETCH(QString, given);
        QFETCH(QString, key);

        EnquiryReasons reasons;
        for (const QString &id : held)
            reasons.Add(NewReason("AB123", id));
        auto reason = NewReason("AB123", given);
        reasons.Add(reason);
        QCOMPARE(reason->ID(), key);
        QVERIFY(reason->IsDirty());
        QCOMPARE(reasons.Item(key), reason);
    }

    void numbersRunOutAtTheCounterWidth()
    {
        EnquiryReasons reasons;
        for (int number = 1; number <= 32767; ++number)
            reasons.Add(
                NewReason("AB123", "AB123" + QString::number(number).rightJustified(3, '0')));
        ExpectAppError([&] { reasons.Add(NewReason("AB123")); },
                       6,
                       QStringLiteral("EnquiryReasons.Add"),
                       QStringLiteral("Overflow"));
        QCOMPARE(reasons.Count(), 32767);
    }

    void aReplacedListDoesNotReuseKeysInTheSameSave()
    {
        ReferenceFixture data;
        auto enquirer = data.StoredEnquirer("AB123", "Alpha", {"01", "02"});
        QCOMPARE(StoredKeys(data), QStringList({"AB123001", "AB123002"}));

        // As a download replaces an enquirer's reasons.
        for (int round = 0; round < 2; ++round) {
            auto reasons = enquirer->EnquiryReasons();
            for (const auto &reason : *reasons)
                reason->SetIsDeleted(true);
            for (const char *code : {"11", "12"}) {
                auto reason = NewReason("AB123");
                reason->SetEnquiryCode(code);
                reasons->Add(reason);
            }
            enquirer->Apply();
            QCOMPARE(StoredKeys(data),
                     round == 0 ? QStringList({"AB123003", "AB123004"})
                                : QStringList({"AB123001", "AB123002"}));
        }
    }

    void listsFindByExactTexts()
    {
        ReferenceFixture data;
        auto enquirer = data.StoredEnquirer("AB123", "Alpha", {"01", "02"});
        EnquiryReasons reasons;
        reasons.SetDataSource(data.database);
        reasons.Load("ab123");
        QCOMPARE(reasons.Count(), 2);
        QVERIFY(reasons.FindByEnquiryCode("01"));
        QVERIFY(!reasons.FindByDescription("reason 01"));
        QCOMPARE(reasons.FindByDescription("Reason 02"), reasons.Item("ab123002"));
        QCOMPARE(reasons.FindByEnquirerIdAndEnquiryCode("AB123", "02"), reasons.Item(2));
        QVERIFY(!reasons.FindByEnquirerIdAndEnquiryCode("ab123", "02"));

        EnquiryReason blank;
        blank.SetEnquiryCode("07");
        QCOMPARE(blank.DescriptionWithCode(), QStringLiteral("07, "));
        QCOMPARE(reasons.Item(1)->DescriptionWithCode(), QStringLiteral("01, Reason 01"));
    }

    void aNullCutOffLoadsAndSavesAs180()
    {
        ReferenceFixture data;
        data.StoredEnquirer("AB123", "Alpha");
        data.database->Execute("INSERT INTO ENQUIRY_REASON (Id, EnquiryCode, EnquirerId) "
                               "VALUES ('AB123001', '01', 'AB123')");
        EnquiryReasons reasons;
        reasons.SetDataSource(data.database);
        reasons.Load("AB123");
        auto reason = reasons.Item(1);
        QCOMPARE(reason->DateOfEventCutOff(), qint16(180));
        QVERIFY(reason->IsEnabled());
        reason->SetDescription("Speeding");
        reasons.Apply();
        QCOMPARE(data.Scalar("SELECT DateOfEventCutOff FROM ENQUIRY_REASON").toInt(), 180);
    }

    void aListSaveDeletesThenUpdatesInOneTransaction()
    {
        ReferenceFixture data;
        data.StoredEnquirer("AB123", "Alpha", {"01", "02"});
        EnquiryReasons reasons;
        reasons.SetDataSource(data.database);
        reasons.Load("AB123");
        reasons.Item("AB123001")->SetIsDeleted(true);
        reasons.Item("AB123002")->SetDescription("Changed here");

        // Another computer changed the second reason meanwhile: the delete
        // of the first is undone with the failed update.
        EnquiryReasons there;
        there.SetDataSource(data.fresh.Connect());
        there.Load("AB123");
        there.Item("AB123002")->SetIsDefault(true);
        there.Apply();
        ExpectAppError([&] { reasons.Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       QString(),
                       "Concurrency prevented update.");
        QCOMPARE(StoredKeys(data), QStringList({"AB123001", "AB123002"}));

        reasons.Load("AB123");
        reasons.Item("AB123001")->SetIsDeleted(true);
        reasons.Item("AB123002")->SetDescription("Changed here");
        reasons.Apply();
        QCOMPARE(StoredKeys(data), QStringList{"AB123002"});
        QCOMPARE(data.Scalar("SELECT Description FROM ENQUIRY_REASON").toString(),
                 QStringLiteral("Changed here"));
        QCOMPARE(reasons.Count(), 1);
    }
};

QUARN_TEST_GUILESS_MAIN(tst_EnquiryReasons)
#include "tst_EnquiryReasons.moc"
