/*
 * Finishes a take-over at the end of set-up by turning the predecessor's schedule settings into
 * rows of the current database. ConvertPredecessorSettings must run while V2UpgradeResult is still
 * 2, so it comes before MarkPredecessorUpgradeSettled, which sets the 1 that makes any later
 * conversion do nothing. The backups are deleted last, by a separate call. The steps share the one
 * ApplicationSettings instance.
 */
#include "screens/admin/upgrade/ScheduleConversion.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/IProperty.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/ProgramFolder.h"
#include "screens/control/MiniScheduler.h"
#include "store/CDataBase.h"

#include <QFileInfo>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// One character a day, Monday first, "1" for a day the schedule runs on.
const QString WorkingDays = u"1111100"_s;
const QString MondayOnly = u"1000000"_s;

QString BackupOf(const QString &path)
{
    // The ending is added to the whole file name, so "Quarn.MDB" has the backup "Quarn.MDB.V3BAK".
    const QFileInfo file(path + u".V3BAK"_s);
    return FileInFolderAnyCase(file.path(), file.fileName());
}

} // namespace

// The flags are independent of one another: "00:15" sets only the first, "00:15:00" the first and
// the last, and an empty text none.
IntervalRepetition RepetitionOfInterval(const QString &intervalText)
{
    IntervalRepetition repetition;
    repetition.Every15Mins = intervalText.contains(u":15"_s);
    repetition.Every30Mins = intervalText.contains(u":30"_s);
    repetition.Every60Mins = intervalText.contains(u":00"_s);
    return repetition;
}

void CreateScheduleFromSettings(const QString &scheduleId,
                                const QString &firstTime,
                                const QString &lastTime,
                                const QString &intervalText,
                                const QString &days)
{
    MiniScheduler schedule;
    schedule.SetDataSource(CurrentDatabase);
    // The name must be set before Load, which finds the row by it.
    schedule.SetScheduleID(scheduleId);
    schedule.Load();
    // A missing row leaves a new schedule, which keeps the name.
    schedule.SetScheduleID(scheduleId);
    schedule.SetDaysToRun(days);
    schedule.SetRunAtID(static_cast<qint32>(ScheduleRunMode::OnDaysAtTimes));
    schedule.SetFirstTime(firstTime);
    schedule.SetLastTime(lastTime);
    const IntervalRepetition repetition = RepetitionOfInterval(intervalText);
    if (repetition.Every15Mins)
        schedule.SetEvery15Mins(true);
    if (repetition.Every30Mins)
        schedule.SetEvery30Mins(true);
    if (repetition.Every60Mins)
        schedule.SetEvery60Mins(true);
    schedule.ApplyRestoringRow();
}

bool ConvertPredecessorSettings()
{
    try {
        ApplicationSettings &settings = ApplicationSettings::Instance();
        // With any other result there is nothing to convert, and set-up may go on.
        if (settings.V2UpgradeResult() != 2)
            return true;
        // SCHEDULER is not among these: it is removed only once all five rows are written, so an
        // attempt that fails on a row leaves it for the next one.
        for (const char *block : {"DUPLICATES", "FOLDERS", "PRINTING", "MISC"})
            settings.ClearOXAProperties(QString::fromLatin1(block));
        CreateScheduleFromSettings(ScheduleNames::ImportAndExport,
                                   settings.SendFromTime(),
                                   settings.SendToTime(),
                                   settings.SendInterval(),
                                   WorkingDays);
        CreateScheduleFromSettings(ScheduleNames::Export,
                                   settings.ReceiveFromTime(),
                                   settings.ReceiveToTime(),
                                   settings.ReceiveInterval(),
                                   WorkingDays);
        // Runs at a single time: the empty last time leaves that field of the row as it was, and
        // the empty interval sets no repetition.
        CreateScheduleFromSettings(ScheduleNames::Maintenance,
                                   settings.MaintenanceTime(),
                                   QString(),
                                   QString(),
                                   MondayOnly);
        CreateScheduleFromSettings(ScheduleNames::SendReceiveImportAndExport,
                                   settings.Schedule0Time(),
                                   QString(),
                                   QString(),
                                   WorkingDays);
        CreateScheduleFromSettings(ScheduleNames::SendReceiveExport,
                                   settings.Schedule1Time(),
                                   QString(),
                                   QString(),
                                   WorkingDays);
        settings.ClearOXAProperties(u"SCHEDULER"_s);
        return true;
    } catch (...) {
        // Rows written before the failure are not taken back here, and the result stays 2, so the
        // next attempt goes through all five again.
        TellUserWarning(u"Cannot complete setup because:"_s, CurrentAppError().Description());
        return false;
    }
}

// Only a 2 is changed, so a second call returns false and a result of 0 is never settled by
// mistake.
bool MarkPredecessorUpgradeSettled()
{
    ApplicationSettings &settings = ApplicationSettings::Instance();
    if (settings.V2UpgradeResult() != 2)
        return false;
    settings.SetV2UpgradeResult(1);
    return true;
}

// Call it only once the settled result has been saved, as going back to the state before the
// take-over needs these two files.
void DeletePredecessorUpgradeBackups()
{
    // A backup that cannot be deleted does no harm.
    (void)DeleteFileChecked(BackupOf(ProgramSettingsFile()));
    (void)DeleteFileChecked(BackupOf(ProgramFolderFile(u"Quarn.MDB"_s)));
}

} // namespace Quarn
