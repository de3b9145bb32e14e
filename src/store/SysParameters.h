#pragma once

#include "store/StoredRecord.h"

#include <QDate>
#include <QString>

namespace Quarn {

// The one row of System_Parameters: the configuration every computer of an
// installation shares. It ships with the database; there is no insert and no
// delete.
class SysParameters : public StoredRecord
{
public:
    enum Column {
        IdColumn,
        PartyNameColumn,
        VQ3ControlReferenceColumn,
        VQ3MaintenanceTermColumn,
        VQ3MaintenancePeriodColumn,
        VQ7MaintenanceTermColumn,
        VQ7MaintenancePeriodColumn,
        DEBMaintenanceTermColumn,
        DEBMaintenancePeriodColumn,
        TransLogMaintenanceTermColumn,
        TransLogMaintenancePeriodColumn,
        SetupCompleteColumn,
        DuplicateNumberOfDaysColumn,
        DuplicatesToPrintColumn,
        DuplicatesToFileColumn,
        DuplicateReportPathColumn,
        OnlyReportCurrentDuplicatesColumn,
        TimeOfLastDuplicateColumn,
        LegacyExportColumn,
        ExportFormatColumn,
        ImportAutoExecuteVQ3ErrorsColumn,
        ControlRefsSeededColumn,
        AutoCompactAtStartUpColumn,
        AutoMaintenanceAtStartUpColumn,
        LastAutoCompactDateColumn,
        RunningInTestModeColumn,
        BatchSizeColumn,
        TrimAsteriskColumn,
        ColumnCount,
    };
    static const RecordDefinition &Definition();

    SysParameters();

    QString ID() const { return TextField(IdColumn); }
    void SetID(const QString &value) { SetField(IdColumn, value); }
    QString PartyName() const { return TextField(PartyNameColumn); }
    void SetPartyName(const QString &value) { SetField(PartyNameColumn, value); }
    qint32 VQ3Controlreference() const { return Int32Field(VQ3ControlReferenceColumn); }
    void SetVQ3Controlreference(qint32 value) { SetField(VQ3ControlReferenceColumn, value); }
    qint16 VQ3MaintenanceTerm() const { return Int16Field(VQ3MaintenanceTermColumn); }
    void SetVQ3MaintenanceTerm(qint16 value) { SetField(VQ3MaintenanceTermColumn, value); }
    QString VQ3MaintenancePeriod() const { return TextField(VQ3MaintenancePeriodColumn); }
    void SetVQ3MaintenancePeriod(const QString &value)
    {
        SetField(VQ3MaintenancePeriodColumn, value);
    }
    qint16 VQ7MaintenanceTerm() const { return Int16Field(VQ7MaintenanceTermColumn); }
    void SetVQ7MaintenanceTerm(qint16 value) { SetField(VQ7MaintenanceTermColumn, value); }
    QString VQ7MaintenancePeriod() const { return TextField(VQ7MaintenancePeriodColumn); }
    void SetVQ7MaintenancePeriod(const QString &value)
    {
        SetField(VQ7MaintenancePeriodColumn, value);
    }
    qint16 DEBMaintenanceTerm() const { return Int16Field(DEBMaintenanceTermColumn); }
    void SetDEBMaintenanceTerm(qint16 value) { SetField(DEBMaintenanceTermColumn, value); }
    QString DEBMaintenancePeriod() const { return TextField(DEBMaintenancePeriodColumn); }
    void SetDEBMaintenancePeriod(const QString &value)
    {
        SetField(DEBMaintenancePeriodColumn, value);
    }
    qint16 TransLogMaintenanceTerm() const { return Int16Field(TransLogMaintenanceTermColumn); }
    void SetTransLogMaintenanceTerm(qint16 value)
    {
        SetField(TransLogMaintenanceTermColumn, value);
    }
    QString TransLogMaintenancePeriod() const { return TextField(TransLogMaintenancePeriodColumn); }
    void SetTransLogMaintenancePeriod(const QString &value)
    {
        SetField(TransLogMaintenancePeriodColumn, value);
    }
    bool IsSetupComplete() const { return FlagField(SetupCompleteColumn); }
    void SetIsSetupComplete(bool value) { SetField(SetupCompleteColumn, value); }
    qint16 DuplicateNumberOfDays() const { return Int16Field(DuplicateNumberOfDaysColumn); }
    void SetDuplicateNumberOfDays(qint16 value) { SetField(DuplicateNumberOfDaysColumn, value); }
    bool DuplicatesToPrint() const { return FlagField(DuplicatesToPrintColumn); }
    void SetDuplicatesToPrint(bool value) { SetField(DuplicatesToPrintColumn, value); }
    bool DuplicatesToFile() const { return FlagField(DuplicatesToFileColumn); }
    void SetDuplicatesToFile(bool value) { SetField(DuplicatesToFileColumn, value); }
    QString DuplicateReportPath() const { return TextField(DuplicateReportPathColumn); }
    void SetDuplicateReportPath(const QString &value)
    {
        SetField(DuplicateReportPathColumn, value);
    }
    bool OnlyReportCurrentDuplicates() const
    {
        return FlagField(OnlyReportCurrentDuplicatesColumn);
    }
    void SetOnlyReportCurrentDuplicates(bool value)
    {
        SetField(OnlyReportCurrentDuplicatesColumn, value);
    }
    // A date and time, or Null.
    QVariant TimeOfLastDuplicate() const { return Field(TimeOfLastDuplicateColumn); }
    void SetTimeOfLastDuplicate(const QVariant &value)
    {
        SetField(TimeOfLastDuplicateColumn, value);
    }
    bool LegacyExport() const { return FlagField(LegacyExportColumn); }
    void SetLegacyExport(bool value) { SetField(LegacyExportColumn, value); }
    bool TrimAsterisk() const { return FlagField(TrimAsteriskColumn); }
    void SetTrimAsterisk(bool value) { SetField(TrimAsteriskColumn, value); }
    qint16 ExportFormat() const { return Int16Field(ExportFormatColumn); }
    void SetExportFormat(qint16 value) { SetField(ExportFormatColumn, value); }
    qint16 BatchSize() const { return Int16Field(BatchSizeColumn); }
    void SetBatchSize(qint16 value) { SetField(BatchSizeColumn, value); }
    bool ImportAutoExecuteVQ3Errors() const { return FlagField(ImportAutoExecuteVQ3ErrorsColumn); }
    void SetImportAutoExecuteVQ3Errors(bool value)
    {
        SetField(ImportAutoExecuteVQ3ErrorsColumn, value);
    }
    bool ControlRefsSeeded() const { return FlagField(ControlRefsSeededColumn); }
    void SetControlRefsSeeded(bool value) { SetField(ControlRefsSeededColumn, value); }
    bool AutoCompactAtStartUp() const { return FlagField(AutoCompactAtStartUpColumn); }
    void SetAutoCompactAtStartUp(bool value) { SetField(AutoCompactAtStartUpColumn, value); }
    // A date, or Null before the first start-up compaction.
    QVariant LastAutoCompactDate() const { return Field(LastAutoCompactDateColumn); }
    void SetLastAutoCompactDate(const QVariant &value)
    {
        SetField(LastAutoCompactDateColumn, value);
    }
    bool AutoMaintenanceAtStartUp() const { return FlagField(AutoMaintenanceAtStartUpColumn); }
    void SetAutoMaintenanceAtStartUp(bool value)
    {
        SetField(AutoMaintenanceAtStartUpColumn, value);
    }
    bool RunningInTestMode() const { return FlagField(RunningInTestModeColumn); }
    void SetRunningInTestMode(bool value) { SetField(RunningInTestModeColumn, value); }

    // Reads the row; without one the object stays new, at its defaults.
    void Load();
    // Saves the changed row under its time-stamp guard. An object that never
    // read a row has nothing to save into: a change to it raises.
    void Apply() override;
    // The control reference of a new batch: the stored counter plus one,
    // committed in a step of its own before the number is returned, so that
    // a reference once handed out is never handed out again. Inside an open
    // transaction the step could be undone after the batch left, so it is
    // refused there (an AppError), as is any failure to store the counter.
    qint32 GetNextVQ3ControlReference();
    // The same for count references in one step: the first of them, the
    // rest following it. A count that would pass the largest reference
    // spends none.
    qint32 GetNextVQ3ControlReferences(qint32 count);
    // The same step inside the caller's transaction, which holds it: only
    // where what the references number is saved in that same transaction
    // before anything goes under them, so that a rollback undoes both.
    qint32 SpendVQ3ControlReferences(qint32 count);
    // The installation's stored test mode; a Null column, or no row, is test
    // mode. The object is left new and clean.
    bool GetInTestModeFromDB();
};

} // namespace Quarn
