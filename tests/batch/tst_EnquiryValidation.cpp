#include "BatchFixture.h"
#include "TestMain.h"
#include "batch/EnquiryValidation.h"
#include "records/OxaMessageErrors.h"
#include "records/VQ3Enquiries.h"
#include "records/VRMBlackList.h"

using namespace Quarn;

namespace {

// One enquiry as it reaches the validation (dates as the texts of a file)
// and what the validation makes of it. Today is 20 May 2016.
struct ValidationCase
{
    QString vrm = QStringLiteral("AB12CDE");
    QString dateOfEvent = QStringLiteral("20160510");
    QString dateOfEnquiry = QStringLiteral("20160515");
    QString whenEntered = QStringLiteral("20160520");
    QString enquirerId = QStringLiteral("AB123");
    QString code = QStringLiteral("01PK");
    QString intermediaryId = {};
    QString reference = QStringLiteral("REF9");
    bool skipVrmValidation = false;
    bool withBlacklist = true;
    bool skip10YearCheck = false;
    bool testMode = false;
    // "code description" in order.
    QStringList errors = {};
    QString field = {};
    // What the fields hold afterwards: a date as yyyy-MM-dd, a text as
    // itself, Null as "<null>".
    QString vrmAfter = QStringLiteral("AB12CDE");
    QString dateOfEventAfter = QStringLiteral("2016-05-10");
    QString dateOfEnquiryAfter = QStringLiteral("2016-05-15");
    QString whenEnteredAfter = QStringLiteral("2016-05-20");
};

QString Shown(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("<null>");
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    const QDateTime dateTime = value.toDateTime();
    QString shown = dateTime.date().toString(Qt::ISODate);
    if (dateTime.time() != QTime(0, 0))
        shown += QLatin1Char(' ') + dateTime.time().toString(Qt::ISODate);
    return shown;
}

QStringList Listed(const OxaMessageErrors &errors)
{
    QStringList listed;
    for (const auto &error : errors)
        listed << error->ErrorCode() + QLatin1Char(' ') + error->Description();
    return listed;
}

std::shared_ptr<VQ3> EnquiryOf(const ValidationCase &row)
{
    auto enquiry = std::make_shared<VQ3>();
    enquiry->SetVRM(row.vrm);
    enquiry->SetDateOfEvent(row.dateOfEvent);
    enquiry->SetDateOfEnquiry(row.dateOfEnquiry);
    enquiry->SetWhenEntered(row.whenEntered);
    enquiry->SetEnquirerId(row.enquirerId);
    enquiry->SetEnquiryCode(row.code);
    enquiry->SetIntermediaryId(row.intermediaryId);
    enquiry->SetEnquiryReference(row.reference);
    enquiry->SetSkipVRMValidation(row.skipVrmValidation);
    return enquiry;
}

} // namespace

Q_DECLARE_METATYPE(ValidationCase)

class tst_EnquiryValidation : public QObject
{
    Q_OBJECT

private slots:
    void validateVQ3_data();
    void validateVQ3();
    void pendingEnquiriesOfTheSameFile();
    void checkDateInRange_data();
    void checkDateInRange();
};

void tst_EnquiryValidation::validateVQ3_data()
{
    QTest::addColumn<ValidationCase>("row");
    const auto add = [](const char *name, const ValidationCase &row) {
        QTest::newRow(name) << row;
    };
    const QString unknownIntermediary =
        QStringLiteral("OX503 Could not get Enquirer to check the intermediary id");

    add("all-pass", {});
    add("six-digit-dates-with-dashes",
        {.dateOfEvent = "16-05-10", .dateOfEnquiry = "160515", .whenEntered = "2016-05-20"});
    add("today-passes",
        {.dateOfEvent = "20160520",
         .dateOfEnquiry = "20160520",
         .dateOfEventAfter = "2016-05-20",
         .dateOfEnquiryAfter = "2016-05-20"});

    // Who asks and why: all three are checked, then the rest is left.
    add("enquirer-blank",
        {.enquirerId = "",
         .errors = {"OX501 Enquirer Id cannot be blank",
                    "OX502 Enquirer Id is unknown",
                    unknownIntermediary},
         .field = "IntermediaryId",
         .dateOfEnquiryAfter = "20160515",
         .whenEnteredAfter = "20160520"});
    add("enquirer-unknown",
        {.enquirerId = "ZZ999",
         .errors = {"OX501 Enquirer Id is unknown (ZZ999)",
                    "OX502 Enquirer Id is unknown",
                    unknownIntermediary},
         .field = "IntermediaryId",
         .dateOfEnquiryAfter = "20160515",
         .whenEnteredAfter = "20160520"});
    add("enquirer-malformed",
        {.enquirerId = "A1234",
         .code = "",
         .errors = {"OX501 The Enquirer Id must be 2 characters followed by 3 numbers (A1234)",
                    "OX502 EnquiryCode cannot be blank",
                    unknownIntermediary},
         .field = "IntermediaryId",
         .dateOfEnquiryAfter = "20160515",
         .whenEnteredAfter = "20160520"});
    add("code-malformed",
        {.code = "PK01",
         .errors = {"OX502 The EnquiryCode Id must be 2 numbers followed by 2 characters"},
         .field = "EnquiryCode",
         .dateOfEnquiryAfter = "20160515",
         .whenEnteredAfter = "20160520"});
    add("code-of-another-enquirer",
        {.code = "03AB",
         .errors = {"OX502 The Enquiry code 03AB does not match with the Enquirer Id"},
         .field = "EnquiryCode",
         .dateOfEnquiryAfter = "20160515",
         .whenEnteredAfter = "20160520"});
    add("intermediary-where-none-is-set",
        {.intermediaryId = "X12",
         .errors = {"OX503 Intermediary id X12 is not appropriate for the EnquirerId"},
         .field = "IntermediaryId",
         .dateOfEnquiryAfter = "20160515",
         .whenEnteredAfter = "20160520"});
    add("intermediary-missing",
        {.enquirerId = "CD456",
         .code = "03AB",
         .errors = {"OX503 Intermediary id  is not appropriate for the EnquirerId"},
         .field = "IntermediaryId",
         .dateOfEnquiryAfter = "20160515",
         .whenEnteredAfter = "20160520"});
    add("intermediary-matching", {.enquirerId = "CD456", .code = "03AB", .intermediaryId = "X12"});

    // The date of event.
    add("date-of-event-no-such-day",
        {.dateOfEvent = "20160230",
         .errors = {"OX504 Please enter a valid Date of Event was: 20160230, changed to to "
                    "1/April/2000"},
         .field = "DateOfEvent",
         .dateOfEventAfter = "2000-04-01",
         .dateOfEnquiryAfter = "20160515",
         .whenEnteredAfter = "20160520"});
    add("date-of-event-with-slashes",
        {.dateOfEvent = "10/05/2016",
         .errors = {"OX504 Please enter a valid Date of Event was: 10/05/2016, changed to to "
                    "1/April/2000"},
         .field = "DateOfEvent",
         .dateOfEventAfter = "2000-04-01",
         .dateOfEnquiryAfter = "20160515",
         .whenEnteredAfter = "20160520"});
    add("date-of-event-empty-with-enquirer-error",
        {.dateOfEvent = "",
         .code = "03AB",
         .errors = {"OX502 The Enquiry code 03AB does not match with the Enquirer Id",
                    "OX504 Please enter a valid Date of Event was: , changed to to 1/April/2000"},
         .field = "DateOfEvent",
         .dateOfEventAfter = "2000-04-01",
         .dateOfEnquiryAfter = "20160515",
         .whenEnteredAfter = "20160520"});
    add("date-of-event-tomorrow",
        {.dateOfEvent = "20160521",
         .dateOfEnquiry = "20160521",
         .errors = {"OX504 Date of Event cannot be later than today",
                    "OX505 Date of Enquiry cannot be later than today",
                    "OX508 Date of Entry cannot be earlier than 21-May-2016 (Date of Enquiry)"},
         .field = "WhenEntered",
         .dateOfEventAfter = "2016-05-21",
         .dateOfEnquiryAfter = "2016-05-21"});
    add("cut-off-28-on-the-day", {.dateOfEvent = "20160422", .dateOfEventAfter = "2016-04-22"});
    add("cut-off-28-a-day-more",
        {.dateOfEvent = "20160421",
         .errors = {"OX504 Date of Event cannot be earlier than 22-Apr-2016 (More than 28 days "
                    "ago)"},
         .field = "DateOfEvent",
         .dateOfEventAfter = "2016-04-21"});
    add("no-cut-off-15-years",
        {.dateOfEvent = "20010520",
         .code = "02TR",
         .errors = {"OX504 Date of Event cannot be earlier than 20-May-2006 (More than 10 years "
                    "ago)"},
         .field = "DateOfEvent",
         .dateOfEventAfter = "2001-05-20"});
    add("no-cut-off-ten-year-check-skipped",
        {.dateOfEvent = "20010520",
         .code = "02TR",
         .skip10YearCheck = true,
         .dateOfEventAfter = "2001-05-20"});
    add("cut-off-ignores-ten-year-skip",
        {.dateOfEvent = "20160401",
         .skip10YearCheck = true,
         .errors = {"OX504 Date of Event cannot be earlier than 22-Apr-2016 (More than 28 days "
                    "ago)"},
         .field = "DateOfEvent",
         .dateOfEventAfter = "2016-04-01"});

    // The dates of enquiry and entry.
    add("enquiry-before-event",
        {.dateOfEnquiry = "20160509",
         .errors = {"OX505 Date of Enquiry cannot be earlier than 10-May-2016 (Date of Event)"},
         .field = "DateOfEnquiry",
         .dateOfEnquiryAfter = "2016-05-09"});
    add("enquiry-unreadable",
        {.dateOfEnquiry = "2016051",
         .errors = {"OX505 Please enter a valid Date of Enquiry",
                    "OX508 Date of Entry cannot be earlier than Date of Enquiry which must be set"},
         .field = "WhenEntered",
         .dateOfEnquiryAfter = "<null>"});
    add("entry-before-enquiry",
        {.whenEntered = "20160514",
         .errors = {"OX508 Date of Entry cannot be earlier than 15-May-2016 (Date of Enquiry)"},
         .field = "WhenEntered",
         .whenEnteredAfter = "2016-05-14"});
    add("entry-unreadable",
        {.whenEntered = "yesterday",
         .errors = {"OX508 Please enter a valid Date of Entry"},
         .field = "WhenEntered",
         .whenEnteredAfter = "<null>"});

    // The registration mark.
    add("vrm-twelve-cut-to-ten",
        {.vrm = "AB12CDEFGHIJ",
         .errors = {"OX500 VRM must be between 2 and 7 characters (cut to 10)"},
         .field = "VRM",
         .vrmAfter = "AB12CDEFGH"});
    add("vrm-nine-kept",
        {.vrm = "AB12CDEFG",
         .errors = {"OX500 VRM must be between 2 and 7 characters"},
         .field = "VRM",
         .vrmAfter = "AB12CDEFG"});
    add("vrm-one-character",
        {.vrm = "A",
         .errors = {"OX500 VRM must be between 2 and 7 characters"},
         .field = "VRM",
         .vrmAfter = "A"});
    add("vrm-numbered-rule",
        {.vrm = "O123BCD",
         .errors = {"OX500 VRM is invalid{011}"},
         .field = "VRM",
         .vrmAfter = "O123BCD"});
    add("vrm-plain-rule",
        {.vrm = "AB-12",
         .errors = {"OX500 VRM must only contain numbers and letters"},
         .field = "VRM",
         .vrmAfter = "AB-12"});
    add("vrm-format-skipped", {.vrm = "O123BCD", .skipVrmValidation = true, .vrmAfter = "O123BCD"});
    // Characters that no XML document may hold never reach a request, even
    // with the format check skipped.
    const QString unsendable = QStringLiteral("OX500 VRM holds a character that cannot be sent "
                                              "to the QUARN service");
    for (const auto &[name, character] : {std::pair{"vrm-control-character", QChar(0x01)},
                                          std::pair{"vrm-escape-character", QChar(0x1B)},
                                          std::pair{"vrm-noncharacter-fffe", QChar(0xFFFE)},
                                          std::pair{"vrm-noncharacter-ffff", QChar(0xFFFF)},
                                          std::pair{"vrm-lone-high-surrogate", QChar(0xD800)},
                                          std::pair{"vrm-lone-low-surrogate", QChar(0xDC00)}}) {
        const QString vrm = QStringLiteral("AB") + character + QStringLiteral("CD");
        add(name,
            {.vrm = vrm,
             .skipVrmValidation = true,
             .errors = {unsendable},
             .field = "VRM",
             .vrmAfter = vrm});
        add(QByteArray(name).append("-checked").constData(),
            {.vrm = vrm,
             .errors = {"OX500 VRM must only contain numbers and letters"},
             .field = "VRM",
             .vrmAfter = vrm});
    }
    const QString paired = QStringLiteral("AB") + QChar(0xD83D) + QChar(0xDE97);
    add("vrm-paired-surrogates-format-skipped",
        {.vrm = paired, .skipVrmValidation = true, .vrmAfter = paired});
    add("vrm-black-listed",
        {.vrm = "AB12BLK",
         .errors = {"OX509 VRM is black-listed for: Cloned plates"},
         .field = "VRM",
         .vrmAfter = "AB12BLK"});
    add("vrm-black-listed-format-skipped",
        {.vrm = "AB12BLK", .skipVrmValidation = true, .vrmAfter = "AB12BLK"});
    add("vrm-black-listed-no-list",
        {.vrm = "AB12BLK", .withBlacklist = false, .vrmAfter = "AB12BLK"});
    add("vrm-beats-dates",
        {.vrm = "AB12CDEFG",
         .dateOfEnquiry = "20160509",
         .errors = {"OX505 Date of Enquiry cannot be earlier than 10-May-2016 (Date of Event)",
                    "OX500 VRM must be between 2 and 7 characters"},
         .field = "VRM",
         .vrmAfter = "AB12CDEFG",
         .dateOfEnquiryAfter = "2016-05-09"});

    // The reference.
    add("reference-empty-accepted", {.reference = ""});
    add("reference-odd-character",
        {.reference = "REF$1",
         .errors = {"OX506 Enquiry reference can only contain A-Z, 0-9 and : -._#@/*;"},
         .field = "EnquiryReference"});
    add("reference-too-long",
        {.reference = "ABCDEFGHIJKLMNOPQRSTU",
         .errors = {"OX506 Enquiry reference must be 1 to 20 characters"},
         .field = "EnquiryReference"});

    // Exact duplicates of stored enquiries, by test mode.
    const QString duplicate = QStringLiteral("OX507 Exact duplicate for AB12DUP found");
    add("duplicate-live",
        {.vrm = "AB12DUP",
         .reference = "LIVE1",
         .errors = {duplicate},
         .field = "ExactDuplicateEnquiry",
         .vrmAfter = "AB12DUP"});
    add("duplicate-reference-any-case",
        {.vrm = "AB12DUP",
         .reference = "live1",
         .errors = {duplicate},
         .field = "ExactDuplicateEnquiry",
         .vrmAfter = "AB12DUP"});
    add("duplicate-live-unseen-in-test-mode",
        {.vrm = "AB12DUP", .reference = "LIVE1", .testMode = true, .vrmAfter = "AB12DUP"});
    add("duplicate-test",
        {.vrm = "AB12DUP",
         .reference = "TEST1",
         .testMode = true,
         .errors = {duplicate},
         .field = "ExactDuplicateEnquiry",
         .vrmAfter = "AB12DUP"});
    add("duplicate-test-unseen-live",
        {.vrm = "AB12DUP", .reference = "TEST1", .vrmAfter = "AB12DUP"});
    add("duplicate-other-reference",
        {.vrm = "AB12DUP", .reference = "LIVE2", .vrmAfter = "AB12DUP"});
    add("duplicate-other-day",
        {.vrm = "AB12DUP",
         .dateOfEvent = "20160511",
         .reference = "LIVE1",
         .vrmAfter = "AB12DUP",
         .dateOfEventAfter = "2016-05-11"});
    add("duplicate-wins-over-dates",
        {.vrm = "AB12DUP",
         .dateOfEnquiry = "20160509",
         .reference = "LIVE1",
         .errors = {"OX505 Date of Enquiry cannot be earlier than 10-May-2016 (Date of Event)",
                    duplicate},
         .field = "ExactDuplicateEnquiry",
         .vrmAfter = "AB12DUP",
         .dateOfEnquiryAfter = "2016-05-09"});
}

void tst_EnquiryValidation::validateVQ3()
{
    QFETCH(ValidationCase, row);
    BatchFixture fixture;
    fixture.StoredEnquirer("AB123", "Acme Parking", "", {{"01PK", 28, true}, {"02TR", 0}});
    fixture.StoredEnquirer("CD456", "Castle Debt", "X12", {{"03AB", 0}});
    fixture.Blacklisted("AB12BLK", "Cloned plates");
    fixture.StoredEnquiry("AB12DUP", "AB123", QDate(2016, 5, 10), "LIVE1");
    fixture.StoredEnquiry("AB12DUP", "AB123", QDate(2016, 5, 10), "TEST1", true);
    ApplicationSettings::Instance().SetRunInTestMode(row.testMode);
    ApplicationSettings::Instance().SetSkip10YearDOECheck(row.skip10YearCheck);

    Enquirers enquirers;
    enquirers.SetDataSource(fixture.database);
    enquirers.Load();
    VRMBlackList blacklist;
    blacklist.SetDataSource(fixture.database);
    blacklist.Load();

    const auto enquiry = EnquiryOf(row);
    OxaMessageErrors errors;
    const QString field =
        ValidateVQ3(*enquiry, enquirers, row.withBlacklist ? &blacklist : nullptr, errors, nullptr);

    QCOMPARE(Listed(errors), row.errors);
    QCOMPARE(field, row.field);
    QCOMPARE(enquiry->VRM(), row.vrmAfter);
    QCOMPARE(Shown(enquiry->DateOfEvent()), row.dateOfEventAfter);
    QCOMPARE(Shown(enquiry->DateOfEnquiry()), row.dateOfEnquiryAfter);
    QCOMPARE(Shown(enquiry->WhenEntered()), row.whenEnteredAfter);
    // The list given receives the errors; the enquiry's own stays untouched.
    QCOMPARE(enquiry->Errors().Count(), 0);
}

// The enquiries already taken from a file count as stored ones; an enquiry
// without a reference matches any reference there.
void tst_EnquiryValidation::pendingEnquiriesOfTheSameFile()
{
    BatchFixture fixture;
    fixture.StoredEnquirer("AB123", "Acme Parking", "", {{"01PK", 28, true}});
    Enquirers enquirers;
    enquirers.SetDataSource(fixture.database);
    enquirers.Load();

    VQ3Enquiries pending;
    pending.SetDataSource(fixture.database, false);
    const auto first = EnquiryOf({.reference = "FIRST"});
    OxaMessageErrors firstErrors;
    QCOMPARE(ValidateVQ3(*first, enquirers, nullptr, firstErrors, &pending), QString());
    pending.Add(first);

    const auto again = EnquiryOf({.reference = "first"});
    OxaMessageErrors againErrors;
    QCOMPARE(ValidateVQ3(*again, enquirers, nullptr, againErrors, &pending),
             QStringLiteral("ExactDuplicateEnquiry"));
    QCOMPARE(Listed(againErrors),
             QStringList{QStringLiteral("OX507 Exact duplicate for AB12CDE found")});

    const auto unreferenced = EnquiryOf({.reference = ""});
    OxaMessageErrors unreferencedErrors;
    QCOMPARE(ValidateVQ3(*unreferenced, enquirers, nullptr, unreferencedErrors, &pending),
             QStringLiteral("ExactDuplicateEnquiry"));

    const auto otherReference = EnquiryOf({.reference = "SECOND"});
    OxaMessageErrors otherErrors;
    QCOMPARE(ValidateVQ3(*otherReference, enquirers, nullptr, otherErrors, &pending), QString());
}

void tst_EnquiryValidation::checkDateInRange_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("lowerBound");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("after");
    const QVariant may1(QDate(2016, 5, 1));
    QTest::newRow("on-the-bound") << QVariant("20160501") << may1 << ""
                                  << "2016-05-01";
    QTest::newRow("before-the-bound") << QVariant("20160430") << may1
                                      << "Date of Event cannot be earlier than 01-May-2016 (Start)"
                                      << "2016-04-30";
    // The month's fixed English abbreviation, whatever the locale calls it.
    QTest::newRow("before-a-september-bound")
        << QVariant("20150909") << QVariant(QDate(2015, 9, 10))
        << "Date of Event cannot be earlier than 10-Sep-2015 (Start)"
        << "2015-09-09";
    QTest::newRow("bound-missing") << QVariant("20160430") << QVariant()
                                   << "Date of Event cannot be earlier than Start which must be set"
                                   << "2016-04-30";
    QTest::newRow("unreadable-before-bound-check")
        << QVariant("2016-13-01") << QVariant() << "Please enter a valid Date of Event"
        << "<null>";
    // A date value is taken by its day; its time plays no part.
    QTest::newRow("date-time-today")
        << QVariant(QDateTime(QDate(2016, 5, 20), QTime(23, 59))) << may1 << ""
        << "2016-05-20";
    QTest::newRow("later-wins-over-missing-bound")
        << QVariant("20170101") << QVariant() << "Date of Event cannot be later than today"
        << "2017-01-01";
}

void tst_EnquiryValidation::checkDateInRange()
{
    QFETCH(QVariant, value);
    QFETCH(QVariant, lowerBound);
    QFETCH(QString, message);
    QFETCH(QString, after);
    Clock::SetNow(BatchNow());
    QCOMPARE(CheckDateInRange(value, lowerBound, "Date of Event", "Start"), message);
    QCOMPARE(Shown(value), after);
    Clock::Reset();
}

QUARN_TEST_GUILESS_MAIN(tst_EnquiryValidation)
#include "tst_EnquiryValidation.moc"
