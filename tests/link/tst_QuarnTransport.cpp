#include "ExpectAppError.h"
#include "FileContents.h"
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
#include "link/frmHTTPComms.h"
#include "platform/Clock.h"
#include "store/LogLines.h"

#include <QDir>
#include <QFileInfo>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>

using namespace Qt::StringLiterals;

using namespace Quarn;

Q_DECLARE_METATYPE(Quarn::ScriptedAnswer)

namespace {

// 15:05:09 British Summer Time, 14:05:09 UTC.
const QDateTime FixedNow(QDate(2016, 6, 13), QTime(15, 5, 9));

std::shared_ptr<QuarnRequest> NewRequest(const QString &messageType, LogLines *log)
{
    auto request = std::make_shared<QuarnRequest>();
    request->AddHeader(NewQuarnRequestHeader(messageType));
    request->SetLogger(log);
    return request;
}

// A log run in memory.
std::unique_ptr<LogLines> NewLog()
{
    auto log = std::make_unique<LogLines>();
    log->BeginLogging(
        QStringLiteral("TEST"), QStringLiteral("Transport test"), QStringLiteral("tester"));
    return log;
}

// The texts of the detail lines, where the transport writes.
QStringList DetailLines(const LogLines &log)
{
    return LogTexts(log, 64);
}

// Keeps the time-out setting but makes the wait's current slice its last:
// the setting is read again at every slice.
void MakeThisSliceTheLast(ServerLinkFixture &link)
{
    link.Configure(LinkSettings{.timeOutSecs = 0});
}

} // namespace

class TestQuarnTransport : public QObject
{
    Q_OBJECT

private slots:
    void init() { Clock::SetNow(FixedNow); }
    void cleanup() { Clock::Reset(); }

    void exchangeWithQuietLogWritesTwoLines()
    {
        ServerLinkFixture link;
        auto log = NewLog();
        const auto response = SendQuarnRequest(NewRequest(u"CommsTest"_s, log.get()), false);

        QCOMPARE(ResponseTypeOf(*response), QStringLiteral("ACK"));
        QCOMPARE(ErrorsOf(*response), QStringList());
        QCOMPARE(DetailLines(*log),
                 QStringList(
                     {u"Starting connection at 15:05:09"_s, u"Finished connection at 15:05:09"_s}));
        QCOMPARE(HttpComms()->HttpStatus(), 12);
        QVERIFY2(link.Server().Violations().isEmpty(),
                 qPrintable(link.Server().Violations().join(QLatin1Char('\n'))));
        // The document posted is the request's own text.
        QCOMPARE(link.Server().LastRequest().text, response->GetRequest()->ToXMLString());
        QCOMPARE(link.Server().LastRequest().contentType,
                 QByteArray("application/x-www-form-urlencoded"));
    }

    void verboseLogFollowsTheExchange()
    {
        ServerLinkFixture link(LinkSettings{.verbose = true});
        auto log = NewLog();
        const auto response = SendQuarnRequest(NewRequest(u"CommsTest"_s, log.get()), false);
        QCOMPARE(ResponseTypeOf(*response), QStringLiteral("ACK"));

        const QStringList lines = DetailLines(*log);
        const QString address = link.Server().Address();
        const QStringList expectedInOrder = {
            u"Starting with Access Type: Using user default connection settings (respecting proxy "
            u"settings)"_s,
            u"Connection started at: 15:05:09 (14:05:09 UTC)"_s,
            u"Time out value set to 30"_s,
            u"Sending to: "_s + address,
            u"Starting connection at 15:05:09"_s,
            u"Waiting for response"_s,
            u"Response complete"_s,
            u"Still Executing is  False"_s,
            u"Finished connection at 15:05:09"_s,
        };
        qsizetype from = 0;
        for (const QString &expected : expectedInOrder) {
            const qsizetype at = lines.indexOf(expected, from);
            QVERIFY2(
                at >= 0,
                qPrintable(expected + u" not in order in:\n"_s + lines.join(QLatin1Char('\n'))));
            from = at + 1;
        }
        QVERIFY(lines.contains(
            QStringLiteral("Sending (first 255 characters of) : ")
            + MaskPasswordElements(response->GetRequest()->ToXMLString()).left(255)));
        QVERIFY(
            lines.last().startsWith(QStringLiteral("Response (first 255 characters of): <?xml")));
    }

    void requestWithoutLoggerLogsNothing()
    {
        ServerLinkFixture link(LinkSettings{.verbose = true});
        const auto response = SendQuarnRequest(NewRequest(u"CommsTest"_s, nullptr), true);
        QCOMPARE(ResponseTypeOf(*response), QStringLiteral("ACK"));
        // A second exchange reuses the loaded transport.
        frmHTTPComms *first = HttpComms();
        QCOMPARE(ResponseTypeOf(*SendQuarnRequest(NewRequest(u"CommsTest"_s, nullptr), true)),
                 QStringLiteral("ACK"));
        QCOMPARE(HttpComms(), first);
        UnloadHttpComms();
        QVERIFY(!IsHttpCommsLoaded());
        UnloadHttpComms();
    }

    // The wait ends when a slice ends after the time-out; a reply that came
    // in during that last slice is still the reply.
    void replyInTheLastSliceIsAReply()
    {
        ServerLinkFixture link;
        auto log = NewLog();
        connect(&link.Server(), &QuarnServerDouble::ReplySent, this, [&link] {
            MakeThisSliceTheLast(link);
            // Stay in this slice until the reply is in.
            QTRY_VERIFY(!HttpComms()->StillExecuting());
        });

        const auto response = SendQuarnRequest(NewRequest(u"CommsTest"_s, log.get()), false);
        QCOMPARE(ErrorsOf(*response), QStringList());
        QCOMPARE(ResponseTypeOf(*response), QStringLiteral("ACK"));
        QCOMPARE(HttpComms()->HttpStatus(), 12);
    }

    void transferStillRunningAtTheEndTimesOut()
    {
        ServerLinkFixture link;
        link.Server().Script(ScriptedAnswer::Hold());
        link.TimeOutOnceReceived();
        auto log = NewLog();

        const auto response = SendQuarnRequest(NewRequest(u"CommsTest"_s, log.get()), false);
        QCOMPARE(
            ErrorsOf(*response),
            QStringList(u"OX001|Connection to QUARN service failed (Communications timed out)"_s));
        QCOMPARE(HttpComms()->HttpStatus(), frmHTTPComms::TimedOutStatus);
        QVERIFY(!HttpComms()->StillExecuting());
        QCOMPARE(DetailLines(*log).last(),
                 QStringLiteral("Response cleared because of error (Communications timed out)"));
        QCOMPARE(link.Server().HeldCount(), 1);
    }

    void lateReplyWithinTheTimeOutIsAReply()
    {
        ServerLinkFixture link(LinkSettings{.timeOutSecs = 30});
        link.Server().Script(ScriptedAnswer::Late(250));
        const auto response = SendQuarnRequest(NewRequest(u"CommsTest"_s, nullptr), false);
        QCOMPARE(ResponseTypeOf(*response), QStringLiteral("ACK"));
    }

    void secondExchangeWhileOneWaitsIsRefused()
    {
        ServerLinkFixture link;
        auto firstLog = NewLog();
        auto secondLog = NewLog();
        std::unique_ptr<QuarnResponse> second;
        bool inProgressDuringWait = false;
        // The wait lets events run: here a request arrives at the server
        // while the first exchange waits, and something starts another.
        connect(&link.Server(), &QuarnServerDouble::RequestReceived, this, [&](int index) {
            if (index != 0)
                return;
            inProgressDuringWait = IsQuarnExchangeInProgress();
            second = SendQuarnRequest(NewRequest(u"EnquirerRequest"_s, secondLog.get()), false);
        });

        const auto first = SendQuarnRequest(NewRequest(u"CommsTest"_s, firstLog.get()), false);
        QVERIFY(inProgressDuringWait);
        QVERIFY(!IsQuarnExchangeInProgress());
        QVERIFY(second);
        QCOMPARE(ErrorsOf(*second),
                 QStringList(u"OX001|Connection to QUARN service failed ("_s + ExchangeRefusedText
                             + u")"_s));
        QCOMPARE(ResponseTypeOf(*first), QStringLiteral("ACK"));
        QCOMPARE(DetailLines(*firstLog).size(), 2);
        QCOMPARE(DetailLines(*secondLog), QStringList());
        QCOMPARE(link.Server().Requests().size(), 1);
    }

    void unloadWhileWaitingFollowsTheExchange()
    {
        ServerLinkFixture link;
        connect(&link.Server(), &QuarnServerDouble::RequestReceived, this, [] {
            UnloadHttpComms();
            QVERIFY(IsHttpCommsLoaded());
        });
        const auto response = SendQuarnRequest(NewRequest(u"CommsTest"_s, nullptr), false);
        QCOMPARE(ResponseTypeOf(*response), QStringLiteral("ACK"));
        QVERIFY(!IsHttpCommsLoaded());
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error"); // empty: accepted

        const QString https = QStringLiteral(
            "The address of the QUARN service must begin with https:// (http:// is accepted only "
            "for this computer): ");
        AddRow("https", "https://quarn.example.com/service", "");
        AddRow("https-capitals", "HTTPS://Quarn.Example.com/service", "");
        AddRow("http-localhost", "http://localhost:8080/quarn", "");
        AddRow("http-loopback-v4", "http://127.0.0.1:8080/quarn", "");
        AddRow("http-loopback-range", "http://127.10.0.1/quarn", "");
        AddRow("http-loopback-v6", "http://[::1]:8080/quarn", "");
        AddRow("http-remote",
               "http://quarn.example.com/service",
               https + u"http://quarn.example.com/service"_s);
        AddRow("http-localhost-lookalike",
               "http://localhost.example.com/",
               https + u"http://localhost.example.com/"_s);
        AddRow("http-remote-credentials-not-shown",
               "http://user:secret@quarn.example.com/x",
               https + u"http://quarn.example.com/x"_s);
        AddRow(
            "ftp",
            "ftp://quarn.example.com/",
            "The address of the QUARN service must begin with https://: ftp://quarn.example.com/");
        AddRow("empty", "  ", "No address of the QUARN service is set (QuarnHost)");
        AddRow("no-host",
               "https://",
               "The address of the QUARN service is not a valid address: https://");
        AddRow(
            "relative",
            "quarn.example.com/service",
            "The address of the QUARN service is not a valid address: quarn.example.com/service");
    }

    void addresses()
    {
        QFETCH(QString, address);
        QFETCH(QString, error);
        if (error.isEmpty()) {
            QCOMPARE(QuarnServiceUrl(address), QUrl(address.trimmed()));
            return;
        }
        ExpectAppError([&] { QuarnServiceUrl(address); }, AppErrorBase, u"QuarnHost"_s, error);
    }

    void refusedAddressIsNeitherPostedNorLoggedWithCredentials()
    {
        ServerLinkFixture link(
            LinkSettings{.host = u"http://user:secret@quarn.example.com/x"_s, .verbose = true});
        auto log = NewLog();
        const auto response = SendQuarnRequest(NewRequest(u"CommsTest"_s, log.get()), false);

        QCOMPARE(ErrorsOf(*response),
                 QStringList(u"OX001|Connection to QUARN service failed (The address of the "
                             u"QUARN service must begin with https:// (http:// is accepted only "
                             u"for this computer): http://quarn.example.com/x)"_s));
        QCOMPARE(HttpComms()->HttpStatus(), frmHTTPComms::FailedStatus);
        const QStringList lines = DetailLines(*log);
        QVERIFY(lines.contains(u"Sending to: http://quarn.example.com/x"_s));
        QCOMPARE(
            lines.last(),
            u"Response cleared because of application error in DoHTTTPPost (The address of the "
            u"QUARN service must begin with https:// (http:// is accepted only for this "
            u"computer): http://quarn.example.com/x)"_s);
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(u"secret"_s));
        QVERIFY(link.Server().Requests().isEmpty());
    }

    // The failure line names its cause, also where the transfer itself
    // reported none.
    void failureNamesItsCause_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<ScriptedAnswer>("answer");
        QTest::addColumn<QString>("cause");

        AddRow("no-address",
               u"  "_s,
               ScriptedAnswer(),
               u"No address of the QUARN service is set (QuarnHost)"_s);
        AddRow("empty-reply",
               QString(),
               ScriptedAnswer::Empty(),
               u"The QUARN service sent an empty reply"_s);
    }

    void failureNamesItsCause()
    {
        QFETCH(QString, host);
        QFETCH(ScriptedAnswer, answer);
        QFETCH(QString, cause);

        ServerLinkFixture link(LinkSettings{.host = host});
        link.Server().Script(answer);
        const auto response = SendQuarnRequest(NewRequest(u"CommsTest"_s, nullptr), false);
        QCOMPARE(ErrorsOf(*response),
                 QStringList(u"OX001|Connection to QUARN service failed ("_s + cause + u")"_s));
    }

    void credentialsInTheAddressNeverReachTheLog()
    {
        ServerLinkFixture link(LinkSettings{.verbose = true});
        QUrl address = link.Server().Url();
        address.setUserName(QStringLiteral("user"));
        address.setPassword(QStringLiteral("secret"));
        link.Configure(LinkSettings{.host = address.toString(), .verbose = true});
        // Qt names the whole address in the text of an HTTP error.
        link.Server().Script(ScriptedAnswer::Raw(404, QByteArray(), "text/plain"));
        auto log = NewLog();

        const auto response = SendQuarnRequest(NewRequest(u"CommsTest"_s, log.get()), false);
        QCOMPARE(ResponseTypeOf(*response), QStringLiteral("ERR"));
        const QString error = ErrorsOf(*response).join(QLatin1Char('\n'));
        QVERIFY2(error.contains(link.Server().Address()), qPrintable(error));
        const QString logged = DetailLines(*log).join(QLatin1Char('\n')) + error;
        QVERIFY2(!logged.contains(u"secret"_s) && !logged.contains(u"user:"_s), qPrintable(logged));
        QCOMPARE(link.Server().Requests().size(), 1);
    }

    // Qt's checks stay on: an unknown authority and a certificate for
    // another host name are refused before anything is posted.
    void certificateAndHostNameAreChecked_data()
    {
        QTest::addColumn<bool>("trustTheAuthority");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("succeeds");

        AddRow("unknown-authority", false, "localhost", false);
        AddRow("trusted", true, "localhost", true);
        AddRow("host-name-not-in-certificate", true, "127.0.0.1", false);
    }

    void certificateAndHostNameAreChecked()
    {
        QFETCH(bool, trustTheAuthority);
        QFETCH(QString, host);
        QFETCH(bool, succeeds);

        const QString folder = QStringLiteral(QUARN_TEST_DATA_DIR "/tls/");
        const QSslCertificate certificate(FileContents(folder + u"server.pem"_s));
        const QSslKey key(FileContents(folder + u"server.key"_s), QSsl::Rsa);
        QVERIFY(!certificate.isNull() && !key.isNull());
        ServerLinkFixture link;
        link.Server().StartTls(certificate, key);
        QUrl address = link.Server().Url();
        address.setHost(host);
        link.Configure(LinkSettings{.host = address.toString()});

        const QSslConfiguration defaults = QSslConfiguration::defaultConfiguration();
        if (trustTheAuthority) {
            QSslConfiguration trusting = defaults;
            trusting.addCaCertificates(
                QSslCertificate::fromData(FileContents(folder + u"ca.pem"_s)));
            QSslConfiguration::setDefaultConfiguration(trusting);
        }
        const auto response = SendQuarnRequest(NewRequest(u"CommsTest"_s, nullptr), false);
        QSslConfiguration::setDefaultConfiguration(defaults);

        if (succeeds) {
            QCOMPARE(ErrorsOf(*response), QStringList());
            QCOMPARE(link.Server().Requests().size(), 1);
            return;
        }
        const QStringList errors = ErrorsOf(*response);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(u"OX001|Connection to QUARN service failed ("_s)
                     && !errors.first().endsWith(u"()"_s),
                 qPrintable(errors.first()));
        QVERIFY(link.Server().Requests().isEmpty());
    }

    void redirectIsNotFollowed()
    {
        ServerLinkFixture link;
        QUrl elsewhere = link.Server().Url();
        elsewhere.setPath(QStringLiteral("/elsewhere"));
        link.Server().Script(ScriptedAnswer::Redirect(elsewhere));

        const auto response = SendQuarnRequest(NewRequest(u"CommsTest"_s, nullptr), false);
        QCOMPARE(
            ErrorsOf(*response),
            QStringList(u"OX001|Connection to QUARN service failed (The QUARN service redirected "
                        u"the request to "_s
                        + elsewhere.toString() + u"; redirects are not followed)"_s));
        QCOMPARE(link.Server().Requests().size(), 1);
    }

    void passwordsAreMasked_data()
    {
        QTest::addColumn<QString>("userName");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<bool>("withoutDeclaration");
        // How the logged request ends, when its first 255 characters reach
        // into the password.
        QTest::addColumn<QString>("loggedEnd");

        AddRow("password-out-of-sight", "QUARNUSER", "plain-secret", "", false, "");
        // Without the declaration the 255 characters end six into the password.
        AddRow("cut-inside-the-password", "USER", "plain-secret", "", true, "<Password>******");
        AddRow("escaped-characters-cut", "USER", "a&b<c>'d\"e", "", true, "<Password>******");
        AddRow("long-user-name", QString(300, QLatin1Char('U')), "plain-secret", "", true, "");
        AddRow("new-and-confirmed-passwords", "QUARNUSER", "old-secret", "new&<secret>", false, "");
    }

    void passwordsAreMasked()
    {
        QFETCH(QString, userName);
        QFETCH(QString, password);
        QFETCH(QString, newPassword);
        QFETCH(bool, withoutDeclaration);
        QFETCH(QString, loggedEnd);
        ServerLinkFixture link(LinkSettings{
            .verbose = true, .writeCopies = true, .withoutDeclaration = withoutDeclaration});
        link.UseAccount(userName, password);
        auto log = NewLog();

        auto request =
            NewRequest(newPassword.isEmpty() ? u"CommsTest"_s : u"ChangePassword"_s, log.get());
        if (!newPassword.isEmpty())
            request->AddNewBodyLine(u"<ChangePassword><NewPassword>"_s + EscapeXmlText(newPassword)
                                    + u"</NewPassword><ConfirmedPassword>"_s
                                    + EscapeXmlText(newPassword)
                                    + u"</ConfirmedPassword></ChangePassword>"_s);
        const auto response = SendQuarnRequest(request, false);
        QCOMPARE(ResponseTypeOf(*response), QStringLiteral("ACK"));
        // The server gets the passwords as they are.
        QCOMPARE(link.Server().LastRequest().password, password);
        QCOMPARE(link.Server().LastRequest().newPassword, newPassword);
        QVERIFY2(link.Server().Violations().isEmpty(),
                 qPrintable(link.Server().Violations().join(QLatin1Char('\n'))));

        const QStringList lines = DetailLines(*log);
        const QString logged = lines.join(QLatin1Char('\n'));
        const QString copy = QString::fromUtf8(FileContents(link.Folder() + u"/VQ3.XML"_s));
        QCOMPARE(copy, MaskPasswordElements(request->ToXMLString()) + u"\r\n"_s);
        for (const QString &secret : {password, newPassword}) {
            if (secret.isEmpty())
                continue;
            // Neither whole nor begun, as written or escaped.
            for (const QString &form : {secret, EscapeXmlText(secret)}) {
                QVERIFY2(!logged.contains(form.left(3)), qPrintable(logged));
                QVERIFY(!copy.contains(form));
            }
        }
        QVERIFY(copy.contains(u"<Password>**********</Password>"_s));
        if (!newPassword.isEmpty()) {
            QVERIFY(copy.contains(u"<NewPassword>**********</NewPassword>"_s));
            QVERIFY(copy.contains(u"<ConfirmedPassword>**********</ConfirmedPassword>"_s));
        }
        const QString sending = lines.filter(u"Sending (first 255 characters of) : "_s).value(0);
        QCOMPARE(sending.size(), QString(u"Sending (first 255 characters of) : "_s).size() + 255);
        if (!loggedEnd.isEmpty())
            QVERIFY2(sending.endsWith(loggedEnd), qPrintable(sending));
    }

    void debugCopiesAreAppendedAndPrivate()
    {
        ServerLinkFixture link(LinkSettings{.writeCopies = true});
        const auto first = SendQuarnRequest(NewRequest(u"CommsTest"_s, nullptr), false);
        const auto second = SendQuarnRequest(NewRequest(u"EnquirerRequest"_s, nullptr), false);
        link.Server().Stop();
        const auto failed = SendQuarnRequest(NewRequest(u"DEBRequest"_s, nullptr), false);
        QCOMPARE(ResponseTypeOf(*failed), QStringLiteral("ERR"));

        const QString requests = QString::fromUtf8(FileContents(link.Folder() + u"/VQ3.XML"_s));
        QCOMPARE(requests,
                 MaskPasswordElements(first->GetRequest()->ToXMLString()) + u"\r\n"_s
                     + MaskPasswordElements(second->GetRequest()->ToXMLString()) + u"\r\n"_s
                     + MaskPasswordElements(failed->GetRequest()->ToXMLString()) + u"\r\n"_s);
        // A reply is copied only when one came (an empty one too: it came
        // without a transfer error).
        QCOMPARE(QString::fromUtf8(FileContents(link.Folder() + u"/VQ7.XML"_s)),
                 first->RawResponse() + u"\r\n"_s + second->RawResponse() + u"\r\n"_s);
        const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        const int ownerAndOthers = 0x7077;
        for (const char *name : {"VQ3.XML", "VQ7.XML"})
            QCOMPARE(
                int(QFileInfo(link.Folder() + QLatin1Char('/') + QLatin1String(name)).permissions())
                    & ownerAndOthers,
                int(ownerOnly));
    }

    void noCopiesUnlessAsked()
    {
        ServerLinkFixture link;
        SendQuarnRequest(NewRequest(u"CommsTest"_s, nullptr), false);
        QVERIFY(!QFileInfo::exists(link.Folder() + u"/VQ3.XML"_s));
        QVERIFY(!QFileInfo::exists(link.Folder() + u"/VQ7.XML"_s));
    }

    void copyThatCannotBeWritten()
    {
        ServerLinkFixture link(LinkSettings{.writeCopies = true});
        // A folder in the copy's place makes the write fail, whoever runs the test.
        QVERIFY(QDir(link.Folder()).mkdir(u"VQ7.XML"_s));
        auto log = NewLog();
        const auto response = SendQuarnRequest(NewRequest(u"CommsTest"_s, log.get()), false);
        QVERIFY2(ErrorsOf(*response).join(u'\n').startsWith(
                     u"OX001|Connection to QUARN service failed (Unable to write "_s),
                 qPrintable(ErrorsOf(*response).join(u'\n')));
        QVERIFY(DetailLines(*log).last().startsWith(
            u"Response cleared because of application error in DoHTTTPPost (Unable to write "_s));

        QVERIFY(QFile::remove(link.Folder() + u"/VQ3.XML"_s));
        QVERIFY(QDir(link.Folder()).mkdir(u"VQ3.XML"_s));
        const int posted = static_cast<int>(link.Server().Requests().size());
        try {
            SendQuarnRequest(NewRequest(u"CommsTest"_s, nullptr), false);
            QFAIL("a copy that cannot be written raises");
        } catch (const AppError &error) {
            QVERIFY(error.Description().startsWith(u"Unable to write "_s));
        }
        QCOMPARE(link.Server().Requests().size(), posted);
        QVERIFY(!IsQuarnExchangeInProgress());
    }

    void replyTestFlagIsKept()
    {
        ServerLinkFixture link;
        ApplicationSettings &settings = ApplicationSettings::Instance();
        settings.SetRunInTestMode(true);
        SendQuarnRequest(NewRequest(u"EnquirerRequest"_s, nullptr), false);
        QVERIFY(link.Server().LastRequest().testFlag);
        QVERIFY(settings.QuarnResponseIsTestMode());

        settings.SetRunInTestMode(false);
        SendQuarnRequest(NewRequest(u"EnquirerRequest"_s, nullptr), false);
        QVERIFY(!settings.QuarnResponseIsTestMode());

        settings.SetRunInTestMode(true);
        link.Server().Stop();
        SendQuarnRequest(NewRequest(u"EnquirerRequest"_s, nullptr), false);
        QVERIFY(!settings.QuarnResponseIsTestMode());
    }
};

QUARN_TEST_GUILESS_MAIN(TestQuarnTransport)
#include "tst_QuarnTransport.moc"
