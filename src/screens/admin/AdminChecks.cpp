/*
 * Checks the typed entries of the administration screen and builds its texts and file names,
 * without touching a control. The checks return a message, empty when all is well, and report the
 * first refused entry separately so that the screen can move the focus. CheckTerm is the base of
 * the retention checks: MaintenancePeriodsMessage runs it over the settings, and ThreeMonthNotice
 * relies on terms that have passed it. ClientSettingsMessage also corrects some of the entries it
 * is given, so its caller should go on with the changed values.
 */
#include "screens/admin/AdminChecks.h"

#include "batch/DatabaseRoutines.h"
#include "foundation/AppError.h"
#include "foundation/DateText.h"
#include "foundation/DelimitedString.h"
#include "foundation/FormUtilities.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/Clock.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

const QString LineEnd = u"\r\n"_s;
const QString CarriageReturn = u"\r"_s;

// Reads the text by the user's locale first and by the C locale only when that fails, so a point
// may serve as decimal sign where the locale has a comma. The locale wins when both could read it:
// "1.500" is 1500 under German settings. A text that neither reads gives 0, so callers test
// IsNumericText first.
double NumberOf(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double value = QLocale().toDouble(trimmed, &ok);
    return ok ? value : QLocale::c().toDouble(trimmed);
}

QString CategoryLine(RetentionCategory category)
{
    switch (category) {
    case RetentionCategory::Enquiries:
        return u"The enquiry maintenance period is invalid"_s;
    case RetentionCategory::Responses:
        return u"The enquiry responses maintenance period is invalid"_s;
    case RetentionCategory::Statements:
        return u"The debit statements maintenance period is invalid"_s;
    case RetentionCategory::ProgramLog:
        // Leaves the switch for the return below, so that the function ends in a line whatever
        // value it is given.
        break;
    }
    return u"The transmission event log maintenance period is invalid"_s;
}

} // namespace

bool IsNumericText(const QString &text)
{
    return DelimitedString::IsNumeric(text);
}

qint16 WholeNumberOf(const QString &text)
{
    if (!IsNumericText(text))
        throw AppError(13, u"Type mismatch"_s);
    // The default rounding of the floating point unit takes a half to the
    // even number.
    const double rounded = std::nearbyint(NumberOf(text));
    // The range is tested after the rounding: 32767.4 becomes 32767 and passes, while 32767.5
    // becomes 32768 and is refused. The test has to come before the cast, which is undefined for a
    // double outside the target's range.
    if (rounded < std::numeric_limits<qint16>::min()
        || rounded > std::numeric_limits<qint16>::max())
        throw AppError(6, u"Overflow"_s);
    return static_cast<qint16>(rounded);
}

QString CheckTerm(const QString &term, const QString &period)
{
    if (!IsNumericText(term))
        return u"The term value is not numeric"_s;
    // The limits are compared with the unrounded number, so 31.4 days is refused although
    // WholeNumberOf would make it 31, and 1.5 passes.
    const double value = NumberOf(term);
    if (value < 1)
        return u"The term value must be greater than zero"_s;
    if (period == u"Day"_s && value > 31)
        return u"The term must not be greater than 31 if the period is days"_s;
    if (period == u"Week"_s && value > 52)
        return u"The term must not be greater than 52 if the period is weeks"_s;
    if (period == u"Month"_s && value > 60)
        return u"The term must not be greater than 60 if the period is months"_s;
    return QString();
}

QString MaintenancePeriodsMessage(const RetentionEntries &entries, RetentionCategory *firstFailing)
{
    QString message;
    for (int index = 0; index < RetentionCategoryCount; ++index) {
        const auto category = static_cast<RetentionCategory>(index);
        const RetentionEntry &entry = entries.at(static_cast<std::size_t>(index));
        const QString refusal = CheckTerm(entry.Term, entry.Period);
        if (refusal.isEmpty())
            continue;
        // An empty message means that nothing was refused before this category. When all pass,
        // firstFailing is not written, so the caller has to give it a starting value.
        if (message.isEmpty() && firstFailing)
            *firstFailing = category;
        if (!message.isEmpty())
            message += CarriageReturn;
        message += CategoryLine(category) + CarriageReturn + refusal;
    }
    return message;
}

QString ThreeMonthNotice(const RetentionEntries &entries)
{
    static const QStringList lines{u"Enquiries will be removed before then"_s,
                                   u"Responses will be removed before then"_s,
                                   u"Debit Statements will be removed before then"_s};
    // Keeping exactly three months is keeping them three months: only a
    // cut-off day after the day three months back is too soon.
    const QDate threeMonthsBack = Clock::Today().addMonths(-3);
    QString notice;
    // The index serves both the lines and the entries, so the lines must keep the order of
    // RetentionCategory. Having three of them, the loop ends before ProgramLog.
    for (int index = 0; index < lines.size(); ++index) {
        const RetentionEntry &entry = entries.at(static_cast<std::size_t>(index));
        const QDateTime cutOff =
            GetMaintenanceCutOffDate(entry.Period, QVariant(WholeNumberOf(entry.Term)));
        if (cutOff.date() > threeMonthsBack)
            notice += CarriageReturn + lines.at(index);
    }
    return notice;
}

QString ClientSettingsMessage(ClientSettingsEntries &entries)
{
    QString message;
    using Entry = ClientSettingsEntries::Entry;
    // Cleared first, because the same entries may be checked again after a correction.
    entries.FirstRefused = Entry::None;
    // Adds the line and notes the entry only if it is the first, so the order of the checks below
    // decides where the focus goes.
    const auto refuse = [&](Entry entry, const QString &line) {
        AppendWithSeparator(message, line, LineEnd);
        if (entries.FirstRefused == Entry::None)
            entries.FirstRefused = entry;
    };
    if (entries.PartyName.isEmpty())
        refuse(Entry::PartyName, u"Company Name cannot be blank"_s);

    // Filled in before the numeric test, which would otherwise have to judge an empty text.
    if (entries.DuplicateDays.isEmpty())
        entries.DuplicateDays = u"0"_s;
    if (IsNumericText(entries.DuplicateDays)) {
        // -2 (no check) and -1 (the same date of event only) mean something;
        // anything below them is taken as 0.
        if (NumberOf(entries.DuplicateDays) < -2)
            entries.DuplicateDays = u"0"_s;
    } else {
        refuse(Entry::DuplicateDays, u"Duplicate number of days must be between 0 and 99"_s);
    }

    if (entries.DuplicateFolderShown) {
        const QString problem = CheckFolderAccess(entries.DuplicateFolder, true);
        if (!problem.isEmpty())
            refuse(Entry::DuplicateFolder, u"Could not write to duplicate folder: "_s + problem);
    }

    if (IsNumericText(entries.BatchSize) && NumberOf(entries.BatchSize) <= 0)
        refuse(Entry::BatchSize, u"Batch Size must be between 1 and 99"_s);
    return message;
}

QList<int> SaveCheckOrder(int currentTab, int tabCount)
{
    QList<int> order;
    // The remainder wraps past the last tab: with four tabs and tab 2 current the order is 2, 3,
    // 0, 1.
    for (int step = 0; step < tabCount; ++step)
        order.append((currentTab + step) % tabCount);
    return order;
}

QString BlacklistLine(const QString &vrm, const QString &reason)
{
    // A mark of seven characters grows to fourteen and is cut to ten, which leaves three blanks
    // before the reason.
    return (vrm + QString(7, QLatin1Char(' '))).left(10) + reason.left(50);
}

QString DateOfEventLimitsText(const QString &enquirerName,
                              const QList<ReasonLimit> &reasons,
                              const QDate &today)
{
    QString text = u"Date of Event limits for "_s + enquirerName + u" as set by the TORV."_s
                   + LineEnd + u"These limits are specified per Enquirier and Reason for Enquiry."_s
                   + LineEnd + u"The earliest valid Dates of Event for "_s + enquirerName
                   + u" enquiry reasons are"_s + LineEnd + LineEnd;
    for (const ReasonLimit &reason : reasons) {
        // Padded or cut to exactly 30 characters, so that the colons of all lines stand under each
        // other.
        text +=
            QLatin1Char(' ') + reason.DescriptionWithCode.leftJustified(30, QLatin1Char(' '), true);
        // Zero must not reach the date branch, where it would show today as the limit. A cut-off
        // of 28 days on 30 June shows 2 June.
        if (reason.CutOffDays != 0)
            text += u": "_s
                    + FormatDateText(QDateTime(today.addDays(-reason.CutOffDays), QTime(0, 0)),
                                     u"dd-mmm-yy"_s)
                    + u"  ("_s + QString::number(reason.CutOffDays) + u" days ago)"_s;
        else
            text += u": No Date of Event limit"_s;
        text += LineEnd;
    }
    return text;
}

QString RecordFilePrefix(RecordFileType type)
{
    switch (type) {
    case RecordFileType::Enquiries:
        return u"VehicleEnquiries"_s;
    case RecordFileType::Responses:
        return u"VehicleResponses"_s;
    case RecordFileType::Statements:
        break;
    }
    return u"DebitStatements"_s;
}

QString RecordFileName(RecordFileType type, const QDateTime &when)
{
    // In the Qt format MM is the month and mm the minute; a file saved at 14:07 ends in
    // "1407.xls". Two files of one type made within the same minute get the same name.
    return RecordFilePrefix(type) + when.toString(u"yyyyMMddHHmm"_s) + u".xls"_s;
}

QString RecordFileTitle(RecordFileType type, const QDate &today)
{
    QString title;
    switch (type) {
    case RecordFileType::Enquiries:
        title = u"Vehicle Enquires  exported on "_s;
        break;
    case RecordFileType::Responses:
        title = u"Vehicle Responses exported on "_s;
        break;
    case RecordFileType::Statements:
        title = u"DebitStatements exported on "_s;
        break;
    }
    return title + LongDateText(today);
}

} // namespace Quarn
