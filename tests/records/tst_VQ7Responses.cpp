#include "ExpectAppError.h"
#include "FreshDatabase.h"
#include "RecordQueries.h"
#include "TestMain.h"
#include "foundation/ApplicationSettings.h"
#include "platform/Clock.h"
#include "records/VQ7Responses.h"

using namespace Quarn;

namespace {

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
    {"AB1", "E1", QDateTime(QDate(2016, 5, 20), QTime(8, 0)), "X"},
    {"AB2", "E2", QDateTime(QDate(2016, 5, 19), QTime(23, 59, 59))},
    {"A%B", {}, QDateTime(QDate(2016, 5, 14), QTime(0, 0))},
    {"A_C", "O'K", QDateTime(QDate(2016, 5, 13), QTime(23, 59, 59))},
    {"AB1", "E1", QDateTime(QDate(2016, 5, 20), QTime(9, 0)), {}, true},
    {"CD1", "E1", QDateTime(QDate(2016, 5, 20), QTime(0, 0)), "X"},
};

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

QStringList Vrms(const VQ7Responses &responses)
{
    QStringList vrms;
    for (const auto &response : responses)
        vrms << response->VRM();
    return vrms;
}

} // namespace

class tst_VQ7Responses : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::SetNow(QDateTime(QDate(2016, 5, 20), QTime(13, 0))); }
    void cleanup() { Clock::Reset(); }

    void loadFilters_data()
    {
        QTest::addColumn<QVariant>("enquirers"); // invalid: no filter
        QTest::addColumn<QString>("vrm");
        QTest::addColumn<int>("withErrors"); // -1: no condition
        QTest::addColumn<QString>("days");
        QTest::addColumn<QStringList>("expected");
        const QVariant every;
        QTest::newRow("every-option-empty")
            << every << "" << -1 << "" << QStringList{"A%B", "A_C", "AB1", "AB2", "CD1"};
        QTest::newRow("enquirer-list")
            << QVariant(QStringList{"E1"}) << "" << -1 << "" << QStringList{"A%B", "AB1", "CD1"};
        QTest::newRow("enquirer-empty-list")
            << QVariant(QStringList{}) << "" << -1 << "" << QStringList{"A%B"};
        QTest::newRow("enquirer-with-quote")
            << QVariant(QStringList{"O'K"}) << "" << -1 << "" << QStringList{"A%B", "A_C"};
        QTest::newRow("vrm-prefix-any-case")
            << every << "ab" << -1 << "" << QStringList{"AB1", "AB2"};
        QTest::newRow("vrm-percent-is-no-wildcard")
            << every << "A%" << -1 << "" << QStringList{"A%B"};
        QTest::newRow("vrm-underscore-is-no-wildcard")
            << every << "A_" << -1 << "" << QStringList{"A_C"};
        QTest::newRow("vrm-with-quote") << every << "A'" << -1 << "" << QStringList{};
        QTest::newRow("with-errors") << every << "" << 1 << "" << QStringList{"AB1", "CD1"};
        QTest::newRow("without-errors")
            << every << "" << 0 << "" << QStringList{"A%B", "A_C", "AB2"};
        for (const char *today : {"1", "0", "-5", "days", " 1 day"})
            QTest::newRow(qPrintable(QStringLiteral("today-by-%1").arg(QLatin1StringView(today))))
                << every << "" << -1 << today << QStringList{"AB1", "CD1"};
        QTest::newRow("two-days") << every << "" << -1 << "2" << QStringList{"AB1", "AB2", "CD1"};
        QTest::newRow("two-and-a-half-is-two")
            << every << "" << -1 << "2.5" << QStringList{"AB1", "AB2", "CD1"};
        QTest::newRow("seven-days")
            << every << "" << -1 << "7" << QStringList{"A%B", "AB1", "AB2", "CD1"};
        QTest::newRow("every-condition")
            << QVariant(QStringList{"E1", "E2"}) << "A" << 0 << "7" << QStringList{"A%B", "AB2"};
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
        responses.SetDataSource(database, false);
        const EnquirerIds ids =
            enquirers.isValid() ? EnquirerIds(enquirers.toStringList()) : std::nullopt;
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
        for (qsizetype position = 1; position <= responses.Count(); ++position)
            QCOMPARE(keys.at(position - 1), responses.Item(position)->ID());
    }

    void testModeAndOrders()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        for (const ResponseRow &row : FilterRows)
            Store(database, row);
        VQ7Responses responses;
        responses.SetDataSource(database, true);
        responses.Load(std::nullopt, {}, std::nullopt, {}, VQ7Responses::SortOrder::Vrm);
        QCOMPARE(Vrms(responses), QStringList{"AB1"});
        QVERIFY(responses.Item(1)->IsTest());
        QCOMPARE(responses.CountWithoutLoading(), 1);

        responses.SetDataSource(database, false);
        QCOMPARE(responses.CountWithoutLoading(), 5);
        responses.Load(std::nullopt, {}, std::nullopt, {}, VQ7Responses::SortOrder::VrmDescending);
        QCOMPARE(Vrms(responses), (QStringList{"CD1", "AB2", "AB1", "A_C", "A%B"}));
        ExpectAppError(
            [&] {
                responses.Load(
                    std::nullopt, {}, std::nullopt, "3000000000", VQ7Responses::SortOrder::Vrm);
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
        auto exported = Store(database, {"EX1", "E1", QDateTime(QDate(2016, 5, 1), QTime(1, 0))});
        exported->SetOxaExportedDate(QDate(2016, 5, 2));
        exported->Apply();
        auto automatic = Store(database, {"AU1", "E1", QDateTime(QDate(2016, 5, 1), QTime(1, 0))});
        automatic->SetForAutoExport(true);
        automatic->Apply();

        VQ7Responses responses;
        responses.SetDataSource(database, false);
        QCOMPARE(responses.CountExportable({"E1"}, false), 3);
        responses.LoadExportable({"E1"}, false);
        QCOMPARE(Vrms(responses), (QStringList{"A%B", "AB1", "CD1"}));
        QCOMPARE(responses.CountExportable({}, false), 1);
        QCOMPARE(responses.CountExportable({"E1"}, true), 1);
        responses.LoadExportable({"E1"}, true);
        QCOMPARE(Vrms(responses), QStringList{"AU1"});
        QVERIFY(responses.AnyExportable({"E1"}, true));
        QVERIFY(responses.AnyExportable({}, false));
        QVERIFY(!responses.AnyExportable({"E2"}, true));
    }

    void purgeRemovesResponsesWithTheirErrors()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto old = Store(database, {"OLD", "E1", QDateTime(QDate(2016, 5, 9), QTime(23, 59, 59))});
        old->AddError("QS1", "Old error");
        old->SetMake("VW");
        old->Apply();
        auto boundary = Store(database, {"KEEP", "E1", QDateTime(QDate(2016, 5, 10), QTime(0, 0))});
        boundary->AddError("QS1", "Kept error");
        boundary->SetMake("VW");
        boundary->Apply();
        Store(database, {"TEST", "E1", QDateTime(QDate(2016, 5, 1), QTime(0, 0)), {}, true});
        QCOMPARE(TableRows(*database, "OXA_MSG_ERROR"), 2);

        VQ7Responses responses;
        responses.SetDataSource(database, false);
        QCOMPARE(responses.RemoveResponses(QDate(2016, 5, 10), true), 1);
        QCOMPARE(TableRows(*database, "VQ7_Responses"), 3);
        QCOMPARE(responses.RemoveResponses(QDate(2016, 5, 10), false), 1);
        QCOMPARE(TableRows(*database, "VQ7_Responses"), 2);
        QCOMPARE(QueryColumn(*database, "SELECT Description FROM OXA_MSG_ERROR"),
                 QStringList{"Kept error"});
        QCOMPARE(responses.RemoveResponses(QDate(2016, 5, 10), false), 0);
    }

    void countsOverTheTable()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        VQ7Responses responses;
        responses.SetDataSource(database, false);
        QCOMPARE(responses.GetMaxControlReference(), 0);
        Store(database, {"AB1", "E1", QDateTime(QDate(2016, 5, 20), QTime(8, 0)), {}, false, 17});
        Store(database, {"AB2", "E1", QDateTime(QDate(2016, 5, 18), QTime(8, 0)), {}, true, 23});
        QCOMPARE(responses.GetMaxControlReference(), 23);

        QCOMPARE(responses.CountofDuplicateResponses(
                     "ref-ab1", "ab1", QDate(2016, 4, 1), QDate(2016, 5, 20)),
                 1);
        QCOMPARE(responses.CountofDuplicateResponses(
                     "REF-AB1", "AB1", QDate(2016, 4, 2), QDate(2016, 5, 20)),
                 0);
        QCOMPARE(responses.ResponsesReceivedInPeriod(QDate(2016, 5, 20), QDate(2016, 5, 20)), 1);
        QCOMPARE(responses.ResponsesReceivedInPeriod("17/05/2016", QDate(2016, 5, 19)), 0);
        QVERIFY_THROWS_EXCEPTION(AppError,
                                 responses.ResponsesReceivedInPeriod("soon", QDate(2016, 5, 19)));

        responses.LoadByControlReference(23);
        QCOMPARE(Vrms(responses), QStringList{"AB2"});

        CurrentDatabase = database;
        ApplicationSettings::Instance().SetRunInTestMode(true);
        QCOMPARE(CountResponsesReceivedInPeriod(QDate(2016, 5, 1), QDate(2016, 5, 31)), 1);
        CurrentDatabase.reset();
        QCOMPARE(CountResponsesReceivedInPeriod(QVariant(), QDate(2016, 5, 31)), 0);
        QCOMPARE(CountResponsesReceivedInPeriod(QDate(2016, 5, 1), QVariant()), 0);
        ApplicationSettings::Instance().SetRunInTestMode(false);
    }

    void loadsByTimeReceivedAndByErrorCode()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        auto twice = Store(database, {"TW1", "B", QDateTime(QDate(2016, 5, 19), QTime(8, 0))});
        twice->AddError("QS7", "First of two");
        twice->AddError("QS7", "Second of two");
        twice->SetMake("VW");
        twice->Apply();
        Store(database, {"AA1", "A", QDateTime(QDate(2016, 5, 19), QTime(9, 0))});
        Store(database, {"AA0", "A", QDateTime(QDate(2016, 5, 19), QTime(9, 0))});
        Store(database, {"LATE", "A", QDateTime(QDate(2016, 5, 20), QTime(0, 0))});

        VQ7Responses responses;
        responses.SetDataSource(database, false);
        responses.LoadByWhenReceived(QDate(2016, 5, 19), QDate(2016, 5, 19));
        QCOMPARE(Vrms(responses), (QStringList{"AA0", "AA1", "TW1"}));
        QCOMPARE(responses.Item(3)->GetErrors().Count(), 2);
        QCOMPARE(responses.Item(1)->GetErrors().Count(), 0);

        responses.LoadForErrorCode("qs7");
        QCOMPARE(Vrms(responses), QStringList{"TW1"});
    }

    void temporaryKeysAndSave()
    {
        FreshDatabase fresh;
        auto database = fresh.Connect();
        for (const ResponseRow &row : FilterRows.mid(0, 3))
            Store(database, row);
        VQ7Responses responses;
        responses.SetDataSource(database, false);
        responses.Load(std::nullopt, {}, std::nullopt, {}, VQ7Responses::SortOrder::Vrm);
        QCOMPARE(responses.Count(), 3);
        auto added = std::make_shared<VQ7>();
        added->SetVRM("NEW1");
        added->SetEnquiryReference("NEWREF");
        QCOMPARE(responses.Add(added), added);
        QCOMPARE(added->ID(), QStringLiteral("VQ74"));
        QVERIFY(added->IsDirty() && responses.Exists("vq74"));
        QVERIFY(!responses.Exists(5));
        // After a removal the next new response does not meet VQ74 again.
        responses.Remove(2);
        auto another = std::make_shared<VQ7>();
        another->SetEnquiryReference("NEWREF2");
        responses.Add(another);
        QCOMPARE(another->ID(), QStringLiteral("VQ75"));
        auto dropped = std::make_shared<VQ7>();
        responses.Add(dropped);
        dropped->SetIsDeleted(true);
        responses.Item(1)->SetIsDeleted(true);

        responses.Apply();
        QCOMPARE(responses.Count(), 3);
        QVERIFY(!responses.Exists("VQ76"));
        QCOMPARE(added->ID(), QStringLiteral("VR0000000004"));
        QVERIFY(responses.Exists("VQ74"));
        QCOMPARE(QueryColumn(*database, "SELECT VRM FROM VQ7_Responses ORDER BY VQ7ID"),
                 (QStringList{"AB1", "AB2", "NEW1", "<null>"}));
        QCOMPARE(responses.Find("new1"), added);
        QCOMPARE(responses.FindByEnquiryReference("newref2"), another);

        // A list without a database only carries its responses.
        VQ7Responses carrier;
        carrier.Add(std::make_shared<VQ7>());
        carrier.Apply();
        QVERIFY(carrier.Item(1)->IsDirty());
    }
};

QUARN_TEST_GUILESS_MAIN(tst_VQ7Responses)
#include "tst_VQ7Responses.moc"
