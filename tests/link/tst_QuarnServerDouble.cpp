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

using namespace Quarn;

// The double's protocol, walked with the client's own documents and read
// with the client's own element routines: what later exchange tests rely on.

namespace {

const QDateTime FixedNow(QDate(2016, 6, 13), QTime(15, 5, 9));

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

QString ControlReferenceBody(qint32 reference)
{
    return "<ControlReference>" + QString::number(reference) + "</ControlReference>";
}

QString Enquiry(const QString &vrm, const QString &reference)
{
    return "<VQ3><DateOfEvent>2016-06-01</DateOfEvent><DateOfEnquiry>2016-06-13</"
           "DateOfEnquiry><VRM>"
           + vrm
           + "</VRM><EnquirerId>ENQ01</EnquirerId><EnquiryCode>P01</EnquiryCode><EnquiryReference>"
           + EscapeXmlText(reference) + "</EnquiryReference></VQ3>";
}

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
    void init() { Clock::SetNow(FixedNow); }
    void cleanup() { Clock::Reset(); }

    void enquiriesAreAnsweredAndCollected()
    {
        ServerLinkFixture link;
        QuarnServerDouble &server = link.Server();
        server.State().SetAutoRespond(true);

        auto reply = Send("VQ3Enquiry", {Enquiry("AB12CDE", "R&1"), Enquiry("XY99ZZZ", "R2")}, 7);
        QCOMPARE(ResponseTypeOf(*reply), QStringLiteral("ACK"));
        QCOMPARE(server.State().BatchesReceived().size(), 1);
        const ReceivedBatch &batch = server.State().BatchesReceived().first();
        QCOMPARE(batch.controlReference, 7);
        QCOMPARE(batch.enquiries.size(), 2);
        QCOMPARE(batch.enquiries.first().enquiryReference, QStringLiteral("R&1"));
        QCOMPARE(batch.enquiries.first().vrm, QStringLiteral("AB12CDE"));

        reply = Send("VQ7AvailableRequest");
        QCOMPARE(ResponseTypeOf(*reply), QStringLiteral("ACK"));
        QCOMPARE(Values("ControlReference", reply->RawResponse()), QStringList("1"));

        reply = Send("VQ7Request", {ControlReferenceBody(1)});
        QCOMPARE(ErrorsOf(*reply), QStringList());
        QCOMPARE(reply->GetHeader()->ControlReference(), 1);
        const DelimitedString responses = GetElementList("VQ7Response", reply->RawResponse());
        QCOMPARE(responses.Count(), 2);
        const QString first = responses.Word(1);
        QCOMPARE(GetElementValue("EnquiryReference", GetElementXml("VQ3", first)),
                 QStringLiteral("R&1"));
        QCOMPARE(GetElementValue("ControlReference", first), QStringLiteral("7"));
        QCOMPARE(GetElementDate("DateOfResponse", first), FixedNow);
        QCOMPARE(GetElementValue("Surname", GetElementXml("KeeperName", first)),
                 QStringLiteral("SMITH"));
        QCOMPARE(GetElementValue("NumberOfPreviousKeepers", first), QStringLiteral("2"));

        QCOMPARE(ResponseTypeOf(*Send("VQ7Complete", {ControlReferenceBody(1)})),
                 QStringLiteral("ACK"));
        QCOMPARE(server.State().AcknowledgedResponseReferences(), QList<qint32>{1});
        QCOMPARE(Values("ControlReference", Send("VQ7AvailableRequest")->RawResponse()),
                 QStringList());
        // Acknowledging again is refused: nothing waits under it.
        QCOMPARE(ErrorsOf(*Send("VQ7Complete", {ControlReferenceBody(1)})),
                 QStringList("QS701|Control reference 1 is not awaiting acknowledgement"));
        QVERIFY2(server.Violations().isEmpty(), qPrintable(server.Violations().join('\n')));
    }

    void warnedEnquiriesAreNamed()
    {
        ServerLinkFixture link;
        link.Server().State().WarnEnquiry("r2", {{"E2206", "Invalid VRM"}, {"E2207", "Bad date"}});
        const auto reply = Send("VQ3Enquiry", {Enquiry("AB12CDE", "R1"), Enquiry("X", "R2")}, 3);
        QCOMPARE(ResponseTypeOf(*reply), QStringLiteral("WARN"));
        const DelimitedString warned = GetElementList("VQ7Response", reply->RawResponse());
        QCOMPARE(warned.Count(), 1);
        QVERIFY(!GetElementXml("VQ3", warned.Word(1)).isEmpty());
        QCOMPARE(GetElementValue("EnquiryReference", warned.Word(1)), QStringLiteral("R2"));
        QCOMPARE(Values("ErrorCode", warned.Word(1)), QStringList({"E2206", "E2207"}));
        QCOMPARE(link.Server().State().BatchesReceived().first().warnedReferences,
                 QStringList("R2"));
        // A warning is given once.
        QCOMPARE(ResponseTypeOf(*Send("VQ3Enquiry", {Enquiry("X", "R2")}, 4)),
                 QStringLiteral("ACK"));
    }

    void statementsWaitUntilAcknowledged()
    {
        ServerLinkFixture link;
        const QDateTime prepared(QDate(2016, 6, 10), QTime(8, 0), Qt::UTC);
        link.Server().State().QueueStatements(
            5,
            {ServerStatement::Make("ENQ01-0005", QDate(2016, 6, 9)),
             ServerStatement::Make("ENQ02-0005", QDate(2016, 6, 9), 3, "1.2500")},
            prepared);

        auto reply = Send("DEBRequest");
        QCOMPARE(ErrorsOf(*reply), QStringList());
        QCOMPARE(reply->GetHeader()->ControlReference(), 5);
        QCOMPARE(reply->GetHeader()->MessageTimeStamp().toUTC(), prepared);
        QCOMPARE(Values("StatementReference", reply->RawResponse()),
                 QStringList({"ENQ01-0005", "ENQ02-0005"}));
        const DelimitedString debs = GetElementList("Deb", reply->RawResponse());
        QCOMPARE(debs.Count(), 2);
        QCOMPARE(GetElementValue("TotalAmountOfCharge", debs.Word(2)), QStringLiteral("3.7500"));
        QCOMPARE(GetElementDate("TransactionDate", debs.Word(2)).date(), QDate(2016, 6, 9));

        QCOMPARE(ResponseTypeOf(*Send("DEBComplete", {ControlReferenceBody(5)})),
                 QStringLiteral("ACK"));
        reply = Send("DEBRequest");
        QCOMPARE(ResponseTypeOf(*reply), QStringLiteral("ACK"));
        QCOMPARE(GetElementList("Deb", reply->RawResponse()).Count(), 0);
        QCOMPARE(reply->GetHeader()->ControlReference(), 0);
        QCOMPARE(link.Server().State().AcknowledgedStatementReferences(), QList<qint32>{5});
    }

    void enquirersAreListed()
    {
        ServerLinkFixture link;
        ServerEnquirer partial = ServerEnquirer::Make("ENQ02", "Beta & Co", {});
        partial.isDefault.reset();
        partial.reasons.append(ServerEnquiryReason::Make("B01", "Parking", 90, true));
        link.Server().State().AddEnquirer(
            ServerEnquirer::Make("ENQ01",
                                 "Acme",
                                 {ServerEnquiryReason::Make("P01", "Parking"),
                                  ServerEnquiryReason::Make("T01", "Toll")}));
        link.Server().State().AddEnquirer(partial);

        const auto reply = Send("EnquirerRequest");
        QCOMPARE(ResponseTypeOf(*reply), QStringLiteral("ACK"));
        const DelimitedString enquirers = GetElementList("Enquirer", reply->RawResponse());
        QCOMPARE(enquirers.Count(), 2);
        QCOMPARE(GetElementList("EnquiryReason", enquirers.Word(1)).Count(), 2);
        QCOMPARE(GetElementValue("EnquirerName", enquirers.Word(2)), QStringLiteral("Beta & Co"));
        // Without its own flag, the enquirer's first IsDefault is its reason's.
        QVERIFY(GetElementBoolean("IsDefault", enquirers.Word(2), false));
        QCOMPARE(GetElementInteger("DateOfEventCutOff", enquirers.Word(2), 180), qint16(90));
    }

    void passwordChangeTakesEffect()
    {
        ServerLinkFixture link;
        const auto change = [](const QString &newPassword, const QString &confirmed) {
            return Send("ChangePassword",
                        {"<ChangePassword><NewPassword>" + EscapeXmlText(newPassword)
                         + "</NewPassword><ConfirmedPassword>" + EscapeXmlText(confirmed)
                         + "</ConfirmedPassword></ChangePassword>"});
        };
        QCOMPARE(ErrorsOf(*change("new<one>", "other")),
                 QStringList("QS021|The new and confirmed passwords differ"));
        QCOMPARE(ResponseTypeOf(*change("new<one>", "new<one>")), QStringLiteral("ACK"));
        QCOMPARE(link.Server().State().Password(), QStringLiteral("new<one>"));
        // The client still signs with the old password.
        QCOMPARE(ErrorsOf(*Send("CommsTest")),
                 QStringList("QS020|Log-on refused: unknown user name or wrong password"));
        link.UseAccount(ServerLinkFixture::UserName, "new<one>");
        QCOMPARE(ResponseTypeOf(*Send("CommsTest")), QStringLiteral("ACK"));
    }

    void seedsAreKept()
    {
        ServerLinkFixture link;
        link.Server().State().SetAutoRespond(true);
        QCOMPARE(ResponseTypeOf(*Send("SeedVQ7CtrlRef", {ControlReferenceBody(41)})),
                 QStringLiteral("ACK"));
        QCOMPARE(ResponseTypeOf(*Send("SeedDebCtrlRef", {ControlReferenceBody(0)})),
                 QStringLiteral("ACK"));
        QCOMPARE(link.Server().State().SeededVQ7ControlReference(), std::optional<qint32>(41));
        QCOMPARE(link.Server().State().SeededDebControlReference(), std::optional<qint32>(0));
        Send("VQ3Enquiry", {Enquiry("AB12CDE", "R1")}, 1);
        QCOMPARE(link.Server().State().WaitingResponseReferences(), QList<qint32>{42});
    }

    void offProtocolRequestsAreRejected_data()
    {
        QTest::addColumn<QString>("messageType");
        QTest::addColumn<int>("headerControlReference");
        QTest::addColumn<bool>("testMode");
        QTest::addColumn<QStringList>("body");
        QTest::addColumn<QString>("violation");

        AddRow("unescaped-ampersand",
               "VQ3Enquiry",
               1,
               false,
               QStringList("<VQ3><DateOfEvent>2016-06-01</DateOfEvent><DateOfEnquiry>2016-06-13"
                           "</DateOfEnquiry><VRM>A&B</VRM></VQ3>"),
               "not well-formed XML");
        AddRow("enquiry-elements-out-of-order",
               "VQ3Enquiry",
               1,
               false,
               QStringList("<VQ3><VRM>AB12CDE</VRM><DateOfEvent>2016-06-01</DateOfEvent>"
                           "<DateOfEnquiry>2016-06-13</DateOfEnquiry></VQ3>"),
               "unexpected DateOfEvent in VQ3");
        AddRow("enquiry-without-control-reference",
               "VQ3Enquiry",
               0,
               false,
               QStringList(Enquiry("AB12CDE", "R1")),
               "a VQ3Enquiry header lacks ControlReference");
        AddRow("bad-date",
               "VQ3Enquiry",
               2,
               false,
               QStringList(Enquiry("AB12CDE", "R1").replace("2016-06-01", "01/06/2016")),
               "DateOfEvent is not a date YYYY-MM-DD: 01/06/2016");
        AddRow("control-reference-in-header",
               "VQ7Complete",
               9,
               false,
               QStringList(ControlReferenceBody(9)),
               "a VQ7Complete header carries ControlReference");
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
               QStringList("<Enquirer/>"),
               "a EnquirerRequest request carries a body");
        AddRow("unknown-message-type",
               "vq7request",
               0,
               false,
               QStringList(),
               "unknown MessageType vq7request");
        AddRow("white-space-between-elements",
               "VQ7Request",
               0,
               false,
               QStringList(" " + ControlReferenceBody(1)),
               "text or white space between the elements of oxa:QSRequest");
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
        ApplicationSettings::Instance().SetRunInTestMode(testMode);

        const auto reply = Send(messageType, body, headerControlReference);
        const QStringList violations = link.Server().LastRequest().violations;
        QVERIFY2(!violations.isEmpty() && violations.first().startsWith(violation),
                 qPrintable(violations.join('\n')));
        QCOMPARE(link.Server().LastRequest().replyType, QStringLiteral("ERR"));
        QVERIFY(ErrorsOf(*reply).join('\n').contains("QS900|Request does not follow the protocol: "
                                                     + violation));
    }
};

QUARN_TEST_GUILESS_MAIN(TestQuarnServerDouble)
#include "tst_QuarnServerDouble.moc"
