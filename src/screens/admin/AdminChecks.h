#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <array>

namespace Quarn {

// The decisions of Admin Functions that need no window.

// The retention categories in the order the screen lists and checks them.
enum class RetentionCategory { Enquiries, Responses, Statements, ProgramLog };
inline constexpr int RetentionCategoryCount = 4;

// One retention setting as the screen shows it: the term box's text and the
// period list's line ("Day", "Week" or "Month").
struct RetentionEntry
{
    QString Term;
    QString Period;
};
using RetentionEntries = std::array<RetentionEntry, RetentionCategoryCount>;

// True when the text, blanks around it aside, reads as a number.
bool IsNumericText(const QString &text);
// The number of a numeric text to the nearest whole number, a half to the
// even one. A text that is no number raises "Type mismatch"; one beyond a
// 16-bit whole number raises "Overflow".
qint16 WholeNumberOf(const QString &text);

// Why a term cannot be used with its period; empty when it can (a period
// other than "Day", "Week" and "Month" sets no upper limit).
QString CheckTerm(const QString &term, const QString &period);

// The message of every retention setting that CheckTerm refuses, each as
// its category's line, a carriage return and the refusal; empty when all
// pass. firstFailing gets the first refused category, when one is.
QString MaintenancePeriodsMessage(const RetentionEntries &entries,
                                  RetentionCategory *firstFailing = nullptr);
// The lines of the enquiries, responses and statements settings that keep
// their records less than three months (the program log may), each after a
// carriage return; empty when none does. The terms must have passed
// CheckTerm.
QString ThreeMonthNotice(const RetentionEntries &entries);

// The entries of the Quarn Client tab that ClientSettingsMessage checks.
struct ClientSettingsEntries
{
    QString PartyName;
    QString DuplicateDays;
    // The folder is tested only while its box is shown.
    bool DuplicateFolderShown = false;
    QString DuplicateFolder;
    QString BatchSize;
    // The first entry refused, for the screen to put the focus on.
    enum class Entry { None, PartyName, DuplicateDays, DuplicateFolder, BatchSize };
    Entry FirstRefused = Entry::None;
};
// The problems of the client settings, up to four lines joined by carriage
// return and line feed; empty when none. An empty or too small number of
// duplicate days is set to "0" on the way; a missing duplicate folder is
// made. FirstRefused names the first entry with a problem.
QString ClientSettingsMessage(ClientSettingsEntries &entries);

// The tabs whose checks a save runs, in order: from the current tab up to
// the last, then from the first up to the one before the current.
QList<int> SaveCheckOrder(int currentTab, int tabCount);

// A line of the blacklist list: the mark in a column of ten characters
// (cut to ten), then the first 50 characters of the reason.
QString BlacklistLine(const QString &vrm, const QString &reason);

// One reason's line of the date-of-event limits.
struct ReasonLimit
{
    QString DescriptionWithCode;
    qint32 CutOffDays = 0; // 0: no limit
};
// The text of the date-of-event limits box of an enquirer.
QString DateOfEventLimitsText(const QString &enquirerName,
                              const QList<ReasonLimit> &reasons,
                              const QDate &today);

// The record save files.
enum class RecordFileType { Enquiries, Responses, Statements };
// "VehicleEnquiries", "VehicleResponses" or "DebitStatements".
QString RecordFilePrefix(RecordFileType type);
// The prefix, the date and time to the minute (yyyymmddhhmm) and ".xls".
QString RecordFileName(RecordFileType type, const QDateTime &when);
// The first line: the type's title and the date in its long form.
QString RecordFileTitle(RecordFileType type, const QDate &today);

} // namespace Quarn
