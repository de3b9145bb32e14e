/*
 * Checks the XML text of requests, the header that carries account and flags, the collection of
 * body lines, the masking of passwords, the known message types and the reading of control
 * references. For the document tests, Install puts account, version text and program settings in
 * place, NewQuarnRequestHeader reads them together with the fixed clock, and QuarnRequest turns
 * header and body lines into text that is compared with a golden file. Install has to come before
 * the header is made, because the account is loaded at that moment. Afterwards cleanup puts the
 * program-wide state back.
 */
#include "ExpectAppError.h"
#include "FileContents.h"
#include "TestMain.h"
#include "TestRows.h"
#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "link/LinkEnvironment.h"
#include "link/QuarnRequest.h"
#include "link/QuarnUtils.h"
#include "platform/Clock.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// The defaults describe the ordinary case, so a test names only what differs from it.
struct Environment
{
    QString userName = QStringLiteral("P0001");
    QString password = QStringLiteral("pw1");
    bool testMode = false;
    bool interactive = true;
    bool withoutDeclaration = false;
};

void Install(const Environment &values)
{
    LinkEnvironment environment;
    // A fixed text keeps the golden files independent of the real program version.
    environment.ClientVersionText = [] {
        return QStringLiteral("Quarn v1.27 DB v1.21");
    };
    // Captures the values by copy, because the installed function is called after Install has
    // returned and its argument may be gone.
    environment.LoadServerAccount = [values] {
        return ServerAccountCredentials{values.userName, values.password};
    };
    LinkEnvironment::Install(environment);

    ApplicationSettings &settings = ApplicationSettings::Instance();
    settings.SetRunInTestMode(values.testMode);
    // The setting has the opposite sense: an interactive run is one that is not in auto-execute
    // mode.
    settings.SetIsInAutoExecuteMode(!values.interactive);
    // Character 7 opens the debug flags; character 9 leaves the declaration out.
    settings.SetDebugMode(values.withoutDeclaration ? QStringLiteral("NNNNNN-NY")
                                                    : QStringLiteral("NNNNNNNNN"));
}

struct RequestCase
{
    QString golden{};
    QString messageType{};
    Environment environment{};
    int controlReference = 0;
    QString wrapper{};
    QStringList bodyLines{};
};

// The golden document, one line; an empty text when the file is missing.
QString Golden(const QString &name)
{
    // A missing file reads as an empty text, so the comparison with the document fails instead of
    // passing unnoticed. One newline at the end is cut, as files usually end with one and the
    // document does not.
    QString text = QString::fromUtf8(FileContents(QStringLiteral(QUARN_TEST_DATA_DIR "/requests/")
                                                  + name + QStringLiteral(".xml")));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// 15:05:09 British Summer Time.
const QDateTime FixedNow(QDate(2016, 6, 13), QTime(15, 5, 9));

} // namespace

Q_DECLARE_METATYPE(RequestCase)

class TestQuarnRequest : public QObject
{
    Q_OBJECT

private slots:
    // FixedNow is a local time without a zone of its own, so the 14:05:09 UTC expected below
    // requires the test to run in British time, an hour ahead of UTC in June.
    void init() { Clock::SetNow(FixedNow); }

    // Releasing the settings drops the test mode, auto-execute mode and debug flags that Install
    // set, so the next test does not inherit them.
    void cleanup()
    {
        LinkEnvironment::Reset();
        ApplicationSettings::ReleaseInstance();
        Clock::Reset();
    }

    void documents_data()
    {
        QTest::addColumn<RequestCase>("request");
        const QStringList body{u"<First>1</First>"_s, u"<Second>2</Second>"_s};
        AddRow("comms-test-interactive",
               RequestCase{.golden = u"comms-test-interactive"_s, .messageType = u"CommsTest"_s});
        AddRow("batch-test-mode-unattended",
               RequestCase{.golden = u"batch-test-mode-unattended"_s,
                           .messageType = u"VQ3Enquiry"_s,
                           .environment = {.testMode = true, .interactive = false},
                           .controlReference = 42,
                           .bodyLines = body});
        AddRow("without-declaration",
               RequestCase{.golden = u"without-declaration"_s,
                           .messageType = u"DEBRequest"_s,
                           .environment = {.withoutDeclaration = true}});
        // Uses the golden file of the row before, whose control reference is 0. A reference of -5
        // must therefore give exactly the same document.
        AddRow("negative-control-reference",
               RequestCase{.golden = u"without-declaration"_s,
                           .messageType = u"DEBRequest"_s,
                           .environment = {.withoutDeclaration = true},
                           .controlReference = -5});
        // The password already contains "&amp;" as plain characters. Its & has to be escaped
        // again, or the receiver would decode it to a different password.
        AddRow("escaped-account",
               RequestCase{.golden = u"escaped-account"_s,
                           .messageType = u"VQ7Complete"_s,
                           .environment = {.userName = u"P&1<x>"_s, .password = u"a'b\"c&amp;"_s}});
        // Pins two edge cases at once: empty credentials, and a body element with no lines to put
        // in it.
        AddRow("empty-account-wrapper-without-body",
               RequestCase{.golden = u"empty-account-wrapper-without-body"_s,
                           .messageType = u"EnquirerRequest"_s,
                           .environment = {.userName = u""_s, .password = u""_s},
                           .wrapper = u"Body"_s});
        AddRow("wrapped-body-test-mode",
               RequestCase{.golden = u"wrapped-body-test-mode"_s,
                           .messageType = u"VQ7Request"_s,
                           .environment = {.testMode = true},
                           .wrapper = u"Body"_s,
                           .bodyLines = body});
    }

    void documents()
    {
        QFETCH(RequestCase, request);
        Install(request.environment);
        const auto header = NewQuarnRequestHeader(request.messageType);
        // The clock's present, in UTC.
        QCOMPARE(header->MessageTimeStamp(),
                 QDateTime(QDate(2016, 6, 13), QTime(14, 5, 9), Qt::UTC));

        QuarnRequest document;
        document.AddHeader(header);
        // Changed through the header the exchange holds, after it was added.
        header->SetControlReference(request.controlReference);
        // The lines are added after the wrapper is named, in the order given, and the golden file
        // fixes where each of them lands.
        document.SetBodyStructureElement(request.wrapper);
        for (const QString &line : std::as_const(request.bodyLines))
            document.AddNewBodyLine(line);

        QCOMPARE(document.ToXMLString(), Golden(request.golden));
    }

    // The header takes its test flag from the settings, but the caller can still clear it. The
    // element must then be absent from the document, not present with a false value.
    void commsTestClearsTheTestFlag()
    {
        Install({.testMode = true});
        const auto header = NewQuarnRequestHeader(QStringLiteral("CommsTest"));
        QVERIFY(header->IsTest());
        header->SetIsTest(false);
        QuarnRequest request;
        request.AddHeader(header);
        QVERIFY(!request.ToXMLString().contains(QLatin1String("TestFlag")));
    }

    void accountFailureReachesTheCaller()
    {
        LinkEnvironment environment;
        // The return type is written out because the body only throws; without it the lambda would
        // return void and not fit the function it is assigned to.
        environment.LoadServerAccount = []() -> ServerAccountCredentials {
            throw AppError(AppErrorOffset::General, QStringLiteral("disk I/O error"));
        };
        LinkEnvironment::Install(environment);
        // The error passes through the making of the header with its number and text intact.
        ExpectAppError([] { NewQuarnRequestHeader(QStringLiteral("CommsTest")); },
                       AppErrorBase,
                       QString(),
                       QStringLiteral("disk I/O error"));
    }

    // The password contains the number of loads so far, so a header that reused an earlier account
    // would show "pw1" a second time.
    void accountIsLoadedForEveryHeader()
    {
        int loads = 0;
        LinkEnvironment environment;
        environment.LoadServerAccount = [&loads] {
            ++loads;
            return ServerAccountCredentials{QStringLiteral("P0001"),
                                            QStringLiteral("pw") + QString::number(loads)};
        };
        LinkEnvironment::Install(environment);
        QCOMPARE(NewQuarnRequestHeader(QStringLiteral("CommsTest"))->Password(),
                 QStringLiteral("pw1"));
        QCOMPARE(NewQuarnRequestHeader(QStringLiteral("CommsTest"))->Password(),
                 QStringLiteral("pw2"));
    }

    void bodyLinesKeepTheirOrderAndKeys()
    {
        QuarnRequest request;
        QVERIFY(!request.IsDirty());
        request.AddNewBodyLine(QStringLiteral("<A/>"));
        // An empty line added as an object takes a key as well, which is why the line after it is
        // BL2 and not BL1.
        request.Add(QuarnBodyLine());
        request.AddNewBodyLine(QStringLiteral("<C/>"));
        QCOMPARE(request.Count(), 3);
        // Positions count from 1 and keys from 0, so position 1 has the key BL0 and position 3 has
        // BL2. Looking up "bl2" shows that case does not matter in a key.
        QCOMPARE(request.Key(1), QStringLiteral("BL0"));
        QCOMPARE(request.Key(3), QStringLiteral("BL2"));
        QCOMPARE(request.Item(QStringLiteral("bl2")).BodyXMLLine(), QStringLiteral("<C/>"));
        // Adding lines marks the request as changed, but not the lines themselves.
        QVERIFY(request.IsDirty());
        QVERIFY(!request.Item(2).IsDirty());
        const QString item = QStringLiteral("Item");
        // An unknown key gives error 5, a position outside 1 to Count() gives error 9; callers can
        // tell the two apart by number.
        ExpectAppError([&] { request.Item(QStringLiteral("BL3")); },
                       5,
                       item,
                       QStringLiteral("Invalid procedure call or argument"));
        ExpectAppError([&] { request.Item(4); }, 9, item, QStringLiteral("Subscript out of range"));
        ExpectAppError([&] { request.Item(0); }, 9, item, QStringLiteral("Subscript out of range"));

        // Clearing also restarts the numbering, so the next line is BL0 again.
        request.Clear();
        QCOMPARE(request.Count(), 0);
        request.AddNewBodyLine(QStringLiteral("<D/>"));
        QCOMPARE(request.Key(1), QStringLiteral("BL0"));
    }

    // The passwords sit in two places, the header and a body line, and the copy meant for showing
    // must hide them in both.
    void maskedCopyHidesEveryPassword()
    {
        Install({.password = QStringLiteral("old&pw")});
        QuarnRequest request;
        request.AddHeader(NewQuarnRequestHeader(QStringLiteral("ChangePassword")));
        request.AddNewBodyLine(QStringLiteral("<NewPassword>new1</NewPassword>"
                                              "<ConfirmedPassword>new1</ConfirmedPassword>"));
        const QString sent = request.ToXMLString();
        QVERIFY(sent.contains(QLatin1String("<Password>old&amp;pw</Password>")));
        const QString masked = request.ToMaskedXMLString();
        QVERIFY(!masked.contains(QLatin1String("old")));
        QVERIFY(!masked.contains(QLatin1String("new1")));
        // Each password becomes ten asterisks whatever its length, so the copy does not give the
        // length away. The texts removed are 10, 4 and 4 characters long, 18 together, and 30 are
        // put in, so the copy is 12 characters longer than the request.
        QCOMPARE(masked.count(QLatin1String(">**********</")), 3);
        // Only the passwords differ.
        QCOMPARE(masked.size(), sent.size() - QStringLiteral("old&amp;pwnew1new1").size() + 30);
    }

    void supportedMessageTypes_data()
    {
        QTest::addColumn<QString>("messageType");
        QTest::addColumn<bool>("supported");
        for (const QString &type : SupportedMessageTypes())
            QTest::newRow(qPrintable(type)) << type << true;
        // The rows above are made from the list itself and cannot notice a type added or dropped,
        // so the count is fixed here and must change with the list.
        QCOMPARE(SupportedMessageTypes().size(), 13);
        // The match is exact: other case or a trailing blank makes a type unknown.
        AddRow("lower-case", "vq7request", false);
        AddRow("trailing-blank", "VQ7Request ", false);
        AddRow("empty", "", false);
        AddRow("unknown", "VQ9Request", false);
    }

    void supportedMessageTypes()
    {
        QFETCH(QString, messageType);
        QFETCH(bool, supported);
        QCOMPARE(IsSupportedMessageType(messageType), supported);
    }

    void controlReferencesReadAsNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        AddRow("digits", "12", 12);
        AddRow("trailing-letters", "12abc", 12);
        AddRow("leading-blanks", "  7", 7);
        // An exact half goes to the even neighbour, so 2.5 gives 2, while 2.51 is past the half
        // and gives 3.
        AddRow("half-to-even", "2.5", 2);
        AddRow("fraction-up", "2.51", 3);
        // Reading stops at the first character that cannot belong to a number, so whatever follows
        // the 5 has no effect on the result.
        AddRow("markup-ends-it", "5<x/>", 5);
        AddRow("injection-attempt", "5</ControlReference><X>", 5);
        AddRow("none", "abc", 0);
        AddRow("empty", "", 0);
        AddRow("largest", "2147483647", 2147483647);
        AddRow("plus", "+5", 5);
        AddRow("minus", "-12", -12);
        AddRow("minus-zero", "-0", 0);
        AddRow("sign-alone", "-", 0);
        // One sign is accepted and only in front; after a second one no digits are read and the
        // result is 0.
        AddRow("two-signs", "--5", 0);
        AddRow("sign-after-digits", "5-3", 5);
        // Blanks and tabs are skipped even between digits, so the three digits join up to 123.
        AddRow("blanks-inside", " 1 2\t3", 123);
        AddRow("many-leading-zeros", "0000000000000000012", 12);
        AddRow("point-alone", "7.", 7);
        AddRow("sign-then-point", "-.5", 0);
    }

    void controlReferencesReadAsNumbers()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(ReadControlReference(text), value);
    }

    void controlReferenceOutOfRangeIsRefused()
    {
        // The first value is one more than the largest accepted above, the second far below the
        // smallest int. Both raise error 6 and are neither wrapped nor cut to the limit.
        for (const QString &text : {QStringLiteral("2147483648"), QStringLiteral("-99999999999")})
            ExpectAppError([&] { ReadControlReference(text); },
                           6,
                           QStringLiteral("ControlReference"),
                           QStringLiteral("Overflow"));
    }
};

QUARN_TEST_GUILESS_MAIN(TestQuarnRequest)
#include "tst_QuarnRequest.moc"
