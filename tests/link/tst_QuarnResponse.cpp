/*
 * Feeds reply texts to QuarnResponse and checks what it makes of them: the header, the response
 * type and the error list. A request of a known message type is set before loading wherever the
 * reply should be accepted, because the response compares the two message types. One table runs
 * whole reply files, another varies single header elements inside an otherwise valid reply. The
 * remaining tests cover a reply loaded with no request set and errors recorded by the caller,
 * which change the response type just as errors read from a reply do.
 */
#include "FileContents.h"
#include "LinkTestText.h"
#include "TestMain.h"
#include "TestRows.h"
#include "link/QuarnResponse.h"
#include "link/QuarnUtils.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

QString Reply(const QString &name)
{
    return QString::fromUtf8(FileContents(QStringLiteral(QUARN_TEST_DATA_DIR "/replies/") + name));
}

// Builds a request with a header and no body lines. Only the message type varies, since that is
// what a loaded reply is matched against.
std::shared_ptr<QuarnRequest> RequestOf(const QString &messageType)
{
    auto request = std::make_shared<QuarnRequest>();
    request->AddHeader(NewRequestHeader(messageType, QStringLiteral("P0001"), QString(), false));
    return request;
}

} // namespace

class TestQuarnResponse : public QObject
{
    Q_OBJECT

private slots:
    void replies_data()
    {
        // Each row names a reply file, the type of the request it is set against, the response
        // type expected after loading, and the errors as "code|message" in order. The expected
        // type is ERR wherever the header is refused.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("requestType");
        QTest::addColumn<QString>("responseType");
        QTest::addColumn<QStringList>("errors");

        AddRow("acknowledged", "ack.xml", "VQ7AvailableRequest", "ACK", QStringList());
        // A warned reply's body errors are its exchange's to read.
        AddRow("warned-version-1.00", "warn.xml", "VQ3Enquiry", "WARN", QStringList());
        // The second message holds a bare ampersand and a "<", which XML text cannot carry as they
        // are, so this row also covers the decoding of messages.
        AddRow("errors-in-document-order",
               "err-two.xml",
               "CommsTest",
               "ERR",
               QStringList{u"QS102|Invalid user name or password"_s,
                           u"QS103|Account & party <locked>"_s});
        // An ERR reply may list no errors at all, so an empty error list does not mean success;
        // the response type has to be looked at too.
        AddRow("error-without-messages", "err-none.xml", "DEBRequest", "ERR", QStringList());
        AddRow("html-page",
               "html-page.html",
               "CommsTest",
               "ERR",
               QStringList{u"QS001|Unable to parse response"_s});
        AddRow("prefixed-root", "prefixed-root.xml", "VQ7Complete", "ACK", QStringList());
        // Refused with the same QS001 as the HTML page, while the row above is accepted: the form
        // of the root element decides whether the text counts as a reply.
        AddRow("default-namespace-root",
               "default-namespace.xml",
               "VQ7Complete",
               "ERR",
               QStringList{u"QS001|Unable to parse response"_s});
        AddRow("no-header",
               "no-header.xml",
               "CommsTest",
               "ERR",
               QStringList{u"QS010|No header found"_s});
        // Response types are matched by case: "ack" is refused although "ACK" is known. The blank
        // after the bar is part of the expected message, as the comparison is exact.
        AddRow("unknown-response-type",
               "lower-case-type.xml",
               "CommsTest",
               "ERR",
               QStringList{u"QS011| Unknown response type (ack)"_s});
        AddRow("blank-response-type",
               "blank-type.xml",
               "CommsTest",
               "ERR",
               QStringList{u"QS011| ResponseType element not found or its value is blank"_s});
        AddRow("unsupported-message-type",
               "unsupported-type.xml",
               "CommsTest",
               "ERR",
               QStringList{u"QS013| Unsupported message type (VQ9Request)"_s});
        // The header failure comes first, then the server's own errors.
        AddRow("unsupported-version",
               "unsupported-version.xml",
               "CommsTest",
               "ERR",
               QStringList{u"QS014| MessageVersion not supported (2.0)"_s,
                           u"QS999|Version refused"_s});
        // The brackets quote the value as it was read, so with nothing to read they are empty.
        AddRow("missing-time-stamp",
               "missing-time-stamp.xml",
               "CommsTest",
               "ERR",
               QStringList{u"QS011| MessageTimestamp not valid ()"_s});
        AddRow("unreadable-time-stamp",
               "unreadable-time-stamp.xml",
               "CommsTest",
               "ERR",
               QStringList{u"QS011| MessageTimestamp not valid (13/06/2016)"_s});
        // QS013 also stands for an unsupported message type, so the code alone does not tell the
        // two failures apart; the message does.
        AddRow("mismatched-message-type",
               "mismatched-type.xml",
               "VQ7Request",
               "ERR",
               QStringList{u"QS013|Request message type does not match response message type"_s});
        // The overflow ends up as an ordinary entry in the error list under its own code and turns
        // the reply into an ERR; no exception leaves LoadFromRawResponse().
        AddRow("control-reference-overflow",
               "control-reference-overflow.xml",
               "VQ7Request",
               "ERR",
               QStringList{u"ERPRG|Overflow"_s});
    }

    void replies()
    {
        QFETCH(QString, file);
        QFETCH(QString, requestType);
        QFETCH(QString, responseType);
        QFETCH(QStringList, errors);

        QuarnResponse response;
        response.SetRequest(RequestOf(requestType));
        const QString text = Reply(file);
        // Stops at an empty text, so that no row is judged on a reply that was never read.
        QVERIFY2(!text.isEmpty(), qPrintable(file));
        response.LoadFromRawResponse(text);

        // The raw text is kept unchanged even when it cannot be parsed.
        QCOMPARE(response.RawResponse(), text);
        // A header must exist after every load, even for a page that is no reply, because the ERR
        // type is held there.
        QVERIFY(response.GetHeader());
        QCOMPARE(response.GetHeader()->ResponseType(), responseType);
        QCOMPARE(ErrorsOf(response), errors);
        // Positions count from 1 but keys from 0: two errors at positions 1 and 2 have the keys E0
        // and E1.
        for (int position = 1; position <= response.GetErrors().Count(); ++position)
            QCOMPARE(response.GetErrors().Key(position), QStringLiteral("E%1").arg(position - 1));
    }

    void acknowledgedHeaderIsRead()
    {
        QuarnResponse response;
        response.SetRequest(RequestOf(QStringLiteral("VQ7AvailableRequest")));
        response.LoadFromRawResponse(Reply(QStringLiteral("ack.xml")));
        const auto header = response.GetHeader();
        QCOMPARE(header->MessageType(), QStringLiteral("VQ7AvailableRequest"));
        QCOMPARE(header->MessageVersion(), QStringLiteral("1.0"));
        QVERIFY(header->IsTest());
        // "12abc" in the header, not the body's 41.
        QCOMPARE(header->ControlReference(), 12);
        // Given no zone, QDateTime takes this as local time.
        QCOMPARE(header->MessageTimeStamp(), QDateTime(QDate(2016, 6, 13), QTime(11, 20, 30)));
        QVERIFY(header->UserName().isEmpty());
    }

    void headerFields_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<bool>("isTest");
        QTest::addColumn<int>("controlReference");
        AddRow("absent", "", false, 0);
        AddRow("test-T", "<TestFlag>T</TestFlag>", true, 0);
        // The flag is not read as a general boolean: T sets it, while 1 leaves it false and raises
        // no error.
        AddRow("test-1-is-not-test", "<TestFlag>1</TestFlag>", false, 0);
        AddRow("test-false", "<TestFlag>false</TestFlag>", false, 0);
        // 6.5 lies halfway between two integers and goes to the even one, 6; rounding halves up
        // would give 7.
        AddRow("reference-half-to-even", "<ControlReference>6.5</ControlReference>", false, 6);
        AddRow("reference-blanks", "<ControlReference> 77 </ControlReference>", false, 77);
    }

    void headerFields()
    {
        QFETCH(QString, extra);
        QFETCH(bool, isTest);
        QFETCH(int, controlReference);
        QuarnResponse response;
        response.SetRequest(RequestOf(QStringLiteral("CommsTest")));
        // These elements satisfy the header checks, with a version of 1 and a time stamp without a
        // time both accepted, so the row's extra element is the only thing that varies.
        response.LoadFromRawResponse(
            QStringLiteral("<QSResponse><ResponseHeader><ResponseType>ACK</ResponseType>"
                           "<MessageType>CommsTest</MessageType><MessageVersion>1</MessageVersion>"
                           "<MessageTimeStamp>2016-06-13</MessageTimeStamp>")
            + extra + QStringLiteral("</ResponseHeader></QSResponse>"));
        QVERIFY(response.GetErrors().Count() == 0);
        QCOMPARE(response.GetHeader()->IsTest(), isTest);
        QCOMPARE(response.GetHeader()->ControlReference(), controlReference);
    }

    // With no SetRequest() call there is no type to compare, and that counts as a mismatch, not as
    // a match by default.
    void replyWithoutRequestIsNotTakenAsAnAnswer()
    {
        QuarnResponse response;
        response.LoadFromRawResponse(Reply(QStringLiteral("mismatched-type.xml")));
        QCOMPARE(ErrorsOf(response),
                 QStringList{u"QS013|Request message type does not match response message type"_s});
    }

    void recordingAnErrorMakesTheReplyAnError()
    {
        QuarnResponse response;
        // A new response has no header; recording the first error creates one, which is why the
        // type can be read straight after.
        QVERIFY(!response.GetHeader());
        // Only the first comma splits the text. The code is OX001, and the rest is the message
        // with its leading blank and its own comma.
        response.AddErrorFromCSV(QStringLiteral("OX001, No reply, from the server"));
        QCOMPARE(response.GetHeader()->ResponseType(), QStringLiteral("ERR"));
        QCOMPARE(ErrorsOf(response), QStringList{u"OX001| No reply, from the server"_s});

        // An acknowledged reply turned to an error afterwards keeps its header.
        QuarnResponse acknowledged;
        acknowledged.SetRequest(RequestOf(QStringLiteral("VQ7AvailableRequest")));
        acknowledged.LoadFromRawResponse(Reply(QStringLiteral("ack.xml")));
        const auto header = acknowledged.GetHeader();
        acknowledged.AddErrors(response.GetErrors());
        // Compares the pointers, not the contents: the type is changed in the existing header, so
        // a holder of the earlier pointer sees ERR as well.
        QCOMPARE(acknowledged.GetHeader(), header);
        QCOMPARE(header->ResponseType(), QStringLiteral("ERR"));
        QCOMPARE(ErrorsOf(acknowledged), ErrorsOf(response));
    }
};

QUARN_TEST_GUILESS_MAIN(TestQuarnResponse)
#include "tst_QuarnResponse.moc"
