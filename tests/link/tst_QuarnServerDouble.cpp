/*
 * Checks the server double itself, so that tests built on it can rely on its answers. Send()
 * carries a request through the client's real transport and returns the parsed response; PostRaw()
 * bypasses the client to deliver bytes it would not write. Each test owns a ServerLinkFixture,
 * queues data or options in the double's State(), sends requests, and compares the answers with
 * what the double recorded. Message flows go from sending or queueing, through fetching by control
 * reference, to acknowledging, after which the item is no longer offered. The clock is fixed
 * throughout.
 */
#include "LinkTestText.h"
#include "QuarnServerDouble.h"
#include "ServerLinkFixture.h"
#include "TestMain.h"
#include "TestRows.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/XMLUtils.h"
#include "link/QuarnRequest.h"
#include "link/QuarnResponse.h"
#include "link/QuarnTransport.h"
#include "link/QuarnUtils.h"
#include "platform/Clock.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace Qt::StringLiterals;

using namespace Quarn;

// The double's protocol, walked with the client's own documents and read
// with the client's own element routines: what later exchange tests rely on.

namespace {

// Has no zone and is therefore local time; it is converted with toUTC() where the double's times
// are in UTC.
const QDateTime FixedNow(QDate(2016, 6, 13), QTime(15, 5, 9));

// Sends one request and returns the client's parsed response, which the caller owns. Callers
// create a ServerLinkFixture first, so that the request has a server to reach. The body lines go
// in as given, in order and without escaping. A control reference of 0 leaves the element out of
// the header, which the table of rejected requests makes use of.
std::unique_ptr<QuarnResponse>
Send(const QString &messageType, const QStringList &bodyLines = {}, int headerControlReference = 0)
{
    auto request = std::make_shared<QuarnRequest>();
    request->AddHeader(NewQuarnRequestHeader(messageType));
    request->GetHeader()->SetControlReference(headerControlReference);
    for (const QString &line : bodyLines)
        request->AddNewBodyLine(line);
    return SendQuarnRequest(request, false);
}

// The whole body of the requests that fetch, acknowledge or seed by number.
QString ControlReferenceBody(qint32 reference)
{
    return u"<ControlReference>"_s + QString::number(reference) + u"</ControlReference>"_s;
}

// Writes the child elements in the order the double insists on. Only the reference is escaped, so
// a VRM with markup characters would break the document. The date of event is fixed, and the
// bad-date row finds and replaces that exact text.
QString Enquiry(const QString &vrm, const QString &reference)
{
    return u"<VQ3><DateOfEvent>2016-06-01</DateOfEvent><DateOfEnquiry>2016-06-13</"
           u"DateOfEnquiry><VRM>"_s
           + vrm
           + u"</VRM><EnquirerId>ENQ01</EnquirerId><EnquiryCode>P01</EnquiryCode><EnquiryReference>"_s
           + EscapeXmlText(reference) + u"</EnquiryReference></VQ3>"_s;
}

// Posts the bytes to the double as the client posts a request, and waits
// for the double's answer.
void PostRaw(ServerLinkFixture &link, const QByteArray &body)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(link.Server().Url());
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    // The answer's content is not read here; the test looks at what the double recorded about the
    // request.
    QNetworkReply *reply = manager.post(request, body);
    QEventLoop loop;
    // Connected before the loop can start, so the signal is not missed. The check that follows
    // matters too: entering the loop after the reply has finished would wait for a signal that has
    // already gone.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    reply->deleteLater();
}

// Collects the value of each occurrence of an element, in document order. The list counts from 1.
// An absent element gives an empty result, which the tests read as nothing waiting.
QStringList Values(const QString &element, const QString &text)
{
    QStringList values;
    const DelimitedString list = GetElementList(element, text);
    for (qsizetype i = 1; i <= list.Count(); ++i)
        values.append(GetElementValue(element, list.Word(i)));
    return values;
}

} // namespace

class TestQuarnServerDouble : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before every test function and every data row, so dates written by the
    // client and the double are predictable.
    void init() { Clock::SetNow(FixedNow); }
    // Also runs after a failed test, so the fixed time does not leak into the next one.
    void cleanup() { Clock::Reset(); }

    // Takes one batch of enquiries through the full cycle: sent, announced as available, fetched,
    // acknowledged, and then refused when acknowledged a second time.
    void enquiriesAreAnsweredAndCollected()
    {
        ServerLinkFixture link;
        QuarnServerDouble &server = link.Server();
        // Makes the double prepare responses to each batch by itself, so the test queues none.
        server.State().SetAutoRespond(true);

        // The 7 is the client's own number for the batch. It differs from the double's first
        // number, 1, so the two cannot be confused in the checks below.
        auto reply = Send(
            u"VQ3Enquiry"_s, {Enquiry(u"AB12CDE"_s, u"R&1"_s), Enquiry(u"XY99ZZZ"_s, u"R2"_s)}, 7);
        QCOMPARE(ResponseTypeOf(*reply), QStringLiteral("ACK"));
        QCOMPARE(server.State().BatchesReceived().size(), 1);
        const ReceivedBatch &batch = server.State().BatchesReceived().first();
        QCOMPARE(batch.controlReference, 7);
        QCOMPARE(batch.enquiries.size(), 2);
        // The reference was escaped on the way out, and the double must hold it in its plain form
        // again.
        QCOMPARE(batch.enquiries.first().enquiryReference, QStringLiteral("R&1"));
        QCOMPARE(batch.enquiries.first().vrm, QStringLiteral("AB12CDE"));

        reply = Send(u"VQ7AvailableRequest"_s);
        QCOMPARE(ResponseTypeOf(*reply), QStringLiteral("ACK"));
        QCOMPARE(Values(u"ControlReference"_s, reply->RawResponse()), QStringList(u"1"_s));

        reply = Send(u"VQ7Request"_s, {ControlReferenceBody(1)});
        QCOMPARE(ErrorsOf(*reply), QStringList());
        // The header carries the double's number for the set of responses, which is also the one
        // to acknowledge.
        QCOMPARE(reply->GetHeader()->ControlReference(), 1);
        const DelimitedString responses = GetElementList(u"VQ7Response"_s, reply->RawResponse());
        QCOMPARE(responses.Count(), 2);
        const QString first = responses.Word(1);
        // Cuts out the echoed VQ3 element first, so that the reference is read from the original
        // enquiry and not from elsewhere in the response.
        QCOMPARE(GetElementValue(u"EnquiryReference"_s, GetElementXml(u"VQ3"_s, first)),
                 QStringLiteral("R&1"));
        // Inside a response the same element name carries the client's batch number, 7, not the 1
        // of the header.
        QCOMPARE(GetElementValue(u"ControlReference"_s, first), QStringLiteral("7"));
        // The time of the reply, or its day in the plain-date form.
        QCOMPARE(GetElementDate(u"DateOfResponse"_s, first),
                 server.State().Form().DateOfResponseRead(FixedNow.toUTC()));
        QCOMPARE(GetElementValue(u"Surname"_s, GetElementXml(u"KeeperName"_s, first)),
                 QStringLiteral("SMITH"));
        QCOMPARE(GetElementValue(u"NumberOfPreviousKeepers"_s, first), QStringLiteral("2"));

        QCOMPARE(ResponseTypeOf(*Send(u"VQ7Complete"_s, {ControlReferenceBody(1)})),
                 QStringLiteral("ACK"));
        QCOMPARE(server.State().AcknowledgedResponseReferences(), QList<qint32>{1});
        QCOMPARE(Values(u"ControlReference"_s, Send(u"VQ7AvailableRequest"_s)->RawResponse()),
                 QStringList());
        // Acknowledging again is refused: nothing waits under it.
        QCOMPARE(ErrorsOf(*Send(u"VQ7Complete"_s, {ControlReferenceBody(1)})),
                 QStringList(u"QS701|Control reference 1 is not awaiting acknowledgement"_s));
        // The refused second acknowledgement is no violation: the request was well formed and
        // merely had nothing to act on.
        QVERIFY2(server.Violations().isEmpty(),
                 qPrintable(server.Violations().join(QLatin1Char('\n'))));
    }

    void warnedEnquiriesAreNamed()
    {
        ServerLinkFixture link;
        // Set up under "r2" while the enquiry says "R2", so the match ignores case. The recorded
        // reference keeps the enquiry's own spelling.
        link.Server().State().WarnEnquiry(
            u"r2"_s, {{u"E2206"_s, u"Invalid VRM"_s}, {u"E2207"_s, u"Bad date"_s}});
        const auto reply =
            Send(u"VQ3Enquiry"_s, {Enquiry(u"AB12CDE"_s, u"R1"_s), Enquiry(u"X"_s, u"R2"_s)}, 3);
        QCOMPARE(ResponseTypeOf(*reply), QStringLiteral("WARN"));
        // Only the enquiry with a warning comes back; R1 was accepted and is not mentioned.
        const DelimitedString warned = GetElementList(u"VQ7Response"_s, reply->RawResponse());
        QCOMPARE(warned.Count(), 1);
        QVERIFY(!GetElementXml(u"VQ3"_s, warned.Word(1)).isEmpty());
        QCOMPARE(GetElementValue(u"EnquiryReference"_s, warned.Word(1)), QStringLiteral("R2"));
        QCOMPARE(Values(u"ErrorCode"_s, warned.Word(1)), QStringList({u"E2206"_s, u"E2207"_s}));
        QCOMPARE(link.Server().State().BatchesReceived().first().warnedReferences,
                 QStringList(u"R2"_s));
        // A warning is given once.
        QCOMPARE(ResponseTypeOf(*Send(u"VQ3Enquiry"_s, {Enquiry(u"X"_s, u"R2"_s)}, 4)),
                 QStringLiteral("ACK"));
    }

    void statementsWaitUntilAcknowledged()
    {
        ServerLinkFixture link;
        // Earlier than the fixed clock and in UTC, so the header check below can tell the time the
        // statements were prepared from the time of the reply.
        const QDateTime prepared(QDate(2016, 6, 10), QTime(8, 0), Qt::UTC);
        // Queues both statements under control reference 5, so they are fetched together and one
        // acknowledgement settles both.
        link.Server().State().QueueStatements(
            5,
            {ServerStatement::Make(u"ENQ01-0005"_s, QDate(2016, 6, 9)),
             ServerStatement::Make(u"ENQ02-0005"_s, QDate(2016, 6, 9), 3, u"1.2500"_s)},
            prepared);

        auto reply = Send(u"DEBRequest"_s);
        QCOMPARE(ErrorsOf(*reply), QStringList());
        QCOMPARE(reply->GetHeader()->ControlReference(), 5);
        QCOMPARE(reply->GetHeader()->MessageTimeStamp().toUTC(), prepared);
        QCOMPARE(Values(u"StatementReference"_s, reply->RawResponse()),
                 QStringList({u"ENQ01-0005"_s, u"ENQ02-0005"_s}));
        const DelimitedString debs = GetElementList(u"Deb"_s, reply->RawResponse());
        QCOMPARE(debs.Count(), 2);
        // 3 at 1.2500 each makes 3.7500, with the four decimal places kept.
        QCOMPARE(GetElementValue(u"TotalAmountOfCharge"_s, debs.Word(2)), QStringLiteral("3.7500"));
        QCOMPARE(GetElementDate(u"TransactionDate"_s, debs.Word(2)).date(), QDate(2016, 6, 9));

        QCOMPARE(ResponseTypeOf(*Send(u"DEBComplete"_s, {ControlReferenceBody(5)})),
                 QStringLiteral("ACK"));
        // Having nothing to send is not an error: the answer is still ACK, with no Deb elements
        // and a control reference of 0. A client has to count the elements to know that it is
        // done.
        reply = Send(u"DEBRequest"_s);
        QCOMPARE(ResponseTypeOf(*reply), QStringLiteral("ACK"));
        QCOMPARE(GetElementList(u"Deb"_s, reply->RawResponse()).Count(), 0);
        QCOMPARE(reply->GetHeader()->ControlReference(), 0);
        QCOMPARE(link.Server().State().AcknowledgedStatementReferences(), QList<qint32>{5});
    }

    void enquirersAreListed()
    {
        ServerLinkFixture link;
        ServerEnquirer partial = ServerEnquirer::Make(u"ENQ02"_s, u"Beta & Co"_s, {});
        // Clears the optional flag, so the enquirer is written without an IsDefault of its own.
        // The reason added next has one set to true.
        partial.isDefault.reset();
        partial.reasons.append(ServerEnquiryReason::Make(u"B01"_s, u"Parking"_s, 90, true));
        link.Server().State().AddEnquirer(
            ServerEnquirer::Make(u"ENQ01"_s,
                                 u"Acme"_s,
                                 {ServerEnquiryReason::Make(u"P01"_s, u"Parking"_s),
                                  ServerEnquiryReason::Make(u"T01"_s, u"Toll"_s)}));
        link.Server().State().AddEnquirer(partial);

        const auto reply = Send(u"EnquirerRequest"_s);
        QCOMPARE(ResponseTypeOf(*reply), QStringLiteral("ACK"));
        const DelimitedString enquirers = GetElementList(u"Enquirer"_s, reply->RawResponse());
        QCOMPARE(enquirers.Count(), 2);
        QCOMPARE(GetElementList(u"EnquiryReason"_s, enquirers.Word(1)).Count(), 2);
        QCOMPARE(GetElementValue(u"EnquirerName"_s, enquirers.Word(2)),
                 QStringLiteral("Beta & Co"));
        // Without its own flag, the enquirer's first IsDefault is its reason's.
        QVERIFY(GetElementBoolean(u"IsDefault"_s, enquirers.Word(2), false));
        // The 90 set on the reason must come back, not the 180 passed in the call.
        QCOMPARE(GetElementInteger(u"DateOfEventCutOff"_s, enquirers.Word(2), 180), qint16(90));
    }

    void passwordChangeTakesEffect()
    {
        ServerLinkFixture link;
        // Both values are escaped, because the new password used here contains angle brackets.
        const auto change = [](const QString &newPassword, const QString &confirmed) {
            return Send(u"ChangePassword"_s,
                        {u"<ChangePassword><NewPassword>"_s + EscapeXmlText(newPassword)
                         + u"</NewPassword><ConfirmedPassword>"_s + EscapeXmlText(confirmed)
                         + u"</ConfirmedPassword></ChangePassword>"_s});
        };
        // The refused change leaves the account alone: the next request is still signed with the
        // old password and succeeds.
        QCOMPARE(ErrorsOf(*change(u"new<one>"_s, u"other"_s)),
                 QStringList(u"QS021|The new and confirmed passwords differ"_s));
        QCOMPARE(ResponseTypeOf(*change(u"new<one>"_s, u"new<one>"_s)), QStringLiteral("ACK"));
        QCOMPARE(link.Server().State().Password(), QStringLiteral("new<one>"));
        // The client still signs with the old password.
        QCOMPARE(ErrorsOf(*Send(u"CommsTest"_s)),
                 QStringList(u"QS050|Log-on refused: unknown user name or wrong password"_s));
        // Switches the client to the new password. Changing it on the server does not alter what
        // the client signs with.
        link.UseAccount(ServerLinkFixture::UserName, u"new<one>"_s);
        QCOMPARE(ResponseTypeOf(*Send(u"CommsTest"_s)), QStringLiteral("ACK"));
    }

    // Seeds both kinds and shows the effect on numbering: after a seed of 41 the next set of
    // responses waits under 42, whereas an unseeded double starts at 1.
    void seedsAreKept()
    {
        ServerLinkFixture link;
        link.Server().State().SetAutoRespond(true);
        QCOMPARE(ResponseTypeOf(*Send(u"SeedVQ7CtrlRef"_s, {ControlReferenceBody(41)})),
                 QStringLiteral("ACK"));
        QCOMPARE(ResponseTypeOf(*Send(u"SeedDebCtrlRef"_s, {ControlReferenceBody(0)})),
                 QStringLiteral("ACK"));
        QCOMPARE(link.Server().State().SeededVQ7ControlReference(), std::optional<qint32>(41));
        // The value is optional, so a seed of 0 must be stored as 0 and stay distinct from never
        // having been seeded.
        QCOMPARE(link.Server().State().SeededDebControlReference(), std::optional<qint32>(0));
        Send(u"VQ3Enquiry"_s, {Enquiry(u"AB12CDE"_s, u"R1"_s)}, 1);
        QCOMPARE(link.Server().State().WaitingResponseReferences(), QList<qint32>{42});
    }

    // The declaration the client writes (unless its settings leave it out)
    // names XML 1.0, UTF-8 and a standalone document; the double refuses any
    // other, and a request without one while the client is to write it.
    void declarationIsChecked_data()
    {
        // An empty violation means that the request has to be accepted.
        QTest::addColumn<QByteArray>("declaration");
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("violation");
        AddRow("standalone",
               QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"),
               true,
               QString());
        AddRow("standalone-left-out",
               QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>)"),
               true,
               QStringLiteral("the declaration does not say standalone=\"yes\""));
        AddRow("standalone-no",
               QByteArray(R"(<?xml version="1.0" encoding="UTF-8" standalone="no"?>)"),
               true,
               QStringLiteral("the declaration does not say standalone=\"yes\""));
        // Not requiring a declaration does not relax the check: one that is present must still be
        // complete.
        AddRow("standalone-left-out-where-none-is-required",
               QByteArray(R"(<?xml version="1.0" encoding="UTF-8"?>)"),
               false,
               QStringLiteral("the declaration does not say standalone=\"yes\""));
        AddRow("none", QByteArray(), true, QStringLiteral("the request has no XML declaration"));
        AddRow("none-where-none-is-required", QByteArray(), false, QString());
    }
    void declarationIsChecked()
    {
        QFETCH(QByteArray, declaration);
        QFETCH(bool, required);
        QFETCH(QString, violation);
        // The same link setting that keeps the client from writing a declaration tells the double
        // not to require one, hence the negation.
        ServerLinkFixture link(LinkSettings{.withoutDeclaration = !required});
        auto request = std::make_shared<QuarnRequest>();
        request->AddHeader(NewQuarnRequestHeader(QStringLiteral("CommsTest")));
        // The document is produced without a declaration and the row's bytes are put in front of
        // it, so each variant is exactly what the double receives.
        PostRaw(link, declaration + request->ToXMLString(false).toUtf8());
        QCOMPARE(link.Server().Requests().size(), 1);
        const QStringList violations = link.Server().LastRequest().violations;
        if (violation.isEmpty()) {
            QVERIFY2(violations.isEmpty(), qPrintable(violations.join(u'\n')));
            QCOMPARE(link.Server().LastRequest().replyType, QStringLiteral("ACK"));
        } else {
            // Compares the full list, so a bad declaration must raise this one violation and no
            // others.
            QCOMPARE(violations, QStringList(violation));
            QCOMPARE(link.Server().LastRequest().replyType, QStringLiteral("ERR"));
        }
    }

    // The double answers in each form the protocol allows, and the client
    // reads each alike.
    void replyFormsAreRead_data()
    {
        // The two options are independent, and the four rows cover every combination.
        QTest::addColumn<bool>("prefixedRoot");
        QTest::addColumn<bool>("dateOfResponseWithTime");
        AddRow("prefixed-root-date-and-time", true, true);
        AddRow("unprefixed-root", false, true);
        AddRow("plain-date-of-response", true, false);
        AddRow("unprefixed-root-plain-date", false, false);
    }
    void replyFormsAreRead()
    {
        QFETCH(bool, prefixedRoot);
        QFETCH(bool, dateOfResponseWithTime);
        ServerLinkFixture link;
        QuarnServerDouble &server = link.Server();
        server.State().SetReplyForm(ReplyForm{.prefixedRoot = prefixedRoot,
                                              .dateOfResponseWithTime = dateOfResponseWithTime});
        // Late in the UTC day on purpose: an hour ahead of UTC it is already 14 June, so mixing up
        // UTC and local time would change the date.
        const QDateTime responded(QDate(2016, 6, 13), QTime(23, 30), Qt::UTC);
        // Filled in by hand, so the test needs no VQ3Enquiry request to get a response queued.
        ReceivedEnquiry enquiry;
        enquiry.controlReference = 4;
        enquiry.vrm = QStringLiteral("AB12CDE");
        enquiry.dateOfEvent = QStringLiteral("2016-06-01");
        // Queued under 12, the number used to fetch it; the 4 above is the enquiry's own batch
        // number.
        server.QueueResponsesFor(12, {ServerKeeperResponse::AnswerTo(enquiry, responded)});

        auto reply = Send(u"VQ7Request"_s, {ControlReferenceBody(12)});
        QCOMPARE(ErrorsOf(*reply), QStringList());
        QCOMPARE(ResponseTypeOf(*reply), QStringLiteral("ACK"));
        const QString text = QString::fromUtf8(server.LastRequest().replyBody);
        // Looks at the bytes the double sent, to prove that the chosen form was really used before
        // trusting that the client reads it.
        QCOMPARE(text.contains(QStringLiteral("<oxa:QSResponse xmlns:oxa=")), prefixedRoot);
        QCOMPARE(text.contains(QStringLiteral("<QSResponse>")), !prefixedRoot);
        const QString written = dateOfResponseWithTime ? QStringLiteral("2016-06-13T23:30:00Z")
                                                       : QStringLiteral("2016-06-13");
        QCOMPARE(Values(QStringLiteral("DateOfResponse"), reply->RawResponse()),
                 QStringList(written));
        // The expected value depends on the form, since a plain date has lost the time of day; the
        // double's form object works out what a reader should get.
        QCOMPARE(GetElementDate(QStringLiteral("DateOfResponse"), reply->RawResponse()),
                 server.State().Form().DateOfResponseRead(responded));
    }

    void offProtocolRequestsAreRejected_data()
    {
        // Each row breaks one rule of the protocol. A header reference of 0 stands for none, and
        // the violation column holds only the start of the expected text.
        QTest::addColumn<QString>("messageType");
        QTest::addColumn<int>("headerControlReference");
        QTest::addColumn<bool>("testMode");
        QTest::addColumn<QStringList>("body");
        QTest::addColumn<QString>("violation");

        // Send() does not escape body lines, so the bare ampersand reaches the double and the
        // document cannot be parsed.
        AddRow("unescaped-ampersand",
               "VQ3Enquiry",
               1,
               false,
               QStringList(u"<VQ3><DateOfEvent>2016-06-01</DateOfEvent><DateOfEnquiry>2016-06-13"
                           u"</DateOfEnquiry><VRM>A&B</VRM></VQ3>"_s),
               "not well-formed XML");
        // All three elements are known, but DateOfEvent may not follow VRM.
        AddRow("enquiry-elements-out-of-order",
               "VQ3Enquiry",
               1,
               false,
               QStringList(u"<VQ3><VRM>AB12CDE</VRM><DateOfEvent>2016-06-01</DateOfEvent>"
                           u"<DateOfEnquiry>2016-06-13</DateOfEnquiry></VQ3>"_s),
               "unexpected DateOfEvent in VQ3");
        AddRow("enquiry-without-control-reference",
               "VQ3Enquiry",
               0,
               false,
               QStringList(Enquiry(u"AB12CDE"_s, u"R1"_s)),
               "a VQ3Enquiry header lacks ControlReference");
        // Only the date of event is changed by the replacement, as the date of enquiry in the same
        // text is 2016-06-13.
        AddRow(
            "bad-date",
            "VQ3Enquiry",
            2,
            false,
            QStringList(Enquiry(u"AB12CDE"_s, u"R1"_s).replace(u"2016-06-01"_s, u"01/06/2016"_s)),
            "DateOfEvent is not a date YYYY-MM-DD: 01/06/2016");
        // The body is correct here; the fault is the same number appearing in the header as well.
        AddRow("control-reference-in-header",
               "VQ7Complete",
               9,
               false,
               QStringList(ControlReferenceBody(9)),
               "a VQ7Complete header carries ControlReference");
        // Test mode is what puts the flag into the header, so this row needs no special body.
        AddRow("comms-test-marked-as-test",
               "CommsTest",
               0,
               true,
               QStringList(),
               "a CommsTest header carries TestFlag");
        AddRow("body-where-none-belongs",
               "EnquirerRequest",
               0,
               false,
               QStringList(u"<Enquirer/>"_s),
               "a EnquirerRequest request carries a body");
        // Message types are matched by case; VQ7Request is a known one.
        AddRow("unknown-message-type",
               "vq7request",
               0,
               false,
               QStringList(),
               "unknown MessageType vq7request");
        // A single blank ahead of the body element is enough to be refused.
        AddRow("white-space-between-elements",
               u"VQ7Request"_s,
               0,
               false,
               QStringList(u" "_s + ControlReferenceBody(1)),
               u"text or white space between the elements of oxa:QSRequest"_s);
        AddRow("missing-control-reference-body",
               "DEBComplete",
               0,
               false,
               QStringList(),
               "the body of DEBComplete is not one ControlReference element");
    }

    void offProtocolRequestsAreRejected()
    {
        QFETCH(QString, messageType);
        QFETCH(int, headerControlReference);
        QFETCH(bool, testMode);
        QFETCH(QStringList, body);
        QFETCH(QString, violation);
        ServerLinkFixture link;
        // Has to come before Send(), which builds the header, and is set in each row so that no
        // row depends on the one before.
        ApplicationSettings::Instance().SetRunInTestMode(testMode);

        const auto reply = Send(messageType, body, headerControlReference);
        const QStringList violations = link.Server().LastRequest().violations;
        // Tests for an empty list first, because first() must not be called on one. Comparing only
        // the start allows for detail after the fixed text, such as what a parser adds.
        QVERIFY2(!violations.isEmpty() && violations.first().startsWith(violation),
                 qPrintable(violations.join(QLatin1Char('\n'))));
        QCOMPARE(link.Server().LastRequest().replyType, QStringLiteral("ERR"));
        // The violation must also reach the client, as a QS900 error in the parsed response, so a
        // test that only looks at the client still learns the cause.
        QVERIFY(ErrorsOf(*reply)
                    .join(QLatin1Char('\n'))
                    .contains(u"QS900|Request does not follow the protocol: "_s + violation));
    }
};

QUARN_TEST_GUILESS_MAIN(TestQuarnServerDouble)
#include "tst_QuarnServerDouble.moc"
