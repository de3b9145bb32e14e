#pragma once

#include "foundation/EncryptionRoutines.h"
#include "foundation/VCipher.h"

#include <QString>
#include <QVariant>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Quarn {

// How the program is running, decided by the log-on screen.
enum class RunningMode : std::int16_t {
    Undecided = 0,
    Interactive = 1,
    Automatic = 2,
    Setup = 3,
};

// What the installation is: chosen once, at the first start.
enum class InstallMode : std::int16_t {
    NotChosen = 0,
    Standalone = 1,
    Server = 2,
    Client = 3,
};

// Every setting of the installation kept in the settings file, with its
// default and change tracking, and the run-time flags of the running program
// that are never stored. The program uses one instance (Instance()); a second
// one pointed at another file through SetV2IniLocation reads and writes that
// file with the same keys.
class ApplicationSettings
{
public:
    // The stored settings. The table in ApplicationSettings.cpp gives each its
    // section, key, type, default and what Apply does with it; the settings
    // Apply writes come first, in the order it writes them.
    enum class Setting : std::uint8_t {
        RunOptions,
        DebugMode,
        ImportFileType,
        ExportFileType,
        RemoveNonResponsesAction,
        AutomateImport,
        BespokeImportFormat,
        Database,
        ForceRepair,
        V2InstallPath,
        LogFilter,
        V2UpgradeResult,
        ProgramInstallMode,
        HighlightSelText,
        VQ7SearchRecievedInLastDays,
        QuarnHost,
        QuarnTimeOutSecs,
        // Never written by Apply.
        HardCopyResponseCode,
        ImportDataPath,
        ExportDataPath,
        FastPrint,
        FontReduce,
        AutoImportPath,
        AutoExportPath,
        DuplicateNumberOfDays,
        DuplicatesToPrint,
        DuplicatesToFile,
        DuplicateReportPath,
        TimeOfLastDuplicate,
        Schedule0Time,
        Schedule1Time,
        ReceiveFromTime,
        ReceiveToTime,
        ReceiveInterval,
        SendFromTime,
        SendToTime,
        SendInterval,
        MaintenanceTime,
        ExplicitExportSequence,
        SkipFullCustomerNameExport,
        Skip10YearDOECheck,
        VerboseConnectionLogging,
        AutoExecutePassword, // enciphered
        CipherAlphabet,
        CipherKey,
        ScrambleKey,
        Count
    };
    static constexpr std::size_t SettingCount = static_cast<std::size_t>(Setting::Count);

    ApplicationSettings();

    // The program-wide instance, created (with the defaults, not loaded) on
    // first use and dropped by ReleaseInstance (through ReleaseGlobals).
    static ApplicationSettings &Instance();
    static void ReleaseInstance();

    // Setters marked "marks" set IsDirty when the value differs from the
    // saved one (texts without regard to case); the others change the value
    // only.
    QString HardCopyResponseCode() const { return Text(Setting::HardCopyResponseCode); }
    void SetHardCopyResponseCode(const QString &value) // marks
    {
        MarkIfChanged(Setting::HardCopyResponseCode, value);
    }
    bool QuarnResponseIsTestMode() const { return m_quarnResponseIsTestMode; }
    void SetQuarnResponseIsTestMode(bool value) { m_quarnResponseIsTestMode = value; }
    void SetProgramRunningMode(RunningMode value) { m_programRunningMode = value; }
    RunningMode ProgramRunningMode() const { return m_programRunningMode; }
    // Another settings file for Load and Apply; empty: the program's own.
    void SetV2IniLocation(const QString &path) { m_v2IniLocation = path; }
    QString V2IniLocation() const { return m_v2IniLocation; }
    bool RunInTestMode() const { return m_runInTestMode; }
    void SetRunInTestMode(bool value) { m_runInTestMode = value; }
    // The executable's name with ".HLP" in the program folder when that file
    // is there; empty otherwise.
    QString HelpFile() const;
    QString RunOptions() const { return Text(Setting::RunOptions); }
    void SetRunOptions(const QString &value) { MarkIfChanged(Setting::RunOptions, value); } // marks
    // The three flags of the unattended run come from Options at each Load
    // and from the switches and screens that set them. What a switch or a
    // screen set holds until it is set again: a Load (the take-over of a
    // predecessor, a settings reload) can raise a flag from Options, never
    // lower one that was set, so that an unattended start stays unattended.
    // Once a start has decided from its first Load, KeepUnattendedRunFlags
    // has later Loads leave them alone altogether: a predecessor's Options
    // taken over under a person's eyes count from the next start, instead of
    // turning this one unattended half-way.
    void KeepUnattendedRunFlags(bool keep) { m_unattendedRunFlagsKept = keep; }
    bool IsInAutoExecuteMode() const { return m_isInAutoExecuteMode; }
    void SetIsInAutoExecuteMode(bool value) { m_isInAutoExecuteMode = m_setAutoExecute = value; }
    bool IsInAutoExecuteModeImmediateExecute() const
    {
        return m_isInAutoExecuteModeImmediateExecute;
    }
    void SetIsInAutoExecuteModeImmediateExecute(bool value)
    {
        m_isInAutoExecuteModeImmediateExecute = m_setImmediateExecute = value;
    }
    bool BypassLogonSecurity() const { return m_bypassLogonSecurity; }
    void SetBypassLogonSecurity(bool value) { m_bypassLogonSecurity = m_setBypass = value; }
    bool CameFromAutoExecute() const { return m_cameFromAutoExecute; }
    void SetCameFromAutoExecute(bool value) { m_cameFromAutoExecute = value; }
    bool IsInInteractiveMode() const { return !m_isInAutoExecuteMode; }

    // Flags of DebugMode, a text of flag letters by position.
    bool SkipVRMFormatValidation() const;
    bool WriteCommsToFile() const;
    QString WriteCommsToFileLocation() const;
    bool DontWriteXML1ProcessInstruction() const;
    bool SchedulerTestMode() const;
    bool AllowMultipleInstances() const;
    QString DebugMode() const { return Text(Setting::DebugMode); }
    void SetDebugMode(const QString &value) { MarkIfChanged(Setting::DebugMode, value); } // marks

    QString ImportDataPath() const { return Text(Setting::ImportDataPath); }
    QString ImportFileType() const { return Text(Setting::ImportFileType); }
    QString ExportDataPath() const { return Text(Setting::ExportDataPath); }
    QString ExportFileType() const { return Text(Setting::ExportFileType); }
    bool FastPrint() const { return Flag(Setting::FastPrint); }
    bool ExplicitExportSequence() const { return Flag(Setting::ExplicitExportSequence); }
    bool SkipFullCustomerNameExport() const { return Flag(Setting::SkipFullCustomerNameExport); }
    InstallMode ProgramInstallMode() const
    {
        return static_cast<InstallMode>(Integer(Setting::ProgramInstallMode));
    }
    void SetProgramInstallMode(InstallMode value) // marks
    {
        MarkIfChanged(Setting::ProgramInstallMode, static_cast<int>(value));
    }
    std::int16_t FontReduce() const { return ShortInteger(Setting::FontReduce); }
    bool BespokeImportFormat() const { return Flag(Setting::BespokeImportFormat); }
    QString DuplicateReportPath() const { return Text(Setting::DuplicateReportPath); }
    QString RemoveNonResponsesAction() const { return Text(Setting::RemoveNonResponsesAction); }
    bool AutomateImport() const { return Flag(Setting::AutomateImport); }
    QString AutoImportPath() const { return Text(Setting::AutoImportPath); }
    QString AutoExportPath() const { return Text(Setting::AutoExportPath); }
    std::int16_t DuplicateNumberOfDays() const
    {
        return ShortInteger(Setting::DuplicateNumberOfDays);
    }
    std::int16_t V2UpgradeResult() const { return ShortInteger(Setting::V2UpgradeResult); }
    void SetV2UpgradeResult(std::int16_t value) // marks
    {
        MarkIfChanged(Setting::V2UpgradeResult, static_cast<int>(value));
    }
    std::int16_t LogFilter() const { return ShortInteger(Setting::LogFilter); }
    void SetLogFilter(std::int16_t value) // marks
    {
        MarkIfChanged(Setting::LogFilter, static_cast<int>(value));
    }
    bool DuplicatesToPrint() const { return Flag(Setting::DuplicatesToPrint); }
    bool DuplicatesToFile() const { return Flag(Setting::DuplicatesToFile); }
    // A QDateTime, a text that reads as a date, or null.
    QVariant TimeOfLastDuplicate() const { return Value(Setting::TimeOfLastDuplicate); }
    QString Database() const { return Text(Setting::Database); }
    void SetDatabase(const QString &value) { MarkIfChanged(Setting::Database, value); } // marks
    bool ForceRepair() const { return Flag(Setting::ForceRepair); }
    void SetForceRepair(bool value) { MarkIfChanged(Setting::ForceRepair, value); } // marks
    bool AutoCompact() const { return false; }
    bool AutoMaintenance() const { return false; }
    QString VQ7SearchRecievedInLastDays() const
    {
        return Text(Setting::VQ7SearchRecievedInLastDays);
    }
    void SetVQ7SearchRecievedInLastDays(const QString &value) // marks
    {
        MarkIfChanged(Setting::VQ7SearchRecievedInLastDays, value);
    }
    QString Schedule0Time() const { return Text(Setting::Schedule0Time); }
    QString Schedule1Time() const { return Text(Setting::Schedule1Time); }
    QString SendFromTime() const { return Text(Setting::SendFromTime); }
    QString SendToTime() const { return Text(Setting::SendToTime); }
    QString SendInterval() const { return Text(Setting::SendInterval); }
    QString ReceiveFromTime() const { return Text(Setting::ReceiveFromTime); }
    QString ReceiveToTime() const { return Text(Setting::ReceiveToTime); }
    QString ReceiveInterval() const { return Text(Setting::ReceiveInterval); }
    QString MaintenanceTime() const { return Text(Setting::MaintenanceTime); }
    QString QuarnHost() const { return Text(Setting::QuarnHost); }
    void SetQuarnHost(const QString &value) { SetValue(Setting::QuarnHost, value); }
    QString V2InstallPath() const { return Text(Setting::V2InstallPath); }
    void SetV2InstallPath(const QString &value) // marks
    {
        MarkIfChanged(Setting::V2InstallPath, value);
    }
    std::int32_t QuarnTimeOutSecs() const { return Integer(Setting::QuarnTimeOutSecs); }
    bool HighlightSelText() const { return Flag(Setting::HighlightSelText); }
    void SetHighlightSelText(bool value) // marks
    {
        MarkIfChanged(Setting::HighlightSelText, value);
    }
    bool Skip10YearDOECheck() const { return Flag(Setting::Skip10YearDOECheck); }
    void SetSkip10YearDOECheck(bool value) { SetValue(Setting::Skip10YearDOECheck, value); }
    bool VerboseConnectionLogging() const { return Flag(Setting::VerboseConnectionLogging); }

    // The password of the built-in scheduler user for the unattended log-on.
    // The file holds it enciphered with Cipher(); this gives it in clear and
    // raises the cipher's error when the cipher settings are unusable.
    QString AutoExecutePassword() const;
    // Enciphers the password and writes it to the settings file at once (an
    // empty one removes the key). Raises when it cannot be enciphered or
    // written. Apply does not write this key.
    void SaveAutoExecutePassword(const QString &password);
    // The stored-password cipher and the scrambler's default key as the
    // installation sets them (keys CipherAlphabet, CipherKey and ScrambleKey
    // of [System], never written by the program); the defaults are the
    // shipped values.
    QString CipherAlphabet() const { return Text(Setting::CipherAlphabet); }
    QString CipherKey() const { return Text(Setting::CipherKey); }
    QString ScrambleKey() const { return Text(Setting::ScrambleKey); }
    // Raises when the alphabet or key is unusable.
    VCipher Cipher() const;

    bool IsDirty() const { return m_current.IsDirty; }
    // True when the settings file could not be opened at the last Load.
    bool IsNew() const { return m_current.IsNew; }
    bool BeenApplied() const { return m_beenApplied; }

    void EndSetDefaultsEdit();
    void EndEdit();
    void CancelEdit();
    // Resets every setting to its default and reads the file; a missing file
    // leaves the defaults and IsNew. Raises nothing. Sets the three
    // unattended-run flags from Options.
    void Load();
    // Removes one block of predecessor keys from [V2] of the program's own
    // settings file: "DUPLICATES", "FOLDERS", "PRINTING", "SCHEDULER" or
    // "MISC" (exactly so); any other name removes nothing.
    void ClearOXAProperties(const QString &blockName);
    // Writes the editable settings when anything changed. When a key cannot
    // be written it raises that failure (0x80040201) after trying the rest,
    // and the settings stay unsaved (IsDirty).
    void Apply();

private:
    // One value for each setting, held as its type's QVariant (text, bool,
    // int; TimeOfLastDuplicate as read), with the change flags; IsDirty and
    // IsNew are kept and restored with the values by the edit calls.
    struct Record
    {
        std::array<QVariant, SettingCount> Values;
        bool IsDirty = false;
        bool IsNew = true;
    };

    const QVariant &Value(Setting setting) const
    {
        return m_current.Values[static_cast<std::size_t>(setting)];
    }
    QString Text(Setting setting) const { return Value(setting).toString(); }
    bool Flag(Setting setting) const { return Value(setting).toBool(); }
    int Integer(Setting setting) const { return Value(setting).toInt(); }
    // The 16-bit settings hold only 16-bit values.
    std::int16_t ShortInteger(Setting setting) const
    {
        return static_cast<std::int16_t>(Integer(setting));
    }
    void SetValue(Setting setting, const QVariant &value)
    {
        m_current.Values[static_cast<std::size_t>(setting)] = value;
    }
    void MarkIfChanged(Setting setting, const QVariant &value);

    void ResetToDefaults();
    QChar DebugFlag(qsizetype position) const;
    bool GatedDebugFlag(qsizetype position) const;

    Record m_current;
    Record m_saved;
    RunningMode m_programRunningMode = RunningMode::Undecided;
    QString m_v2IniLocation;
    bool m_isInAutoExecuteMode = false;
    bool m_isInAutoExecuteModeImmediateExecute = false;
    bool m_bypassLogonSecurity = false;
    // What the setters last set, which Load keeps.
    bool m_setAutoExecute = false;
    bool m_setImmediateExecute = false;
    bool m_setBypass = false;
    bool m_unattendedRunFlagsKept = false;
    bool m_cameFromAutoExecute = false;
    bool m_quarnResponseIsTestMode = false;
    bool m_runInTestMode = false;
    bool m_beenApplied = false;
};

} // namespace Quarn
