/*
 * Checks how keeper responses are collected from the service, and how a single response element is
 * read. The collecting tests store sent enquiries through a TransmissionFixture, queue or script
 * answers on its server double, call RequestVehicleResponsesFromQuarnServer, and then compare log
 * lines, results, stored rows and the server's own lists. Answers must be queued before that call,
 * because it runs the exchange from the first request to the acknowledgement. The reading tests
 * need no exchange: they write a ServerKeeperResponse as text and hand it to ReadVQ7Response, or
 * question a ReplyElement directly.
 */
#include "FreshDatabase.h"
#include "QuarnServerDouble.h"
#include "QuarnServerReplyWriter.h"
#include "TestMain.h"
#include "TestRows.h"
#include "TransmissionFixture.h"
#include "link/QuarnVQ7.h"
#include "link/ReplyElement.h"
#include "platform/Clock.h"
#include "records/VQ3.h"
#include "records/VQ7.h"
#include "records/VQ7Responses.h"
#include "store/CDataBase.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

using namespace Quarn;

// Lets Qt's meta-type system carry a scripted answer, which is how failures_data hands it to
// failures as a column.
Q_DECLARE_METATYPE(Quarn::ScriptedAnswer)

namespace {

// At eight in the morning UTC the local day is 19 March in zones from eight hours behind UTC
// eastwards, so the tests that compare only the day do not hang on the machine's zone.
const QDateTime ResponseTime(QDate(2024, 3, 19), QTime(8, 0), Qt::UTC);

// The server's answer to a stored enquiry.
ServerKeeperResponse AnswerTo(const VQ3 &enquiry, const QDateTime &dateOfResponse = ResponseTime)
{
    ReceivedEnquiry received;
    // This is the batch the enquiry was sent under, such as 5. It is not the reference the
    // response is later collected under, such as 500; the two numbers are independent.
    received.controlReference = enquiry.ControlReference();
    // The time of day is dropped here: the event travels as a plain ISO day such as 2024-03-14.
    received.dateOfEvent = enquiry.DateOfEvent().toDate().toString(Qt::ISODate);
    received.vrm = enquiry.VRM();
    received.enquiryReference = enquiry.EnquiryReference();
    return ServerKeeperResponse::AnswerTo(received, dateOfResponse);
}

// The stored responses of a control reference, in the order stored.
std::shared_ptr<VQ7Responses> StoredUnder(qint32 controlReference)
{
    // Takes its connection from CurrentDatabase, whereas StoredResponses is given one. The
    // reference expected here is the collecting one, not the enquiry's batch.
    auto responses = std::make_shared<VQ7Responses>();
    responses->SetDataSource(CurrentDatabase, false);
    responses->LoadByControlReference(controlReference);
    return responses;
}

// The connection is a parameter so that a test can count through a second one and learn what is
// visible outside the connection that does the storing.
int StoredResponses(CDataBase &database)
{
    return QueryValue(database, "SELECT COUNT(*) FROM VQ7_Responses").toInt();
}

// One response element read as the client reads it, with trimming on.
std::shared_ptr<VQ7> Read(const ServerKeeperResponse &response)
{
    // 42 stands for the reference the response is collected under. It is passed in beside the
    // element, so it must not be confused with the control reference written inside it, which
    // readsTheElement sets to 7.
    return ReadVQ7Response(WriteKeeperResponses({response}), 42, false, true);
}

// The server's answer, every field filled, to an enquiry of AB10CDE on 14
// March 2024 sent under the control reference.
ServerKeeperResponse AnswerWithEveryField(qint32 controlReference, const QString &reference)
{
    ReceivedEnquiry enquiry;
    enquiry.controlReference = controlReference;
    enquiry.dateOfEvent = QStringLiteral("2024-03-14");
    enquiry.vrm = QStringLiteral("AB10CDE");
    enquiry.enquiryReference = reference;
    return ServerKeeperResponse::AnswerTo(enquiry, ResponseTime);
}

// Everything the reading sets, as text, errors last.
QStringList ReadFields(const VQ7 &read)
{
    // Keeps the time of day as well as the date, so readings that differ only in the hour count as
    // different. A null date becomes an empty string.
    const auto day = [](const QVariant &value) {
        return value.toDateTime().toString(Qt::ISODate);
    };
    QStringList fields{QString::number(read.VQ3Controlreference()),
                       day(read.DateOfResponse()),
                       read.HardcopyCode(),
                       day(read.DateOfEvent()),
                       read.EnquiryReference(),
                       read.VRM(),
                       read.Title(),
                       read.KeeperName1(),
                       read.KeeperName2(),
                       read.CompanyName(),
                       read.OtherName(),
                       read.KeeperNameCode(),
                       read.KeeperTitleCode(),
                       read.KeeperAddress1(),
                       read.KeeperAddress2(),
                       read.KeeperAddress3(),
                       read.KeeperAddress4(),
                       read.KeeperPostTown(),
                       read.KeeperPostCode(),
                       read.Make(),
                       read.Model(),
                       read.Engine(),
                       read.EngineCapacity(),
                       read.VIN(),
                       read.Colour(),
                       read.TaxationCategory(),
                       read.SeatingCapacity(),
                       day(read.DateOfLicenseExpiry()),
                       day(read.DateFirstRegistered()),
                       day(read.DateOfRecovery()),
                       day(read.DateOfTheft()),
                       day(read.DateofExport()),
                       day(read.DateofScrap()),
                       day(read.DateLastKeeperChange()),
                       QString::number(read.NumberOfKeepers()),
                       read.TORVERRCode()};
    // The number of errors varies, so they go last; otherwise one extra error would shift the
    // fields after it and hide which one really differs.
    for (const auto &error : read.GetErrors())
        fields.append(error->ErrorCode() + QLatin1Char('|') + error->Description());
    return fields;
}

} // namespace

class TestQuarnVQ7 : public QObject
{
    Q_OBJECT

private slots:
    // One reply carries three cases: an enquiry with enquirer details, one without, and a response
    // that fits no enquiry. All three must be stored, and stored before the reference is
    // acknowledged.
    void collectsMatchesStoresThenAcknowledges()
    {
        TransmissionFixture run;
        run.AddEnquirer(QStringLiteral("ENQ01"), QStringLiteral("Acme"));
        // 5 is the batch the enquiry was sent under. The last argument marks it for automatic
        // export, which the stored response must take over.
        const auto imported = run.AddSentEnquiry(u"AB10CDE"_s, u"R1"_s, 5, u"ENQ01"_s, true);
        imported->SetEnquirerName(QStringLiteral("Acme"));
        imported->SetEnquiryCode(QStringLiteral("RC1"));
        imported->SetEnquiryCodeDesc(QStringLiteral("Parking"));
        // Applied before the collecting run, because the response is expected to carry the name,
        // code and description given to the enquiry here.
        imported->Apply();
        const auto keyed = run.AddSentEnquiry(u"AB11CDE"_s, u"R2"_s, 5);
        // Starting from the second enquiry's answer keeps batch 5, so only the vehicle and the
        // reference fail to match. That gives the logged key ZZ99ZZZ,NOSUCH,5.
        ServerKeeperResponse stranger = AnswerTo(*keyed);
        stranger.vrm = QStringLiteral("ZZ99ZZZ");
        stranger.enquiryReference = QStringLiteral("NOSUCH");
        // 500 is the reference the server offers all three responses under, although their
        // enquiries went out in batch 5.
        run.Server().QueueResponsesFor(500, {AnswerTo(*imported), AnswerTo(*keyed), stranger});
        // A second connection to the same file shows what an outsider would find at a given
        // moment, without sharing the state of the connection under test.
        const auto other = run.File().Connect();
        // Starts at -1 so that an acknowledgement that was never sent is told apart from one sent
        // while no rows were stored, which would give 0.
        int storedWhenAcknowledged = -1;
        // Counts the rows at the moment the acknowledgement request arrives. Counting after the
        // run would show the same 3 rows even if the order of storing and acknowledging were
        // reversed.
        connect(&run.Server(), &QuarnServerDouble::RequestReceived, this, [&](int index) {
            if (run.Server().Requests().at(index).messageType == QLatin1String("VQ7Complete"))
                storedWhenAcknowledged = StoredResponses(*other);
        });

        RequestVehicleResponsesFromQuarnServer(run.Log(), run.Results());

        // The rows have to be there first: once a reference is acknowledged the server has no
        // reason to offer it again, so a failure between an early acknowledgement and the commit
        // would lose the responses.
        QCOMPARE(storedWhenAcknowledged, 3);
        QCOMPARE(run.Server().State().AcknowledgedResponseReferences(), QList<qint32>{500});
        QVERIFY(run.Results().FatalVQ7ErrorMessage().isEmpty());
        QCOMPARE(run.Results().VQ7sReceived(), 3);
        // The order of these lines is part of the check: the reply is processed in full, then the
        // unmatched response is reported, then the commit, and only then the acknowledgement.
        QCOMPARE(
            run.StepLines(64),
            QStringList({u"Quarn Vehicle Keeper Response"_s,
                         u"Getting Available Control References to request"_s,
                         u"1 Ctrl references returned"_s,
                         u"Requesting VQ7s for VQ3 control reference 500 from QUARN service"_s,
                         u"Processing 3 responses returned with control reference 500"_s,
                         u"Finished processing returned responses"_s,
                         u"Could not find a matched VQ3 for ZZ99ZZZ,NOSUCH,5"_s,
                         u"3 Responses received under control reference 500 and committed "
                         u"to system"_s,
                         u"Sending acknowledgment for VQ7s on control reference 500"_s,
                         u"Acknowledgment for VQ7s on control reference 500 sent successfully"_s,
                         u"Control reference 500 acknowledged with QUARN service"_s}));
        QCOMPARE(
            run.Lines(32),
            QStringList({u"Requesting Vehicle Responses"_s, u"3 Vehicle Responses received"_s}));

        const auto stored = StoredUnder(500);
        QCOMPARE(stored->Count(), 3);
        const auto first = stored->FindByEnquiryReference(u"R1"_s);
        QCOMPARE(first->EnquirerId(), QStringLiteral("ENQ01"));
        QCOMPARE(first->EnquirerName(), QStringLiteral("Acme"));
        QCOMPARE(first->EnquiryCode(), QStringLiteral("RC1"));
        QCOMPARE(first->EnquiryCodeDesc(), QStringLiteral("Parking"));
        QVERIFY(first->ForAutoExport());
        QCOMPARE(first->KeeperName1(), QStringLiteral("SMITH"));
        QCOMPARE(first->DateOfResponse().toDate(), QDate(2024, 3, 19));
        // The second enquiry was added without the export flag, so the flag must come from each
        // response's own enquiry and not from its neighbour in the reply.
        QVERIFY(!stored->FindByEnquiryReference(u"R2"_s)->ForAutoExport());
        // A response without an enquiry is still kept. It has no enquirer to take over, so that
        // field stays empty.
        QVERIFY(stored->FindByEnquiryReference(u"NOSUCH"_s)->EnquirerId().isEmpty());
        QCOMPARE(run.Enquiry(imported->ID())->ResponseReceived(), 1);
        QCOMPARE(run.Enquiry(keyed->ID())->ResponseReceived(), 1);
    }

    // A second response to the same enquiry in one reply belongs to it too.
    void secondResponseKeepsTheEnquirer()
    {
        TransmissionFixture run;
        const auto enquiry = run.AddSentEnquiry(u"AB10CDE"_s, u"R1"_s, 5, u"ENQ01"_s, true);
        // Set after the enquiry was added and written by Apply, so that both responses have a code
        // to inherit as well as an enquirer and a flag.
        enquiry->SetEnquiryCode(QStringLiteral("RC1"));
        enquiry->Apply();
        // The two answers agree in vehicle, reference and batch and differ only in the date of
        // response, 19 and 20 March. Both must be kept as separate rows.
        run.Server().QueueResponsesFor(
            500, {AnswerTo(*enquiry), AnswerTo(*enquiry, ResponseTime.addDays(1))});

        RequestVehicleResponsesFromQuarnServer(run.Log(), run.Results());

        const auto stored = StoredUnder(500);
        QCOMPARE(stored->Count(), 2);
        // Matching the first response must not use the enquiry up. If it did, the second row would
        // be stored without enquirer, code and export flag.
        for (const auto &response : *stored) {
            QCOMPARE(response->EnquirerId(), QStringLiteral("ENQ01"));
            QCOMPARE(response->EnquiryCode(), QStringLiteral("RC1"));
            QVERIFY(response->ForAutoExport());
        }
    }

    // The server offers a reference again when its acknowledgement was lost;
    // what was stored is not stored twice, and the reference is acknowledged.
    void lostAcknowledgement()
    {
        TransmissionFixture run;
        const auto first = run.AddSentEnquiry(u"AB10CDE"_s, u"R1"_s, 5);
        const auto second = run.AddSentEnquiry(u"AB11CDE"_s, u"R2"_s, 5);
        run.Server().QueueResponsesFor(500, {AnswerTo(*first), AnswerTo(*second)});
        // Only the acknowledgement is disturbed. The list of references and the fetch are answered
        // normally, so the rows are already stored when the connection closes.
        run.Server().Script(ScriptedAnswer::CloseWithoutAnswer(), u"VQ7Complete"_s);

        RequestVehicleResponsesFromQuarnServer(run.Log(), run.Results());

        // The failed acknowledgement must not undo the commit: both rows stay and both count as
        // received.
        QCOMPARE(StoredResponses(run.Database()), 2);
        QCOMPARE(run.Results().VQ7sReceived(), 2);
        // No reply came: the failure is the connection's, not the service's.
        QCOMPARE(run.Results().FatalVQ7ErrorMessage(),
                 u"Connection to QUARN service failed (No reply came on the connection; the "
                 u"request is not "
                 "sent a second time)"_s);
        QCOMPARE(run.Lines(256),
                 QStringList({u"OX001:Connection to QUARN service failed (No reply came on the "
                              u"connection; the request is not sent a second time)"_s,
                              u"Control reference 500 FAILED to be acknowledged with QUARN "
                              u"service"_s}));
        // From the server's side nothing was confirmed, so 500 is still waiting and will be
        // offered to the next run.
        QCOMPARE(run.Server().State().WaitingResponseReferences(), QList<qint32>{500});

        // One more arrives under the same reference before the next run.
        const auto third = run.AddSentEnquiry(u"AB12CDE"_s, u"R3"_s, 5);
        // Adds to what already waits under 500, so the next reply holds three responses: R1 and
        // R2, which are stored, and R3, which is new.
        run.Server().QueueResponsesFor(500, {AnswerTo(*third)});
        // A fresh results object keeps the first run's fatal message and its count of 2 out of the
        // checks on the second run.
        TransmissionResults again;
        // The log is shared by both runs, so its length is noted here to look only at the lines
        // the second run adds.
        const qsizetype linesBefore = run.Log().Count();
        RequestVehicleResponsesFromQuarnServer(run.Log(), again);

        QVERIFY(again.FatalVQ7ErrorMessage().isEmpty());
        // Counts what was newly stored and not what the reply held: 1 of 3. The table then has 2 +
        // 1 = 3 rows.
        QCOMPARE(again.VQ7sReceived(), 1);
        QCOMPARE(StoredResponses(run.Database()), 3);
        QCOMPARE(run.Server().State().AcknowledgedResponseReferences(), QList<qint32>{500});
        const QStringList lines = run.LinesAfter(linesBefore);
        QVERIFY(lines.contains(u"VQ7 for AB10CDE,R1 is already in the system and was not received "
                               u"from the QUARN service"_s));
        QVERIFY(lines.contains(u"VQ7 for AB11CDE,R2 is already in the system and was not received "
                               u"from the QUARN service"_s));
        QVERIFY(lines.contains(u"1 Responses received under control reference 500 and committed "
                               u"to system"_s));
    }

    // Qt Test runs failures once for each row added here. Every row starts from the same two
    // waiting references, 500 and 501, and replaces the server's answer to one message type.
    void failures_data()
    {
        QTest::addColumn<QString>("messageType");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QStringList>("errorLines");
        QTest::addColumn<QString>("fatalText");
        // The references asked for, in the order of the requests. This shows whether the run
        // stopped at 500 or went on to 501.
        QTest::addColumn<QStringList>("fetched");
        // Each reference has a single response queued, so the length of this list is also the
        // number of rows expected in the database.
        QTest::addColumn<QList<qint32>>("acknowledged");
        QTest::addColumn<QString>("lastProgressLine");

        const QString reported =
            QStringLiteral("QUARN Service reported errors - please see log of details");
        // With the list of references itself refused, nothing is known to fetch, so both lists
        // stay empty.
        AddRow("no-references",
               QStringLiteral("VQ7AvailableRequest"),
               ScriptedAnswer::Error({{u"QS100"_s, u"Busy"_s}}),
               QStringList(
                   {u"QUARN_MSG_VQ7_AVAILABLE returned errors or warnings"_s, u"QS100:Busy"_s}),
               reported,
               QStringList(),
               QList<qint32>(),
               QStringLiteral("No Vehicle Responses received"));
        // A refused fetch ends the run: 500 was asked for, and 501 is not tried although it is
        // waiting.
        AddRow("fetch-refused",
               QStringLiteral("VQ7Request"),
               ScriptedAnswer::Error({{u"QS701"_s, u"Not waiting"_s}}),
               QStringList(u"QS701:Not waiting"_s),
               reported,
               QStringList(u"500"_s),
               QList<qint32>(),
               QStringLiteral("No Vehicle Responses received"));
        // A reply without responses is nothing to acknowledge; the next
        // reference is fetched.
        AddRow("empty-reply",
               QStringLiteral("VQ7Request"),
               ScriptedAnswer::Ack(),
               QStringList(),
               QString(),
               QStringList({u"500"_s, u"501"_s}),
               QList<qint32>{501},
               QStringLiteral("1 Vehicle Response received"));
        ServerKeeperResponse unreadable;
        unreadable.vrm = QStringLiteral("AB10CDE");
        // The number of keepers is held as a qint16, whose largest value is 32767. 99999999 reads
        // as a number but does not fit, which gives the Overflow expected below.
        unreadable.numberOfPreviousKeepers = QStringLiteral("99999999");
        // An error ends the step before its summary.
        AddRow("unreadable-number",
               QStringLiteral("VQ7Request"),
               ScriptedAnswer::Ack(WriteKeeperResponses({unreadable}), 500),
               QStringList(u"Overflow"_s),
               QStringLiteral("Overflow"),
               QStringList(u"500"_s),
               QList<qint32>(),
               QStringLiteral("Requesting Vehicle Responses"));
    }

    void failures()
    {
        QFETCH(QString, messageType);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QStringList, errorLines);
        QFETCH(QString, fatalText);
        QFETCH(QStringList, fetched);
        QFETCH(QList<qint32>, acknowledged);
        QFETCH(QString, lastProgressLine);

        // The fixture is built anew for each row, so no reference, stored response or log line
        // carries over from the row before.
        TransmissionFixture run;
        const auto first = run.AddSentEnquiry(u"AB10CDE"_s, u"R1"_s, 5);
        const auto second = run.AddSentEnquiry(u"AB11CDE"_s, u"R2"_s, 6);
        run.Server().QueueResponsesFor(500, {AnswerTo(*first)});
        run.Server().QueueResponsesFor(501, {AnswerTo(*second)});
        // The script stands in for one answer only. In the empty-reply row the fetch of 500 gets
        // the bare Ack, and the fetch of 501 then gets its queued response.
        run.Server().Script(answer, messageType);

        RequestVehicleResponsesFromQuarnServer(run.Log(), run.Results());

        QCOMPARE(run.Lines(256), errorLines);
        QCOMPARE(run.Results().FatalVQ7ErrorMessage(), fatalText);
        QStringList references;
        // Takes the references from the request bodies the server received, so this checks what
        // was really sent and not what the log says was sent.
        for (const ReceivedRequest &request : run.Server().RequestsOf(u"VQ7Request"_s))
            references.append(request.bodyControlReference);
        QCOMPARE(references, fetched);
        QCOMPARE(run.Server().State().AcknowledgedResponseReferences(), acknowledged);
        // Stored and acknowledged must go together: a reference that failed leaves no rows behind,
        // and one that succeeded leaves exactly its own.
        QCOMPARE(StoredResponses(run.Database()), acknowledged.size());
        // Matters most for the overflow row, where the error arises while a reply is being
        // processed. A transaction left open would hold up later work on the connection.
        QVERIFY(!run.Database().IsInTransaction());
        QCOMPARE(run.Lines(32).last(), lastProgressLine);
    }

    // The reply header's reference is the one stored and acknowledged.
    void replyHeaderReferenceIsAcknowledged()
    {
        TransmissionFixture run;
        const auto enquiry = run.AddSentEnquiry(u"AB10CDE"_s, u"R1"_s, 5);
        // Queued without responses, so that 500 is offered and fetched while the content comes
        // from the scripted reply, whose header says 900.
        run.Server().QueueResponsesFor(500, {});
        run.Server().Script(ScriptedAnswer::Ack(WriteKeeperResponses({AnswerTo(*enquiry)}), 900),
                            u"VQ7Request"_s);
        // 900 was never queued on the server double, so the answer to its acknowledgement is
        // scripted as well.
        run.Server().Script(ScriptedAnswer::Ack(), u"VQ7Complete"_s);

        RequestVehicleResponsesFromQuarnServer(run.Log(), run.Results());

        QCOMPARE(run.Server().LastRequest().messageType, QStringLiteral("VQ7Complete"));
        // The client asked for 500 and was answered with 900. From then on the header's number
        // counts, both for the acknowledgement and for the stored row.
        QCOMPARE(run.Server().LastRequest().bodyControlReference, QStringLiteral("900"));
        QCOMPARE(StoredUnder(900)->Count(), 1);
        QCOMPARE(run.Enquiry(enquiry->ID())->ResponseReceived(), 1);
    }

    // A response names the batch of its enquiry; an enquiry of another batch
    // is not the one it answers.
    void batchOfTheEnquiryMustMatch()
    {
        TransmissionFixture run;
        const auto enquiry = run.AddSentEnquiry(u"AB10CDE"_s, u"R1"_s, 5);
        ServerKeeperResponse response = AnswerTo(*enquiry);
        // Vehicle and reference still agree with the enquiry; only the batch differs, 6 against 5.
        // That alone must prevent the match.
        response.controlReference = QStringLiteral("6");
        run.Server().QueueResponsesFor(500, {response});

        RequestVehicleResponsesFromQuarnServer(run.Log(), run.Results());

        QVERIFY(run.StepLines(64).contains(u"Could not find a matched VQ3 for AB10CDE,R1,6"_s));
        // The enquiry stays open at 0, as nothing has answered it, while the response itself is
        // still stored under 500.
        QCOMPARE(run.Enquiry(enquiry->ID())->ResponseReceived(), 0);
        QCOMPARE(StoredUnder(500)->Count(), 1);
    }

    void keeperCodes_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("companyName");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("nameCode");
        QTest::addColumn<QString>("titleCode");
        // A company name outranks the title: "Mrs" alone would give 3 and 2, but together with
        // ACME LTD both codes are 5.
        AddRow("company", "Mrs", "ACME LTD", "", "5", "5");
        AddRow("other-name", "", "", "THE TRUSTEES", "5", "5");
        // Without a company or other name the name code is 3 and the title decides the second
        // code. The upper-case "MRS" is recognised as well.
        AddRow("mrs", "MRS", "", "", "3", "2");
        AddRow("miss", "Miss", "", "", "3", "3");
        AddRow("mr", "Mr", "", "", "3", "1");
        // A title outside the recognised ones gives 0, the same as no title at all.
        AddRow("dr", "Dr", "", "", "3", "0");
        AddRow("no-title", "", "", "", "3", "0");
    }

    void keeperCodes()
    {
        QFETCH(QString, title);
        QFETCH(QString, companyName);
        QFETCH(QString, other);
        QFETCH(QString, nameCode);
        QFETCH(QString, titleCode);
        ServerKeeperResponse response;
        response.title = title;
        response.companyName = companyName;
        response.other = other;
        const auto read = Read(response);
        QCOMPARE(read->KeeperNameCode(), nameCode);
        QCOMPARE(read->KeeperTitleCode(), titleCode);
    }

    void readsTheElement()
    {
        // The ampersand has to be escaped when written and restored when read, so the reference
        // must come back as R&1.
        ServerKeeperResponse response = AnswerWithEveryField(7, QStringLiteral("R&1"));
        response.surname = QStringLiteral("**SMITH**");
        response.make = QStringLiteral("FORD*");
        response.numberOfPreviousKeepers = QStringLiteral("2.5");
        response.dateOfTheft = QStringLiteral("2023-01-02");

        // With the clock held still, the time of receipt can be compared exactly.
        Clock::SetNow(TransmissionFixture::Now);
        const auto read = Read(response);
        // Reset before the comparisons, because a failing QCOMPARE returns from the function at
        // once and would leave the fixed time in force for the tests that follow.
        Clock::SetNow(QDateTime());

        QCOMPARE(read->ControlReference(), 42);
        QCOMPARE(read->VQ3Controlreference(), 7);
        QCOMPARE(read->EnquiryReference(), QStringLiteral("R&1"));
        QCOMPARE(read->VRM(), QStringLiteral("AB10CDE"));
        QCOMPARE(read->DateOfEvent().toDate(), QDate(2024, 3, 14));
        QCOMPARE(read->DateOfResponse().toDate(), QDate(2024, 3, 19));
        QCOMPARE(read->WhenPrepared().toDate(), QDate(2024, 3, 19));
        QCOMPARE(read->WhenReceived().toDateTime(), TransmissionFixture::Now);
        // Asterisks go from the keeper's name and address only.
        QCOMPARE(read->KeeperName1(), QStringLiteral("SMITH"));
        QCOMPARE(read->Make(), QStringLiteral("FORD*"));
        // The one capacity in the element fills two fields: EngineCapacity and Engine must both
        // read 1596.
        QCOMPARE(read->EngineCapacity(), QStringLiteral("1596"));
        QCOMPARE(read->Engine(), QStringLiteral("1596"));
        QCOMPARE(read->TaxationCategory(), QStringLiteral("PLG"));
        QCOMPARE(read->KeeperPostTown(), QStringLiteral("SWANSEA"));
        QCOMPARE(read->DateOfTheft().toDate(), QDate(2023, 1, 2));
        QCOMPARE(read->DateLastKeeperChange().toDate(), QDate(2014, 7, 19));
        // Halves go to the even neighbour.
        QCOMPARE(read->NumberOfKeepers(), qint16(2));
        // No paper flag and no errors were sent, so both codes must stay empty and not fall back
        // to some default.
        QVERIFY(read->HardcopyCode().isEmpty());
        QVERIFY(read->TORVERRCode().isEmpty());
        QCOMPARE(read->GetErrors().Count(), 0);
    }

    // The element is read in one pass where its tags allow; every form must
    // read as the search for each value reads it, including the forms that
    // fall back to that search.
    void onePassReadsAsTheSearches_data()
    {
        QTest::addColumn<QString>("element");
        // The reference contains &, < and >, so the unchanged element already has entities to
        // decode.
        ServerKeeperResponse full = AnswerWithEveryField(12, QStringLiteral("R&<1>"));
        full.title = QStringLiteral("Mrs");
        full.surname = QStringLiteral("**O'NEIL**");
        full.companyName = QStringLiteral("A:Other Ltd");
        full.dateOfTheft = QStringLiteral("2023-01-02");
        full.dateOfExport = QStringLiteral("2023-01-02T23:30:00+02:00");
        full.numberOfPreviousKeepers = QStringLiteral("3");
        full.errors = {{u"E2204"_s, u"MOD"_s}};
        const QString written = WriteKeeperResponses({full});
        // Works on a copy, so each row changes the text as first written. Every occurrence is
        // replaced, and a text that does not occur changes nothing without any warning: if the
        // writer's output changes, such a row would just repeat as-written.
        const auto with = [&written](const char *from, const char *to) {
            QString changed = written;
            return changed.replace(QString::fromLatin1(from), QString::fromLatin1(to));
        };
        AddRow("as-written", written);
        AddRow("tags-in-other-case", with("<Title>Mrs</Title>", "<TITLE>Mrs</title>"));
        AddRow("prefixed-only", with("<Title>Mrs</Title>", "<q:Title>Mrs</q:Title>"));
        AddRow("prefixed-after-plain", with("<Make>", "<q:Make>X</q:Make><Make>"));
        // The search takes a colon before the name, even in a text, for a prefix.
        AddRow("name-after-colon-in-text",
               with("<VIN>", "<Note>p:Colour</Note>p:Colour><VIN>")
                   .remove(QRegularExpression(QStringLiteral("<Colour>[^<]*</Colour>"))));
        AddRow("start-without-end", with("</Model>", ""));
        // Gives a Make inside a Make, where the first end tag belongs to the inner one. Both ways
        // of reading must settle on the same value.
        AddRow("nested-same-name", with("<Make>", "<Make><Make>IN</Make>"));
        AddRow("attribute", with("<Title>", "<Title lang=\"en\">"));
        AddRow("comment", with("<VIN>", "<!-- x --><VIN>"));
        AddRow("tag-inside-value", with("<Surname>", "<Surname><b>B</b>"));
        // Moves a Title with another value in front of KeeperName, so a reading that ignores the
        // enclosing element would show up as a difference.
        AddRow("name-outside-its-scope",
               with("<KeeperName><Title>Mrs</Title>", "<Title>Miss</Title><KeeperName>"));
        // Both the start and the end tag are renamed, so the element stays well formed but has no
        // VQ3 part to look in.
        AddRow("no-vq3", with("<VQ3>", "<VQ4>").replace(u"</VQ3>"_s, u"</VQ4>"_s));
        AddRow("error-without-end", with("</ErrorMessage>", ""));
        // "#" stands for a long s, which folds to "s".
        AddRow("folded-letter", with("<Surname>", "<#urname>"));
        AddRow("lone-angle", with("<Model>", "< Model>"));
        AddRow("empty-element", with("<Title>Mrs</Title>", "<Title/>"));
        AddRow("empty-scope", with("<KeeperAddress>", "<KeeperAddress/><KeeperAddress>"));
        // Dates in digits are read where they stand, any other form as before.
        AddRow("date-then-text",
               with("2023-01-02</DateOfTheft>", "2023-01-02 or so</DateOfTheft>"));
        // The end tag is part of the search text because DateOfExport begins with the same ten
        // characters and must stay as it is. 30 February has the right shape but is no date.
        AddRow("date-not-in-the-calendar",
               with("2023-01-02</DateOfTheft>", "2023-02-30</DateOfTheft>"));
        AddRow("date-not-digits", with("2023-01-02</DateOfTheft>", "2023-1-02x</DateOfTheft>"));
        AddRow("date-and-time-lower-t",
               with("2023-01-02</DateOfTheft>", "2023-01-02t10:20:30</DateOfTheft>"));
        AddRow("date-short", with("2023-01-02</DateOfTheft>", "2023-01-2</DateOfTheft>"));
        AddRow("date-empty", with("2023-01-02</DateOfTheft>", "</DateOfTheft>"));
        AddRow("paper-flag-one", with("<HardCopyIndicator>false<", "<HardCopyIndicator>1<"));
        AddRow("paper-flag-empty", with("<HardCopyIndicator>false<", "<HardCopyIndicator><"));
        AddRow("paper-flag-entity",
               with("<HardCopyIndicator>false<", "<HardCopyIndicator>&amp;t<"));
        AddRow("date-with-entity",
               with("2023-01-02</DateOfTheft>", "2023&#45;01-02</DateOfTheft>"));
    }

    void onePassReadsAsTheSearches()
    {
        QFETCH(QString, element);
        element.replace(QLatin1Char('#'), QChar(0x017F));
        // The second argument of ReplyElement chooses between the index built in one pass and a
        // search for each value. The text and the other arguments are equal, so any difference
        // comes from that choice.
        const auto indexed = ReadVQ7Response(ReplyElement(element, true), 42, false, true);
        const auto searched = ReadVQ7Response(ReplyElement(element, false), 42, false, true);
        // Proves only that the two ways agree, not that the values are right; readsTheElement
        // checks the values themselves.
        QCOMPARE(ReadFields(*indexed), ReadFields(*searched));
        // Read in place of the element before it, as a reply's elements are:
        // nothing of that one may play a part, whether it was indexed or not.
        const QString before = WriteKeeperResponses({AnswerWithEveryField(7, u"OTHER"_s)});
        for (const QString &other : {before, u"<R><!-- x --><Make>Y</Make>:Title</R>"_s}) {
            ReplyElement reused(other);
            // Read without a second argument must behave like a fresh indexed element, so any tag
            // position kept from the previous text would surface in this comparison.
            reused.Read(element);
            QCOMPARE(ReadFields(*ReadVQ7Response(reused, 42, false, true)), ReadFields(*indexed));
            // Switches the same object from indexed to searched, so the index built two lines
            // earlier must no longer be consulted.
            reused.Read(element, false);
            QCOMPARE(ReadFields(*ReadVQ7Response(reused, 42, false, true)), ReadFields(*searched));
        }
    }

    // A date field keeps the day of the date read, whatever form it comes
    // in: the day read alone must be that day.
    void dayIsTheDayOfTheDateRead_data()
    {
        QTest::addColumn<QString>("element");
        const auto with = [](const char *value) {
            return u"<R><A>x</A><DateOfTheft>"_s + QString::fromLatin1(value)
                   + u"</DateOfTheft></R>"_s;
        };
        AddRow("digits", with("2023-01-02"));
        AddRow("clocks-go-forward", with("2016-03-27"));
        AddRow("not-in-the-calendar", with("2023-02-30"));
        AddRow("then-text", with("2023-01-02 or so"));
        AddRow("not-digits", with("2023-1-02x"));
        AddRow("empty", with(""));
        AddRow("entity", with("2023&#45;01-02"));
        AddRow("time-lower-t", with("2023-01-02t10:20:30"));
        // Where local time is ahead of UTC, as in British summer time, this moment is 00:30 on 3
        // July. The leading digits alone may therefore give another day than the date read.
        AddRow("utc-late-in-summer", with("2023-07-02T23:30:00Z"));
        AddRow("offset", with("2023-01-02T23:30:00+02:00"));
        // Without the field there is no day to give, and the one remembered from the element read
        // before must not be returned instead.
        AddRow("absent", u"<R><A>x</A></R>"_s);
        AddRow("prefixed", u"<R><q:DateOfTheft>2023-01-02</q:DateOfTheft></R>"_s);
        // The same text as in the element read first below, so the remembered day may be used
        // again and must still be right.
        AddRow("same-text-as-another", with("2020-01-01T23:30:00Z"));
    }

    void dayIsTheDayOfTheDateRead()
    {
        QFETCH(QString, element);
        for (const bool indexed : {true, false}) {
            const ReplyElement reply(element, indexed);
            const auto name = u"DateOfTheft"_s;
            // Date is the yardstick: Day may take a shorter way but must end on the same day,
            // including no day at all for text that is not a date.
            const QDate day = reply.Date(name, reply.Whole()).date();
            QCOMPARE(reply.Day(name, reply.Whole()), day);
            // Read after an element of the same reply with another text, then
            // again after itself: each reads as it does alone.
            const ReplyElement before(u"<R><DateOfTheft>2020-01-01T23:30:00Z</DateOfTheft></R>"_s,
                                      indexed);
            // One memo serves all four calls: a first text, a different one, the same again, and
            // back to the first. A memo that failed to notice a change of text would return the
            // wrong day at the second or the last call.
            ReplyElement::DayMemo memo;
            QCOMPARE(before.Day(name, before.Whole(), &memo), QDate(2020, 1, 1));
            QCOMPARE(reply.Day(name, reply.Whole(), &memo), day);
            QCOMPARE(reply.Day(name, reply.Whole(), &memo), day);
            QCOMPARE(before.Day(name, before.Whole(), &memo), QDate(2020, 1, 1));
        }
    }

    void errorsAndPaperResponse_data()
    {
        QTest::addColumn<bool>("hardCopy");
        QTest::addColumn<QList<ServerError>>("errors");
        QTest::addColumn<QStringList>("stored");
        AddRow("none", false, QList<ServerError>(), QStringList());
        // The server sent no error here. The QS601 entry comes from the paper flag alone, so the
        // stored list is longer than the one received.
        AddRow("paper-only",
               true,
               QList<ServerError>(),
               QStringList(u"QS601|No keeper details can be generated but a paper response will "
                           u"be printed and sent"_s));
        // The server's own errors keep their order and the paper entry follows them.
        AddRow("two-and-paper",
               true,
               QList<ServerError>{{u"E2204"_s, u"MOD"_s}, {u"E2200"_s, u"No trace"_s}},
               QStringList({u"E2204|MOD"_s,
                            u"E2200|No trace"_s,
                            u"QS601|No keeper details can be generated but a paper response will "
                            u"be printed and sent"_s}));
    }

    void errorsAndPaperResponse()
    {
        QFETCH(bool, hardCopy);
        QFETCH(QList<ServerError>, errors);
        QFETCH(QStringList, stored);
        ServerKeeperResponse response;
        response.vrm = QStringLiteral("AB10CDE");
        response.hardCopyIndicator = hardCopy ? QStringLiteral("true") : QStringLiteral("false");
        response.errors = errors;
        const auto read = Read(response);
        QStringList held;
        for (const auto &error : read->GetErrors())
            held.append(error->ErrorCode() + QLatin1Char('|') + error->Description());
        QCOMPARE(held, stored);
        // Any held error gives the same X, whichever code it has, and the entry added for a paper
        // response counts as one.
        QCOMPARE(read->TORVERRCode(), stored.isEmpty() ? QString() : QStringLiteral("X"));
        QCOMPARE(read->HardcopyCode(), hardCopy ? QStringLiteral("1") : QString());
    }

    void numberOfPreviousKeepers_data()
    {
        // The optional tells an element with empty text from no text at all. Both must read as 0
        // and not as an error.
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<int>("keepers");
        AddRow("three", std::optional<QString>(u"3"_s), 3);
        AddRow("empty", std::optional<QString>(u""_s), 0);
        AddRow("absent", std::optional<QString>(), 0);
        // The blank in front and the words behind are ignored, so " 4 owners" reads as 4.
        AddRow("leading-number", std::optional<QString>(u" 4 owners"_s), 4);
    }

    void numberOfPreviousKeepers()
    {
        QFETCH(std::optional<QString>, text);
        QFETCH(int, keepers);
        ServerKeeperResponse response;
        response.numberOfPreviousKeepers = text;
        QCOMPARE(Read(response)->NumberOfKeepers(), qint16(keepers));
    }
};

// The moc output has to be included after this line because the Q_OBJECT class is declared in a
// source file and not in a header.
QUARN_TEST_GUILESS_MAIN(TestQuarnVQ7)
#include "tst_QuarnVQ7.moc"
