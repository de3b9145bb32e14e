#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace Quarn {

class LogLines;

// A retention given for one run in place of the stored one: a period unit
// ("Day", "Week", anything else months; letter case plays no part) and a
// term, a whole number or its text (0 counts as 1).
struct RetentionTerm
{
    QString Period;
    QVariant Term;
};

// The retention of each category for one maintenance run; a category left
// empty keeps the retention of the system parameters.
struct MaintenanceRetention
{
    std::optional<RetentionTerm> Enquiries;
    std::optional<RetentionTerm> Responses;
    std::optional<RetentionTerm> Statements;
    std::optional<RetentionTerm> LogLines;
};

// Removes what has outlived its retention, category by category: the
// vehicle enquiries sent before the cut-off's day with their stored errors
// (those without a response as the setting RemoveNonResponses says: "YES",
// "NO", or else a question, which in an unattended run is never asked and
// counts as "NO"), the keeper responses and debit statements received
// before it (all three in the current test mode only), and the
// transmission-log lines logged before it. Each category is removed in a
// transaction of its own, so a category that fails (a warning box and an
// error line) keeps its rows without undoing the others; the log lines are
// saved between the categories, outside their transactions, so no failure
// takes them back. Then, unless skipCompaction, the database is compacted.
//
// With an empty run, the maintenance logs a "TBLMAINT" run of its own under
// the logged-on user's name, ends it and hands it back; a run the caller has
// begun gets its lines and stays open. Returns true when every category
// succeeded. A database another program holds past the program's one wait
// (a backup that reads it, another client) never ends the run: what is left
// (the removals, or the compaction alone) is passed over with one warning
// line that names the holder and says that the next maintenance does it,
// named on an unattended run's standard error too, or else in a box; false.
// Any other failure is shown as "Table maintenance failed because:" and
// gives false. Call it outside any transaction.
bool RunTableMaintenance(const MaintenanceRetention &retention,
                         std::shared_ptr<LogLines> &run,
                         bool skipCompaction);

// Now minus the term in the period's unit (calendar months: a month back
// from the 31st lands on the last day of a shorter month). With neither
// period nor term but a category ("VQ3", "VQ7", "DEB" or "LOG"), that
// category's stored retention; otherwise the period given (empty: months)
// and the term given (none: 0, and 0 counts as 1). A term that is no whole
// number from 0 to 32767 raises.
QDateTime GetMaintenanceCutOffDate(const std::optional<QString> &period = std::nullopt,
                                   const std::optional<QVariant> &term = std::nullopt,
                                   const std::optional<QString> &category = std::nullopt);

// The stored retention of the category ("VQ3", "VQ7", "DEB" or "LOG",
// exactly); any other category leaves both unchanged.
void GetMaintenanceSettings(const QString &category, QString &period, qint16 &term);

// The enquiries older than the enquiry retention, answered or not, and the
// responses older than the response retention, of the current test mode. A
// failure is shown as a warning and counts 0.
qint32 CountOldEnquiries();
qint32 CountOldResponses();

} // namespace Quarn
