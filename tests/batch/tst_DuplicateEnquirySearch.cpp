#include "BatchFixture.h"
#include "TestMain.h"
#include "batch/DuplicateEnquirySearch.h"
#include "records/VQ3Enquiries.h"

using namespace Quarn;

namespace {

std::shared_ptr<VQ3> Enquiry(const QString &vrm,
                             const QString &enquirerId,
                             const QVariant &dateOfEvent,
                             const QString &reference)
{
    auto enquiry = std::make_shared<VQ3>();
    enquiry->SetVRM(vrm);
    enquiry->SetEnquirerId(enquirerId);
    enquiry->SetDateOfEvent(dateOfEvent);
    enquiry->SetEnquiryReference(reference);
    return enquiry;
}

QStringList References(const VQ3Enquiries &enquiries)
{
    QStringList references;
    for (const auto &enquiry : enquiries)
        references << enquiry->EnquiryReference();
    return references;
}

// A connection to a file that is not there: every query fails.
std::shared_ptr<CDataBase> UnreadableDatabase(const QTemporaryDir &folder)
{
    auto database = std::make_shared<CDataBase>();
    database->SetConnectionParams(
        folder.filePath(QStringLiteral("missing.mdb")), QString(), QString(), QString(), QString());
    database->SetRetryWait([](int) {});
    return database;
}

} // namespace

class tst_DuplicateEnquirySearch : public QObject
{
    Q_OBJECT

private slots:
    void nearDuplicates_data();
    void nearDuplicates();
    void storedFirstThenPending();
    void withoutDateOfEventNothingIsSearched();
    void storedEnquiryIsNotItsOwnDuplicate();
    void unreadableDatabase();
    void storedVrmsSpareTheDatabase();
};

void tst_DuplicateEnquirySearch::nearDuplicates_data()
{
    QTest::addColumn<QString>("enquirerId");
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("testMode");
    QTest::addColumn<QStringList>("found");
    // Stored for AB12CDE, live unless said: E-7 (13 May, AB123), E-8 (12 May,
    // AB123), LATER (25 May, AB123), OTHER (13 May, CD456), TEST (13 May,
    // AB123, test). The new enquiry's date of event is 20 May 2016.
    QTest::newRow("zero-days-any-date")
        << "AB123" << 0 << false << QStringList{"E-7", "E-8", "LATER"};
    QTest::newRow("seven-days") << "AB123" << 7 << false << QStringList{"E-7", "LATER"};
    QTest::newRow("same-day-only") << "AB123" << -1 << false << QStringList{};
    QTest::newRow("never") << "AB123" << -2 << false << QStringList{};
    QTest::newRow("other-value-any-date")
        << "AB123" << -5 << false << QStringList{"E-7", "E-8", "LATER"};
    QTest::newRow("no-enquirer-every-enquirer")
        << "" << 7 << false << QStringList{"E-7", "LATER", "OTHER"};
    QTest::newRow("test-mode-sees-test-only") << "AB123" << 0 << true << QStringList{"TEST"};
}

void tst_DuplicateEnquirySearch::nearDuplicates()
{
    QFETCH(QString, enquirerId);
    QFETCH(int, days);
    QFETCH(bool, testMode);
    QFETCH(QStringList, found);
    BatchFixture fixture;
    fixture.StoredEnquiry("AB12CDE", "AB123", QDate(2016, 5, 13), "E-7");
    fixture.StoredEnquiry("AB12CDE", "AB123", QDate(2016, 5, 12), "E-8");
    fixture.StoredEnquiry("AB12CDE", "AB123", QDate(2016, 5, 25), "LATER");
    fixture.StoredEnquiry("AB12CDE", "CD456", QDate(2016, 5, 13), "OTHER");
    fixture.StoredEnquiry("AB12CDE", "AB123", QDate(2016, 5, 13), "TEST", true);
    fixture.StoredEnquiry("XY12CDE", "AB123", QDate(2016, 5, 20), "OTHER-VRM");
    ApplicationSettings::Instance().SetRunInTestMode(testMode);

    const auto enquiry = Enquiry("AB12CDE", enquirerId, QDate(2016, 5, 20), "NEW");
    const auto duplicates = LoadDuplicateEnquiries(*enquiry, nullptr, static_cast<qint16>(days));
    QStringList references = References(*duplicates);
    references.sort();
    QCOMPARE(references, found);
}

void tst_DuplicateEnquirySearch::storedFirstThenPending()
{
    BatchFixture fixture;
    fixture.StoredEnquiry("AB12CDE", "AB123", QDate(2016, 5, 13), "STORED");
    VQ3Enquiries pending;
    pending.SetDataSource(fixture.database, false);
    const auto first = Enquiry("AB12CDE", "AB123", QDate(2016, 5, 19), "PENDING");
    pending.Add(first);
    pending.Add(Enquiry("XY12CDE", "AB123", QDate(2016, 5, 19), "ELSE"));

    const auto enquiry = Enquiry("AB12CDE", "AB123", QDate(2016, 5, 20), "NEW");
    const auto duplicates = LoadDuplicateEnquiries(*enquiry, &pending, 7);
    QCOMPARE(References(*duplicates), (QStringList{"STORED", "PENDING"}));
    // The pending enquiry keeps the key its own list holds it under.
    QCOMPARE(first->ID(), QStringLiteral("VQ31"));

    QCOMPARE(
        CountExactDuplicates(*Enquiry("AB12CDE", "AB123", QDate(2016, 5, 19), "pending"), &pending),
        1);
    QCOMPARE(
        CountExactDuplicates(*Enquiry("AB12CDE", "AB123", QDate(2016, 5, 13), "STORED"), &pending),
        1);
}

void tst_DuplicateEnquirySearch::withoutDateOfEventNothingIsSearched()
{
    BatchFixture fixture;
    QTemporaryDir folder;
    CurrentDatabase = UnreadableDatabase(folder);
    VQ3Enquiries pending;
    pending.Add(Enquiry("AB12CDE", "AB123", QVariant(), "PENDING"));
    const auto duplicates =
        LoadDuplicateEnquiries(*Enquiry("AB12CDE", "AB123", QVariant(), "NEW"), &pending, 0);
    QCOMPARE(duplicates->Count(), 0);
}

void tst_DuplicateEnquirySearch::storedEnquiryIsNotItsOwnDuplicate()
{
    BatchFixture fixture;
    fixture.StoredEnquiry("AB12CDE", "AB123", QDate(2016, 5, 13), "ONLY");
    VQ3Enquiries stored;
    stored.SetDataSource(fixture.database, false);
    stored.Load(std::nullopt,
                QString(),
                false,
                std::nullopt,
                false,
                VQ3Enquiries::SortOrder::DateOfEventThenVrm,
                QString());
    QCOMPARE(stored.Count(), 1);
    const VQ3 &edited = *stored.Item(1);
    QCOMPARE(LoadDuplicateEnquiries(edited, nullptr, 0)->Count(), 0);
    QCOMPARE(CountExactDuplicates(edited, nullptr), 0);
}

void tst_DuplicateEnquirySearch::unreadableDatabase()
{
    BatchFixture fixture;
    QTemporaryDir folder;
    CurrentDatabase = UnreadableDatabase(folder);
    VQ3Enquiries pending;
    pending.Add(Enquiry("AB12CDE", "AB123", QDate(2016, 5, 20), "SAME"));
    const auto enquiry = Enquiry("AB12CDE", "AB123", QDate(2016, 5, 20), "SAME");
    QCOMPARE(CountExactDuplicates(*enquiry, &pending), 1);
    QVERIFY_THROWS_EXCEPTION(AppError, LoadDuplicateEnquiries(*enquiry, &pending, 0));
}

// The import learns once which of its file's marks are stored; a search for
// a mark known to be absent does not ask the database, one it was not told
// about does.
void tst_DuplicateEnquirySearch::storedVrmsSpareTheDatabase()
{
    BatchFixture fixture;
    fixture.StoredEnquiry("AB12CDE", "AB123", QDate(2016, 5, 13), "LIVE");
    fixture.StoredEnquiry("XY12CDE", "AB123", QDate(2016, 5, 13), "TEST", true);
    StoredVrms stored;
    stored.Load(*fixture.database, false, {"AB12CDE", "XY12CDE", "ab12cde", "NE12WWW"});
    QVERIFY(stored.MayHold("AB12CDE"));
    QVERIFY(!stored.MayHold("XY12CDE"));
    QVERIFY(!stored.MayHold("NE12WWW"));
    QVERIFY(stored.MayHold("UN12ASK"));

    QTemporaryDir folder;
    CurrentDatabase = UnreadableDatabase(folder);
    const auto absent = Enquiry("NE12WWW", "AB123", QDate(2016, 5, 13), "NEW");
    QCOMPARE(LoadDuplicateEnquiries(*absent, nullptr, 0, &stored)->Count(), 0);
    const auto unasked = Enquiry("UN12ASK", "AB123", QDate(2016, 5, 13), "NEW");
    QVERIFY_THROWS_EXCEPTION(AppError, LoadDuplicateEnquiries(*unasked, nullptr, 0, &stored));

    CurrentDatabase = fixture.database;
    const auto present = Enquiry("AB12CDE", "AB123", QDate(2016, 5, 13), "LIVE");
    QCOMPARE(CountExactDuplicates(*present, nullptr, &stored), 1);
}

QUARN_TEST_GUILESS_MAIN(tst_DuplicateEnquirySearch)
#include "tst_DuplicateEnquirySearch.moc"
