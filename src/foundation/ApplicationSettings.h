#pragma once

#include "foundation/EncryptionRoutines.h"
#include "foundation/VCipher.h"

#include <QString>
#include <QVariant>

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
    ApplicationSettings();

    // The program-wide instance, created (with the defaults, not loaded) on
    // first use and dropped by ReleaseInstance (through ReleaseGlobals).
    static ApplicationSettings &Instance();
    static void ReleaseInstance();

    // Setters marked "marks" set IsDirty when the value differs from the
    // saved one (texts without regard to case); the others change the value
    // only.
    QString HardCopyResponseCode() const { return m_current.HardCopyResponseCode; }
    void SetHardCopyResponseCode(const QString &value); // marks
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
    QString RunOptions() const { return m_current.RunOptions; }
    void SetRunOptions(const QString &value); // marks
    bool IsInAutoExecuteMode() const { return m_isInAutoExecuteMode; }
    void SetIsInAutoExecuteMode(bool value) { m_isInAutoExecuteMode = value; }
    bool IsInAutoExecuteModeImmediateExecute() const
    {
        return m_isInAutoExecuteModeImmediateExecute;
    }
    void SetIsInAutoExecuteModeImmediateExecute(bool value)
    {
        m_isInAutoExecuteModeImmediateExecute = value;
    }
    bool BypassLogonSecurity() const { return m_bypassLogonSecurity; }
    void SetBypassLogonSecurity(bool value) { m_bypassLogonSecurity = value; }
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
    QString DebugMode() const { return m_current.DebugMode; }
    void SetDebugMode(const QString &value); // marks

    QString ImportDataPath() const { return m_current.ImportDataPath; }
    QString ImportFileType() const { return m_current.ImportFileType; }
    QString ExportDataPath() const { return m_current.ExportDataPath; }
    QString ExportFileType() const { return m_current.ExportFileType; }
    bool FastPrint() const { return m_current.FastPrint; }
    bool ExplicitExportSequence() const { return m_current.ExplicitExportSequence; }
    bool SkipFullCustomerNameExport() const { return m_current.SkipFullCustomerNameExport; }
    InstallMode ProgramInstallMode() const { return m_current.ProgramInstallMode; }
    void SetProgramInstallMode(InstallMode value); // marks
    std::int16_t FontReduce() const { return m_current.FontReduce; }
    bool BespokeImportFormat() const { return m_current.BespokeImportFormat; }
    QString DuplicateReportPath() const { return m_current.DuplicateReportPath; }
    QString RemoveNonResponsesAction() const { return m_current.RemoveNonResponsesAction; }
    bool AutomateImport() const { return m_current.AutomateImport; }
    QString AutoImportPath() const { return m_current.AutoImportPath; }
    QString AutoExportPath() const { return m_current.AutoExportPath; }
    std::int16_t DuplicateNumberOfDays() const { return m_current.DuplicateNumberOfDays; }
    std::int16_t V2UpgradeResult() const { return m_current.V2UpgradeResult; }
    void SetV2UpgradeResult(std::int16_t value); // marks
    std::int16_t LogFilter() const { return m_current.LogFilter; }
    void SetLogFilter(std::int16_t value); // marks
    bool DuplicatesToPrint() const { return m_current.DuplicatesToPrint; }
    bool DuplicatesToFile() const { return m_current.DuplicatesToFile; }
    // A QDateTime, a text that reads as a date, or null.
    QVariant TimeOfLastDuplicate() const { return m_current.TimeOfLastDuplicate; }
    QString Database() const { return m_current.Database; }
    void SetDatabase(const QString &value); // marks
    bool ForceRepair() const { return m_current.ForceRepair; }
    void SetForceRepair(bool value); // marks
    bool AutoCompact() const { return false; }
    bool AutoMaintenance() const { return false; }
    QString VQ7SearchRecievedInLastDays() const { return m_current.VQ7SearchRecievedInLastDays; }
    void SetVQ7SearchRecievedInLastDays(const QString &value); // marks
    QString Schedule0Time() const { return m_current.Schedule0Time; }
    QString Schedule1Time() const { return m_current.Schedule1Time; }
    QString SendFromTime() const { return m_current.SendFromTime; }
    QString SendToTime() const { return m_current.SendToTime; }
    QString SendInterval() const { return m_current.SendInterval; }
    QString ReceiveFromTime() const { return m_current.ReceiveFromTime; }
    QString ReceiveToTime() const { return m_current.ReceiveToTime; }
    QString ReceiveInterval() const { return m_current.ReceiveInterval; }
    QString MaintenanceTime() const { return m_current.MaintenanceTime; }
    QString QuarnHost() const { return m_current.QuarnHost; }
    void SetQuarnHost(const QString &value) { m_current.QuarnHost = value; }
    QString V2InstallPath() const { return m_current.V2InstallPath; }
    void SetV2InstallPath(const QString &value); // marks
    std::int32_t QuarnTimeOutSecs() const { return m_current.QuarnTimeOutSecs; }
    bool HighlightSelText() const { return m_current.HighlightSelText; }
    void SetHighlightSelText(bool value); // marks
    bool Skip10YearDOECheck() const { return m_current.Skip10YearDOECheck; }
    void SetSkip10YearDOECheck(bool value) { m_current.Skip10YearDOECheck = value; }
    bool VerboseConnectionLogging() const { return m_current.VerboseConnectionLogging; }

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
    QString CipherAlphabet() const { return m_current.CipherAlphabet; }
    QString CipherKey() const { return m_current.CipherKey; }
    QString ScrambleKey() const { return m_current.ScrambleKey; }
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
    struct Record
    {
        QString RunOptions;
        QString DebugMode = QStringLiteral("NNNNNNNNN");
        QString ImportDataPath;
        QString ImportFileType = QStringLiteral("IMP");
        QString ExportDataPath;
        QString ExportFileType = QStringLiteral("EXP");
        bool FastPrint = true;
        std::int16_t FontReduce = 0;
        bool BespokeImportFormat = false;
        std::int16_t V2UpgradeResult = 0;
        std::int16_t LogFilter = 959;
        QString RemoveNonResponsesAction = QStringLiteral("PROMPT");
        bool AutomateImport = false;
        QString AutoImportPath;
        QString AutoExportPath;
        std::int16_t DuplicateNumberOfDays = 0;
        bool DuplicatesToPrint = false;
        bool DuplicatesToFile = false;
        QString DuplicateReportPath;
        QString VQ7SearchRecievedInLastDays;
        bool VerboseConnectionLogging = false;
        QVariant TimeOfLastDuplicate;
        QString Database = QStringLiteral("+Quarn.MDB");
        bool ForceRepair = false;
        QString Schedule0Time = QStringLiteral("08:00");
        QString Schedule1Time = QStringLiteral("15:00");
        QString ReceiveFromTime;
        QString ReceiveToTime;
        QString ReceiveInterval;
        QString SendFromTime;
        QString SendToTime;
        QString SendInterval;
        QString MaintenanceTime;
        QString QuarnHost;
        std::int32_t QuarnTimeOutSecs = 120;
        QString HardCopyResponseCode = QStringLiteral("1");
        bool HighlightSelText = true;
        InstallMode ProgramInstallMode = InstallMode::NotChosen;
        QString V2InstallPath;
        bool ExplicitExportSequence = false;
        bool SkipFullCustomerNameExport = false;
        bool IsDirty = false;
        bool IsNew = true;
        bool Skip10YearDOECheck = false;
        QString AutoExecutePassword; // enciphered
        QString CipherAlphabet = VCipher::DefaultAlphabet();
        QString CipherKey = VCipher::DefaultKey();
        QString ScrambleKey = DefaultScrambleKey();
    };

    void ResetToDefaults();
    void MarkIfChanged(const QString &value, QString Record::*member);
    template<typename T>
    void MarkIfChanged(const T &value, T Record::*member);
    QChar DebugFlag(qsizetype position) const;
    bool GatedDebugFlag(qsizetype position) const;

    Record m_current;
    Record m_saved;
    RunningMode m_programRunningMode = RunningMode::Undecided;
    QString m_v2IniLocation;
    bool m_isInAutoExecuteMode = false;
    bool m_isInAutoExecuteModeImmediateExecute = false;
    bool m_bypassLogonSecurity = false;
    bool m_cameFromAutoExecute = false;
    bool m_quarnResponseIsTestMode = false;
    bool m_runInTestMode = false;
    bool m_beenApplied = false;
};

} // namespace Quarn
