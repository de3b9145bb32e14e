/*
 * Drives enquiry validation through tables of cases and compares the errors raised, the field
 * named and what the enquiry's fields hold afterwards. A row changes a few values of a default
 * case that passes, and the runner builds an enquiry from it, validates it against enquirers, a
 * blacklist and earlier enquiries stored in a fresh fixture, and turns the results into text to
 * compare. Earlier enquiries held only in memory get a test of their own, as does the date range
 * check that takes a value and its lower bound. Settings and the clock are shared state, so tests
 * set what they rely on before validating.
 */
#include "BatchFixture.h"
#include "TestMain.h"
#include "batch/EnquiryValidation.h"
#include "records/OxaMessageErrors.h"
#include "records/VQ3Enquiries.h"
#include "records/VRMBlackList.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// One enquiry as it reaches the validation (dates as the texts of a file)
// and what the validation makes of it. Today is 20 May 2016.
struct ValidationCase
{
    // The input defaults form an enquiry that passes, so a row names only what it changes. Rows
    // use designated initializers, which must follow the order of declaration: a new member has to
    // be placed where the existing rows still list their members in order.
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
    // The field that validation returns, empty when nothing is wrong. With several errors it is
    // the field of the last one in the list, as in the row that reports OX505 and then OX500 and
    // expects VRM.
    QString field = {};
    // What the fields hold afterwards: a date as yyyy-MM-dd, a text as
    // itself, Null as "<null>".
    QString vrmAfter = QStringLiteral("AB12CDE");
    // These defaults are the converted forms of the default input dates. A row where validation
    // stops early overrides them with the raw text, such as 20160515, to show that the field was
    // not reached.
    QString dateOfEventAfter = QStringLiteral("2016-05-10");
    QString dateOfEnquiryAfter = QStringLiteral("2016-05-15");
    QString whenEnteredAfter = QStringLiteral("2016-05-20");
};

// Keeps the type of a value visible: a field still holding text shows as 20160515, while one
// turned into a date shows as 2016-05-15, so a comparison also proves whether the conversion took
// place.
QString Shown(const QVariant &value)
{
    if (value.isNull())
        return QStringLiteral("<null>");
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    const QDateTime dateTime = value.toDateTime();
    QString shown = dateTime.date().toString(Qt::ISODate);
    // A time other than midnight is appended, so a date that kept its time of day would fail
    // against an expected text holding the day alone.
    if (dateTime.time() != QTime(0, 0))
        shown += QLatin1Char(' ') + dateTime.time().toString(Qt::ISODate);
    return shown;
}

// Joins code and description into one text per error, so a single list comparison checks the
// number of errors, their order and their wording.
QStringList Listed(const OxaMessageErrors &errors)
{
    QStringList listed;
    for (const auto &error : errors)
        listed << error->ErrorCode() + QLatin1Char(' ') + error->Description();
    return listed;
}

// Sets the dates as plain text, the way a file delivers them, and leaves the conversion to the
// validation under test. The result is shared because the test of pending enquiries also hands it
// to a collection.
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

// Lets a whole case travel through a test data column and QFETCH as one value. The macro
// specialises a template in the global namespace, so it has to stand outside the unnamed one.
Q_DECLARE_METATYPE(ValidationCase)

class tst_EnquiryValidation : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once for each
    // row added there. Renaming one of the two breaks the pairing.
    void validateVQ3_data();
    void validateVQ3();
    void pendingEnquiriesOfTheSameFile();
    void checkDateInRange_data();
    void checkDateInRange();
};

void tst_EnquiryValidation::validateVQ3_data()
{
    QTest::addColumn<ValidationCase>("row");
    // The typed parameter is what allows a row to be written as a braced list of designators; the
    // stream operator could not deduce a type from braces.
    const auto add = [](const char *name, const ValidationCase &row) {
        QTest::newRow(name) << row;
    };
    // Shared by the rows whose enquirer cannot be found: without an enquirer there is nothing to
    // compare the intermediary with, so the third check fails as well.
    const QString unknownIntermediary =
        QStringLiteral("OX503 Could not get Enquirer to check the intermediary id");

    add("all-pass", {});
    // Dashes are ignored and a two-digit year is read as 20xx: 16-05-10 becomes 160510 and then
    // 2016-05-10. The expected dates are the defaults.
    add("six-digit-dates-with-dashes",
        {.dateOfEvent = u"16-05-10"_s,
         .dateOfEnquiry = u"160515"_s,
         .whenEntered = u"2016-05-20"_s});
    // The limits are inclusive: event, enquiry and entry all fall on 20 May, so each equals both
    // today and the date before it in the chain.
    add("today-passes",
        {.dateOfEvent = u"20160520"_s,
         .dateOfEnquiry = u"20160520"_s,
         .dateOfEventAfter = u"2016-05-20"_s,
         .dateOfEnquiryAfter = u"2016-05-20"_s});

    // Who asks and why: all three are checked, then the rest is left.
    add("enquirer-blank",
        {.enquirerId = u""_s,
         .errors = {u"OX501 Enquirer Id cannot be blank"_s,
                    u"OX502 Enquirer Id is unknown"_s,
                    unknownIntermediary},
         .field = u"IntermediaryId"_s,
         .dateOfEnquiryAfter = u"20160515"_s,
         .whenEnteredAfter = u"20160520"_s});
    // The date of event is expected in its converted form even here, because it is still read when
    // the enquirer fails. The dates of enquiry and entry stay as text.
    add("enquirer-unknown",
        {.enquirerId = u"ZZ999"_s,
         .errors = {u"OX501 Enquirer Id is unknown (ZZ999)"_s,
                    u"OX502 Enquirer Id is unknown"_s,
                    unknownIntermediary},
         .field = u"IntermediaryId"_s,
         .dateOfEnquiryAfter = u"20160515"_s,
         .whenEnteredAfter = u"20160520"_s});
    // A blank code is reported as blank although the enquirer is unknown too; with a code filled
    // in, the rows above get the unknown enquirer under OX502 instead.
    add("enquirer-malformed",
        {.enquirerId = u"A1234"_s,
         .code = u""_s,
         .errors = {u"OX501 The Enquirer Id must be 2 characters followed by 3 numbers (A1234)"_s,
                    u"OX502 EnquiryCode cannot be blank"_s,
                    unknownIntermediary},
         .field = u"IntermediaryId"_s,
         .dateOfEnquiryAfter = u"20160515"_s,
         .whenEnteredAfter = u"20160520"_s});
    add("code-malformed",
        {.code = u"PK01"_s,
         .errors = {u"OX502 The EnquiryCode Id must be 2 numbers followed by 2 characters"_s},
         .field = u"EnquiryCode"_s,
         .dateOfEnquiryAfter = u"20160515"_s,
         .whenEnteredAfter = u"20160520"_s});
    // 03AB exists, but the fixture stores it for CD456, while the default enquirer is AB123. A
    // code must belong to the enquirer who uses it.
    add("code-of-another-enquirer",
        {.code = u"03AB"_s,
         .errors = {u"OX502 The Enquiry code 03AB does not match with the Enquirer Id"_s},
         .field = u"EnquiryCode"_s,
         .dateOfEnquiryAfter = u"20160515"_s,
         .whenEnteredAfter = u"20160520"_s});
    add("intermediary-where-none-is-set",
        {.intermediaryId = u"X12"_s,
         .errors = {u"OX503 Intermediary id X12 is not appropriate for the EnquirerId"_s},
         .field = u"IntermediaryId"_s,
         .dateOfEnquiryAfter = u"20160515"_s,
         .whenEnteredAfter = u"20160520"_s});
    // CD456 is stored with the intermediary X12, so leaving it out is an error too. The two spaces
    // in the expected text surround the empty id.
    add("intermediary-missing",
        {.enquirerId = u"CD456"_s,
         .code = u"03AB"_s,
         .errors = {u"OX503 Intermediary id  is not appropriate for the EnquirerId"_s},
         .field = u"IntermediaryId"_s,
         .dateOfEnquiryAfter = u"20160515"_s,
         .whenEnteredAfter = u"20160520"_s});
    add("intermediary-matching",
        {.enquirerId = u"CD456"_s, .code = u"03AB"_s, .intermediaryId = u"X12"_s});

    // The date of event.
    add("date-of-event-no-such-day",
        {.dateOfEvent = u"20160230"_s,
         .errors = {u"OX504 Please enter a valid Date of Event was: 20160230, changed to to "
                    u"1/April/2000"_s},
         .field = u"DateOfEvent"_s,
         .dateOfEventAfter = u"2000-04-01"_s,
         .dateOfEnquiryAfter = u"20160515"_s,
         .whenEnteredAfter = u"20160520"_s});
    // Only dashes are tolerated as separators. As with a day that does not exist, the unreadable
    // date is replaced by 1 April 2000 and the later dates are left unread.
    add("date-of-event-with-slashes",
        {.dateOfEvent = u"10/05/2016"_s,
         .errors = {u"OX504 Please enter a valid Date of Event was: 10/05/2016, changed to to "
                    u"1/April/2000"_s},
         .field = u"DateOfEvent"_s,
         .dateOfEventAfter = u"2000-04-01"_s,
         .dateOfEnquiryAfter = u"20160515"_s,
         .whenEnteredAfter = u"20160520"_s});
    // An unreadable date of event is reported on top of an enquirer or code error, and its field
    // is the one returned because it comes last.
    add("date-of-event-empty-with-enquirer-error",
        {.dateOfEvent = u""_s,
         .code = u"03AB"_s,
         .errors =
             {u"OX502 The Enquiry code 03AB does not match with the Enquirer Id"_s,
              u"OX504 Please enter a valid Date of Event was: , changed to to 1/April/2000"_s},
         .field = u"DateOfEvent"_s,
         .dateOfEventAfter = u"2000-04-01"_s,
         .dateOfEnquiryAfter = u"20160515"_s,
         .whenEnteredAfter = u"20160520"_s});
    // A readable date out of range does not stop the checks, unlike an unreadable one. Event and
    // enquiry on 21 May are both later than today, and the default entry of 20 May then falls
    // before the enquiry, which gives the third error.
    add("date-of-event-tomorrow",
        {.dateOfEvent = u"20160521"_s,
         .dateOfEnquiry = u"20160521"_s,
         .errors = {u"OX504 Date of Event cannot be later than today"_s,
                    u"OX505 Date of Enquiry cannot be later than today"_s,
                    u"OX508 Date of Entry cannot be earlier than 21-May-2016 (Date of Enquiry)"_s},
         .field = u"WhenEntered"_s,
         .dateOfEventAfter = u"2016-05-21"_s,
         .dateOfEnquiryAfter = u"2016-05-21"_s});
    add("cut-off-28-on-the-day",
        {.dateOfEvent = u"20160422"_s, .dateOfEventAfter = u"2016-04-22"_s});
    // 28 days before 20 May is 22 April, which the row above accepts; 21 April is 29 days back and
    // fails. The date is still converted and kept.
    add("cut-off-28-a-day-more",
        {.dateOfEvent = u"20160421"_s,
         .errors = {u"OX504 Date of Event cannot be earlier than 22-Apr-2016 (More than 28 days "
                    u"ago)"_s},
         .field = u"DateOfEvent"_s,
         .dateOfEventAfter = u"2016-04-21"_s});
    // 02TR is stored with a cut-off of 0, which means no limit in days, so the general limit of
    // ten years applies: 20 May 2016 less ten years is 20 May 2006.
    add("no-cut-off-15-years",
        {.dateOfEvent = u"20010520"_s,
         .code = u"02TR"_s,
         .errors = {u"OX504 Date of Event cannot be earlier than 20-May-2006 (More than 10 years "
                    u"ago)"_s},
         .field = u"DateOfEvent"_s,
         .dateOfEventAfter = u"2001-05-20"_s});
    // The same date and code as above pass once the setting lifts the ten-year limit.
    add("no-cut-off-ten-year-check-skipped",
        {.dateOfEvent = u"20010520"_s,
         .code = u"02TR"_s,
         .skip10YearCheck = true,
         .dateOfEventAfter = u"2001-05-20"_s});
    // 1 April is 49 days back. The setting lifts only the ten-year limit, so the 28 days of the
    // code 01PK still count.
    add("cut-off-ignores-ten-year-skip",
        {.dateOfEvent = u"20160401"_s,
         .skip10YearCheck = true,
         .errors = {u"OX504 Date of Event cannot be earlier than 22-Apr-2016 (More than 28 days "
                    u"ago)"_s},
         .field = u"DateOfEvent"_s,
         .dateOfEventAfter = u"2016-04-01"_s});

    // The dates of enquiry and entry.
    add("enquiry-before-event",
        {.dateOfEnquiry = u"20160509"_s,
         .errors = {u"OX505 Date of Enquiry cannot be earlier than 10-May-2016 (Date of Event)"_s},
         .field = u"DateOfEnquiry"_s,
         .dateOfEnquiryAfter = u"2016-05-09"_s});
    // Seven digits make no date, so the field becomes Null instead of getting a substitute. The
    // entry date then has no lower bound to be checked against, which raises a second error.
    add("enquiry-unreadable",
        {.dateOfEnquiry = u"2016051"_s,
         .errors =
             {u"OX505 Please enter a valid Date of Enquiry"_s,
              u"OX508 Date of Entry cannot be earlier than Date of Enquiry which must be set"_s},
         .field = u"WhenEntered"_s,
         .dateOfEnquiryAfter = u"<null>"_s});
    // The entry is measured against the date of enquiry, not the date of event: 14 May is later
    // than the event of 10 May and still fails.
    add("entry-before-enquiry",
        {.whenEntered = u"20160514"_s,
         .errors = {u"OX508 Date of Entry cannot be earlier than 15-May-2016 (Date of Enquiry)"_s},
         .field = u"WhenEntered"_s,
         .whenEnteredAfter = u"2016-05-14"_s});
    add("entry-unreadable",
        {.whenEntered = u"yesterday"_s,
         .errors = {u"OX508 Please enter a valid Date of Entry"_s},
         .field = u"WhenEntered"_s,
         .whenEnteredAfter = u"<null>"_s});

    // The registration mark.
    add("vrm-twelve-cut-to-ten",
        {.vrm = u"AB12CDEFGHIJ"_s,
         .errors = {u"OX500 VRM must be between 2 and 7 characters (cut to 10)"_s},
         .field = u"VRM"_s,
         .vrmAfter = u"AB12CDEFGH"_s});
    // Nine characters break the limit of seven but not the ten at which the text is cut, so the
    // mark stays whole and the message does not mention a cut.
    add("vrm-nine-kept",
        {.vrm = u"AB12CDEFG"_s,
         .errors = {u"OX500 VRM must be between 2 and 7 characters"_s},
         .field = u"VRM"_s,
         .vrmAfter = u"AB12CDEFG"_s});
    add("vrm-one-character",
        {.vrm = u"A"_s,
         .errors = {u"OX500 VRM must be between 2 and 7 characters"_s},
         .field = u"VRM"_s,
         .vrmAfter = u"A"_s});
    // Seven letters and digits satisfy the length and character rules, so it is a format rule that
    // fails here, and its number is part of the message.
    add("vrm-numbered-rule",
        {.vrm = u"O123BCD"_s,
         .errors = {u"OX500 VRM is invalid{011}"_s},
         .field = u"VRM"_s,
         .vrmAfter = u"O123BCD"_s});
    add("vrm-plain-rule",
        {.vrm = u"AB-12"_s,
         .errors = {u"OX500 VRM must only contain numbers and letters"_s},
         .field = u"VRM"_s,
         .vrmAfter = u"AB-12"_s});
    // The mark rejected by the numbered rule above passes once the enquiry asks for the format
    // check to be skipped.
    add("vrm-format-skipped",
        {.vrm = u"O123BCD"_s, .skipVrmValidation = true, .vrmAfter = u"O123BCD"_s});
    // Characters that no XML document may hold never reach a request, even
    // with the format check skipped.
    const QString unsendable = QStringLiteral("OX500 VRM holds a character that cannot be sent "
                                              "to the QUARN service");
    // Each character gives two rows. With the format check skipped, only the test for unsendable
    // characters can catch it; with the check on, the letters and numbers rule reports it and the
    // other message must not be added.
    for (const auto &[name, character] : {std::pair{"vrm-control-character", QChar(0x01)},
                                          std::pair{"vrm-escape-character", QChar(0x1B)},
                                          std::pair{"vrm-noncharacter-fffe", QChar(0xFFFE)},
                                          std::pair{"vrm-noncharacter-ffff", QChar(0xFFFF)},
                                          std::pair{"vrm-lone-high-surrogate", QChar(0xD800)},
                                          std::pair{"vrm-lone-low-surrogate", QChar(0xDC00)}}) {
        // The mark is five characters long, so the length rule cannot be what rejects it.
        const QString vrm = QStringLiteral("AB") + character + QStringLiteral("CD");
        add(name,
            {.vrm = vrm,
             .skipVrmValidation = true,
             .errors = {unsendable},
             .field = u"VRM"_s,
             .vrmAfter = vrm});
        // The temporary byte array lives until the call ends, which is long enough because Qt Test
        // copies the name of a row.
        add(QByteArray(name).append("-checked").constData(),
            {.vrm = vrm,
             .errors = {u"OX500 VRM must only contain numbers and letters"_s},
             .field = u"VRM"_s,
             .vrmAfter = vrm});
    }
    // A high surrogate followed by a low one forms a single valid character, here U+1F697, which
    // XML allows. The check must therefore look at pairs and not reject surrogates one by one.
    const QString paired = QStringLiteral("AB") + QChar(0xD83D) + QChar(0xDE97);
    add("vrm-paired-surrogates-format-skipped",
        {.vrm = paired, .skipVrmValidation = true, .vrmAfter = paired});
    add("vrm-black-listed",
        {.vrm = u"AB12BLK"_s,
         .errors = {u"OX509 VRM is black-listed for: Cloned plates"_s},
         .field = u"VRM"_s,
         .vrmAfter = u"AB12BLK"_s});
    // Skipping the format check skips the blacklist as well, so a listed mark passes.
    add("vrm-black-listed-format-skipped",
        {.vrm = u"AB12BLK"_s, .skipVrmValidation = true, .vrmAfter = u"AB12BLK"_s});
    // Without a list the validation gets a null pointer and leaves out the lookup, although the
    // database still holds the mark.
    add("vrm-black-listed-no-list",
        {.vrm = u"AB12BLK"_s, .withBlacklist = false, .vrmAfter = u"AB12BLK"_s});
    // The mark is checked after the dates, so its error comes last and its field is the one
    // returned.
    add("vrm-beats-dates",
        {.vrm = u"AB12CDEFG"_s,
         .dateOfEnquiry = u"20160509"_s,
         .errors = {u"OX505 Date of Enquiry cannot be earlier than 10-May-2016 (Date of Event)"_s,
                    u"OX500 VRM must be between 2 and 7 characters"_s},
         .field = u"VRM"_s,
         .vrmAfter = u"AB12CDEFG"_s,
         .dateOfEnquiryAfter = u"2016-05-09"_s});

    // The reference.
    add("reference-empty-accepted", {.reference = u""_s});
    add("reference-odd-character",
        {.reference = u"REF$1"_s,
         .errors = {u"OX506 Enquiry reference can only contain A-Z, 0-9 and : -._#@/*;"_s},
         .field = u"EnquiryReference"_s});
    // The letters A to U make 21 characters, one more than allowed.
    add("reference-too-long",
        {.reference = u"ABCDEFGHIJKLMNOPQRSTU"_s,
         .errors = {u"OX506 Enquiry reference must be 1 to 20 characters"_s},
         .field = u"EnquiryReference"_s});

    // Exact duplicates of stored enquiries, by test mode.
    const QString duplicate = QStringLiteral("OX507 Exact duplicate for AB12DUP found");
    // Matches the stored live enquiry by mark, the default enquirer AB123, the default event date
    // of 10 May and the reference.
    add("duplicate-live",
        {.vrm = u"AB12DUP"_s,
         .reference = u"LIVE1"_s,
         .errors = {duplicate},
         .field = u"ExactDuplicateEnquiry"_s,
         .vrmAfter = u"AB12DUP"_s});
    add("duplicate-reference-any-case",
        {.vrm = u"AB12DUP"_s,
         .reference = u"live1"_s,
         .errors = {duplicate},
         .field = u"ExactDuplicateEnquiry"_s,
         .vrmAfter = u"AB12DUP"_s});
    // Test mode decides which stored enquiries count: LIVE1 is found only with it off and TEST1
    // only with it on. The four rows of that pairing belong together.
    add("duplicate-live-unseen-in-test-mode",
        {.vrm = u"AB12DUP"_s, .reference = u"LIVE1"_s, .testMode = true, .vrmAfter = u"AB12DUP"_s});
    add("duplicate-test",
        {.vrm = u"AB12DUP"_s,
         .reference = u"TEST1"_s,
         .testMode = true,
         .errors = {duplicate},
         .field = u"ExactDuplicateEnquiry"_s,
         .vrmAfter = u"AB12DUP"_s});
    add("duplicate-test-unseen-live",
        {.vrm = u"AB12DUP"_s, .reference = u"TEST1"_s, .vrmAfter = u"AB12DUP"_s});
    add("duplicate-other-reference",
        {.vrm = u"AB12DUP"_s, .reference = u"LIVE2"_s, .vrmAfter = u"AB12DUP"_s});
    // The date of event is part of what makes a duplicate: one day later, the same mark and
    // reference pass.
    add("duplicate-other-day",
        {.vrm = u"AB12DUP"_s,
         .dateOfEvent = u"20160511"_s,
         .reference = u"LIVE1"_s,
         .vrmAfter = u"AB12DUP"_s,
         .dateOfEventAfter = u"2016-05-11"_s});
    // A date error does not prevent the search for duplicates, whose result is added last and so
    // decides the returned field.
    add("duplicate-wins-over-dates",
        {.vrm = u"AB12DUP"_s,
         .dateOfEnquiry = u"20160509"_s,
         .reference = u"LIVE1"_s,
         .errors = {u"OX505 Date of Enquiry cannot be earlier than 10-May-2016 (Date of Event)"_s,
                    duplicate},
         .field = u"ExactDuplicateEnquiry"_s,
         .vrmAfter = u"AB12DUP"_s,
         .dateOfEnquiryAfter = u"2016-05-09"_s});
}

// Runs once per row with its own fixture. Errors are compared before the fields, and a failed
// comparison ends the row there.
void tst_EnquiryValidation::validateVQ3()
{
    QFETCH(ValidationCase, row);
    BatchFixture fixture;
    // The third argument is the intermediary, empty for none, and each code carries its cut-off in
    // days, with 0 for none. The expected texts in the table depend on these values, so the two
    // must change together.
    fixture.StoredEnquirer(
        u"AB123"_s, u"Acme Parking"_s, u""_s, {{u"01PK"_s, 28, true}, {u"02TR"_s, 0}});
    fixture.StoredEnquirer(u"CD456"_s, u"Castle Debt"_s, u"X12"_s, {{u"03AB"_s, 0}});
    fixture.Blacklisted(u"AB12BLK"_s, u"Cloned plates"_s);
    // Two enquiries alike but for the reference and the last argument, which marks the second as a
    // test enquiry. The duplicate rows tell them apart by test mode.
    fixture.StoredEnquiry(u"AB12DUP"_s, u"AB123"_s, QDate(2016, 5, 10), u"LIVE1"_s);
    fixture.StoredEnquiry(u"AB12DUP"_s, u"AB123"_s, QDate(2016, 5, 10), u"TEST1"_s, true);
    // The settings object is shared by the whole process, so both values are written for every
    // row, false included; otherwise a row would inherit the mode of the one before it.
    ApplicationSettings::Instance().SetRunInTestMode(row.testMode);
    ApplicationSettings::Instance().SetSkip10YearDOECheck(row.skip10YearCheck);

    // The lists are loaded after the fixture has stored its rows and from the same database, so
    // that they hold the enquirers and the mark that the table refers to.
    Enquirers enquirers;
    enquirers.SetDataSource(fixture.database);
    enquirers.Load();
    VRMBlackList blacklist;
    blacklist.SetDataSource(fixture.database);
    blacklist.Load();

    const auto enquiry = EnquiryOf(row);
    OxaMessageErrors errors;
    // The enquiry is passed by reference and changed in place: dates are converted and a long mark
    // is cut. The final null means that there are no pending enquiries to search.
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
    // No enquiry is stored in this database, so a duplicate found below can only come from the
    // pending list.
    BatchFixture fixture;
    fixture.StoredEnquirer(u"AB123"_s, u"Acme Parking"_s, u""_s, {{u"01PK"_s, 28, true}});
    Enquirers enquirers;
    enquirers.SetDataSource(fixture.database);
    enquirers.Load();

    VQ3Enquiries pending;
    pending.SetDataSource(fixture.database, false);
    // The default case with its own reference passes while the list is still empty, and is added
    // only afterwards.
    const auto first = EnquiryOf({.reference = u"FIRST"_s});
    OxaMessageErrors firstErrors;
    QCOMPARE(ValidateVQ3(*first, enquirers, nullptr, firstErrors, &pending), QString());
    pending.Add(first);

    // Differs from the pending enquiry only in the case of its reference, which does not count. It
    // is not added itself, so the list holds a single enquiry for the remaining checks.
    const auto again = EnquiryOf({.reference = u"first"_s});
    OxaMessageErrors againErrors;
    QCOMPARE(ValidateVQ3(*again, enquirers, nullptr, againErrors, &pending),
             QStringLiteral("ExactDuplicateEnquiry"));
    QCOMPARE(Listed(againErrors),
             QStringList{QStringLiteral("OX507 Exact duplicate for AB12CDE found")});

    const auto unreferenced = EnquiryOf({.reference = u""_s});
    OxaMessageErrors unreferencedErrors;
    QCOMPARE(ValidateVQ3(*unreferenced, enquirers, nullptr, unreferencedErrors, &pending),
             QStringLiteral("ExactDuplicateEnquiry"));

    // The counterpart to the empty reference: one that is filled in and different is no duplicate,
    // even with the same mark, enquirer and date.
    const auto otherReference = EnquiryOf({.reference = u"SECOND"_s});
    OxaMessageErrors otherErrors;
    QCOMPARE(ValidateVQ3(*otherReference, enquirers, nullptr, otherErrors, &pending), QString());
}

void tst_EnquiryValidation::checkDateInRange_data()
{
    // Value and bound are variants because the check accepts texts, dates and date-times, and an
    // empty variant stands for a missing bound.
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QVariant>("lowerBound");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("after");
    const QVariant may1(QDate(2016, 5, 1));
    QTest::newRow("on-the-bound") << QVariant(u"20160501"_s) << may1 << ""
                                  << "2016-05-01";
    // One day before the bound fails, while the bound itself passes in the row above. The value is
    // converted to a date in both.
    QTest::newRow("before-the-bound") << QVariant(u"20160430"_s) << may1
                                      << "Date of Event cannot be earlier than 01-May-2016 (Start)"
                                      << "2016-04-30";
    // The month's fixed English abbreviation, whatever the locale calls it.
    QTest::newRow("before-a-september-bound")
        << QVariant(u"20150909"_s) << QVariant(QDate(2015, 9, 10))
        << "Date of Event cannot be earlier than 10-Sep-2015 (Start)"
        << "2015-09-09";
    // A missing bound is an error in itself, whatever the date, and the message names the bound by
    // the label given to the check.
    QTest::newRow("bound-missing") << QVariant(u"20160430"_s) << QVariant()
                                   << "Date of Event cannot be earlier than Start which must be set"
                                   << "2016-04-30";
    // There is no month 13, so the value becomes Null. The bound is missing too, but only the
    // unreadable value is reported.
    QTest::newRow("unreadable-before-bound-check")
        << QVariant(u"2016-13-01"_s) << QVariant() << "Please enter a valid Date of Event"
        << "<null>";
    // A date value is taken by its day; its time plays no part.
    QTest::newRow("date-time-today")
        << QVariant(QDateTime(QDate(2016, 5, 20), QTime(23, 59))) << may1 << ""
        << "2016-05-20";
    // A bound is read as any date is; one that reads as no date lets every
    // day pass.
    QTest::newRow("bound-as-text") << QVariant(u"20160430"_s) << QVariant(u"2016-05-01"_s)
                                   << "Date of Event cannot be earlier than 01-May-2016 (Start)"
                                   << "2016-04-30";
    QTest::newRow("bound-unreadable") << QVariant(u"20000101"_s) << QVariant(u"someday"_s) << ""
                                      << "2000-01-01";
    // Both conditions hold, as the date lies after today and the bound is missing. One message
    // comes back, and the comparison with today takes precedence.
    QTest::newRow("later-wins-over-missing-bound")
        << QVariant(u"20170101"_s) << QVariant() << "Date of Event cannot be later than today"
        << "2017-01-01";
}

void tst_EnquiryValidation::checkDateInRange()
{
    // A local copy that the check overwrites with the date it has read, which is why it is
    // compared again afterwards.
    QFETCH(QVariant, value);
    QFETCH(QVariant, lowerBound);
    QFETCH(QString, message);
    QFETCH(QString, after);
    // Fixes today for the check, so that the rows about later dates do not depend on the day the
    // tests run. It must come before the call, and the reset at the end gives the shared clock
    // back.
    Clock::SetNow(BatchNow());
    QCOMPARE(CheckDateInRange(value, lowerBound, u"Date of Event"_s, u"Start"_s), message);
    QCOMPARE(Shown(value), after);
    Clock::Reset();
}

// Supplies the main function for a test that needs no GUI. The include after it brings in the moc
// output, which a Q_OBJECT class declared in a source file needs in that same file.
QUARN_TEST_GUILESS_MAIN(tst_EnquiryValidation)
#include "tst_EnquiryValidation.moc"
