/*
 * Runs a VQ3Enquiries list through its loads, listings, duplicate searches, purges and writes, and
 * compares the results with rows the tests have stored themselves. Tests that need stored data
 * make a fresh database, save rows through Store, hand the connection to the list with
 * SetDataSource and then call the method under test. Cases that need a rival edit open a second
 * connection to the same database. The clock is shared state: it is fixed before each test and
 * reset after it, since day filters and time stamps follow it. Expected values mostly turn on
 * edges, such as one second before midnight or one day outside a period.
 */
#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "RecordQueries.h"
#include "TestMain.h"
#include "foundation/ApplicationSettings.h"
#include "platform/Clock.h"
#include "records/VQ3Enquiries.h"
#include "store/Transaction.h"

#include <algorithm>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// Describes one enquiry to store, with defaults that let a test name just the values it is about.
// Left alone, a row was entered at 09:00 on the fixed "today", was never sent, has no response and
// no error, is no test enquiry and has 1 April 2016 as its date of event. Designated initialisers
// must follow the order of the fields, so moving a field breaks the rows below.
struct EnquiryRow
{
    QString vrm;
    QString enquirerId = {};
    QString enquirerName = {};
    QDateTime whenEntered = QDateTime(QDate(2016, 5, 20), QTime(9, 0));
    QVariant whenSent = {};
    qint32 responseReceived = 0;
    bool withError = false;
    QDate dateOfEvent = QDate(2016, 4, 1);
    QString reference = {};
    bool isTest = false;
    qint32 controlReference = 0;
};

// Marks a row as sent. It lies before the entry times of the filter rows that carry it; the day
// filter goes by the entry time, so this earlier moment does not keep AB2 and A%B out of the last
// seven days.
const QDateTime Sent(QDate(2016, 5, 2), QTime(10, 0));

// The enquiries every filter case reads; "now" is 20 May 2016 13:00.
const QList<EnquiryRow> FilterRows{
    {.vrm = u"AB1"_s, .enquirerId = u"E1"_s, .dateOfEvent = QDate(2016, 4, 3)},
    {.vrm = u"AB2"_s,
     .enquirerId = u"E2"_s,
     .whenEntered = QDateTime(QDate(2016, 5, 19), QTime(23, 59, 59)),
     .whenSent = Sent},
    {.vrm = u"A%B"_s,
     .whenEntered = QDateTime(QDate(2016, 5, 14), QTime(0, 0)),
     .whenSent = Sent,
     .responseReceived = 1},
    {.vrm = u"A_C"_s,
     .enquirerId = u"O'K"_s,
     .whenEntered = QDateTime(QDate(2016, 5, 13), QTime(23, 59, 59)),
     .withError = true},
    {.vrm = u"AB1"_s, .enquirerId = u"E1"_s, .isTest = true},
    {.vrm = u"CD1"_s, .enquirerId = u"E1"_s, .withError = true, .dateOfEvent = QDate(2016, 4, 2)},
};

// Saves one row through the enquiry's own setters and Apply rather than by SQL, so the tests read
// what the program itself would store. The returned enquiry carries the key and time stamp of the
// saved row, which later steps use to find the row or to prove a conflict.
std::shared_ptr<VQ3> Store(const std::shared_ptr<CDataBase> &database, const EnquiryRow &row)
{
    auto enquiry = std::make_shared<VQ3>();
    enquiry->SetDataSource(database);
    enquiry->SetVRM(row.vrm);
    enquiry->SetEnquirerId(row.enquirerId);
    enquiry->SetEnquirerName(row.enquirerName);
    enquiry->SetWhenEntered(row.whenEntered);
    enquiry->SetWhenSent(row.whenSent);
    enquiry->SetResponseReceived(row.responseReceived);
    enquiry->SetDateOfEvent(row.dateOfEvent);
    // A row without a reference takes its VRM as reference, so AB1 is stored with reference AB1.
    // Tests that compare references therefore have to set them.
    enquiry->SetEnquiryReference(row.reference.isEmpty() ? row.vrm : row.reference);
    enquiry->SetIsTest(row.isTest);
    enquiry->SetControlReference(row.controlReference);
    // The error has to be added before Apply, which stores it along with the enquiry; the purge
    // test counts these error rows.
    if (row.withError)
        enquiry->AddError(u"OX501"_s, u"Invalid VRM"_s);
    enquiry->Apply();
    return enquiry;
}

// Every enquiry of the live mode, as the screen lists them in the order.
void ListAll(VQ3Enquiries &enquiries, VQ3Listing &listing, VQ3Enquiries::SortOrder order)
{
    // An absent enquirer list or error flag and an empty VRM or day text each mean no condition,
    // and the two false flags ask for neither of the waiting states. Just the test mode given to
    // SetDataSource still narrows the result.
    enquiries.LoadListing(
        listing, std::nullopt, QString(), false, std::nullopt, false, order, QString());
}

// Keeps the order of the list, so a comparison with this result checks the sorting as well as the
// selection.
QStringList Vrms(const VQ3Enquiries &enquiries)
{
    QStringList vrms;
    for (const auto &enquiry : enquiries)
        vrms << enquiry->VRM();
    return vrms;
}

// Sorts the references, so a comparison with this result checks which enquiries were found and not
// their order. Expected lists have to be written in sorted order.
QStringList Refs(const VQ3Enquiries &enquiries)
{
    QStringList refs;
    for (const auto &enquiry : enquiries)
        refs << enquiry->EnquiryReference();
    refs.sort();
    return refs;
}

// Every enquiry of the list's test mode, in the default order.
void LoadEvery(VQ3Enquiries &enquiries)
{
    // The test mode is no argument here: it comes from the earlier SetDataSource call, which must
    // therefore be made first.
    enquiries.Load(std::nullopt,
                   QString(),
                   false,
                   std::nullopt,
                   false,
                   VQ3Enquiries::SortOrder::DateOfEventThenVrm,
                   QString());
}

// Another computer's edit of the stored enquiry: its reason becomes THEIRS.
void ChangeElsewhere(const std::shared_ptr<CDataBase> &other, const QString &id)
{
    // The edit goes through the second connection, so the stored row gets a new time stamp while
    // enquiries and keys held by the test keep the old one. A later write with the old stamp must
    // then fail.
    EditElsewhere<VQ3>(other, id, [](VQ3 &theirs) { theirs.SetEnquiryCode(u"THEIRS"_s); });
}

} // namespace

// Qt Test runs the private slots as tests, apart from init and cleanup, which it calls around each
// test and each data row, and the slots ending in _data, which build the rows for the slot of the
// same name. A _data slot must keep its column names and types in step with the QFETCH lines of
// its test.
class tst_VQ3Enquiries : public QObject
{
    Q_OBJECT

private slots:
    // Every test starts at 13:00 on 20 May 2016, four hours after the default entry time of a
    // stored row. Some tests move the clock on from here; cleanup undoes that too.
    void init() { Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(13, 0))); }
    void cleanup() { Clock::Reset(); }

    // Each row gives one set of filter values and the VRMs expected in order. The cases read
    // FilterRows, whose fifth row is a test enquiry and so must not appear in any expected list; a
    // second AB1 would show that it did.
    void loadFilters_data()
    {
        QTest::addColumn<QVariant>("enquirers"); // invalid: no filter
        QTest::addColumn<QString>("vrm");
        QTest::addColumn<bool>("waitingToBeSent");
        QTest::addColumn<int>("withErrors"); // -1: no condition
        QTest::addColumn<bool>("waitingResponse");
        QTest::addColumn<QString>("days");
        QTest::addColumn<QStringList>("expected");
        // A default-constructed QVariant is invalid, which loadFilters turns into no enquirer
        // filter. An empty list is a valid value and means something else, as the case
        // enquirer-empty-list shows.
        const QVariant every;
        // Default order: date of event, then VRM.
        QTest::newRow("test-mode-only")
            << every << "" << false << -1 << false << ""
            << QStringList{u"A%B"_s, u"A_C"_s, u"AB2"_s, u"CD1"_s, u"AB1"_s};
        // A%B has no enquirer and is found under every enquirer list. The order comes from the
        // dates: A%B on 1 April, CD1 on 2 April, AB1 on 3 April.
        QTest::newRow("enquirer-list") << QVariant(QStringList{u"E1"_s}) << "" << false << -1
                                       << false << "" << QStringList{u"A%B"_s, u"CD1"_s, u"AB1"_s};
        // An empty list is still a filter: it leaves the enquiries without an enquirer, here A%B
        // alone, and must not be taken as "no filter".
        QTest::newRow("enquirer-empty-list")
            << QVariant(QStringList{}) << "" << false << -1 << false << "" << QStringList{u"A%B"_s};
        // The quote in the id has to reach the query as part of the value; taken as the end of an
        // SQL text it would break the statement.
        QTest::newRow("enquirer-with-quote") << QVariant(QStringList{u"O'K"_s}) << "" << false << -1
                                             << false << "" << QStringList{u"A%B"_s, u"A_C"_s};
        // The VRM matches by its beginning and in either letter case. AB2 comes before AB1 since
        // its date of event, 1 April, is the earlier one.
        QTest::newRow("vrm-prefix-any-case")
            << every << "ab" << false << -1 << false << "" << QStringList{u"AB2"_s, u"AB1"_s};
        // Read as an SQL wildcard, the percent sign would also let through A_C, AB1 and AB2.
        QTest::newRow("vrm-percent-is-no-wildcard")
            << every << "A%" << false << -1 << false << "" << QStringList{u"A%B"_s};
        // Read as an SQL wildcard, the underscore would stand for one character of whatever kind
        // and let through A%B, AB1 and AB2 as well.
        QTest::newRow("vrm-underscore-is-no-wildcard")
            << every << "A_" << false << -1 << false << "" << QStringList{u"A_C"_s};
        // Nothing begins with this text, so the right answer is an empty list and not a failed
        // statement.
        QTest::newRow("vrm-with-quote")
            << every << "A'" << false << -1 << false << "" << QStringList{};
        // AB1, A_C and CD1 are unsent, but the last two hold errors, and the error flag 0 keeps
        // them out.
        QTest::newRow("waiting-to-be-sent")
            << every << "" << true << 0 << false << "" << QStringList{u"AB1"_s};
        // AB2 and A%B were both sent; A%B already has its response, so AB2 is the one still
        // waiting.
        QTest::newRow("waiting-response")
            << every << "" << false << 0 << true << "" << QStringList{u"AB2"_s};
        // The conditions are joined with "and": an enquiry cannot be unsent and sent without a
        // response at once, so nothing is left.
        QTest::newRow("waiting-both") << every << "" << true << -1 << true << "" << QStringList{};
        QTest::newRow("with-errors")
            << every << "" << false << 1 << false << "" << QStringList{u"A_C"_s, u"CD1"_s};
        QTest::newRow("without-errors") << every << "" << false << 0 << false << ""
                                        << QStringList{u"A%B"_s, u"AB2"_s, u"AB1"_s};
        // One, zero, a negative number and text that is no number all mean today alone. AB2,
        // entered at 23:59:59 the day before, marks the edge and stays out.
        for (const char *today : {"1", "0", "-5", "days"})
            QTest::newRow(qPrintable(QStringLiteral("today-by-%1").arg(QLatin1StringView(today))))
                << every << "" << false << -1 << false << today << QStringList{u"CD1"_s, u"AB1"_s};
        // Today counts as one of the seven days, so the period begins at midnight on 14 May. A%B
        // was entered at that very moment and is in; A_C, one second earlier, is out.
        QTest::newRow("seven-days") << every << "" << false << -1 << false << "7"
                                    << QStringList{u"A%B"_s, u"AB2"_s, u"CD1"_s, u"AB1"_s};
    }
    // Loads one selection twice, first as enquiries and then as a listing, with the same
    // arguments, so that the two ways cannot drift apart in selection or order.
    void loadFilters()
    {
        QFETCH(QVariant, enquirers);
        QFETCH(QString, vrm);
        QFETCH(bool, waitingToBeSent);
        QFETCH(int, withErrors);
        QFETCH(bool, waitingResponse);
        QFETCH(QString, days);
        QFETCH(QStringList, expected);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        for (const EnquiryRow &row : FilterRows)
            Store(database, row);
        VQ3Enquiries enquiries;
        enquiries.SetDataSource(database, false);
        // Keeps the difference between no filter (invalid value) and a filter with an empty list,
        // which a plain string list could not carry.
        const EnquirerIds ids =
            enquirers.isValid() ? EnquirerIds(enquirers.toStringList()) : std::nullopt;
        // Turns the column's number into the three states of the condition: -1 gives none, 0 asks
        // for enquiries without errors and 1 for those with errors.
        const std::optional<bool> errors =
            withErrors < 0 ? std::nullopt : std::optional<bool>(withErrors == 1);
        enquiries.Load(ids,
                       vrm,
                       waitingToBeSent,
                       errors,
                       waitingResponse,
                       VQ3Enquiries::SortOrder::DateOfEventThenVrm,
                       days);
        QCOMPARE(Vrms(enquiries), expected);

        // The screen's listing of the same selection: the same enquiries in
        // the same order, with their keys and dates, and no enquiry held.
        QStringList loaded;
        // The texts have to be gathered before LoadListing is called, because that call empties
        // the list, as the count of 0 further down confirms.
        for (const auto &enquiry : enquiries)
            loaded << enquiry->ID() + QLatin1Char(' ') + enquiry->VRM() + QLatin1Char(' ')
                          + enquiry->DateOfEvent().toDate().toString(Qt::ISODate);
        VQ3Listing listing;
        // A row put in beforehand shows that LoadListing replaces what the listing held; if it
        // were kept, the comparison at the end would find one row too many.
        listing.Append(QStringLiteral("STALE"), QStringLiteral("ROW"), QDate());
        enquiries.LoadListing(listing,
                              ids,
                              vrm,
                              waitingToBeSent,
                              errors,
                              waitingResponse,
                              VQ3Enquiries::SortOrder::DateOfEventThenVrm,
                              days);
        QCOMPARE(enquiries.Count(), 0);
        QStringList listed;
        for (qsizetype row = 0; row < listing.Count(); ++row)
            listed << listing.Key(row) + QLatin1Char(' ') + listing.VRM(row) + QLatin1Char(' ')
                          + listing.DateOfEvent(row).toString(Qt::ISODate);
        QCOMPARE(listed, loaded);
    }

    // Pages of three over rows of equal VRM and date (A and B, which the
    // first page boundary splits) and rows without a date: each order reads
    // every row once, in its place, whatever the page size.
    void listingPagesFollowEachOrder_data()
    {
        QTest::addColumn<VQ3Enquiries::SortOrder>("order");
        QTest::addColumn<QString>("expected");
        using Order = VQ3Enquiries::SortOrder;
        // Rows without a date come first, then 1 April, then 2 April, and equal dates go by VRM: F
        // (AA1) before E (CC1), then A, B (BB1) and H (CC1), then D (AA1) and G (BB1).
        QTest::newRow("default") << Order::DateOfEventThenVrm << u"F E A B H D G"_s;
        QTest::newRow("date ascending") << Order::DateOfEventAscending << u"F E A B H D G"_s;
        // Only the dates run backwards. Within one date the VRMs still rise, so 2 April gives D
        // (AA1) before G (BB1), and the rows without a date come last.
        QTest::newRow("date descending") << Order::DateOfEventDescending << u"D G A B H F E"_s;
        QTest::newRow("VRM ascending") << Order::VrmAscending << u"F D A B G E H"_s;
        // Only the VRMs run backwards. Within one VRM the dates still rise with the undated row
        // first, so CC1 gives E before H.
        QTest::newRow("VRM descending") << Order::VrmDescending << u"E H A B G F D"_s;
    }

    void listingPagesFollowEachOrder()
    {
        QFETCH(VQ3Enquiries::SortOrder, order);
        QFETCH(QString, expected);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        const QDate first(2016, 4, 1);
        const QDate second(2016, 4, 2);
        const QList<std::pair<QString, EnquiryRow>> rows{
            {u"A"_s, {.vrm = u"BB1"_s, .dateOfEvent = first}},
            {u"B"_s, {.vrm = u"BB1"_s, .dateOfEvent = first}},
            {u"D"_s, {.vrm = u"AA1"_s, .dateOfEvent = second}},
            {u"E"_s, {.vrm = u"CC1"_s, .dateOfEvent = QDate()}},
            {u"F"_s, {.vrm = u"AA1"_s, .dateOfEvent = QDate()}},
            {u"G"_s, {.vrm = u"BB1"_s, .dateOfEvent = second}},
            {u"H"_s, {.vrm = u"CC1"_s, .dateOfEvent = first}},
        };
        // Keys are not known until a row is saved, so each stored key is tied to a letter here and
        // the pages are compared by letter.
        QHash<QString, QString> labels;
        for (const auto &[label, row] : rows)
            labels.insert(Store(database, row)->ID(), label);
        // Equal sort values fall to the keys.
        const QString keyA = labels.key(u"A"_s);
        const QString keyB = labels.key(u"B"_s);
        // A and B agree in both VRM and date, so which comes first depends on the keys they were
        // given. If A's key sorts after B's, the expected "F E A B H D G" becomes "F E B A H D G".
        if (keyA.compare(keyB, Qt::CaseInsensitive) > 0)
            expected.replace(u"A B"_s, u"B A"_s);

        VQ3Enquiries enquiries;
        enquiries.SetDataSource(database, false);
        // With three rows to a page the seven rows need pages of three, three and one. The total
        // is already 7 once the first page is in, so it does not depend on how much has been read.
        VQ3Listing listing(3);
        ListAll(enquiries, listing, order);
        QCOMPARE(listing.Total(), 7);
        QCOMPARE(listing.Count(), 3);
        // Reading a page and adding it are separate calls: ReadPage fetches the rows after the
        // last ones read, and AddPage puts them into the listing and so moves CanReadMore towards
        // its end.
        while (listing.CanReadMore())
            listing.AddPage(listing.ReadPage());
        QStringList listed;
        for (qsizetype row = 0; row < listing.Count(); ++row)
            listed << labels.value(listing.Key(row));
        QCOMPARE(listed.join(u' '), expected);
        QCOMPARE(listing.Total(), 7);
    }

    // Rows added or changed after the opening stay where the screen put
    // them, later pages following them, and a page that holds them too
    // leaves them out; the total follows what was added and removed.
    void listingPagesSkipRowsHeldAlready()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        QStringList keys;
        // AB1 to AB5 fall on 1 to 5 April in that order. The listing below has pages of two, so it
        // opens with AB1 and AB2.
        for (int day = 1; day <= 5; ++day)
            keys << Store(database, {.vrm = u"AB%1"_s.arg(day), .dateOfEvent = QDate(2016, 4, day)})
                        ->ID();
        VQ3Enquiries enquiries;
        enquiries.SetDataSource(database, false);
        VQ3Listing listing(2);
        ListAll(enquiries, listing, VQ3Enquiries::SortOrder::DateOfEventThenVrm);
        QCOMPARE(listing.Count(), 2);
        // The first row is edited to a date that puts it last; a new enquiry
        // is stored and added at the end.
        auto moved = std::make_shared<VQ3>();
        moved->SetDataSource(database);
        moved->SetID(keys.first());
        moved->Load();
        moved->SetDateOfEvent(QDate(2016, 5, 1));
        moved->Apply();
        // The listing learns of the edit from this call alone. It changes the values shown but
        // leaves the row at its place, although its new date would sort it last in the database.
        listing.Update(0, moved->VRM(), QDate(2016, 5, 1));
        const auto added = Store(database, {.vrm = u"NEW1"_s, .dateOfEvent = QDate(2016, 4, 30)});
        listing.Append(added->ID(), added->VRM(), QDate(2016, 4, 30));
        QCOMPARE(listing.Total(), 6);
        // Takes AB2 out of the listing but not out of the database. The count of 5 opened with
        // became 6 by the Append and is 5 again now.
        listing.Remove(1);
        QCOMPARE(listing.Total(), 5);

        // The later pages meet AB3, AB4 and AB5, then NEW1 (30 April) and AB1 (1 May), both of
        // which are already held and so left out. AB2 is still stored, but reading goes on beyond
        // its place and does not bring it back.
        while (listing.CanReadMore())
            listing.AddPage(listing.ReadPage());
        QStringList listed;
        for (qsizetype row = 0; row < listing.Count(); ++row)
            listed << listing.VRM(row);
        QCOMPARE(listed, (QStringList{u"AB1"_s, u"NEW1"_s, u"AB3"_s, u"AB4"_s, u"AB5"_s}));
        QCOMPARE(listing.Count(), listing.Total());
    }

    // Checks the row operations of a listing by themselves, without later pages: rows are numbered
    // from 0, and a row keeps its key through an update.
    void listingRowsAreEdited()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        Store(database, {.vrm = QStringLiteral("AB1"), .dateOfEvent = QDate(2016, 4, 3)});
        const auto without =
            Store(database, {.vrm = QStringLiteral("AB2"), .dateOfEvent = QDate()});
        VQ3Enquiries enquiries;
        enquiries.SetDataSource(database, false);
        VQ3Listing listing;
        ListAll(enquiries, listing, VQ3Enquiries::SortOrder::VrmDescending);
        QCOMPARE(listing.Count(), 2);
        QCOMPARE(listing.VRM(0), QStringLiteral("AB2"));
        QVERIFY(listing.DateOfEvent(0).isNull());
        // A key is found in whatever letter case it is asked for.
        QCOMPARE(listing.RowOf(without->ID().toLower()), 0);

        // Row 0 gets a new VRM and date, VQ9 becomes row 2, and removing row 1 (AB1) moves VQ9 up
        // to row 1. Row numbers held from before a removal are therefore out of date.
        listing.Update(0, QStringLiteral("XY99ZZZ"), QDate(2016, 1, 2));
        listing.Append(QStringLiteral("VQ9"), QStringLiteral("NEW1"), QDate(2016, 3, 4));
        listing.Remove(1);
        QCOMPARE(listing.Count(), 2);
        QCOMPARE(listing.Key(0), without->ID());
        QCOMPARE(listing.VRM(0), QStringLiteral("XY99ZZZ"));
        QCOMPARE(listing.DateOfEvent(0), QDate(2016, 1, 2));
        QCOMPARE(listing.Key(1), QStringLiteral("VQ9"));
        QCOMPARE(listing.VRM(1), QStringLiteral("NEW1"));
        // An unknown key gives -1 and raises no error, unlike a row number out of range in the
        // next check.
        QCOMPARE(listing.RowOf(QStringLiteral("VQ8")), -1);
        // Two rows are left, numbered 0 and 1, so 2 is the first number past the end.
        ExpectAppError([&] { listing.VRM(2); },
                       9,
                       QStringLiteral("VQ3Listing"),
                       QStringLiteral("Subscript out of range"));
    }

    // Follows one list through changes of selection. Printing reloads the selection last made in
    // its own order and sets Resorted; a fresh load, listing or sending selection clears that mark
    // again.
    void ordersReloadForPrintingAndSending()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // Each row has its part: WW1 is already sent and VV1 is a test enquiry, so both stay out
        // of the unsent selection, while XX1 is unsent but has an error and so is dropped only for
        // sending.
        Store(database, {.vrm = u"ZZ1"_s, .enquirerName = u"Beta"_s, .controlReference = 9});
        Store(database, {.vrm = u"YY1"_s, .enquirerName = u"Alpha"_s, .controlReference = 3});
        Store(database, {.vrm = u"XX1"_s, .enquirerName = u"Beta"_s, .withError = true});
        Store(database, {.vrm = u"WW1"_s, .enquirerName = u"Alpha"_s, .whenSent = Sent});
        Store(database, {.vrm = u"VV1"_s, .enquirerName = u"Alpha"_s, .isTest = true});
        VQ3Enquiries enquiries;
        enquiries.SetDataSource(database, false);
        // Before the first load there is no selection to repeat, so the call leaves the list empty
        // and Resorted false.
        enquiries.ReloadAndSortForPrinting();
        QCOMPARE(enquiries.Count(), 0);
        QVERIFY(!enquiries.Resorted());

        enquiries.Load(std::nullopt,
                       QString(),
                       true,
                       std::nullopt,
                       false,
                       VQ3Enquiries::SortOrder::VrmDescending,
                       QString());
        QCOMPARE(Vrms(enquiries), (QStringList{u"ZZ1"_s, u"YY1"_s, u"XX1"_s}));
        // The same three enquiries come back grouped by enquirer name: Alpha's YY1 first, then
        // Beta's XX1 and ZZ1, whose control references are 0 and 9.
        enquiries.ReloadAndSortForPrinting();
        QVERIFY(enquiries.Resorted());
        QCOMPARE(Vrms(enquiries), (QStringList{u"YY1"_s, u"XX1"_s, u"ZZ1"_s}));
        // A second call must give the same order again, not switch back to the order of the load.
        enquiries.ReloadAndSortForPrinting();
        QCOMPARE(Vrms(enquiries), (QStringList{u"YY1"_s, u"XX1"_s, u"ZZ1"_s}));

        // A listing keeps the selection for printing in the same way.
        VQ3Listing listing;
        // The list holds no enquiries after this call, yet it must remember the filter, since the
        // printing step below loads the enquiries from it.
        enquiries.LoadListing(listing,
                              std::nullopt,
                              QString(),
                              true,
                              std::nullopt,
                              false,
                              VQ3Enquiries::SortOrder::VrmDescending,
                              QString());
        QVERIFY(!enquiries.Resorted());
        QCOMPARE(listing.VRM(0), QStringLiteral("ZZ1"));
        enquiries.ReloadAndSortForPrinting();
        QVERIFY(enquiries.Resorted());
        QCOMPARE(Vrms(enquiries), (QStringList{u"YY1"_s, u"XX1"_s, u"ZZ1"_s}));

        // XX1 is missing now because it holds an error. The selection no longer counts as sorted
        // for printing, although YY1 and ZZ1 happen to keep their order.
        enquiries.LoadForSending(std::nullopt);
        QVERIFY(!enquiries.Resorted());
        QCOMPARE(Vrms(enquiries), (QStringList{u"YY1"_s, u"ZZ1"_s}));
        QCOMPARE(enquiries.Item(1)->Errors().Count(), 0);

        enquiries.Load(std::nullopt,
                       QString(),
                       false,
                       true,
                       false,
                       VQ3Enquiries::SortOrder::DateOfEventThenVrm,
                       QString());
        QCOMPARE(Vrms(enquiries), QStringList{u"XX1"_s});
        // Items are numbered from 1, unlike listing rows. The stored error came back with its
        // enquiry.
        QCOMPARE(enquiries.Item(1)->Errors().Count(), 1);
        // A day count that is too large raises error 6 and is not cut down to some other number,
        // whereas text that is no number simply means today.
        ExpectAppError(
            [&] {
                enquiries.Load(std::nullopt,
                               QString(),
                               false,
                               std::nullopt,
                               false,
                               VQ3Enquiries::SortOrder::DateOfEventThenVrm,
                               u"40000"_s);
            },
            6,
            QString(),
            QStringLiteral("Overflow"));
    }

    // Removal goes by the sending time: an enquiry sent before the given day is removed, the
    // complete ones (with a response) and the incomplete ones by separate calls, and its stored
    // errors go with it.
    void purgesTakeTheStoredErrorsWithThem()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // These two moments are one second apart and lie on either side of the day passed to the
        // purges, 10 May, so together they fix that the day itself is not included.
        const QDateTime before(QDate(2016, 5, 9), QTime(23, 59, 59));
        const QDateTime onTheDay(QDate(2016, 5, 10), QTime(0, 0));
        Store(database,
              {.vrm = u"DONE"_s, .whenSent = before, .responseReceived = 1, .withError = true});
        Store(database, {.vrm = u"OPEN"_s, .whenSent = before, .withError = true});
        Store(database, {.vrm = u"LATE"_s, .whenSent = onTheDay, .responseReceived = 1});
        Store(database, {.vrm = u"NEVER"_s, .withError = true});
        Store(database,
              {.vrm = u"TEST"_s, .whenSent = before, .responseReceived = 1, .isTest = true});
        // DONE, OPEN and NEVER each brought one error, which is the starting count for the falls
        // checked below.
        QCOMPARE(TableRows(*database, "OXA_MSG_ERROR"), 3);

        VQ3Enquiries enquiries;
        enquiries.SetDataSource(database, false);
        const QDate day(2016, 5, 10);
        // Only DONE counts as complete: LATE was sent on the day itself and TEST belongs to the
        // other mode.
        QCOMPARE(enquiries.CountCompleteEnquiries(day), 1);
        // Only OPEN counts as incomplete. NEVER has no response either, but without a sending time
        // it is not before the day.
        QCOMPARE(enquiries.CountIncompleteEnquiries(day), 1);
        QCOMPARE(enquiries.RemoveCompleteEnquiries(day), 1);
        QCOMPARE(TableRows(*database, "OXA_MSG_ERROR"), 2);
        QCOMPARE(enquiries.RemoveIncompleteEnquiries(day), 1);
        // The number returned is that of the enquiries really removed, so a repeated purge gives 0
        // and raises no error.
        QCOMPARE(enquiries.RemoveIncompleteEnquiries(day), 0);
        QCOMPARE(enquiries.RemoveCompleteEnquiries(day), 0);
        QCOMPARE(QueryColumn(*database, "SELECT VRM FROM VQ3_Enquiries ORDER BY VRM"),
                 (QStringList{u"LATE"_s, u"NEVER"_s, u"TEST"_s}));
        // What is left belongs to the enquiry that was never sent.
        QCOMPARE(TableRows(*database, "OXA_MSG_ERROR"), 1);
        // Counting the remaining error is not enough: the join proves that it is still tied to
        // NEVER and not left behind by a removed enquiry.
        QCOMPARE(QueryValue(*database,
                            "SELECT COUNT(*) FROM OXA_MSG_ERROR JOIN VQ3_Enquiries USING "
                            "(OxaMsgReference) WHERE VRM='NEVER'")
                     .toInt(),
                 1);
    }

    // Both days of the period count in full, from midnight on the first to the last second of the
    // second. The mode decides whether live or test enquiries are counted.
    void enquiriesSentInAPeriod()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        Store(database, {.vrm = u"A"_s, .whenSent = QDateTime(QDate(2016, 5, 1), QTime(0, 0))});
        Store(database,
              {.vrm = u"B"_s, .whenSent = QDateTime(QDate(2016, 5, 3), QTime(23, 59, 59))});
        Store(database, {.vrm = u"C"_s, .whenSent = QDateTime(QDate(2016, 5, 4), QTime(0, 0))});
        Store(
            database,
            {.vrm = u"D"_s, .whenSent = QDateTime(QDate(2016, 5, 2), QTime(0, 0)), .isTest = true});
        VQ3Enquiries enquiries;
        enquiries.SetDataSource(database, false);
        // A at 00:00 on 1 May and B at 23:59:59 on 3 May are in, C one second after B is out, and
        // D is a test enquiry. A date may also come as text with the day first, so 03/05/2016 is 3
        // May.
        QCOMPARE(enquiries.EnquiriesSentInPeriod(QDate(2016, 5, 1), u"03/05/2016"_s), 2);
        QVERIFY_THROWS_EXCEPTION(AppError, enquiries.EnquiriesSentInPeriod(u"x"_s, QDate()));

        // The free function has no list to take a connection and a mode from; it uses the current
        // database and the application's test mode. In test mode it counts D alone, hence 1.
        CurrentDatabase = database;
        ApplicationSettings::Instance().SetRunInTestMode(true);
        QCOMPARE(CountEnquiriesSentInPeriod(QDate(2016, 5, 1), QDate(2016, 5, 31)), 1);
        ApplicationSettings::Instance().SetRunInTestMode(false);
        CurrentDatabase.reset();
        // Both shared values have been put back by now. With no current database and no first day
        // the function answers 0 and does not fail.
        QCOMPARE(CountEnquiriesSentInPeriod(QVariant(), QDate(2016, 5, 31)), 0);
    }

    // Each rule value gives the same enquiries from the list held in memory
    // as from the database.
    void duplicateRules_data()
    {
        QTest::addColumn<bool>("exact");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("reference");
        QTest::addColumn<QString>("enquirer");
        QTest::addColumn<QStringList>("expected");
        // An exact search with a reference also compares the references, in either letter case, so
        // "r-same" finds R-SAME and leaves out R-OTHER.
        QTest::newRow("exact-with-reference") << true << 0 << "r-same"
                                              << "E1" << QStringList{u"R-SAME"_s};
        // Without a reference the exact search falls back to the same VRM, enquirer and date,
        // which R-OTHER meets as well.
        QTest::newRow("exact-without-reference") << true << 0 << ""
                                                 << "E1" << QStringList{u"R-OTHER"_s, u"R-SAME"_s};
        // An empty enquirer sets no condition, so the enquiry of E2 joins the result.
        QTest::newRow("exact-any-enquirer")
            << true << 0 << ""
            << "" << QStringList{u"R-E2"_s, u"R-OTHER"_s, u"R-SAME"_s};
        // In the cases that are not exact the day number picks the rule and the reference "x"
        // plays no part. The value -2 turns the search off.
        QTest::newRow("no-check") << false << -2 << "x"
                                  << "E1" << QStringList{};
        // The value -1 asks for the same date of event, which leaves the two rows of 10 April.
        QTest::newRow("same-date") << false << -1 << "x"
                                   << "E1" << QStringList{u"R-OTHER"_s, u"R-SAME"_s};
        // The value 0 accepts every date of event, but there has to be one: R-UNDATED is missing
        // here.
        QTest::newRow("any-date")
            << false << 0 << "x"
            << "E1"
            << QStringList{u"R-LATER"_s, u"R-MINUS5"_s, u"R-MINUS6"_s, u"R-OTHER"_s, u"R-SAME"_s};
        // Numbers below -2 act like 0, so only -2 itself turns the check off.
        QTest::newRow("below-minus-two-any-date")
            << false << -3 << "x"
            << "E1"
            << QStringList{u"R-LATER"_s, u"R-MINUS5"_s, u"R-MINUS6"_s, u"R-OTHER"_s, u"R-SAME"_s};
        // Five days before 10 April is 5 April, so R-MINUS5 is just in and R-MINUS6 just out.
        // There is no limit forwards: R-LATER, ten days after, is found too.
        QTest::newRow("five-days")
            << false << 5 << "x"
            << "E1" << QStringList{u"R-LATER"_s, u"R-MINUS5"_s, u"R-OTHER"_s, u"R-SAME"_s};
    }
    // Runs each rule four ways, loading and counting both in the database and in a held list,
    // against one expected result. A change to the matching in one place must be made in the other
    // as well, or these comparisons part.
    void duplicateRules()
    {
        QFETCH(bool, exact);
        QFETCH(int, days);
        QFETCH(QString, reference);
        QFETCH(QString, enquirer);
        QFETCH(QStringList, expected);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        const QDate date(2016, 4, 10);
        Store(database,
              {.vrm = u"AB1"_s,
               .enquirerId = u"E1"_s,
               .dateOfEvent = date,
               .reference = u"R-SAME"_s});
        // Differs from the first enquiry in letter case, a space in the VRM and the reference, and
        // must still count as its duplicate.
        Store(database,
              {.vrm = u"ab 1"_s,
               .enquirerId = u"e1"_s,
               .dateOfEvent = date,
               .reference = u"R-OTHER"_s});
        Store(
            database,
            {.vrm = u"AB1"_s, .enquirerId = u"E2"_s, .dateOfEvent = date, .reference = u"R-E2"_s});
        Store(database,
              {.vrm = u"AB1"_s,
               .enquirerId = u"E1"_s,
               .dateOfEvent = date.addDays(-5),
               .reference = u"R-MINUS5"_s});
        Store(database,
              {.vrm = u"AB1"_s,
               .enquirerId = u"E1"_s,
               .dateOfEvent = date.addDays(-6),
               .reference = u"R-MINUS6"_s});
        Store(database,
              {.vrm = u"AB1"_s,
               .enquirerId = u"E1"_s,
               .dateOfEvent = date.addDays(10),
               .reference = u"R-LATER"_s});
        Store(
            database,
            {.vrm = u"AB2"_s, .enquirerId = u"E1"_s, .dateOfEvent = date, .reference = u"R-VRM"_s});
        Store(database,
              {.vrm = u"AB1"_s,
               .enquirerId = u"E1"_s,
               .dateOfEvent = date,
               .reference = u"R-TEST"_s,
               .isTest = true});
        // A stored enquiry without a date of event is nobody's duplicate.
        auto undated =
            Store(database, {.vrm = u"AB1"_s, .enquirerId = u"E1"_s, .reference = u"R-UNDATED"_s});
        // Store saved this enquiry with the default date, 1 April, which the any-date rule would
        // accept; the second Apply writes the empty date over it.
        undated->SetDateOfEvent(QVariant());
        undated->Apply();

        // The enquiry searched for is never saved and has no connection of its own, so the search
        // has to work from its values and the list's connection.
        VQ3 enquiry;
        enquiry.SetVRM(u"ab1"_s);
        enquiry.SetEnquirerId(enquirer);
        enquiry.SetDateOfEvent(date);
        enquiry.SetEnquiryReference(reference);

        VQ3Enquiries stored;
        stored.SetDataSource(database, false);
        stored.LoadDuplicates(enquiry, static_cast<qint16>(days), exact);
        QCOMPARE(Refs(stored), expected);
        QCOMPARE(stored.CountDuplicates(enquiry, static_cast<qint16>(days), exact),
                 expected.size());

        VQ3Enquiries held;
        held.SetDataSource(database, false);
        // The search in memory sees only what the list holds, so every live enquiry is loaded
        // first.
        LoadEvery(held);
        const auto inMemory =
            held.LoadDuplicatesFromList(enquiry, static_cast<qint16>(days), exact);
        QCOMPARE(Refs(*inMemory), expected);
        QCOMPARE(held.CountDuplicatesInList(enquiry, static_cast<qint16>(days), exact),
                 expected.size());
        // The result has no connection of its own; it is a plain selection of enquiries that the
        // searched list holds as well.
        QVERIFY(!inMemory->DataSource());
        // The duplicates are the held enquiries themselves, under their own keys.
        for (const auto &duplicate : *inMemory)
            QCOMPARE(held.Item(duplicate->ID()), duplicate);
    }

    void storedEnquiryIsNotItsOwnDuplicate()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto enquiry = Store(database, {.vrm = u"AB1"_s, .reference = u"R1"_s});
        Store(database, {.vrm = u"AB1"_s, .reference = u"R2"_s});
        VQ3Enquiries enquiries;
        enquiries.SetDataSource(database, false);
        // With 0 days and no exact search the enquiry would match itself on VRM and date, so it
        // has to be left out by its key.
        enquiries.LoadDuplicates(*enquiry, 0, false);
        QCOMPARE(Refs(enquiries), QStringList{u"R2"_s});
        QCOMPARE(enquiries.CountDuplicates(*enquiry, 0, false), 1);
        // The list now holds just R2, the result of the search before, so this only shows that a
        // true duplicate is still found.
        auto fromList = enquiries.LoadDuplicatesFromList(*enquiry, 0, false);
        QCOMPARE(Refs(*fromList), QStringList{u"R2"_s});
        // Now the list holds R1 itself as well, and the search in memory must pass over it just as
        // the database search does.
        LoadEvery(enquiries);
        fromList = enquiries.LoadDuplicatesFromList(*enquiry, 0, false);
        QCOMPARE(Refs(*fromList), QStringList{u"R2"_s});
    }

    // An import searches the enquiries it has taken from the file so far.
    void duplicatesAmongNewEnquiriesOfOneFile()
    {
        // This list has no connection at all, so adding, searching and removing have to work on
        // held enquiries alone. Add gives each new enquiry a key made of VQ3 and a running number.
        VQ3Enquiries file;
        const auto add = [&](const QString &vrm, const QString &reference) {
            auto enquiry = std::make_shared<VQ3>();
            enquiry->SetVRM(vrm);
            enquiry->SetDateOfEvent(QDate(2016, 4, 1));
            enquiry->SetEnquiryReference(reference);
            file.Add(enquiry);
            return enquiry;
        };
        add(u"AB1"_s, u"R1"_s);
        add(u"CD1"_s, u"R2"_s);
        auto third = add(u"AB1"_s, u"R3"_s);
        // The key is VQ3 followed by the number 3, not the number 33: the first two enquiries have
        // VQ31 and VQ32.
        QCOMPARE(third->ID(), QStringLiteral("VQ33"));
        VQ3 next;
        next.SetVRM(u"AB1"_s);
        next.SetDateOfEvent(QDate(2016, 4, 1));
        next.SetEnquiryReference(u"R4"_s);
        // The value -1 asks for the same date, which all of these enquiries share, so the VRM
        // alone decides and CD1 drops out.
        auto found = file.LoadDuplicatesFromList(next, -1, false);
        QCOMPARE(Refs(*found), (QStringList{u"R1"_s, u"R3"_s}));
        QCOMPARE(third->ID(), QStringLiteral("VQ33"));
        // A search's result joins another list without renaming the file's
        // new enquiries (an Add would number them again).
        VQ3Enquiries both;
        both.AppendShared(*found);
        QCOMPARE(Refs(both), (QStringList{u"R1"_s, u"R3"_s}));
        QCOMPARE(third->ID(), QStringLiteral("VQ33"));
        // VQ31 is the key of R1. Two enquiries remain, yet the next one added must become VQ34:
        // the running number does not follow the count, or VQ33 would be given twice.
        file.Remove(u"VQ31"_s);
        QCOMPARE(Refs(*file.LoadDuplicatesFromList(next, -1, false)), QStringList{u"R3"_s});
        // A key of a new enquiry is never handed out twice.
        QCOMPARE(add(u"EF1"_s, u"R5"_s)->ID(), QStringLiteral("VQ34"));
        file.Clear();
        // A search without a match returns an empty list and not a null pointer, so the count can
        // be read straight away.
        QCOMPARE(file.LoadDuplicatesFromList(next, -1, false)->Count(), 0);
    }

    void duplicateMessage()
    {
        VQ3 duplicate;
        duplicate.SetVRM(u"AB12CDE"_s);
        duplicate.SetDateOfEvent(QDate(2016, 4, 1));
        duplicate.SetEnquiryReference(u"NEW"_s);
        // With no earlier enquiry the message is the heading alone, including its closing line
        // break.
        VQ3Enquiries none;
        const QString header = QStringLiteral(
            "Vehicle Registration : AB12CDE\r\nDate Of Event : 01/04/2016\r\nReference : "
            "NEW\r\n\r\nThis Registration has already been the subject the following "
            "enquiry(s)\r\n");
        QCOMPARE(none.GetDuplicateEnquiryMessage(duplicate), header);

        VQ3Enquiries earlier;
        auto first = std::make_shared<VQ3>();
        first->SetDateOfEvent(QDate(2016, 3, 30));
        first->SetEnquiryReference(u"OLD"_s);
        earlier.Add(first);
        // This enquiry has neither date nor reference. Its line still appears, with nothing after
        // the date label and with the whole reference part left out.
        earlier.Add(std::make_shared<VQ3>());
        QCOMPARE(earlier.GetDuplicateEnquiryMessage(duplicate),
                 header
                     + QStringLiteral("\r\n\tDate of Event: 30/03/2016  Reference: OLD"
                                      "\r\n\tDate of Event: "));
    }

    // Mixes a new enquiry with a changed one whose stored row has moved on. The conflict on the
    // one must also keep the other, which has no conflict itself, from being stored.
    void saveIsOneTransaction()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto other = fresh.Connect();
        auto stored = Store(database, {.vrm = u"AB1"_s});
        VQ3Enquiries enquiries;
        enquiries.SetDataSource(database, false);
        LoadEvery(enquiries);
        auto fresh1 = std::make_shared<VQ3>();
        fresh1->SetVRM(u"NEW1"_s);
        enquiries.Add(fresh1);
        // The running number has counted the loaded enquiry as 1, so the first new one gets 2.
        QCOMPARE(fresh1->ID(), QStringLiteral("VQ32"));
        enquiries.Item(1)->SetEnquiryCode(u"MINE"_s);

        // Must come after the load and before the save: only then does the list hold a time stamp
        // that the stored row no longer has.
        ChangeElsewhere(other, stored->ID());

        QVERIFY_THROWS_EXCEPTION(AppError, enquiries.Apply());
        // NEW1 is absent and the other side's THEIRS has not been overwritten by MINE, so nothing
        // of the failed save stayed behind, and the transaction is closed as well.
        QCOMPARE(QueryColumn(*database, "SELECT VRM FROM VQ3_Enquiries"), QStringList{u"AB1"_s});
        QCOMPARE(QueryValue(*database, "SELECT EnquiryCode FROM VQ3_Enquiries").toString(),
                 QStringLiteral("THEIRS"));
        QVERIFY(!database->IsInTransaction());
    }

    // The sending's own writes keep a save's guard: every row of the write
    // or none, each only while it holds the time stamp its key gives.
    void writeToRowsIsGuardedAsASave()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto other = fresh.Connect();
        const auto first = Store(database, {.vrm = u"AB1"_s});
        const auto second = Store(database, {.vrm = u"AB2"_s});
        VQ3Enquiries enquiries;
        enquiries.SetDataSource(database, false);
        // Each entry pairs a key with the time stamp last seen for it. WriteToRows reads the
        // stamps as its guard and, when it succeeds, puts the new ones into the same entries.
        std::vector<VQ3Enquiries::StampedKey> rows{{first->ID(), first->OldTimeStamp()},
                                                   {second->ID(), second->OldTimeStamp()}};
        enquiries.WriteToRows(rows, {{"Control_Reference", 7}});
        // Reads in VRM order, so AB1 and AB2 line up with rows[0] and rows[1].
        const auto stored = [&](const char *column) {
            return QueryColumn(*database,
                               "SELECT " + Sql::Name(QLatin1StringView(column))
                                   + " FROM VQ3_Enquiries ORDER BY VRM");
        };
        QCOMPARE(stored("Control_Reference"), (QStringList{u"7"_s, u"7"_s}));
        // The entries must hold the stamps now stored, or a second write with the same list would
        // be refused as a conflict.
        QCOMPARE(stored("TmStamp"),
                 (QStringList{rows[0].stamp.toString(), rows[1].stamp.toString()}));
        // The clock has not moved since the rows were saved, so the present moment alone would
        // give the old stamp again. The write has to choose a different one, or others could not
        // notice it.
        QVERIFY(rows[0].stamp != first->OldTimeStamp());

        ChangeElsewhere(other, second->ID());
        // AB1 has no conflict, yet it must keep 7 as well, because the write covers every row or
        // none.
        QVERIFY_THROWS_EXCEPTION(AppError, enquiries.WriteToRows(rows, {{"Control_Reference", 8}}));
        QCOMPARE(stored("Control_Reference"), (QStringList{u"7"_s, u"7"_s}));
        QVERIFY(!database->IsInTransaction());

        // A row read without a time stamp is written only while it still
        // has none: one stamped elsewhere since stops the write.
        rows[1].stamp = QVariant();
        QVERIFY_THROWS_EXCEPTION(AppError, enquiries.WriteToRows(rows, {{"Control_Reference", 8}}));
        QCOMPARE(stored("Control_Reference"), (QStringList{u"7"_s, u"7"_s}));
        // Takes the stamp away behind the list's back, so that the empty stamp in rows[1] fits the
        // row. In SQL a comparison with NULL by an equals sign is never true, so this case needs a
        // test of its own in the guard.
        other->ExecuteUpdate("UPDATE VQ3_Enquiries SET TmStamp=NULL WHERE VQ3ID="
                             + Sql::Text(second->ID()));
        // The entry for AB1 still carries the stamp of the first write and is accepted, which
        // shows that the refused writes changed neither the row nor the entry.
        enquiries.WriteToRows(rows, {{"Control_Reference", 9}});
        QCOMPARE(stored("Control_Reference"), (QStringList{u"9"_s, u"9"_s}));
    }

    // A long write is every row or none as well, whatever part of it meets
    // a row changed elsewhere, and each row written gets a time stamp other
    // than the one it held, also when some hold the stamp of the moment.
    void writeToRowsOfManyIsEveryRowOrNone_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("changed"); // changed elsewhere; -1 none
        QTest::addColumn<int>("removed"); // removed elsewhere; -1 none
        QTest::addColumn<bool>("keyTwice");
        QTest::newRow("few") << 3 << -1 << -1 << false;
        QTest::newRow("several-parts") << 300 << -1 << -1 << false;
        QTest::newRow("changed-in-a-later-part") << 300 << 281 << -1 << false;
        QTest::newRow("removed-in-the-first-part") << 300 << -1 << 4 << false;
        QTest::newRow("changed-last") << 300 << 299 << -1 << false;
        // The repeated key gives six entries for five stored rows, and the whole write has to fail
        // rather than write that row twice.
        QTest::newRow("one-key-twice") << 5 << -1 << -1 << true;
    }
    void writeToRowsOfManyIsEveryRowOrNone()
    {
        QFETCH(int, count);
        QFETCH(int, changed);
        QFETCH(int, removed);
        QFETCH(bool, keyTwice);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto other = fresh.Connect();
        std::vector<VQ3Enquiries::StampedKey> rows;
        {
            // The saves run inside one transaction that is committed before the second connection
            // changes or deletes some of these rows.
            Transaction storing(*database);
            for (int index = 0; index < count; ++index) {
                // Every other enquiry is saved a second later, so that it
                // holds the time stamp of the moment of the write.
                if (index % 2 == 1)
                    Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(13, 0, 1)));
                // The index is padded to three digits, so index 7 becomes AB007.
                const auto enquiry =
                    Store(database, {.vrm = u"AB%1"_s.arg(index, 3, 10, QLatin1Char('0'))});
                rows.push_back({enquiry->ID(), enquiry->OldTimeStamp()});
                Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(13, 0)));
            }
            storing.Commit();
        }
        // From here on the moment of the write equals the stamp of the rows with an odd index,
        // while the even ones hold 13:00:00. A write that simply took the present moment would
        // leave the odd rows with an unchanged stamp.
        Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(13, 0, 1)));
        if (keyTwice)
            rows.push_back(rows.front());
        if (changed >= 0)
            ChangeElsewhere(other, rows[static_cast<std::size_t>(changed)].key);
        if (removed >= 0)
            other->ExecuteUpdate("DELETE FROM VQ3_Enquiries WHERE VQ3ID="
                                 + Sql::Text(rows[static_cast<std::size_t>(removed)].key));
        // The copy must be taken before the write, which replaces the stamps in rows when it
        // succeeds.
        const std::vector<VQ3Enquiries::StampedKey> before = rows;
        VQ3Enquiries enquiries;
        enquiries.SetDataSource(database, false);
        const auto written = [&] {
            return QueryValue(*database,
                              "SELECT COUNT(*) FROM VQ3_Enquiries WHERE Control_Reference=7")
                .toInt();
        };

        if (changed >= 0 || removed >= 0 || keyTwice) {
            QVERIFY_THROWS_EXCEPTION(AppError,
                                     enquiries.WriteToRows(rows, {{"Control_Reference", 7}}));
            QCOMPARE(written(), 0);
            QVERIFY(!database->IsInTransaction());
            // A refused write leaves the caller's stamps as they were, so the entries never claim
            // a stamp that was not stored.
            for (std::size_t index = 0; index < rows.size(); ++index)
                QCOMPARE(rows[index].stamp, before[index].stamp);
            return;
        }
        enquiries.WriteToRows(rows, {{"Control_Reference", 7}});
        QCOMPARE(written(), count);
        for (std::size_t index = 0; index < rows.size(); ++index) {
            QVERIFY(rows[index].stamp.toString() != before[index].stamp.toString());
            // A new stamp in the entry is not enough: it must be the one in that very row, so that
            // the next guarded write with this list is accepted.
            QCOMPARE(QueryValue(*database,
                                "SELECT TmStamp FROM VQ3_Enquiries WHERE VQ3ID="
                                    + Sql::Text(rows[index].key))
                         .toString(),
                     rows[index].stamp.toString());
        }
    }

    // The loads by a list of keys or VRMs read the list in parts, each made
    // up to one of a few lengths with copies of its last value: what they
    // load, and its order, is that of the list as given, whatever its
    // length, letter case or repeats.
    void loadsByListsOfAnyLength_data()
    {
        QTest::addColumn<QList<int>>("asked"); // stored enquiry numbers; -1 one not stored
        QTest::addColumn<bool>("lowerCase");
        QTest::newRow("one") << QList<int>{4} << false;
        QTest::newRow("three-made-up-to-four") << QList<int>{5, 1, 3} << false;
        // The last value is the one copied to fill up the list, so here the copies are of an
        // unknown key and must add nothing.
        QTest::newRow("last-unknown") << QList<int>{2, 0, -1} << false;
        QTest::newRow("other-letter-case") << QList<int>{6, 2, 9} << true;
        // Counts down from 519, so the 520 keys are asked in the reverse of the order in which
        // they were stored.
        QList<int> twoParts;
        for (int number = 519; number >= 0; --number)
            twoParts << number;
        QTest::newRow("two-parts-backwards") << twoParts << false;
        // The first 257 values are the numbers 519 to 263, one more than 256, and so must be made
        // up to the next length.
        QTest::newRow("just-over-a-power-of-two") << twoParts.mid(0, 257) << true;
    }
    void loadsByListsOfAnyLength()
    {
        QFETCH(QList<int>, asked);
        QFETCH(bool, lowerCase);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // Enquiry n has VRM "AB<n / 2>": two enquiries for each VRM.
        std::vector<std::shared_ptr<VQ3>> stored;
        {
            Transaction storing(*database);
            for (int number = 0; number < 520; ++number)
                stored.push_back(Store(database, {.vrm = u"AB%1"_s.arg(number / 2)}));
            storing.Commit();
        }
        // Number 6 gives AB3, since 6 / 2 is 3, and -1 gives ZZ9, which no stored enquiry has.
        const auto vrmOf = [&](int number) {
            const QString vrm = number < 0 ? u"ZZ9"_s : stored[std::size_t(number)]->VRM();
            return lowerCase ? vrm.toLower() : vrm;
        };
        VQ3Enquiries enquiries;
        enquiries.SetDataSource(database, false);

        QStringList keys;
        QStringList expectedIds;
        // Loading by keys keeps the order asked for and passes over a key that is not stored, so
        // unknown numbers add a key but no expected id.
        for (const int number : asked) {
            keys << (number < 0 ? u"NOT-STORED"_s : stored[std::size_t(number)]->ID());
            if (number >= 0)
                expectedIds << stored[std::size_t(number)]->ID();
        }
        enquiries.LoadByKeys(keys);
        QStringList ids;
        for (const auto &enquiry : enquiries)
            ids << enquiry->ID();
        QCOMPARE(ids, expectedIds);

        // Each VRM asked again, after the whole list: read once, in its part.
        QStringList vrms;
        for (const int number : asked)
            vrms << vrmOf(number);
        // The repeats are in lower case, so they match the first ones only when the letter case is
        // ignored.
        for (const int number : asked)
            vrms << vrmOf(number).toLower();
        QStringList distinct;
        // Keeps the first appearance of each VRM, since that decides which part of the list it is
        // read in.
        for (const QString &vrm : std::as_const(vrms)) {
            if (!distinct.contains(vrm, Qt::CaseInsensitive))
                distinct << vrm;
        }
        expectedIds.clear();
        // Candidates come part by part, each part holding up to 500 distinct VRMs and sorted by
        // key. The 520 enquiries share 260 VRMs, so even the longest case here fits into one part.
        for (qsizetype first = 0; first < distinct.size(); first += 500) {
            QStringList part;
            // Takes both enquiries of a VRM, even when only one of their numbers was asked: asking
            // for 4 means AB2, which brings in 4 and 5.
            for (const auto &enquiry : stored) {
                if (distinct.mid(first, 500).contains(enquiry->VRM(), Qt::CaseInsensitive))
                    part << enquiry->ID();
            }
            // The expected order ignores letter case, as the order of the keys does elsewhere in
            // these tests.
            std::sort(part.begin(), part.end(), [](const QString &left, const QString &right) {
                return left.compare(right, Qt::CaseInsensitive) < 0;
            });
            expectedIds << part;
        }
        ids.clear();
        const AnswerCandidates candidates = enquiries.LoadAnswerCandidates(vrms);
        for (const AnswerCandidate &candidate : candidates.All())
            ids << candidate.id;
        QCOMPARE(ids, expectedIds);
    }

    // A candidate holds each of its values as the enquiry loaded from the
    // same row holds it, whatever the row holds: Nulls, a flag of any
    // number, a date that is no storage date.
    void answerCandidatesHoldWhatALoadedEnquiryHolds_data()
    {
        QTest::addColumn<int>("row"); // the change made to the stored row
        QTest::newRow("as-saved") << 0;
        QTest::newRow("nulls") << 1;
        QTest::newRow("odd-forms") << 2;
        QTest::newRow("flag-as-text") << 3;
    }
    void answerCandidatesHoldWhatALoadedEnquiryHolds()
    {
        QFETCH(int, row);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        const auto stored = Store(database, {.vrm = u"AB1"_s, .enquirerId = u"E1"_s});
        // The changes are made by SQL because they put in values outside the enquiry's own
        // setters. They need no condition, as the table holds this one row.
        switch (row) {
        case 0:
            database->Execute("UPDATE VQ3_Enquiries SET Auto_Import=1, Response_Received=1");
            break;
        case 1:
            // Clears the time stamp too: a candidate without one must report it in the same way as
            // the loaded enquiry, or a later guarded write would compare the wrong thing.
            database->Execute(
                "UPDATE VQ3_Enquiries SET Date_Of_Event=NULL, Enquiry_Reference=NULL, "
                "Control_Reference=NULL, Response_Received=NULL, Auto_Import=NULL, "
                "EnquirerId=NULL, EnquirerName=NULL, EnquiryCode=NULL, EnquiryCodeDesc=NULL, "
                "TmStamp=NULL");
            break;
        case 2:
            // Covers a flag that is neither 0 nor 1, a negative number, a date without a time and
            // a text that is empty but not NULL.
            database->Execute("UPDATE VQ3_Enquiries SET Auto_Import=7, Control_Reference=-12, "
                              "Date_Of_Event='2016-04-01', EnquiryCode='', EnquirerName='Name'");
            break;
        default:
            database->Execute("UPDATE VQ3_Enquiries SET Auto_Import='true'");
            break;
        }

        VQ3Enquiries enquiries;
        enquiries.SetDataSource(database, false);
        enquiries.LoadByKeys({stored->ID()});
        QCOMPARE(enquiries.Count(), 1);
        // Refers to an enquiry held by the list and is read after the next call on that list, so
        // the checks rely on LoadAnswerCandidates leaving the held enquiries alone.
        const VQ3 &loaded = *enquiries.Item(1);
        const AnswerCandidates candidates = enquiries.LoadAnswerCandidates({u"ab1"_s});
        QCOMPARE(candidates.All().size(), std::size_t(1));
        const AnswerCandidate &candidate = candidates.All().front();
        QCOMPARE(candidate.id, loaded.ID());
        QCOMPARE(candidate.vrm, loaded.VRM());
        // The candidate keeps a plain date and the enquiry a variant. A missing date becomes a
        // null QDate through toDate, so the comparison also holds for the row of NULLs.
        QCOMPARE(candidate.dateOfEvent, loaded.DateOfEvent().toDate());
        QCOMPARE(candidate.enquiryReference, loaded.EnquiryReference());
        QCOMPARE(candidate.controlReference, loaded.ControlReference());
        QCOMPARE(candidate.responseReceived, loaded.ResponseReceived());
        QCOMPARE(candidate.autoImport, loaded.AutoImport());
        QCOMPARE(candidate.enquirerId, loaded.EnquirerId());
        QCOMPARE(candidate.enquirerName, loaded.EnquirerName());
        QCOMPARE(candidate.enquiryCode, loaded.EnquiryCode());
        QCOMPARE(candidate.enquiryCodeDesc, loaded.EnquiryCodeDesc());
        QCOMPARE(candidate.stamp, loaded.OldTimeStamp());
    }
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the class, for the program to link.
QUARN_TEST_GUILESS_MAIN(tst_VQ3Enquiries)
#include "tst_VQ3Enquiries.moc"
