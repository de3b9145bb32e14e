/*
 * Checks how a list of enquiry reasons hands out keys, finds its items and saves them. The first
 * two tests work in memory: they add reasons to a list with no data source and look at the key
 * each one gets. The others build a ReferenceFixture, change reasons read from its database, call
 * Apply on the list or on the enquirer that holds it, and compare the ENQUIRY_REASON table with
 * what is expected. A key is the enquirer's id followed by a counter padded to three digits, such
 * as AB123001.
 */
#include "ExpectAppError.h"
#include "ReferenceFixture.h"
#include "TestMain.h"
#include "reference/Enquirers.h"
#include "reference/EnquiryReasons.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// Left without an id, the reason has an empty key, which is what makes Add choose one for it; with
// an id, Add keeps that key.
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
        QTest::newRow("gap") << QStringList{u"AB123001"_s, u"AB123003"_s} << ""
                             << "AB123002";
        // The held key differs only in case but still uses up number 1, so the new reason gets
        // 002. The letters of the new key come from the enquirer id as given, AB123, not from the
        // held key.
        QTest::newRow("held-in-other-case") << QStringList{u"ab123001"_s} << ""
                                            << "AB123002";
        // Holds AB123001 to AB123999, so the first free number is 1000. The padding is a minimum
        // width: the key grows to AB1231000 instead of starting again.
        QStringList full;
        for (int number = 1; number <= 999; ++number)
            full << QStringLiteral("AB123%1").arg(number, 3, 10, QLatin1Char('0'));
        QTest::newRow("past-999") << full << ""
                                  << "AB1231000";
        // A key that is already set is kept even though 002 would be the first free number.
        QTest::newRow("given-key-kept") << QStringList{u"AB123001"_s} << "AB123777"
                                        << "AB123777";
    }

    void newReasonsTakeTheFirstFreeNumber()
    {
        QFETCH(QStringList, held);
        QFETCH(QString, given);
        QFETCH(QString, key);

        EnquiryReasons reasons;
        for (const QString &id : held)
            reasons.Add(NewReason(u"AB123"_s, id));
        auto reason = NewReason(u"AB123"_s, given);
        reasons.Add(reason);
        // Add writes the key into the object it was passed, so the caller's own pointer shows it
        // without a lookup.
        QCOMPARE(reason->ID(), key);
        QVERIFY(reason->IsDirty());
        QCOMPARE(reasons.Item(key), reason);
    }

    // The counter ends at 32767, the largest signed 16-bit value. With each number up to there
    // held, the next Add must raise error 6, Overflow, and not wrap round or hand out a key twice.
    void numbersRunOutAtTheCounterWidth()
    {
        EnquiryReasons reasons;
        for (int number = 1; number <= 32767; ++number)
            reasons.Add(NewReason(
                u"AB123"_s,
                u"AB123"_s + QString::number(number).rightJustified(3, QLatin1Char('0'))));
        ExpectAppError([&] { reasons.Add(NewReason(u"AB123"_s)); },
                       6,
                       QStringLiteral("EnquiryReasons.Add"),
                       QStringLiteral("Overflow"));
        // The refused reason must not stay in the list, so the count is what it was before the
        // failing Add.
        QCOMPARE(reasons.Count(), 32767);
    }

    // Keys of reasons marked deleted still count as held until the save is done. In round 0 the
    // list holds 001 and 002, both marked, so the new reasons get 003 and 004. After that save 001
    // and 002 are free, and round 1 hands them out again while 003 and 004 are the ones marked.
    void aReplacedListDoesNotReuseKeysInTheSameSave()
    {
        ReferenceFixture data;
        auto enquirer = data.StoredEnquirer(u"AB123"_s, u"Alpha"_s, {u"01"_s, u"02"_s});
        QCOMPARE(StoredKeys(data), QStringList({u"AB123001"_s, u"AB123002"_s}));

        // As a download replaces an enquirer's reasons.
        for (int round = 0; round < 2; ++round) {
            auto reasons = enquirer->EnquiryReasons();
            for (const auto &reason : *reasons)
                reason->SetIsDeleted(true);
            for (const QString &code : {u"11"_s, u"12"_s}) {
                auto reason = NewReason(u"AB123"_s);
                reason->SetEnquiryCode(code);
                reasons->Add(reason);
            }
            enquirer->Apply();
            QCOMPARE(StoredKeys(data),
                     round == 0 ? QStringList({u"AB123003"_s, u"AB123004"_s})
                                : QStringList({u"AB123001"_s, u"AB123002"_s}));
        }
    }

    // Loading by enquirer id and finding by key ignore case, while the Find methods compare texts
    // exactly: "reason 01" does not find "Reason 01", and enquirer "ab123" finds nothing although
    // the same text loaded the list.
    void listsFindByExactTexts()
    {
        ReferenceFixture data;
        auto enquirer = data.StoredEnquirer(u"AB123"_s, u"Alpha"_s, {u"01"_s, u"02"_s});
        EnquiryReasons reasons;
        reasons.SetDataSource(data.database);
        reasons.Load(u"ab123"_s);
        QCOMPARE(reasons.Count(), 2);
        QVERIFY(reasons.FindByEnquiryCode(u"01"_s));
        QVERIFY(!reasons.FindByDescription(u"reason 01"_s));
        QCOMPARE(reasons.FindByDescription(u"Reason 02"_s), reasons.Item(u"ab123002"_s));
        QCOMPARE(reasons.FindByEnquirerIdAndEnquiryCode(u"AB123"_s, u"02"_s), reasons.Item(2));
        QVERIFY(!reasons.FindByEnquirerIdAndEnquiryCode(u"ab123"_s, u"02"_s));

        // With no description the separator still follows the code, so the result is "07, " with
        // its trailing blank.
        EnquiryReason blank;
        blank.SetEnquiryCode(u"07"_s);
        QCOMPARE(blank.DescriptionWithCode(), QStringLiteral("07, "));
        QCOMPARE(reasons.Item(1)->DescriptionWithCode(), QStringLiteral("01, Reason 01"));
    }

    void aNullCutOffLoadsAndSavesAs180()
    {
        ReferenceFixture data;
        data.StoredEnquirer(u"AB123"_s, u"Alpha"_s);
        // Written by plain SQL because the column for the cut-off has to be left out, which makes
        // it null in the row.
        data.database->Execute("INSERT INTO ENQUIRY_REASON (Id, EnquiryCode, EnquirerId) "
                               "VALUES ('AB123001', '01', 'AB123')");
        EnquiryReasons reasons;
        reasons.SetDataSource(data.database);
        reasons.Load(u"AB123"_s);
        auto reason = reasons.Item(1);
        QCOMPARE(reason->DateOfEventCutOff(), qint16(180));
        QVERIFY(reason->IsEnabled());
        // Changing another field makes the reason count as changed, so Apply writes the row, and
        // the 180 that was read in place of the null is stored with it.
        reason->SetDescription(u"Speeding"_s);
        reasons.Apply();
        QCOMPARE(data.Scalar("SELECT DateOfEventCutOff FROM ENQUIRY_REASON").toInt(), 180);
    }

    void aListSaveDeletesThenUpdatesInOneTransaction()
    {
        ReferenceFixture data;
        data.StoredEnquirer(u"AB123"_s, u"Alpha"_s, {u"01"_s, u"02"_s});
        EnquiryReasons reasons;
        reasons.SetDataSource(data.database);
        reasons.Load(u"AB123"_s);
        reasons.Item(u"AB123001"_s)->SetIsDeleted(true);
        reasons.Item(u"AB123002"_s)->SetDescription(u"Changed here"_s);

        // Another computer changed the second reason meanwhile: the delete
        // of the first is undone with the failed update.
        EnquiryReasons there;
        there.SetDataSource(data.fresh.Connect());
        there.Load(u"AB123"_s);
        there.Item(u"AB123002"_s)->SetIsDefault(true);
        there.Apply();
        // The update of AB123002 fails because that row was saved through the other connection
        // after this list read it. Both keys must still be there afterwards, so the delete of
        // AB123001 cannot have been committed on its own.
        ExpectAppError([&] { reasons.Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       QString(),
                       u"Concurrency prevented update."_s);
        QCOMPARE(StoredKeys(data), QStringList({u"AB123001"_s, u"AB123002"_s}));

        // Reading again takes up the row as the other connection left it; the same two changes
        // then go through.
        reasons.Load(u"AB123"_s);
        reasons.Item(u"AB123001"_s)->SetIsDeleted(true);
        reasons.Item(u"AB123002"_s)->SetDescription(u"Changed here"_s);
        reasons.Apply();
        QCOMPARE(StoredKeys(data), QStringList{u"AB123002"_s});
        QCOMPARE(data.Scalar("SELECT Description FROM ENQUIRY_REASON").toString(),
                 QStringLiteral("Changed here"));
        // A successful save also drops the deleted reason from the list in memory.
        QCOMPARE(reasons.Count(), 1);
    }
};

QUARN_TEST_GUILESS_MAIN(tst_EnquiryReasons)
#include "tst_EnquiryReasons.moc"
