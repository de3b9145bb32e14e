/*
 * Checks the list of stored responses against a database: filtered loads, the exportable set,
 * purging, counts over the table, and saving new entries made under temporary keys. Rows go in
 * through Store, which applies one response at a time; a VQ7Responses list on the same connection
 * then reads them back, and the VRMs are compared in order. SetDataSource has to come before the
 * list's reads, because it gives both the connection and the choice between test and ordinary
 * responses. Each test opens its own fresh database, so none relies on rows left by another. The
 * clock, the current database and the test-mode setting are shared by the whole process and are
 * put back after use.
 */
#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "RecordQueries.h"
#include "TestMain.h"
#include "foundation/ApplicationSettings.h"
#include "platform/Clock.h"
#include "records/VQ7Responses.h"
#include "store/Transaction.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// An aggregate: the last three members have defaults, so a row may stop after the time received.
// Values are given by position, so a test row has to write {} for the error code to reach isTest.
struct ResponseRow
{
    QString vrm;
    QString enquirerId;
    QDateTime whenReceived;
    QString torvErrCode = {};
    bool isTest = false;
    qint32 controlReference = 1;
};

// The responses every filter case reads; "now" is 20 May 2016 13:00.
const QList<ResponseRow> FilterRows{
    {u"AB1"_s, u"E1"_s, QDateTime(QDate(2016, 5, 20), QTime(8, 0)), u"X"_s},
    {u"AB2"_s, u"E2"_s, QDateTime(QDate(2016, 5, 19), QTime(23, 59, 59))},
    {u"A%B"_s, {}, QDateTime(QDate(2016, 5, 14), QTime(0, 0))},
    {u"A_C"_s, u"O'K"_s, QDateTime(QDate(2016, 5, 13), QTime(23, 59, 59))},
    {u"AB1"_s, u"E1"_s, QDateTime(QDate(2016, 5, 20), QTime(9, 0)), {}, true},
    {u"CD1"_s, u"E1"_s, QDateTime(QDate(2016, 5, 20), QTime(0, 0)), u"X"_s},
};

// Derives the remaining fields from the row, and later tests depend on them: the reference is
// "REF-" plus the VRM, the date of response is the day received and the date of event is 1 April
// 2016 for every row. The response comes back still bound to the database, so a caller can change
// it and call Apply again to update the same row.
std::shared_ptr<VQ7> Store(const std::shared_ptr<CDataBase> &database, const ResponseRow &row)
{
    auto response = std::make_shared<VQ7>();
    response->SetDataSource(database);
    response->SetVRM(row.vrm);
    response->SetEnquirerId(row.enquirerId);
    response->SetEnquiryReference(QStringLiteral("REF-") + row.vrm);
    response->SetWhenReceived(row.whenReceived);
    response->SetDateOfResponse(row.whenReceived.date());
    response->SetDateOfEvent(QDate(2016, 4, 1));
    response->SetEnquirerName(row.enquirerId);
    response->SetTORVERRCode(row.torvErrCode);
    response->SetIsTest(row.isTest);
    response->SetControlReference(row.controlReference);
    response->Apply();
    return response;
}

// Keeps the order of the list, so comparing the result checks the sorting as well as the
// selection.
QStringList Vrms(const VQ7Responses &responses)
{
    QStringList vrms;
    for (const auto &response : responses)
        vrms << response->VRM();
    return vrms;
}

} // namespace

// Qt Test runs the private slots as tests. A slot ending in _data supplies the rows for the slot
// of the same name without that ending, and init and cleanup run around every such row.
class tst_VQ7Responses : public QObject
{
    Q_OBJECT

private slots:
    // The day filters count back from the current date, so the expected lists hold only while the
    // clock stands at this moment.
    void init() { Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(13, 0))); }
    void cleanup() { Clock::Reset(); }

    void loadFilters_data()
    {
        QTest::addColumn<QVariant>("enquirers"); // invalid: no filter
        QTest::addColumn<QString>("vrm");
        QTest::addColumn<int>("withErrors"); // -1: no condition
        QTest::addColumn<QString>("days");
        QTest::addColumn<QStringList>("expected");
        // A default QVariant is invalid, which loadFilters turns into "no enquirer filter". That
        // is a different case from a valid but empty list.
        const QVariant every;
        // The fifth row of FilterRows is a test response and is absent from every expected list
        // here, so AB1 comes once. The order puts the underscore before letters: A_C precedes AB1,
        // although '_' (0x5F) is above 'B' (0x42) by plain character code.
        QTest::newRow("every-option-empty")
            << every << "" << -1 << ""
            << QStringList{u"A%B"_s, u"A_C"_s, u"AB1"_s, u"AB2"_s, u"CD1"_s};
        // A response without an enquirer passes any enquirer list, which is why A%B appears next
        // to the two of E1.
        QTest::newRow("enquirer-list") << QVariant(QStringList{u"E1"_s}) << "" << -1 << ""
                                       << QStringList{u"A%B"_s, u"AB1"_s, u"CD1"_s};
        // An empty list still filters: it leaves just the response that has no enquirer, where no
        // filter at all would give five.
        QTest::newRow("enquirer-empty-list")
            << QVariant(QStringList{}) << "" << -1 << "" << QStringList{u"A%B"_s};
        QTest::newRow("enquirer-with-quote")
            << QVariant(QStringList{u"O'K"_s}) << "" << -1 << "" << QStringList{u"A%B"_s, u"A_C"_s};
        // The VRM filter matches the start of the mark and ignores case, so "ab" finds AB1 and AB2
        // but not A%B.
        QTest::newRow("vrm-prefix-any-case")
            << every << "ab" << -1 << "" << QStringList{u"AB1"_s, u"AB2"_s};
        // Read as a wildcard, "A%" would match all four marks that begin with A. Taken literally
        // it matches one.
        QTest::newRow("vrm-percent-is-no-wildcard")
            << every << "A%" << -1 << "" << QStringList{u"A%B"_s};
        // Likewise "A_" as a pattern would match A followed by any character, so also A%B, AB1 and
        // AB2.
        QTest::newRow("vrm-underscore-is-no-wildcard")
            << every << "A_" << -1 << "" << QStringList{u"A_C"_s};
        // No mark contains a quote, so the right answer is an empty list, not a failing query.
        QTest::newRow("vrm-with-quote") << every << "A'" << -1 << "" << QStringList{};
        // The condition looks at the response's own error code: AB1 and CD1 carry "X", the others
        // an empty text.
        QTest::newRow("with-errors") << every << "" << 1 << "" << QStringList{u"AB1"_s, u"CD1"_s};
        QTest::newRow("without-errors")
            << every << "" << 0 << "" << QStringList{u"A%B"_s, u"A_C"_s, u"AB2"_s};
        // Zero, negative numbers and text without a number all count as one day, and " 1 day" is
        // read as 1. One day means since midnight today: CD1 at 20 May 00:00:00 is in, AB2 one
        // second earlier is out.
        for (const char *today : {"1", "0", "-5", "days", " 1 day"})
            QTest::newRow(qPrintable(QStringLiteral("today-by-%1").arg(QLatin1StringView(today))))
                << every << "" << -1 << today << QStringList{u"AB1"_s, u"CD1"_s};
        // Today is the first of the days counted, so 2 starts at 19 May 00:00 and takes in AB2
        // from the last second of that day.
        QTest::newRow("two-days") << every << "" << -1 << "2"
                                  << QStringList{u"AB1"_s, u"AB2"_s, u"CD1"_s};
        // The fraction is dropped. Rounding up to 3 would give the same rows here, so this case
        // only shows that the fraction is accepted and adds nothing.
        QTest::newRow("two-and-a-half-is-two")
            << every << "" << -1 << "2.5" << QStringList{u"AB1"_s, u"AB2"_s, u"CD1"_s};
        // Seven days reach back to 14 May 00:00, as 20 - 6 = 14. A%B was received at exactly that
        // moment and is in; A_C, one second before it, is out.
        QTest::newRow("seven-days")
            << every << "" << -1 << "7" << QStringList{u"A%B"_s, u"AB1"_s, u"AB2"_s, u"CD1"_s};
        // The conditions are combined with AND. AB1 falls to its error code, CD1 to the prefix,
        // and A_C to both its enquirer and its date; A%B stays because it has no enquirer.
        QTest::newRow("every-condition") << QVariant(QStringList{u"E1"_s, u"E2"_s}) << "A" << 0
                                         << "7" << QStringList{u"A%B"_s, u"AB2"_s};
    }
    void loadFilters()
    {
        QFETCH(QVariant, enquirers);
        QFETCH(QString, vrm);
        QFETCH(int, withErrors);
        QFETCH(QString, days);
        QFETCH(QStringList, expected);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        for (const ResponseRow &row : FilterRows)
            Store(database, row);
        VQ7Responses responses;
        // False selects the ordinary responses and true the test ones; the two are never mixed in
        // a load.
        responses.SetDataSource(database, false);
        // Keeps three cases apart: an invalid value becomes no filter, an empty list stays an
        // empty list, and a filled list names the enquirers.
        const EnquirerIds ids =
            enquirers.isValid() ? EnquirerIds(enquirers.toStringList()) : std::nullopt;
        // -1 becomes an empty optional, 0 becomes false and 1 becomes true, so "no condition"
        // cannot be mistaken for "without errors".
        const std::optional<bool> errors =
            withErrors < 0 ? std::nullopt : std::optional<bool>(withErrors == 1);
        responses.Load(ids, vrm, errors, days, VQ7Responses::SortOrder::Vrm);
        QCOMPARE(Vrms(responses), expected);

        // The keys and marks alone: the same rows in the same order.
        QStringList keys;
        QStringList marks;
        responses.ForEachKeyAndVrm(ids,
                                   vrm,
                                   errors,
                                   days,
                                   VQ7Responses::SortOrder::Vrm,
                                   [&](const QString &id, const QString &mark) {
                                       keys << id;
                                       marks << mark;
                                   });
        QCOMPARE(marks, expected);
        // Item counts from 1 and the string list from 0, hence the offset. The callback adds a key
        // with each mark, so once marks equals expected, keys is long enough for every position.
        // Comparing keys matters where marks alone could hide a swap of two responses.
        for (qsizetype position = 1; position <= responses.Count(); ++position)
            QCOMPARE(keys.at(position - 1), responses.Item(position)->ID());
    }

    // One list is used in both modes, to show that a second SetDataSource changes what is read
    // from then on.
    void testModeAndOrders()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        for (const ResponseRow &row : FilterRows)
            Store(database, row);
        VQ7Responses responses;
        responses.SetDataSource(database, true);
        responses.Load(std::nullopt, {}, std::nullopt, {}, VQ7Responses::SortOrder::Vrm);
        QCOMPARE(Vrms(responses), QStringList{u"AB1"_s});
        QVERIFY(responses.Item(1)->IsTest());
        QCOMPARE(responses.CountWithoutLoading(), 1);

        responses.SetDataSource(database, false);
        // The count comes from the database, not from the entries held: the list still has the
        // single test response loaded above, yet five are counted.
        QCOMPARE(responses.CountWithoutLoading(), 5);
        responses.Load(std::nullopt, {}, std::nullopt, {}, VQ7Responses::SortOrder::VrmDescending);
        QCOMPARE(Vrms(responses), (QStringList{u"CD1"_s, u"AB2"_s, u"AB1"_s, u"A_C"_s, u"A%B"_s}));
        // A number of days above the 32-bit limit of 2147483647 is an error, number 6, unlike
        // unreadable text, which falls back to one day.
        ExpectAppError(
            [&] {
                responses.Load(
                    std::nullopt, {}, std::nullopt, u"3000000000"_s, VQ7Responses::SortOrder::Vrm);
            },
            6,
            QString(),
            QStringLiteral("Overflow"));
    }

    void exportableSet()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        for (const ResponseRow &row : FilterRows)
            Store(database, row);
        // Two further responses of E1 on the same day: one gets an export date, the other the
        // automatic flag. Each must be missing from the ordinary set for its own reason.
        auto exported =
            Store(database, {u"EX1"_s, u"E1"_s, QDateTime(QDate(2016, 5, 1), QTime(1, 0))});
        exported->SetOxaExportedDate(QDate(2016, 5, 2));
        exported->Apply();
        auto automatic =
            Store(database, {u"AU1"_s, u"E1"_s, QDateTime(QDate(2016, 5, 1), QTime(1, 0))});
        automatic->SetForAutoExport(true);
        automatic->Apply();

        VQ7Responses responses;
        responses.SetDataSource(database, false);
        // Three of the stored rows qualify: AB1 and CD1 of E1, and A%B, which has no enquirer. EX1
        // is already exported, AU1 belongs to the automatic set, and the second AB1 is a test
        // response.
        QCOMPARE(responses.CountExportable({u"E1"_s}, false), 3);
        responses.LoadExportable({u"E1"_s}, false);
        QCOMPARE(Vrms(responses), (QStringList{u"A%B"_s, u"AB1"_s, u"CD1"_s}));
        // With no enquirers named, only A%B is left, by the same rule as in the filtered load.
        QCOMPARE(responses.CountExportable({}, false), 1);
        // A%B is not added here, because it lacks the automatic flag; having no enquirer does not
        // get round that condition.
        QCOMPARE(responses.CountExportable({u"E1"_s}, true), 1);
        responses.LoadExportable({u"E1"_s}, true);
        QCOMPARE(Vrms(responses), QStringList{u"AU1"_s});
        QVERIFY(responses.AnyExportable({u"E1"_s}, true));
        QVERIFY(responses.AnyExportable({}, false));
        // AU1 is the one automatic response and belongs to E1, so asking for E2 finds nothing.
        QVERIFY(!responses.AnyExportable({u"E2"_s}, true));
    }

    // The export reads its responses one at a time, their errors from a
    // second query in the same order: every response comes once, in the
    // order of the list's load, each with its own errors (those of the
    // responses around it too), and a stop is a stop.
    void exportedOneAtATimeWithTheirErrors()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // Errors on the first two and the last exported, none between.
        for (const ResponseRow &row : FilterRows) {
            auto response = Store(database, row);
            // This gives two errors each to AB1, CD1 and A_C. The test row, A%B and AB2 have
            // neither a code nor that enquirer, so they stay without.
            if (!row.torvErrCode.isEmpty() || row.enquirerId == u"O'K"_s) {
                response->AddError(u"QS1"_s, row.vrm + u" first"_s);
                response->AddError(u"QS2"_s, row.vrm + u" second"_s);
                response->Apply();
            }
        }
        const QStringList ids{u"E1"_s, u"E2"_s, u"O'K"_s};
        // Puts a response and its errors into one text, such as "AB1 E1 [AB1 first,AB1 second]".
        // The descriptions contain the VRM, so an error handed to the wrong response changes the
        // text and fails the comparison.
        const auto described = [](const VQ7 &response) {
            QStringList errors;
            for (const auto &error : response.GetErrors())
                errors << error->Description();
            return response.VRM() + u" "_s + response.EnquirerId() + u" ["_s + errors.join(u',')
                   + u"]"_s;
        };
        VQ7Responses loaded;
        loaded.SetDataSource(database, false);
        loaded.LoadExportable(ids, false);
        QStringList expected;
        for (const auto &response : loaded)
            expected << described(*response);
        // Guards the comparisons below against passing on empty lists. Five is every row but the
        // test one.
        QCOMPARE(expected.size(), 5);

        VQ7Responses responses;
        responses.SetDataSource(database, false);
        QStringList visited;
        responses.ForEachExportable(ids, false, [&](const ExportableResponse &response) {
            visited << described(response.Record());
            return true;
        });
        QCOMPARE(visited, expected);
        visited.clear();
        // The callback's result decides whether the visit goes on. It turns false when the third
        // response has been added, so exactly three are seen and the fourth is never handed over.
        responses.ForEachExportable(ids, false, [&](const ExportableResponse &response) {
            visited << described(response.Record());
            return visited.size() < 3;
        });
        QCOMPARE(visited, expected.first(3));
        // Neither the full visit nor the one stopped early may leave a transaction open on the
        // connection.
        QVERIFY(!database->IsInTransaction());
    }

    void purgeRemovesResponsesWithTheirErrors()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // Received in the last second before the cut-off day of 10 May, so it is the latest
        // response that a purge still removes.
        auto old =
            Store(database, {u"OLD"_s, u"E1"_s, QDateTime(QDate(2016, 5, 9), QTime(23, 59, 59))});
        old->AddError(u"QS1"_s, u"Old error"_s);
        old->SetMake(u"VW"_s);
        old->Apply();
        // Received at the first moment of the cut-off day. The date itself is excluded from the
        // purge, so this response and its error have to survive.
        auto boundary =
            Store(database, {u"KEEP"_s, u"E1"_s, QDateTime(QDate(2016, 5, 10), QTime(0, 0))});
        boundary->AddError(u"QS1"_s, u"Kept error"_s);
        boundary->SetMake(u"VW"_s);
        boundary->Apply();
        Store(database, {u"TEST"_s, u"E1"_s, QDateTime(QDate(2016, 5, 1), QTime(0, 0)), {}, true});
        QCOMPARE(TableRows(*database, "OXA_MSG_ERROR"), 2);

        VQ7Responses responses;
        responses.SetDataSource(database, false);
        // With true the matching responses are only counted: the result is 1, yet all three rows
        // are still there. TEST is older than the cut-off too, but the list is in ordinary mode
        // and leaves it out.
        QCOMPARE(responses.RemoveResponses(QDate(2016, 5, 10), true), 1);
        QCOMPARE(TableRows(*database, "VQ7_Responses"), 3);
        // With false the same response is really deleted. KEEP and TEST remain.
        QCOMPARE(responses.RemoveResponses(QDate(2016, 5, 10), false), 1);
        QCOMPARE(TableRows(*database, "VQ7_Responses"), 2);
        // The removed response takes its error with it, and the error of the kept response is
        // untouched.
        QCOMPARE(QueryColumn(*database, "SELECT Description FROM OXA_MSG_ERROR"),
                 QStringList{u"Kept error"_s});
        QCOMPARE(responses.RemoveResponses(QDate(2016, 5, 10), false), 0);
    }

    void countsOverTheTable()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        VQ7Responses responses;
        responses.SetDataSource(database, false);
        // An empty table gives 0 rather than a failure or a null.
        QCOMPARE(responses.GetMaxControlReference(), 0);
        Store(database,
              {u"AB1"_s, u"E1"_s, QDateTime(QDate(2016, 5, 20), QTime(8, 0)), {}, false, 17});
        Store(database,
              {u"AB2"_s, u"E1"_s, QDateTime(QDate(2016, 5, 18), QTime(8, 0)), {}, true, 23});
        // The highest reference is sought over all rows: 23 belongs to a test response, though the
        // list is in ordinary mode.
        QCOMPARE(responses.GetMaxControlReference(), 23);

        // Reference and VRM are compared without regard to case, and both dates must match too.
        // The next check moves only the event by one day and finds none.
        QCOMPARE(responses.CountofDuplicateResponses(
                     u"ref-ab1"_s, u"ab1"_s, QDate(2016, 4, 1), QDate(2016, 5, 20)),
                 1);
        QCOMPARE(responses.CountofDuplicateResponses(
                     u"REF-AB1"_s, u"AB1"_s, QDate(2016, 4, 2), QDate(2016, 5, 20)),
                 0);
        // Both ends are whole days and included, so a period from 20 May to 20 May finds the
        // response of 08:00.
        QCOMPARE(responses.ResponsesReceivedInPeriod(QDate(2016, 5, 20), QDate(2016, 5, 20)), 1);
        // A text is accepted as a date, day first. The period does cover AB2, received on 18 May,
        // but that is a test response and this list does not count those.
        QCOMPARE(responses.ResponsesReceivedInPeriod(u"17/05/2016"_s, QDate(2016, 5, 19)), 0);
        QVERIFY_THROWS_EXCEPTION(
            AppError, responses.ResponsesReceivedInPeriod(u"soon"_s, QDate(2016, 5, 19)));

        // Like the maximum, this lookup by reference does not go by the mode: it finds the test
        // response AB2.
        responses.LoadByControlReference(23);
        QCOMPARE(Vrms(responses), QStringList{u"AB2"_s});

        // The free function takes no list or connection. It works on CurrentDatabase and takes the
        // mode from the application settings, so both are set up first. The period holds one
        // response of each kind, so a result of 1 shows that the mode was applied.
        CurrentDatabase = database;
        ApplicationSettings::Instance().SetRunInTestMode(true);
        QCOMPARE(CountResponsesReceivedInPeriod(QDate(2016, 5, 1), QDate(2016, 5, 31)), 1);
        CurrentDatabase.reset();
        // A missing bound on either side gives 0, even while there is no current database.
        QCOMPARE(CountResponsesReceivedInPeriod(QVariant(), QDate(2016, 5, 31)), 0);
        QCOMPARE(CountResponsesReceivedInPeriod(QDate(2016, 5, 1), QVariant()), 0);
        // The settings object is a single shared instance, so later tests would otherwise run in
        // test mode.
        ApplicationSettings::Instance().SetRunInTestMode(false);
    }

    void loadsByTimeReceivedAndByErrorCode()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto twice =
            Store(database, {u"TW1"_s, u"B"_s, QDateTime(QDate(2016, 5, 19), QTime(8, 0))});
        twice->AddError(u"QS7"_s, u"First of two"_s);
        twice->AddError(u"QS7"_s, u"Second of two"_s);
        twice->SetMake(u"VW"_s);
        twice->Apply();
        Store(database, {u"AA1"_s, u"A"_s, QDateTime(QDate(2016, 5, 19), QTime(9, 0))});
        Store(database, {u"AA0"_s, u"A"_s, QDateTime(QDate(2016, 5, 19), QTime(9, 0))});
        Store(database, {u"LATE"_s, u"A"_s, QDateTime(QDate(2016, 5, 20), QTime(0, 0))});

        VQ7Responses responses;
        responses.SetDataSource(database, false);
        // The end date covers its whole day and no more: LATE, at midnight on 20 May, is left out.
        responses.LoadByWhenReceived(QDate(2016, 5, 19), QDate(2016, 5, 19));
        // The order is not by time received: TW1 came in first and stands last. AA0 and AA1 share
        // enquirer and time, and come by VRM although AA1 was stored first.
        QCOMPARE(Vrms(responses), (QStringList{u"AA0"_s, u"AA1"_s, u"TW1"_s}));
        QCOMPARE(responses.Item(3)->GetErrors().Count(), 2);
        QCOMPARE(responses.Item(1)->GetErrors().Count(), 0);

        // TW1 has two errors with this code but is listed once, and the code is matched in any
        // case.
        responses.LoadForErrorCode(u"qs7"_s);
        QCOMPARE(Vrms(responses), QStringList{u"TW1"_s});
    }

    void temporaryKeysAndSave()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        // Three stored rows make the next number 4, on which the keys expected below depend.
        for (const ResponseRow &row : FilterRows.mid(0, 3))
            Store(database, row);
        VQ7Responses responses;
        responses.SetDataSource(database, false);
        responses.Load(std::nullopt, {}, std::nullopt, {}, VQ7Responses::SortOrder::Vrm);
        QCOMPARE(responses.Count(), 3);
        auto added = std::make_shared<VQ7>();
        added->SetVRM(u"NEW1"_s);
        added->SetEnquiryReference(u"NEWREF"_s);
        QCOMPARE(responses.Add(added), added);
        // A new response gets a temporary key, "VQ7" followed by a number: with three in the list
        // it is 4. The key is found in any case, and the response counts as changed until it is
        // saved.
        QCOMPARE(added->ID(), QStringLiteral("VQ74"));
        QVERIFY(added->IsDirty() && responses.Exists(u"vq74"_s));
        QVERIFY(!responses.Exists(5));
        // After a removal the next new response does not meet VQ74 again.
        responses.Remove(2);
        auto another = std::make_shared<VQ7>();
        another->SetEnquiryReference(u"NEWREF2"_s);
        responses.Add(another);
        QCOMPARE(another->ID(), QStringLiteral("VQ75"));
        auto dropped = std::make_shared<VQ7>();
        responses.Add(dropped);
        dropped->SetIsDeleted(true);
        // Position 1 is A%B, first in VRM order, so this marks a stored response for deletion,
        // while the one above was never stored.
        responses.Item(1)->SetIsDeleted(true);

        responses.Apply();
        // AB2, NEW1 and the response without a VRM remain. A%B is deleted from the table and the
        // dropped one is never written; both leave the list.
        QCOMPARE(responses.Count(), 3);
        QVERIFY(!responses.Exists(u"VQ76"_s));
        // Saving replaces the temporary ID with a permanent one, but the list goes on finding the
        // response under its old key, as the next check shows.
        QCOMPARE(added->ID(), QStringLiteral("VR0000000004"));
        QVERIFY(responses.Exists(u"VQ74"_s));
        // AB1 is still in the table: Remove took it out of the list without deleting its row. The
        // last entry is the response that was given no VRM.
        QCOMPARE(QueryColumn(*database, "SELECT VRM FROM VQ7_Responses ORDER BY VQ7ID"),
                 (QStringList{u"AB1"_s, u"AB2"_s, u"NEW1"_s, u"<null>"_s}));
        QCOMPARE(responses.Find(u"new1"_s), added);
        QCOMPARE(responses.FindByEnquiryReference(u"newref2"_s), another);

        // A list without a database only carries its responses.
        VQ7Responses carrier;
        carrier.Add(std::make_shared<VQ7>());
        carrier.Apply();
        // Without a connection Apply writes nothing, so the response keeps its unsaved state.
        QVERIFY(carrier.Item(1)->IsDirty());
    }

    // The search for responses already stored reads the VRMs in parts, each
    // made up to one of a few lengths with copies of its last VRM: every
    // response is found, whatever the number of VRMs, their letter case or
    // repeats, and only a copy of all four values counts.
    void findsStoredCopiesAmongManyVrms_data()
    {
        // The number of different VRMs searched for. The list itself is larger, 2 * count + 1
        // responses, as each VRM comes twice and one more is added at the end.
        QTest::addColumn<int>("count");
        QTest::newRow("one") << 1;
        QTest::newRow("three-made-up-to-four") << 3;
        QTest::newRow("two-parts") << 503;
    }
    void findsStoredCopiesAmongManyVrms()
    {
        QFETCH(int, count);
        FreshDatabase fresh;
        auto database = fresh.Connect();
        const QDateTime received(QDate(2016, 5, 20), QTime(8, 0));
        {
            // Holds all the stores in one transaction, up to 252 of them for a count of 503. The
            // block ends it before the search begins.
            Transaction storing(*database);
            // Stores only the even numbers, so stored and unknown VRMs alternate and a result
            // shifted by one place would show.
            for (int number = 0; number < count; number += 2)
                Store(database, {u"AB%1"_s.arg(number), u"E1"_s, received});
            storing.Commit();
        }
        VQ7Responses responses;
        responses.SetDataSource(database, false);
        std::vector<bool> expected;
        // Adds the response and its expected answer together, so that both stay at the same
        // position. The reference starts with a small "ref-" where the stored one has "REF-", so a
        // match also depends on ignoring case there.
        const auto add = [&](const QString &vrm, const QDate &event, bool copy) {
            auto response = std::make_shared<VQ7>();
            response->SetVRM(vrm);
            response->SetEnquiryReference(QStringLiteral("ref-") + vrm);
            response->SetDateOfEvent(event);
            response->SetDateOfResponse(received.date());
            responses.Add(response);
            expected.push_back(copy);
        };
        // Every VRM backwards, in lower case, then each again as another
        // response to the same enquiry, then one of another event.
        for (int number = count - 1; number >= 0; --number)
            add(u"ab%1"_s.arg(number), QDate(2016, 4, 1), number % 2 == 0);
        for (int number = 0; number < count; ++number)
            add(u"AB%1"_s.arg(number), QDate(2016, 4, 1), number % 2 == 0);
        // VRM, reference and date of response equal those of the stored AB0; only the event is a
        // day later, so it must not count as a copy.
        add(u"AB0"_s, QDate(2016, 4, 2), false);
        // One answer for each response, in list order. For a count of 3 that is true, false, true
        // for ab2, ab1, ab0, then true, false, true for AB0, AB1, AB2, and false for the last.
        QCOMPARE(responses.FindStoredCopies(), expected);
    }
};

// The class with Q_OBJECT is declared in this source file, so its generated moc code has to be
// included here, after the class.
QUARN_TEST_GUILESS_MAIN(tst_VQ7Responses)
#include "tst_VQ7Responses.moc"
