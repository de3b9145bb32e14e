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

#include <optional>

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

// What is wrong with a date held against today and a lower bound.
enum class DateFault {
    None,
    Unreadable,
    Later,
    BoundNotSet,
    Earlier,
};

// bound: none when it is not set; an invalid day (a bound that does not
// read as a date) lets every day pass. Days are compared as day numbers:
// every date of every imported line comes through here.
DateFault FaultOf(const QDate &date, const QDate &today, const std::optional<QDate> &bound)
{
    if (!date.isValid())
        return DateFault::Unreadable;
    if (date > today)
        return DateFault::Later;
    if (!bound)
        return DateFault::BoundNotSet;
    if (bound->isValid() && date < *bound)
        return DateFault::Earlier;
    return DateFault::None;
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

// The message of a fault; the empty text for none. The lower bound's name
// is asked for only when a message names it.
template<typename LowerName>
QString FaultMessage(DateFault fault,
                     const QString &name,
                     const std::optional<QDate> &bound,
                     const LowerName &lowerName)
{
    switch (fault) {
    case DateFault::None:
        break;
    case DateFault::Unreadable:
        return QStringLiteral("Please enter a valid ") + name;
    case DateFault::Later:
        return name + QStringLiteral(" cannot be later than today");
    case DateFault::BoundNotSet:
        return name + QStringLiteral(" cannot be earlier than ") + lowerName()
               + QStringLiteral(" which must be set");
    case DateFault::Earlier:
        return name + QStringLiteral(" cannot be earlier than ") + MessageDate(*bound)
               + QStringLiteral(" (") + lowerName() + QLatin1Char(')');
    }
    return QString();
}

QString FaultMessage(DateFault fault,
                     const QString &name,
                     const std::optional<QDate> &bound,
                     const QString &lowerName)
{
    return FaultMessage(fault, name, bound, [&lowerName] { return lowerName; });
}

// Who asks and why, as the rules read it: the enquirer is looked up once
// for all of them. Its reasons are asked for only where a rule needs them,
// since the first question loads them.
struct WhoAsks
{
    QString enquirerId;
    QString code;
    QString intermediaryId;
    Enquirers::Pointer enquirer;
};

WhoAsks WhoAsksOf(const VQ3 &enquiry, const Enquirers &enquirers)
{
    WhoAsks who{enquiry.EnquirerId(), enquiry.EnquiryCode(), enquiry.IntermediaryId(), nullptr};
    who.enquirer = enquirers.Find(who.enquirerId);
    return who;
}

QString EnquirerIdMessage(const WhoAsks &who)
{
    const QString message = ValidateEnquirerId(who.enquirerId);
    if (!message.isEmpty())
        return message;
    if (!who.enquirer)
        return QStringLiteral("Enquirer Id is unknown");
    return QString();
}

QString EnquiryCodeMessage(const WhoAsks &who)
{
    const QString message = ValidateEnquiryCode(who.code);
    if (!message.isEmpty())
        return message;
    if (!who.enquirer)
        return QStringLiteral("Enquirer Id is unknown");
    if (!ReasonOf(*who.enquirer, who.code))
        return QStringLiteral("The Enquiry code ") + who.code
               + QStringLiteral(" does not match with the Enquirer Id");
    return QString();
}

QString IntermediaryIdMessage(const WhoAsks &who)
{
    const QString message = ValidateIntermediaryId(who.intermediaryId);
    if (!message.isEmpty())
        return message;
    if (!who.enquirer)
        return QStringLiteral("Could not get Enquirer to check the intermediary id");
    if (who.intermediaryId != who.enquirer->IntermediaryId())
        return QStringLiteral("Intermediary id ") + who.intermediaryId
               + QStringLiteral(" is not appropriate for the EnquirerId");
    return QString();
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
    const QDate date = CompactDateOf(value);
    value = date.isValid() ? QVariant(LocalMidnight(date)) : QVariant();
    std::optional<QDate> bound;
    if (!lowerBound.isNull())
        bound = CompactDateOf(lowerBound);
    return FaultMessage(FaultOf(date, Clock::Today(), bound), name, bound, lowerName);
}

QString CheckEnquirerId(const VQ3 &enquiry, const Enquirers &enquirers)
{
    return EnquirerIdMessage(WhoAsksOf(enquiry, enquirers));
}

QString CheckEnquiryCode(const VQ3 &enquiry, const Enquirers &enquirers)
{
    return EnquiryCodeMessage(WhoAsksOf(enquiry, enquirers));
}

QString CheckIntermediaryId(const VQ3 &enquiry, const Enquirers &enquirers)
{
    return IntermediaryIdMessage(WhoAsksOf(enquiry, enquirers));
}

namespace {

// The rule groups of ValidateVQ3, in the order it runs them. Each adds the
// errors of its rules to the report.

// Who asks and why: the enquirer, the reason and the intermediary.
void CheckWhoAsks(const WhoAsks &who, Report &report)
{
    if (who.enquirerId.isEmpty()) {
        report.Add("OX501", "EnquirerId", QStringLiteral("Enquirer Id cannot be blank"));
    } else if (const QString message = EnquirerIdMessage(who); !message.isEmpty()) {
        report.Add("OX501",
                   "EnquirerId",
                   message + QStringLiteral(" (") + who.enquirerId + QLatin1Char(')'));
    }
    if (who.code.isEmpty()) {
        report.Add("OX502", "EnquiryCode", QStringLiteral("EnquiryCode cannot be blank"));
    } else if (const QString message = EnquiryCodeMessage(who); !message.isEmpty()) {
        report.Add("OX502", "EnquiryCode", message);
    }
    if (const QString message = IntermediaryIdMessage(who); !message.isEmpty())
        report.Add("OX503", "IntermediaryId", message);
}

// The date of event must at least be a date; an unreadable one is replaced,
// so the enquiry always leaves with one. The day is the result. A date field
// keeps the day alone, so the day is what it is given.
QDate CheckDateOfEventForm(VQ3 &enquiry, Report &report)
{
    const QVariant given = enquiry.DateOfEvent();
    QDate date = CompactDateOf(given);
    if (!date.isValid()) {
        report.Add("OX504",
                   "DateOfEvent",
                   FaultMessage(DateFault::Unreadable, DateOfEventName(), std::nullopt, QString())
                       + QStringLiteral(" was: ") + NullToEmpty(given)
                       + QStringLiteral(", changed to to 1/April/2000"));
        date = AprilFool2000;
    }
    enquiry.SetDateOfEvent(date);
    return date;
}

// The date of event (the day the form check gave it) within the reason's
// cut-off, or else within ten years unless the installation skips that
// check.
void CheckDateOfEventAge(const WhoAsks &who,
                         const QDate &today,
                         const QDate &eventDay,
                         Report &report)
{
    QString message;
    const auto reason = who.enquirer ? ReasonOf(*who.enquirer, who.code) : nullptr;
    if (reason && reason->DateOfEventCutOff() != 0) {
        const qint16 cutOff = reason->DateOfEventCutOff();
        const std::optional<QDate> bound = today.addDays(-cutOff);
        message = FaultMessage(FaultOf(eventDay, today, bound), DateOfEventName(), bound, [cutOff] {
            return QStringLiteral("More than ") + QString::number(cutOff)
                   + QStringLiteral(" days ago");
        });
    } else if (!reason) {
        message = QStringLiteral("Cannot find date of event cut off");
    } else if (!ApplicationSettings::Instance().Skip10YearDOECheck()) {
        const std::optional<QDate> bound = today.addYears(-10);
        message = FaultMessage(FaultOf(eventDay, today, bound),
                               DateOfEventName(),
                               bound,
                               QStringLiteral("More than 10 years ago"));
    }
    if (!message.isEmpty())
        report.Add("OX504", "DateOfEvent", message);
}

// The date of enquiry follows the date of event, and the date of entry the
// date of enquiry; neither is later than today. Each becomes its date form
// (Null when unreadable); the date of enquiry is a date field and keeps the
// day alone, the date of entry a local midnight.
void CheckLaterDates(VQ3 &enquiry, const QDate &today, const QDate &eventDay, Report &report)
{
    const QDate enquired = CompactDateOf(enquiry.DateOfEnquiry());
    enquiry.SetDateOfEnquiry(enquired.isValid() ? QVariant(enquired) : QVariant());
    if (const DateFault fault = FaultOf(enquired, today, eventDay); fault != DateFault::None)
        report.Add(
            "OX505",
            "DateOfEnquiry",
            FaultMessage(fault, QStringLiteral("Date of Enquiry"), eventDay, DateOfEventName()));

    const QDate entered = CompactDateOf(enquiry.WhenEntered());
    enquiry.SetWhenEntered(entered.isValid() ? QVariant(LocalMidnight(entered)) : QVariant());
    const std::optional<QDate> bound =
        enquired.isValid() ? std::optional<QDate>(enquired) : std::nullopt;
    if (const DateFault fault = FaultOf(entered, today, bound); fault != DateFault::None)
        report.Add(
            "OX508",
            "WhenEntered",
            FaultMessage(
                fault, QStringLiteral("Date of Entry"), bound, QStringLiteral("Date of Enquiry")));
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

    const WhoAsks who = WhoAsksOf(enquiry, enquirers);
    CheckWhoAsks(who, report);
    const QDate eventDay = CheckDateOfEventForm(enquiry, report);
    // The remaining rules need a known enquirer and reason.
    if (errors.Count() > 0)
        return report.Field();

    CheckDateOfEventAge(who, today, eventDay, report);
    CheckLaterDates(enquiry, today, eventDay, report);
    CheckVrm(enquiry, blacklist, report);
    CheckReference(enquiry, report);
    CheckExactDuplicate(enquiry, pending, stored, report);
    return report.Field();
}

} // namespace Quarn
