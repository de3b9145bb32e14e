/*
 * Checks the search for enquiries that repeat a new one, both the near match within a number of
 * days (LoadDuplicateEnquiries) and the exact match (CountExactDuplicates). Both look in the
 * database held by CurrentDatabase and in an optional list of pending enquiries, and StoredVrms
 * can spare them the database for marks known to be absent. Tests swap CurrentDatabase for one
 * that fails every query to show whether a search asked it. A stored search that cannot be made
 * has to throw and never pass for an empty result.
 */
#include "BatchFixture.h"
#include "DatabaseHolder.h"
#include "TestMain.h"
#include "batch/DuplicateEnquirySearch.h"
#include "records/VQ3Enquiries.h"
#include "store/DatabaseError.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// Builds an enquiry in memory without storing it. The date is a QVariant so that a test can pass
// an empty one for an enquiry without a date of event.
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

// Keeps the order of the collection; a test that does not care about order sorts the result
// itself.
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
    // Replaces the pause between retries with nothing, so that the failing queries do not slow the
    // tests down.
    database->SetRetryWait([](int) {});
    return database;
}

// How the stored enquiries cannot be searched.
enum class Unsearchable { Missing, Damaged, HeldPastTheWait };

// The program's database made unsearchable as the row says; the holder, for
// the row that needs one, holds it meanwhile.
void MakeUnsearchable(Unsearchable how,
                      BatchFixture &fixture,
                      std::unique_ptr<DatabaseHolder> &holder)
{
    // A QVERIFY that fails in this helper marks the test as failed but returns only from the
    // helper, not from the calling test.
    switch (how) {
    case Unsearchable::Missing:
        QVERIFY(QFile::remove(fixture.fresh.Path()));
        break;
    case Unsearchable::Damaged: {
        // Its first pages overwritten, as by a failing disk.
        QFile file(fixture.fresh.Path());
        // ReadWrite does not truncate, so the file keeps its length and only the first 8192 bytes
        // change. The QFile closes at the end of this block, before any search opens the database.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.write(QByteArray(8192, '\x5a')) == 8192);
        break;
    }
    case Unsearchable::HeldPastTheWait:
        // Stored in the caller's pointer so that the holder outlives this function and is still
        // there during the search.
        holder = std::make_unique<DatabaseHolder>(fixture.fresh.Path(), DatabaseHolder::Writer, -1);
        QVERIFY(holder->TakeNow());
        break;
    }
}

} // namespace

// Lets the enum be used as a test data column. The macro has to stand outside any namespace and
// after the enum.
Q_DECLARE_METATYPE(Unsearchable)

class tst_DuplicateEnquirySearch : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot ending in _data first to fill the table, then runs the slot of the
    // same name once for each row.
    void nearDuplicates_data();
    void nearDuplicates();
    void storedFirstThenPending();
    void withoutDateOfEventNothingIsSearched();
    void storedEnquiryIsNotItsOwnDuplicate();
    void unreadableDatabase_data();
    void unreadableDatabase();
    void storedVrmsSpareTheDatabase();
};

// Each row gives the enquirer, the days setting and the references expected. A positive number
// reaches back that many days, 0 ignores the date, and the negative values are special cases. The
// expected lists must be in sorted order, because the test sorts what it finds.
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
        << "AB123" << 0 << false << QStringList{u"E-7"_s, u"E-8"_s, u"LATER"_s};
    // Seven days before 20 May is 13 May, so E-7 lies on the limit and counts, while E-8 is eight
    // days back and does not. LATER, five days after the event, is found too.
    QTest::newRow("seven-days") << "AB123" << 7 << false << QStringList{u"E-7"_s, u"LATER"_s};
    // No enquiry for this mark is stored on 20 May itself, so the list is empty.
    QTest::newRow("same-day-only") << "AB123" << -1 << false << QStringList{};
    QTest::newRow("never") << "AB123" << -2 << false << QStringList{};
    // A negative value other than -1 and -2 behaves like 0: E-8 is found although it is eight days
    // back.
    QTest::newRow("other-value-any-date")
        << "AB123" << -5 << false << QStringList{u"E-7"_s, u"E-8"_s, u"LATER"_s};
    // An empty enquirer lifts the enquirer condition, which brings in OTHER of CD456, but the
    // seven days still shut out E-8.
    QTest::newRow("no-enquirer-every-enquirer")
        << "" << 7 << false << QStringList{u"E-7"_s, u"LATER"_s, u"OTHER"_s};
    // Test and live enquiries never mix: the live rows above leave out TEST, and here the live
    // ones are left out although 0 accepts any date.
    QTest::newRow("test-mode-sees-test-only") << "AB123" << 0 << true << QStringList{u"TEST"_s};
}

void tst_DuplicateEnquirySearch::nearDuplicates()
{
    QFETCH(QString, enquirerId);
    QFETCH(int, days);
    QFETCH(bool, testMode);
    QFETCH(QStringList, found);
    BatchFixture fixture;
    fixture.StoredEnquiry(u"AB12CDE"_s, u"AB123"_s, QDate(2016, 5, 13), u"E-7"_s);
    fixture.StoredEnquiry(u"AB12CDE"_s, u"AB123"_s, QDate(2016, 5, 12), u"E-8"_s);
    fixture.StoredEnquiry(u"AB12CDE"_s, u"AB123"_s, QDate(2016, 5, 25), u"LATER"_s);
    fixture.StoredEnquiry(u"AB12CDE"_s, u"CD456"_s, QDate(2016, 5, 13), u"OTHER"_s);
    fixture.StoredEnquiry(u"AB12CDE"_s, u"AB123"_s, QDate(2016, 5, 13), u"TEST"_s, true);
    // Agrees with the new enquiry in enquirer and date but not in mark, so it must be missing from
    // every row's result.
    fixture.StoredEnquiry(u"XY12CDE"_s, u"AB123"_s, QDate(2016, 5, 20), u"OTHER-VRM"_s);
    // Set on every row, false included, so that no row depends on the value an earlier one left in
    // the shared settings.
    ApplicationSettings::Instance().SetRunInTestMode(testMode);

    const auto enquiry = Enquiry(u"AB12CDE"_s, enquirerId, QDate(2016, 5, 20), u"NEW"_s);
    const auto duplicates = LoadDuplicateEnquiries(*enquiry, nullptr, static_cast<qint16>(days));
    QStringList references = References(*duplicates);
    references.sort();
    QCOMPARE(references, found);
}

void tst_DuplicateEnquirySearch::storedFirstThenPending()
{
    BatchFixture fixture;
    fixture.StoredEnquiry(u"AB12CDE"_s, u"AB123"_s, QDate(2016, 5, 13), u"STORED"_s);
    VQ3Enquiries pending;
    pending.SetDataSource(fixture.database, false);
    const auto first = Enquiry(u"AB12CDE"_s, u"AB123"_s, QDate(2016, 5, 19), u"PENDING"_s);
    pending.Add(first);
    // Differs from the new enquiry only by its mark among the searched values, so it must not be
    // found.
    pending.Add(Enquiry(u"XY12CDE"_s, u"AB123"_s, QDate(2016, 5, 19), u"ELSE"_s));

    const auto enquiry = Enquiry(u"AB12CDE"_s, u"AB123"_s, QDate(2016, 5, 20), u"NEW"_s);
    const auto duplicates = LoadDuplicateEnquiries(*enquiry, &pending, 7);
    // Not sorted here, because the order is the point: stored matches come before pending ones.
    QCOMPARE(References(*duplicates), (QStringList{u"STORED"_s, u"PENDING"_s}));
    // The pending enquiry keeps the key its own list holds it under.
    QCOMPARE(first->ID(), QStringLiteral("VQ31"));

    // The reference matches whatever its letter case. The first count finds only the pending
    // enquiry and the second only the stored one, so each source is shown to be counted.
    QCOMPARE(CountExactDuplicates(
                 *Enquiry(u"AB12CDE"_s, u"AB123"_s, QDate(2016, 5, 19), u"pending"_s), &pending),
             1);
    QCOMPARE(CountExactDuplicates(
                 *Enquiry(u"AB12CDE"_s, u"AB123"_s, QDate(2016, 5, 13), u"STORED"_s), &pending),
             1);
}

void tst_DuplicateEnquirySearch::withoutDateOfEventNothingIsSearched()
{
    BatchFixture fixture;
    QTemporaryDir folder;
    // Any query would now throw, so a normal return proves that the database was not asked.
    CurrentDatabase = UnreadableDatabase(folder);
    VQ3Enquiries pending;
    // Same mark and enquirer, also without a date, and 0 days would accept any date; it must still
    // not be reported.
    pending.Add(Enquiry(u"AB12CDE"_s, u"AB123"_s, QVariant(), u"PENDING"_s));
    const auto duplicates = LoadDuplicateEnquiries(
        *Enquiry(u"AB12CDE"_s, u"AB123"_s, QVariant(), u"NEW"_s), &pending, 0);
    QCOMPARE(duplicates->Count(), 0);
}

void tst_DuplicateEnquirySearch::storedEnquiryIsNotItsOwnDuplicate()
{
    BatchFixture fixture;
    fixture.StoredEnquiry(u"AB12CDE"_s, u"AB123"_s, QDate(2016, 5, 13), u"ONLY"_s);
    VQ3Enquiries stored;
    stored.SetDataSource(fixture.database, false);
    // Loaded from the database rather than built by hand, so that the enquiry carries the identity
    // of its stored row, by which the search can leave it out.
    stored.Load(std::nullopt,
                QString(),
                false,
                std::nullopt,
                false,
                VQ3Enquiries::SortOrder::DateOfEventThenVrm,
                QString());
    QCOMPARE(stored.Count(), 1);
    // Items count from 1. The reference points into the loaded list, which has to stay alive while
    // it is used.
    const VQ3 &edited = *stored.Item(1);
    QCOMPARE(LoadDuplicateEnquiries(edited, nullptr, 0)->Count(), 0);
    QCOMPARE(CountExactDuplicates(edited, nullptr), 0);
}

// Crosses both searches with the three ways the database can fail.
void tst_DuplicateEnquirySearch::unreadableDatabase_data()
{
    QTest::addColumn<bool>("exact");
    QTest::addColumn<Unsearchable>("how");
    QTest::newRow("exact-missing") << true << Unsearchable::Missing;
    QTest::newRow("exact-damaged") << true << Unsearchable::Damaged;
    QTest::newRow("exact-held-past-the-wait") << true << Unsearchable::HeldPastTheWait;
    QTest::newRow("near-missing") << false << Unsearchable::Missing;
    QTest::newRow("near-damaged") << false << Unsearchable::Damaged;
    QTest::newRow("near-held-past-the-wait") << false << Unsearchable::HeldPastTheWait;
}

// A search of the stored enquiries that cannot be made is never "no
// duplicate": it fails its caller, naming the database, whatever the
// pending list found.
void tst_DuplicateEnquirySearch::unreadableDatabase()
{
    QFETCH(bool, exact);
    QFETCH(Unsearchable, how);
    BatchFixture fixture;
    fixture.StoredEnquiry(u"AB12CDE"_s, u"AB123"_s, QDate(2016, 5, 20), u"SAME"_s);
    // Declared after the fixture and so destroyed before it, which ends the hold before the
    // fixture is torn down.
    std::unique_ptr<DatabaseHolder> holder;
    // Has to follow StoredEnquiry, which still needs a working database.
    MakeUnsearchable(how, fixture, holder);
    VQ3Enquiries pending;
    // A perfect match in the pending list, which must not hide that the stored enquiries went
    // unsearched.
    pending.Add(Enquiry(u"AB12CDE"_s, u"AB123"_s, QDate(2016, 5, 20), u"SAME"_s));
    const auto enquiry = Enquiry(u"AB12CDE"_s, u"AB123"_s, QDate(2016, 5, 20), u"SAME"_s);
    // Stays empty if nothing is thrown, and then the last check fails, so a search that returns
    // quietly is caught too.
    QString failure;
    try {
        if (exact)
            CountExactDuplicates(*enquiry, &pending);
        else
            LoadDuplicateEnquiries(*enquiry, &pending, 7);
    } catch (const DatabaseError &error) {
        failure = error.Description();
        // Only a database held by someone else counts as busy; a missing or damaged one does not.
        QCOMPARE(error.IsBusy(), how == Unsearchable::HeldPastTheWait);
    }
    QVERIFY2(failure.contains(u"database "_s + fixture.fresh.Path()), qPrintable(failure));
}

// The import learns once which of its file's marks are stored; a search for
// a mark known to be absent does not ask the database, one it was not told
// about does.
void tst_DuplicateEnquirySearch::storedVrmsSpareTheDatabase()
{
    BatchFixture fixture;
    fixture.StoredEnquiry(u"AB12CDE"_s, u"AB123"_s, QDate(2016, 5, 13), u"LIVE"_s);
    fixture.StoredEnquiry(u"XY12CDE"_s, u"AB123"_s, QDate(2016, 5, 13), u"TEST"_s, true);
    StoredVrms stored;
    // XY12CDE is stored as a test enquiry only, so with false passed here it counts as absent.
    // AB12CDE is asked for twice in different letter case.
    stored.Load(*fixture.database, false, {u"AB12CDE"_s, u"XY12CDE"_s, u"ab12cde"_s, u"NE12WWW"_s});
    QVERIFY(stored.MayHold(u"AB12CDE"_s));
    QVERIFY(!stored.MayHold(u"XY12CDE"_s));
    QVERIFY(!stored.MayHold(u"NE12WWW"_s));
    // This mark was not in the list asked about, so the answer has to be "may hold"; a false here
    // would skip a search that is needed.
    QVERIFY(stored.MayHold(u"UN12ASK"_s));
    // Letter case does not matter, beyond ASCII too.
    QVERIFY(stored.MayHold(u"ab12Cde"_s));
    QVERIFY(!stored.MayHold(u"ne12www"_s));
    // A second Load adds to what is known: NE12WWW, asked about only in the first, is still known
    // to be absent in the search further down.
    stored.Load(*fixture.database, false, {u"\u00c4B12"_s});
    QVERIFY(!stored.MayHold(u"\u00e4b12"_s));
    QVERIFY(!stored.MayHold(u"\u00c4b12"_s));
    QVERIFY(stored.MayHold(u"\u00e4b13"_s));

    QTemporaryDir folder;
    // From here a search that reaches the database throws, which separates the mark known to be
    // absent from the one never asked about.
    CurrentDatabase = UnreadableDatabase(folder);
    const auto absent = Enquiry(u"NE12WWW"_s, u"AB123"_s, QDate(2016, 5, 13), u"NEW"_s);
    QCOMPARE(LoadDuplicateEnquiries(*absent, nullptr, 0, &stored)->Count(), 0);
    const auto unasked = Enquiry(u"UN12ASK"_s, u"AB123"_s, QDate(2016, 5, 13), u"NEW"_s);
    QVERIFY_THROWS_EXCEPTION(AppError, LoadDuplicateEnquiries(*unasked, nullptr, 0, &stored));

    // The working database has to be back before the last search, since AB12CDE may be stored and
    // is really looked up.
    CurrentDatabase = fixture.database;
    const auto present = Enquiry(u"AB12CDE"_s, u"AB123"_s, QDate(2016, 5, 13), u"LIVE"_s);
    QCOMPARE(CountExactDuplicates(*present, nullptr, &stored), 1);
}

QUARN_TEST_GUILESS_MAIN(tst_DuplicateEnquirySearch)
#include "tst_DuplicateEnquirySearch.moc"
