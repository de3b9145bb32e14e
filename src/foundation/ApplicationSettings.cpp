#include "foundation/ApplicationSettings.h"

#include "foundation/AppError.h"
#include "foundation/DateText.h"
#include "foundation/IProperty.h"
#include "platform/ProgramFolder.h"

#include <QFileInfo>

namespace Quarn {

namespace {

const QString System = QStringLiteral("System");
const QString V2 = QStringLiteral("V2");
const QString DatabaseSection = QStringLiteral("Database");
const QString QuarnClient = QStringLiteral("QuarnClient");
const QString QuarnServer = QStringLiteral("QuarnServer");
const QString GUI = QStringLiteral("GUI");

std::unique_ptr<ApplicationSettings> &ProgramWideInstance()
{
    static std::unique_ptr<ApplicationSettings> instance;
    return instance;
}

// An IProperty on the file these settings use, with [System] as its default
// section.
std::unique_ptr<IProperty> OpenSettings(const QString &v2IniLocation)
{
    auto settings = std::make_unique<IProperty>();
    if (!v2IniLocation.isEmpty())
        settings->SetINILocation(v2IniLocation);
    settings->SetDefaultGroup(System);
    return settings;
}

bool SameText(const QString &left, const QString &right)
{
    return left.compare(right, Qt::CaseInsensitive) == 0;
}

// The keys kept at their default are removed, so that a later change of the
// default reaches the installation.
QString TextUnlessDefault(const QString &value, const QString &defaultValue)
{
    return SameText(value, defaultValue) ? QString() : value;
}

QString YesUnlessFalse(bool value)
{
    return value ? QStringLiteral("Yes") : QString();
}

QString YesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

bool ContainsText(const QString &text, const char *word)
{
    return text.contains(QLatin1String(word), Qt::CaseInsensitive);
}

} // namespace

ApplicationSettings::ApplicationSettings()
{
    ResetToDefaults();
}

ApplicationSettings &ApplicationSettings::Instance()
{
    auto &instance = ProgramWideInstance();
    if (!instance)
        instance = std::make_unique<ApplicationSettings>();
    return *instance;
}

void ApplicationSettings::ReleaseInstance()
{
    ProgramWideInstance().reset();
}

void ApplicationSettings::ResetToDefaults()
{
    m_current = Record();
    m_saved = m_current;
    m_beenApplied = false;
}

void ApplicationSettings::MarkIfChanged(const QString &value, QString Record::*member)
{
    m_current.*member = value;
    if (!SameText(value, m_saved.*member))
        m_current.IsDirty = true;
}

template<typename T>
void ApplicationSettings::MarkIfChanged(const T &value, T Record::*member)
{
    m_current.*member = value;
    if (value != m_saved.*member)
        m_current.IsDirty = true;
}

void ApplicationSettings::SetHardCopyResponseCode(const QString &value)
{
    MarkIfChanged(value, &Record::HardCopyResponseCode);
}

void ApplicationSettings::SetRunOptions(const QString &value)
{
    MarkIfChanged(value, &Record::RunOptions);
}

void ApplicationSettings::SetDebugMode(const QString &value)
{
    MarkIfChanged(value, &Record::DebugMode);
}

void ApplicationSettings::SetProgramInstallMode(InstallMode value)
{
    MarkIfChanged(value, &Record::ProgramInstallMode);
}

void ApplicationSettings::SetV2UpgradeResult(std::int16_t value)
{
    MarkIfChanged(value, &Record::V2UpgradeResult);
}

void ApplicationSettings::SetLogFilter(std::int16_t value)
{
    MarkIfChanged(value, &Record::LogFilter);
}

void ApplicationSettings::SetDatabase(const QString &value)
{
    MarkIfChanged(value, &Record::Database);
}

void ApplicationSettings::SetForceRepair(bool value)
{
    MarkIfChanged(value, &Record::ForceRepair);
}

void ApplicationSettings::SetVQ7SearchRecievedInLastDays(const QString &value)
{
    MarkIfChanged(value, &Record::VQ7SearchRecievedInLastDays);
}

void ApplicationSettings::SetV2InstallPath(const QString &value)
{
    MarkIfChanged(value, &Record::V2InstallPath);
}

void ApplicationSettings::SetHighlightSelText(bool value)
{
    MarkIfChanged(value, &Record::HighlightSelText);
}

QString ApplicationSettings::HelpFile() const
{
    const QFileInfo help(ProgramFolderFile(ProgramName() + QStringLiteral(".HLP")));
    return help.isFile() && help.lastModified().isValid() ? help.filePath() : QString();
}

QChar ApplicationSettings::DebugFlag(qsizetype position) const
{
    const QString &flags = m_current.DebugMode;
    return position <= flags.size() ? flags.at(position - 1).toUpper() : QChar();
}

// Positions 8 onwards count only behind a "-" at position 7.
bool ApplicationSettings::GatedDebugFlag(qsizetype position) const
{
    return DebugFlag(7) == QLatin1Char('-') && DebugFlag(position) == QLatin1Char('Y');
}

bool ApplicationSettings::SkipVRMFormatValidation() const
{
    return DebugFlag(3) == QLatin1Char('Y');
}

bool ApplicationSettings::WriteCommsToFile() const
{
    return GatedDebugFlag(8);
}

QString ApplicationSettings::WriteCommsToFileLocation() const
{
    return ProgramFolder();
}

bool ApplicationSettings::DontWriteXML1ProcessInstruction() const
{
    return GatedDebugFlag(9);
}

bool ApplicationSettings::SchedulerTestMode() const
{
    return GatedDebugFlag(10);
}

bool ApplicationSettings::AllowMultipleInstances() const
{
    return GatedDebugFlag(11);
}

VCipher ApplicationSettings::Cipher() const
{
    return VCipher(m_current.CipherAlphabet, m_current.CipherKey);
}

QString ApplicationSettings::AutoExecutePassword() const
{
    if (m_current.AutoExecutePassword.isEmpty())
        return {};
    return Cipher().Decipher(m_current.AutoExecutePassword);
}

void ApplicationSettings::SaveAutoExecutePassword(const QString &password)
{
    const QString enciphered = Cipher().Encipher(password);
    auto settings = OpenSettings(m_v2IniLocation);
    settings->SetProperty(QStringLiteral("AutoExecutePassword"), enciphered, System);
    if (settings->HadError())
        throw AppError(settings->GetLastError(),
                       settings->GetLastErrorDesc(),
                       QStringLiteral("ApplicationSettings.SaveAutoExecutePassword"));
    m_current.AutoExecutePassword = enciphered;
    m_saved.AutoExecutePassword = enciphered;
}

void ApplicationSettings::EndSetDefaultsEdit()
{
    m_current.IsDirty = false;
    m_saved = m_current;
    m_beenApplied = false;
}

void ApplicationSettings::EndEdit()
{
    m_saved = m_current;
    m_beenApplied = true;
}

void ApplicationSettings::CancelEdit()
{
    m_current = m_saved;
    m_beenApplied = false;
}

void ApplicationSettings::Load()
{
    ResetToDefaults();
    auto settings = OpenSettings(m_v2IniLocation);
    IProperty &file = *settings;
    Record &r = m_current;
    const Record defaults;

    r.RunOptions = file.GetProperty(QStringLiteral("Options"), System, defaults.RunOptions);
    m_isInAutoExecuteMode = ContainsText(r.RunOptions, "AutoExecute");
    m_isInAutoExecuteModeImmediateExecute =
        ContainsText(r.RunOptions, "immediateexecution") && m_isInAutoExecuteMode;
    m_bypassLogonSecurity =
        ContainsText(r.RunOptions, "BYPASSLOGONSECURITY") && m_isInAutoExecuteMode;

    r.DebugMode = file.GetProperty(QStringLiteral("DebugMode"), System, defaults.DebugMode);
    r.ImportDataPath = file.GetProperty(QStringLiteral("ImportData"), V2, defaults.ImportDataPath);
    r.ImportFileType =
        file.GetProperty(QStringLiteral("ImportFileType"), System, defaults.ImportFileType);
    r.ExportDataPath = file.GetProperty(QStringLiteral("ExportData"), V2, defaults.ExportDataPath);
    r.ExportFileType =
        file.GetProperty(QStringLiteral("ExportFileType"), System, defaults.ExportFileType);
    r.FastPrint = file.GetBooleanProperty(QStringLiteral("FastPrint"), V2, defaults.FastPrint);
    r.FontReduce = file.GetIntegerProperty(QStringLiteral("FontReduce"), V2, defaults.FontReduce);
    if (r.FontReduce > 3)
        r.FontReduce = 0;
    r.BespokeImportFormat = file.GetBooleanProperty(
        QStringLiteral("BespokeImportFormat"), System, defaults.BespokeImportFormat);
    r.V2UpgradeResult = file.GetIntegerProperty(
        QStringLiteral("V2UpgradeResult"), QuarnClient, defaults.V2UpgradeResult);
    r.LogFilter =
        file.GetIntegerProperty(QStringLiteral("LogFilter"), QuarnClient, defaults.LogFilter);
    r.RemoveNonResponsesAction = file.GetProperty(
        QStringLiteral("RemoveNonResponses"), System, defaults.RemoveNonResponsesAction);
    r.AutomateImport =
        file.GetBooleanProperty(QStringLiteral("AutomateImport"), System, defaults.AutomateImport);
    r.AutoImportPath =
        file.GetProperty(QStringLiteral("AutoImportPath"), V2, defaults.AutoImportPath);
    r.AutoExportPath =
        file.GetProperty(QStringLiteral("AutoExportPath"), V2, defaults.AutoExportPath);
    r.DuplicateNumberOfDays = file.GetIntegerProperty(
        QStringLiteral("DuplicateNumberOfDays"), V2, defaults.DuplicateNumberOfDays);
    r.DuplicatesToPrint = file.GetBooleanProperty(
        QStringLiteral("DuplicatesToPrint"), V2, defaults.DuplicatesToPrint);
    r.DuplicatesToFile =
        file.GetBooleanProperty(QStringLiteral("DuplicatesToFile"), V2, defaults.DuplicatesToFile);
    r.DuplicateReportPath =
        file.GetProperty(QStringLiteral("DuplicateReportPath"), V2, defaults.DuplicateReportPath);
    r.VQ7SearchRecievedInLastDays = file.GetProperty(
        QStringLiteral("VQ7SearchRecievedInLastDays"), GUI, defaults.VQ7SearchRecievedInLastDays);
    r.VerboseConnectionLogging = file.GetBooleanProperty(
        QStringLiteral("VerboseConnectionLogging"), QuarnServer, defaults.VerboseConnectionLogging);

    const QString lastDuplicate = QStringLiteral("TimeOfLastDuplicate");
    const QDateTime lastDuplicateTime = file.GetDateTimeProperty(lastDuplicate, V2);
    if (lastDuplicateTime.isValid()) {
        r.TimeOfLastDuplicate = lastDuplicateTime;
    } else {
        const QString text = file.GetProperty(lastDuplicate, V2);
        if (DateFromValue(text))
            r.TimeOfLastDuplicate = text;
    }

    r.Database = file.GetProperty(QStringLiteral("Database"), DatabaseSection, defaults.Database);
    r.ForceRepair = file.GetBooleanProperty(
        QStringLiteral("ForceRepair"), DatabaseSection, defaults.ForceRepair);
    r.Schedule0Time = file.GetProperty(QStringLiteral("Schedule0Time"), V2, defaults.Schedule0Time);
    r.Schedule1Time = file.GetProperty(QStringLiteral("Schedule1Time"), V2, defaults.Schedule1Time);
    r.ReceiveFromTime = file.GetProperty(QStringLiteral("ReceiveFromTime"), V2);
    r.ReceiveToTime = file.GetProperty(QStringLiteral("ReceiveToTime"), V2);
    r.ReceiveInterval = file.GetProperty(QStringLiteral("ReceiveInterval"), V2);
    r.SendFromTime = file.GetProperty(QStringLiteral("SendFromTime"), V2);
    r.SendToTime = file.GetProperty(QStringLiteral("SendToTime"), V2);
    r.SendInterval = file.GetProperty(QStringLiteral("SendInterval"), V2);
    r.MaintenanceTime = file.GetProperty(QStringLiteral("MaintenanceTime"), V2);
    r.QuarnHost = file.GetProperty(QStringLiteral("QuarnHost"), QuarnServer, defaults.QuarnHost);
    r.QuarnTimeOutSecs = file.GetLongIntegerProperty(
        QStringLiteral("QuarnTimeOutSecs"), QuarnServer, defaults.QuarnTimeOutSecs);
    r.HardCopyResponseCode = file.GetProperty(
        QStringLiteral("HardCopyResponseCode"), QString(), defaults.HardCopyResponseCode);
    r.HighlightSelText =
        file.GetBooleanProperty(QStringLiteral("HighlightSelText"), GUI, defaults.HighlightSelText);
    r.ProgramInstallMode = static_cast<InstallMode>(
        file.GetIntegerProperty(QStringLiteral("ProgramInstallMode"),
                                QuarnClient,
                                static_cast<std::int16_t>(defaults.ProgramInstallMode)));
    r.V2InstallPath =
        file.GetProperty(QStringLiteral("V2InstallPath"), QuarnClient, defaults.V2InstallPath);
    r.ExplicitExportSequence = file.GetBooleanProperty(
        QStringLiteral("ExplicitExportSequence"), QuarnClient, defaults.ExplicitExportSequence);
    r.SkipFullCustomerNameExport =
        file.GetBooleanProperty(QStringLiteral("SkipFullCustomerNameExport"),
                                QuarnClient,
                                defaults.SkipFullCustomerNameExport);
    r.Skip10YearDOECheck = file.GetBooleanProperty(
        QStringLiteral("Skip10YearDOECheck"), QuarnClient, defaults.Skip10YearDOECheck);
    r.AutoExecutePassword = file.GetProperty(QStringLiteral("AutoExecutePassword"), System);
    r.CipherAlphabet =
        file.GetProperty(QStringLiteral("CipherAlphabet"), System, defaults.CipherAlphabet);
    r.CipherKey = file.GetProperty(QStringLiteral("CipherKey"), System, defaults.CipherKey);
    r.ScrambleKey = file.GetProperty(QStringLiteral("ScrambleKey"), System, defaults.ScrambleKey);

    r.IsNew = file.IsNew();
    m_saved = m_current;
}

void ApplicationSettings::ClearOXAProperties(const QString &blockName)
{
    QStringList keys;
    if (blockName == QLatin1String("DUPLICATES")) {
        keys = {QStringLiteral("DuplicateNumberOfDays"),
                QStringLiteral("DuplicatesToPrint"),
                QStringLiteral("DuplicatesToFile"),
                QStringLiteral("DuplicateReportPath"),
                QStringLiteral("TimeOfLastDuplicate")};
    } else if (blockName == QLatin1String("FOLDERS")) {
        keys = {QStringLiteral("ImportData"),
                QStringLiteral("ExportData"),
                QStringLiteral("AutoImportPath"),
                QStringLiteral("AutoExportPath")};
    } else if (blockName == QLatin1String("PRINTING")) {
        if (!m_current.FastPrint)
            keys.append(QStringLiteral("FastPrint"));
        if (m_current.FontReduce == 0)
            keys.append(QStringLiteral("FontReduce"));
    } else if (blockName == QLatin1String("SCHEDULER")) {
        keys = {QStringLiteral("Schedule0Time"),
                QStringLiteral("Schedule1Time"),
                QStringLiteral("Schedule0"),
                QStringLiteral("Schedule1"),
                QStringLiteral("ReceiveFromTime"),
                QStringLiteral("ReceiveToTime"),
                QStringLiteral("ReceiveInterval"),
                QStringLiteral("SendFromTime"),
                QStringLiteral("SendToTime"),
                QStringLiteral("SendInterval"),
                QStringLiteral("MaintenanceTime")};
    } else if (blockName == QLatin1String("MISC")) {
        keys = {QStringLiteral("Data"), QStringLiteral("ExpeditePath"), QStringLiteral("AutoSize")};
    }
    if (keys.isEmpty())
        return;
    IProperty settings;
    settings.SetDefaultGroup(V2);
    for (const QString &key : std::as_const(keys))
        settings.SetProperty(key, QString());
}

void ApplicationSettings::Apply()
{
    if (!m_current.IsDirty)
        return;
    auto settings = OpenSettings(m_v2IniLocation);
    IProperty &file = *settings;
    const Record &r = m_current;
    const Record defaults;

    file.SetProperty(QStringLiteral("Options"), r.RunOptions, System);
    file.SetProperty(QStringLiteral("DebugMode"), r.DebugMode, System);
    file.SetProperty(QStringLiteral("ImportFileType"),
                     TextUnlessDefault(r.ImportFileType, defaults.ImportFileType),
                     System);
    file.SetProperty(QStringLiteral("ExportFileType"),
                     TextUnlessDefault(r.ExportFileType, defaults.ExportFileType),
                     System);
    file.SetProperty(
        QStringLiteral("RemoveNonResponses"),
        TextUnlessDefault(r.RemoveNonResponsesAction, defaults.RemoveNonResponsesAction),
        System);
    file.SetProperty(QStringLiteral("AutomateImport"), YesUnlessFalse(r.AutomateImport), System);
    file.SetProperty(
        QStringLiteral("BespokeImportFormat"), YesUnlessFalse(r.BespokeImportFormat), System);
    file.SetProperty(QStringLiteral("Database"), r.Database, DatabaseSection);
    file.SetProperty(QStringLiteral("ForceRepair"), YesNo(r.ForceRepair), DatabaseSection);
    file.SetProperty(QStringLiteral("V2InstallPath"), r.V2InstallPath, QuarnClient);
    file.SetProperty(QStringLiteral("LogFilter"), QString::number(r.LogFilter), QuarnClient);
    file.SetProperty(
        QStringLiteral("V2UpgradeResult"), QString::number(r.V2UpgradeResult), QuarnClient);
    file.SetProperty(QStringLiteral("ProgramInstallMode"),
                     QString::number(static_cast<std::int16_t>(r.ProgramInstallMode)),
                     QuarnClient);
    file.SetProperty(QStringLiteral("HighlightSelText"), YesNo(r.HighlightSelText), GUI);
    file.SetProperty(
        QStringLiteral("VQ7SearchRecievedInLastDays"), r.VQ7SearchRecievedInLastDays, GUI);
    file.SetProperty(QStringLiteral("QuarnHost"), r.QuarnHost, QuarnServer);
    file.SetProperty(
        QStringLiteral("QuarnTimeOutSecs"), QString::number(r.QuarnTimeOutSecs), QuarnServer);

    // A key that could not be written leaves the settings unsaved, so that the
    // caller hears of it and a later Apply writes them again.
    if (file.HadError())
        throw AppError(file.GetLastError(),
                       file.GetLastErrorDesc(),
                       QStringLiteral("ApplicationSettings.Apply"));

    m_current.IsDirty = false;
    m_current.IsNew = false;
    m_saved = m_current;
    m_beenApplied = true;
}

} // namespace Quarn
