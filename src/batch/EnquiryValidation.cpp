#include "batch/EnquiryValidation.h"

#include "batch/DuplicateEnquirySearch.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/DateText.h"
#include "foundation/TimeConversion.h"
#include "foundation/Utils.h"
#include "foundation/Validation.h"
#include "foundation/XMLUtils.h"
#include "platform/Clock.h"
#include "records/OxaMessageErrors.h"
#include "records/VQ3.h"
#include "records/VRMBlackList.h"
#include "reference/Enquirers.h"
#include "reference/EnquiryReasons.h"

namespace Quarn {

namespace {

// Reports one failed check: its error goes into the list, its field becomes
// the result.
class Report
{
public:
    explicit Report(OxaMessageErrors &errors)
        : m_errors(errors)
    {}

    // Codes and field names are fixed ASCII names written in this file.
    void Add(const char *code, const char *field, const QString &description)
    {
        m_errors.AddError(QString::fromLatin1(code), description);
        m_field = QString::fromLatin1(field);
    }
    QString Field() const { return m_field; }

private:
    OxaMessageErrors &m_errors;
    QString m_field;
};

// The day of a date field: a QDate as it stands (making a date-time of it
// first would ask the time zone rules for nothing).
QDate DateOf(const QVariant &value)
{
    if (value.isNull())
        return QDate();
    if (value.typeId() == QMetaType::QDate)
        return value.toDate();
    return value.toDateTime().date();
}

QVariant DateValue(const QDate &date)
{
    return LocalMidnight(date);
}

// Dates in messages: "01-Apr-2016", with English month names whatever the
// workstation's language.
QString MessageDate(const QDate &date)
{
    return FormatDateText(LocalMidnight(date), QStringLiteral("dd-mmm-yyyy"));
}

std::shared_ptr<EnquiryReason> ReasonOf(Enquirer &enquirer, const QString &code)
{
    return enquirer.EnquiryReasons()->FindByEnquiryCode(code);
}

const QDate AprilFool2000(2000, 4, 1);

QString DateOfEventName()
{
    return QStringLiteral("Date of Event");
}

} // namespace

QString CheckDateInRange(QVariant &value,
                         const QVariant &lowerBound,
                         const QString &name,
                         const QString &lowerName)
{
    value = ParseCompactDate(value);
    if (value.isNull())
        return QStringLiteral("Please enter a valid ") + name;
    const QDate date = DateOf(value);
    if (date > Clock::Today())
        return name + QStringLiteral(" cannot be later than today");
    if (lowerBound.isNull())
        return name + QStringLiteral(" cannot be earlier than ") + lowerName
               + QStringLiteral(" which must be set");
    const QDate bound = DateOf(ParseCompactDate(lowerBound));
    if (date < bound)
        return name + QStringLiteral(" cannot be earlier than ") + MessageDate(bound)
               + QStringLiteral(" (") + lowerName + QLatin1Char(')');
    return QString();
}

QString CheckEnquirerId(const VQ3 &enquiry, const Enquirers &enquirers)
{
    const QString message = ValidateEnquirerId(enquiry.EnquirerId());
    if (!message.isEmpty())
        return message;
    if (!enquirers.Find(enquiry.EnquirerId()))
        return QStringLiteral("Enquirer Id is unknown");
    return QString();
}

QString CheckEnquiryCode(const VQ3 &enquiry, const Enquirers &enquirers)
{
    const QString message = ValidateEnquiryCode(enquiry.EnquiryCode());
    if (!message.isEmpty())
        return message;
    const auto enquirer = enquirers.Find(enquiry.EnquirerId());
    if (!enquirer)
        return QStringLiteral("Enquirer Id is unknown");
    if (!ReasonOf(*enquirer, enquiry.EnquiryCode()))
        return QStringLiteral("The Enquiry code ") + enquiry.EnquiryCode()
               + QStringLiteral(" does not match with the Enquirer Id");
    return QString();
}

QString CheckIntermediaryId(const VQ3 &enquiry, const Enquirers &enquirers)
{
    const QString message = ValidateIntermediaryId(enquiry.IntermediaryId());
    if (!message.isEmpty())
        return message;
    const auto enquirer = enquirers.Find(enquiry.EnquirerId());
    if (!enquirer)
        return QStringLiteral("Could not get Enquirer to check the intermediary id");
    if (enquiry.IntermediaryId() != enquirer->IntermediaryId())
        return QStringLiteral("Intermediary id ") + enquiry.IntermediaryId()
               + QStringLiteral(" is not appropriate for the EnquirerId");
    return QString();
}

namespace {

// The rule groups of ValidateVQ3, in the order it runs them. Each adds the
// errors of its rules to the report.

// Who asks and why: the enquirer, the reason and the intermediary.
void CheckWhoAsks(const VQ3 &enquiry, const Enquirers &enquirers, Report &report)
{
    if (enquiry.EnquirerId().isEmpty()) {
        report.Add("OX501", "EnquirerId", QStringLiteral("Enquirer Id cannot be blank"));
    } else if (const QString message = CheckEnquirerId(enquiry, enquirers); !message.isEmpty()) {
        report.Add("OX501",
                   "EnquirerId",
                   message + QStringLiteral(" (") + enquiry.EnquirerId() + QLatin1Char(')'));
    }
    if (enquiry.EnquiryCode().isEmpty()) {
        report.Add("OX502", "EnquiryCode", QStringLiteral("EnquiryCode cannot be blank"));
    } else if (const QString message = CheckEnquiryCode(enquiry, enquirers); !message.isEmpty()) {
        report.Add("OX502", "EnquiryCode", message);
    }
    if (const QString message = CheckIntermediaryId(enquiry, enquirers); !message.isEmpty())
        report.Add("OX503", "IntermediaryId", message);
}

// The date of event must at least be a date; an unreadable one is replaced,
// so the enquiry always leaves with one.
void CheckDateOfEventForm(VQ3 &enquiry, const QDate &today, Report &report)
{
    const QVariant given = enquiry.DateOfEvent();
    QVariant date = given;
    const QString message =
        CheckDateInRange(date, DateValue(today.addYears(-10)), DateOfEventName(), QString());
    if (date.isNull()) {
        report.Add("OX504",
                   "DateOfEvent",
                   message + QStringLiteral(" was: ") + NullToEmpty(given)
                       + QStringLiteral(", changed to to 1/April/2000"));
        date = DateValue(AprilFool2000);
    }
    enquiry.SetDateOfEvent(date);
}

// The date of event within the reason's cut-off, or else within ten years
// unless the installation skips that check.
void CheckDateOfEventAge(VQ3 &enquiry,
                         const Enquirers &enquirers,
                         const QDate &today,
                         Report &report)
{
    QString message;
    QVariant date = enquiry.DateOfEvent();
    const auto enquirer = enquirers.Find(enquiry.EnquirerId());
    const auto reason = enquirer ? ReasonOf(*enquirer, enquiry.EnquiryCode()) : nullptr;
    if (reason && reason->DateOfEventCutOff() != 0) {
        const qint16 cutOff = reason->DateOfEventCutOff();
        message = CheckDateInRange(date,
                                   DateValue(today.addDays(-cutOff)),
                                   DateOfEventName(),
                                   QStringLiteral("More than ") + QString::number(cutOff)
                                       + QStringLiteral(" days ago"));
    } else if (!reason) {
        message = QStringLiteral("Cannot find date of event cut off");
    } else if (!ApplicationSettings::Instance().Skip10YearDOECheck()) {
        message = CheckDateInRange(date,
                                   DateValue(today.addYears(-10)),
                                   DateOfEventName(),
                                   QStringLiteral("More than 10 years ago"));
    }
    enquiry.SetDateOfEvent(date);
    if (!message.isEmpty())
        report.Add("OX504", "DateOfEvent", message);
}

// The date of enquiry follows the date of event, and the date of entry the
// date of enquiry; neither is later than today.
void CheckLaterDates(VQ3 &enquiry, Report &report)
{
    {
        QVariant date = enquiry.DateOfEnquiry();
        const QString message = CheckDateInRange(
            date, enquiry.DateOfEvent(), QStringLiteral("Date of Enquiry"), DateOfEventName());
        enquiry.SetDateOfEnquiry(date);
        if (!message.isEmpty())
            report.Add("OX505", "DateOfEnquiry", message);
    }
    {
        QVariant date = enquiry.WhenEntered();
        const QString message = CheckDateInRange(date,
                                                 enquiry.DateOfEnquiry(),
                                                 QStringLiteral("Date of Entry"),
                                                 QStringLiteral("Date of Enquiry"));
        enquiry.SetWhenEntered(date);
        if (!message.isEmpty())
            report.Add("OX508", "WhenEntered", message);
    }
}

// The mark: its length, its format (unless the operator skips it) and the
// blacklist.
void CheckVrm(VQ3 &enquiry, const VRMBlackList *blacklist, Report &report)
{
    const QString vrm = enquiry.VRM();
    if (vrm.size() > 7 || vrm.size() < 2) {
        if (vrm.size() > 10) {
            enquiry.SetVRM(vrm.left(10));
            report.Add("OX500",
                       "VRM",
                       QStringLiteral("VRM must be between 2 and 7 characters (cut to 10)"));
        } else {
            report.Add("OX500", "VRM", QStringLiteral("VRM must be between 2 and 7 characters"));
        }
    } else if (enquiry.SkipVRMValidation()) {
        // The format check is the operator's to skip; a character that can
        // never stand in a request is not.
        if (!IsXmlText(vrm))
            report.Add("OX500", "VRM", VQ3::UnsendableVrmText());
    } else {
        const QString result = ValidateVRM(vrm);
        if (result.startsWith(QLatin1Char(':'))) {
            if (result.startsWith(QLatin1String(":{")))
                report.Add("OX500", "VRM", QStringLiteral("VRM is invalid") + result.mid(1, 5));
            else
                report.Add("OX500", "VRM", result.mid(1));
        } else if (blacklist && blacklist->Exists(vrm)) {
            report.Add("OX509",
                       "VRM",
                       QStringLiteral("VRM is black-listed for: ")
                           + blacklist->Item(vrm)->Reason());
        }
    }
}

void CheckReference(const VQ3 &enquiry, Report &report)
{
    if (enquiry.EnquiryReference().isEmpty())
        return;
    if (const QString message = ValidateEnquiryReference(enquiry.EnquiryReference());
        !message.isEmpty())
        report.Add("OX506", "EnquiryReference", message);
}

// The same enquiry is neither stored nor about to be.
void CheckExactDuplicate(const VQ3 &enquiry,
                         const VQ3Enquiries *pending,
                         const StoredVrms *stored,
                         Report &report)
{
    if (!enquiry.DateOfEvent().isNull() && CountExactDuplicates(enquiry, pending, stored) > 0)
        report.Add("OX507",
                   "ExactDuplicateEnquiry",
                   QStringLiteral("Exact duplicate for ") + enquiry.VRM()
                       + QStringLiteral(" found"));
}

} // namespace

QString ValidateVQ3(VQ3 &enquiry,
                    const Enquirers &enquirers,
                    const VRMBlackList *blacklist,
                    OxaMessageErrors &errors,
                    const VQ3Enquiries *pending,
                    const StoredVrms *stored)
{
    Report report(errors);
    const QDate today = Clock::Today();

    CheckWhoAsks(enquiry, enquirers, report);
    CheckDateOfEventForm(enquiry, today, report);
    // The remaining rules need a known enquirer and reason.
    if (errors.Count() > 0)
        return report.Field();

    CheckDateOfEventAge(enquiry, enquirers, today, report);
    CheckLaterDates(enquiry, report);
    CheckVrm(enquiry, blacklist, report);
    CheckReference(enquiry, report);
    CheckExactDuplicate(enquiry, pending, stored, report);
    return report.Field();
}

} // namespace Quarn
