/*
 * Turns the server double's reply structures into the XML text of the protocol. Each Write
 * function for a body builds its elements in a Fragment, which handles escaping and leaves out
 * absent values, and returns a piece without an XML declaration or root. WriteReplyDocument joins
 * such a piece with the header and the errors, adds the root and encodes the whole as UTF-8. A
 * ReplyForm selects between the accepted spellings of the root and of the date of response, and
 * DateOfResponseRead gives the time that goes with the chosen spelling.
 */
#include "QuarnServerReplyWriter.h"

#include "QuarnServerRequestReader.h"

#include <QRegularExpression>
#include <QXmlStreamWriter>

namespace Quarn {

namespace {

// Elements written into a text, escaped by Qt's writer; no white space.
class Fragment
{
public:
    Fragment()
        : m_writer(&m_text)
    {
        // Line breaks and indents would become part of the reply, and the pieces are joined
        // exactly as they stand.
        m_writer.setAutoFormatting(false);
    }

    // Each Start needs its own End, since the writer closes whichever element was opened last.
    // Result is meant to be read once all are closed.
    void Start(const QString &name) { m_writer.writeStartElement(name); }
    void End() { m_writer.writeEndElement(); }
    // The element with its text, even an empty one; nothing when absent.
    void Text(const QString &name, const OptionalText &value)
    {
        if (!value)
            return;
        m_writer.writeStartElement(name);
        m_writer.writeCharacters(*value);
        m_writer.writeEndElement();
    }
    // Writes the messages side by side with no element around them, so an empty list leaves no
    // trace. A missing code or description is left out of its message.
    void Errors(const QList<ServerError> &errors)
    {
        for (const ServerError &error : errors) {
            Start(QStringLiteral("ErrorMessage"));
            Text(QStringLiteral("ErrorCode"), error.code);
            Text(QStringLiteral("ErrorDescription"), error.description);
            End();
        }
    }
    QString Result() const { return m_text; }

private:
    // Declared before the writer, which holds its address: members are destroyed in reverse order,
    // so the text outlives the writer.
    QString m_text;
    QXmlStreamWriter m_writer;
};

// A date of response as the form writes it: a time the server wrote as its
// own UTC time becomes its plain date in the plain form; any other text (a
// test's garbled one) stays as it is.
OptionalText DateOfResponseText(const OptionalText &text, const ReplyForm &form)
{
    // Static, so the pattern is compiled once. It is anchored at both ends and has to match what
    // ServerTimeText writes; if one changes, so must the other.
    static const QRegularExpression serverTime(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    // The test for a value comes first, as the match dereferences it.
    if (!text || form.dateOfResponseWithTime || !serverTime.match(*text).hasMatch())
        return text;
    // The first ten characters are the date: "2020-01-31T09:15:00Z" becomes "2020-01-31". It is
    // the UTC day, which may differ from the local one.
    return text->left(10);
}

} // namespace

// The conversion to UTC is what makes the appended Z true: 10:15 at one hour ahead of UTC is
// written as 09:15:00Z. Fractions of a second are dropped.
QString ServerTimeText(const QDateTime &utc)
{
    return utc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

// Reads a comma-separated list in which each name switches one default off, so an unset variable
// gives the prefixed root and the date with its time. Names must match exactly; an unknown one, or
// one with a space beside the comma, is ignored without a message.
ReplyForm ReplyForm::FromEnvironment()
{
    ReplyForm form;
    const QStringList named = qEnvironmentVariable("QUARN_SERVER_DOUBLE_FORM")
                                  .split(QLatin1Char(','), Qt::SkipEmptyParts);
    form.prefixedRoot = !named.contains(QStringLiteral("unprefixed-root"));
    form.dateOfResponseWithTime = !named.contains(QStringLiteral("plain-date-of-response"));
    return form;
}

// The counterpart of DateOfResponseText, for comparing with what a reader makes of the reply. Take
// 23:30 UTC on the 31st in a zone one hour ahead: with the time it is 00:30 on the 1st, and in the
// plain form it is midnight at the start of the 31st, since the cut text carries the UTC day and
// no zone.
QDateTime ReplyForm::DateOfResponseRead(const QDateTime &utc) const
{
    if (dateOfResponseWithTime)
        return utc.toLocalTime();
    return QDateTime(utc.toUTC().date(), QTime(0, 0));
}

QByteArray WriteReplyDocument(const ReplyDocument &document, const ReplyForm &form)
{
    // The header gets a Fragment of its own because the body arrives as finished XML, which a
    // Fragment would escape as text.
    Fragment header;
    header.Start(QStringLiteral("ResponseHeader"));
    header.Text(QStringLiteral("MessageTimeStamp"), ServerTimeText(document.timeStampUtc));
    header.Text(QStringLiteral("ResponseType"), document.responseType);
    header.Text(QStringLiteral("MessageType"), document.messageType);
    header.Text(QStringLiteral("MessageVersion"), document.messageVersion);
    // The element is left out when the flag is not set; "false" is never written.
    if (document.testFlag)
        header.Text(QStringLiteral("TestFlag"), QStringLiteral("true"));
    // Tests whether a reference is present, not its value, so a reference of 0 is written too.
    if (document.controlReference)
        header.Text(QStringLiteral("ControlReference"),
                    QString::number(*document.controlReference));
    header.End();

    // The root with the service's prefix and namespace, or bare: a default
    // namespace declaration is no form of the protocol.
    const QString root =
        form.prefixedRoot ? QStringLiteral("oxa:QSResponse") : QStringLiteral("QSResponse");
    // Put together by hand, so the prefix stands on the root alone and the header elements within
    // it belong to no namespace.
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    text += QLatin1Char('<') + root;
    if (form.prefixedRoot)
        text += QStringLiteral(" xmlns:oxa=\"") + QuarnServerSchemaNamespace + QLatin1Char('"');
    text += QLatin1Char('>');
    text += header.Result();
    // Inserted as it is, neither escaped nor checked: the caller answers for its being well
    // formed, and a test can pass broken XML on purpose.
    text += document.bodyXml;
    // Errors of the whole message follow the body directly under the root, whereas those of a
    // single response sit inside its own element.
    text += WriteErrorMessages(document.errors);
    text += QStringLiteral("</") + root + QLatin1Char('>');
    // The encoding has to agree with the one named in the declaration above.
    return text.toUtf8();
}

// An empty list gives an empty string, so a reply without errors holds no error element.
QString WriteErrorMessages(const QList<ServerError> &errors)
{
    Fragment fragment;
    fragment.Errors(errors);
    return fragment.Result();
}

// The outer element is written even for an empty list, so a client can tell "no enquirers" from a
// reply that lacks the list.
QString WriteEnquirers(const QList<ServerEnquirer> &enquirers)
{
    Fragment f;
    f.Start(QStringLiteral("Enquirers"));
    for (const ServerEnquirer &enquirer : enquirers) {
        f.Start(QStringLiteral("Enquirer"));
        f.Text(QStringLiteral("EnquirerId"), enquirer.enquirerId);
        f.Text(QStringLiteral("IntermediaryId"), enquirer.intermediaryId);
        f.Text(QStringLiteral("EnquirerName"), enquirer.enquirerName);
        f.Text(QStringLiteral("IsDefault"), enquirer.isDefault);
        f.Text(QStringLiteral("IsEnabled"), enquirer.isEnabled);
        // Likewise written when the enquirer has no reasons.
        f.Start(QStringLiteral("EnquiryReasons"));
        for (const ServerEnquiryReason &reason : enquirer.reasons) {
            f.Start(QStringLiteral("EnquiryReason"));
            f.Text(QStringLiteral("EnquiryCode"), reason.enquiryCode);
            f.Text(QStringLiteral("Description"), reason.description);
            f.Text(QStringLiteral("DateOfEventCutOff"), reason.dateOfEventCutOff);
            f.Text(QStringLiteral("IsDefault"), reason.isDefault);
            f.Text(QStringLiteral("IsEnabled"), reason.isEnabled);
            f.End();
        }
        f.End();
        f.End();
    }
    f.End();
    return f.Result();
}

// The responses stand side by side with no list element around them, so an empty list gives an
// empty string. Absent fields are left out one by one, but the groups that hold them are written
// even when nothing is in them.
QString WriteKeeperResponses(const QList<ServerKeeperResponse> &responses, const ReplyForm &form)
{
    Fragment f;
    for (const ServerKeeperResponse &r : responses) {
        f.Start(QStringLiteral("VQ7Response"));
        f.Text(QStringLiteral("ControlReference"), r.controlReference);
        // The one date that depends on the form; the other dates below are written just as the
        // response holds them.
        f.Text(QStringLiteral("DateOfResponse"), DateOfResponseText(r.dateOfResponse, form));
        f.Text(QStringLiteral("HardCopyIndicator"), r.hardCopyIndicator);
        // Repeats the enquiry's own details, in the same three elements that WriteEnquiryWarnings
        // uses.
        f.Start(QStringLiteral("VQ3"));
        f.Text(QStringLiteral("DateOfEvent"), r.dateOfEvent);
        f.Text(QStringLiteral("EnquiryReference"), r.enquiryReference);
        f.Text(QStringLiteral("VRM"), r.vrm);
        f.End();
        f.Start(QStringLiteral("VQ7"));
        f.Start(QStringLiteral("KeeperName"));
        f.Text(QStringLiteral("Title"), r.title);
        f.Text(QStringLiteral("Surname"), r.surname);
        f.Text(QStringLiteral("Forename"), r.forename);
        f.Text(QStringLiteral("CompanyName"), r.companyName);
        f.Text(QStringLiteral("Other"), r.other);
        f.End();
        f.Start(QStringLiteral("KeeperAddress"));
        f.Text(QStringLiteral("AddressLine1"), r.addressLine1);
        f.Text(QStringLiteral("AddressLine2"), r.addressLine2);
        f.Text(QStringLiteral("AddressLine3"), r.addressLine3);
        f.Text(QStringLiteral("AddressLine4"), r.addressLine4);
        f.Text(QStringLiteral("City"), r.city);
        f.Text(QStringLiteral("PostCode"), r.postCode);
        f.End();
        f.Start(QStringLiteral("VehicleDetails"));
        f.Text(QStringLiteral("Make"), r.make);
        f.Text(QStringLiteral("Model"), r.model);
        f.Text(QStringLiteral("Engine"), r.engine);
        f.Text(QStringLiteral("VIN"), r.vin);
        f.Text(QStringLiteral("Colour"), r.colour);
        f.Text(QStringLiteral("TaxClass"), r.taxClass);
        f.Text(QStringLiteral("SeatingCapacity"), r.seatingCapacity);
        f.Text(QStringLiteral("DateOfLicenceExpiry"), r.dateOfLicenceExpiry);
        f.Text(QStringLiteral("DateOfFirstRegistration"), r.dateOfFirstRegistration);
        f.Text(QStringLiteral("DateOfRecovery"), r.dateOfRecovery);
        f.Text(QStringLiteral("DateOfTheft"), r.dateOfTheft);
        f.Text(QStringLiteral("DateOfExport"), r.dateOfExport);
        f.Text(QStringLiteral("DateOfScrapping"), r.dateOfScrapping);
        f.Text(QStringLiteral("DateOfChangeOfKeeper"), r.dateOfChangeOfKeeper);
        f.Text(QStringLiteral("NumberOfPreviousKeepers"), r.numberOfPreviousKeepers);
        f.End();
        // Closes VQ7, so that the errors come after it as part of the response and not of the
        // keeper's details.
        f.End();
        f.Errors(r.errors);
        f.End();
    }
    return f.Result();
}

// Uses the same outer element as a keeper response but writes just the enquiry and its errors.
// With no VQ7 part and no control reference, the enquiry reference, date and VRM are what tie a
// warning to its enquiry.
QString WriteEnquiryWarnings(const QList<EnquiryWarning> &warnings)
{
    Fragment f;
    for (const EnquiryWarning &warning : warnings) {
        f.Start(QStringLiteral("VQ7Response"));
        f.Start(QStringLiteral("VQ3"));
        f.Text(QStringLiteral("DateOfEvent"), warning.enquiry.dateOfEvent);
        f.Text(QStringLiteral("EnquiryReference"), warning.enquiry.enquiryReference);
        f.Text(QStringLiteral("VRM"), warning.enquiry.vrm);
        f.End();
        f.Errors(warning.errors);
        f.End();
    }
    return f.Result();
}

// Wrapped in a list element even when there are no statements. Amounts, counts and dates are texts
// passed on unchanged, so a test can send values that do not parse.
QString WriteStatements(const QList<ServerStatement> &statements)
{
    Fragment f;
    f.Start(QStringLiteral("DebitStatements"));
    for (const ServerStatement &s : statements) {
        f.Start(QStringLiteral("Deb"));
        f.Text(QStringLiteral("StatementReference"), s.statementReference);
        f.Text(QStringLiteral("IssueDate"), s.issueDate);
        f.Text(QStringLiteral("TransactionDate"), s.transactionDate);
        f.Text(QStringLiteral("ChargePeriodStart"), s.chargePeriodStart);
        f.Text(QStringLiteral("ChargePeriodEnd"), s.chargePeriodEnd);
        f.Text(QStringLiteral("NumberOfCharges"), s.numberOfCharges);
        f.Text(QStringLiteral("RateOfCharge"), s.rateOfCharge);
        f.Text(QStringLiteral("TotalAmountOfCharge"), s.totalAmountOfCharge);
        f.Text(QStringLiteral("TotalAmountOfDebit"), s.totalAmountOfDebit);
        f.Text(QStringLiteral("CreditBankAccountName"), s.creditBankAccountName);
        f.Text(QStringLiteral("CreditBankAccountNumber"), s.creditBankAccountNumber);
        f.Text(QStringLiteral("CreditBankSortCode"), s.creditBankSortCode);
        f.Text(QStringLiteral("DebitBankAccountName"), s.debitBankAccountName);
        f.Text(QStringLiteral("DebitBankAccountNumber"), s.debitBankAccountNumber);
        f.Text(QStringLiteral("DebitBankSortCode"), s.debitBankSortCode);
        f.End();
    }
    f.End();
    return f.Result();
}

// The numbers keep the order of the list, and duplicates are not removed. An empty list still
// gives the outer element.
QString WriteControlReferenceList(const QList<qint32> &controlReferences)
{
    Fragment f;
    f.Start(QStringLiteral("AvailableControlReferences"));
    for (const qint32 reference : controlReferences)
        f.Text(QStringLiteral("ControlReference"), QString::number(reference));
    f.End();
    return f.Result();
}

} // namespace Quarn
