/*
 * Keeps the program's settings in memory, reads them from the settings file and writes them back.
 * The Definitions table drives this: Load, ResetToDefaults and Apply walk through its lines, which
 * give each setting's key, type, default and way of writing. Two copies are held, m_current for
 * the edits and m_saved for what CancelEdit goes back to. MarkIfChanged sets IsDirty when an edit
 * differs from the saved copy, and Apply writes nothing without it. Instance creates the shared
 * object with defaults only, so Load has to follow before values from the file are seen.
 */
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

using Setting = ApplicationSettings::Setting;

// How a setting is read from the file and held.
enum class Type : std::uint8_t {
    Text,
    Boolean,
    Integer16,
    Integer32,
    // A date-time, a text that reads as a date, or null.
    DateOrText,
};

// What Apply does with a setting's key.
enum class ApplyAs : std::uint8_t {
    // Written unchanged; an empty text removes the key.
    Text,
    // "Yes" or "No".
    YesNo,
    // Decimal text.
    Number,
    // Removed when it holds its default (texts compared without regard to
    // case), otherwise written ("Yes" for a boolean), so that a later change
    // of the default reaches the installation.
    RemovedAtDefault,
    // Kept by hand or carried over from the predecessor.
    Never,
};

struct SettingDefinition
{
    // Most members below have defaults, so a line states only what differs: one without Kind is a
    // Text, and one without Apply is read but not written by Apply. FastPrint, a Boolean with
    // DefaultNumber 1, is true when its key is missing, and Apply leaves its key alone.
    Setting Id;
    const char *Section;
    const char *Key;
    Type Kind = Type::Text;
    ApplyAs Apply = ApplyAs::Never;
    // Used for Text only; a DateOrText starts as null whatever stands here.
    const char *DefaultText = "";
    std::int32_t DefaultNumber = 0; // booleans: 0 or 1
    // A default fixed elsewhere in the program, instead of DefaultText.
    QString (*DefaultFrom)() = nullptr;
};

// Every stored setting, in the order of Setting. Apply writes the keys it
// writes in this order, which fixes the order of sections and keys in a new
// settings file.
constexpr std::array<SettingDefinition, ApplicationSettings::SettingCount> Definitions{{
    {.Id = Setting::RunOptions, .Section = "System", .Key = "Options", .Apply = ApplyAs::Text},
    {.Id = Setting::DebugMode,
     .Section = "System",
     .Key = "DebugMode",
     .Apply = ApplyAs::Text,
     .DefaultText = "NNNNNNNNN"},
    {.Id = Setting::ImportFileType,
     .Section = "System",
     .Key = "ImportFileType",
     .Apply = ApplyAs::RemovedAtDefault,
     .DefaultText = "IMP"},
    {.Id = Setting::ExportFileType,
     .Section = "System",
     .Key = "ExportFileType",
     .Apply = ApplyAs::RemovedAtDefault,
     .DefaultText = "EXP"},
    {.Id = Setting::RemoveNonResponsesAction,
     .Section = "System",
     .Key = "RemoveNonResponses",
     .Apply = ApplyAs::RemovedAtDefault,
     .DefaultText = "PROMPT"},
    {.Id = Setting::AutomateImport,
     .Section = "System",
     .Key = "AutomateImport",
     .Kind = Type::Boolean,
     .Apply = ApplyAs::RemovedAtDefault},
    {.Id = Setting::BespokeImportFormat,
     .Section = "System",
     .Key = "BespokeImportFormat",
     .Kind = Type::Boolean,
     .Apply = ApplyAs::RemovedAtDefault},
    {.Id = Setting::Database,
     .Section = "Database",
     .Key = "Database",
     .Apply = ApplyAs::Text,
     .DefaultText = "+Quarn.MDB"},
    {.Id = Setting::ForceRepair,
     .Section = "Database",
     .Key = "ForceRepair",
     .Kind = Type::Boolean,
     .Apply = ApplyAs::YesNo},
    {.Id = Setting::V2InstallPath,
     .Section = "QuarnClient",
     .Key = "V2InstallPath",
     .Apply = ApplyAs::Text},
    {.Id = Setting::LogFilter,
     .Section = "QuarnClient",
     .Key = "LogFilter",
     .Kind = Type::Integer16,
     .Apply = ApplyAs::Number,
     .DefaultNumber = 959},
    {.Id = Setting::V2UpgradeResult,
     .Section = "QuarnClient",
     .Key = "V2UpgradeResult",
     .Kind = Type::Integer16,
     .Apply = ApplyAs::Number},
    {.Id = Setting::ProgramInstallMode,
     .Section = "QuarnClient",
     .Key = "ProgramInstallMode",
     .Kind = Type::Integer16,
     .Apply = ApplyAs::Number},
    {.Id = Setting::HighlightSelText,
     .Section = "GUI",
     .Key = "HighlightSelText",
     .Kind = Type::Boolean,
     .Apply = ApplyAs::YesNo,
     .DefaultNumber = 1},
    {.Id = Setting::VQ7SearchRecievedInLastDays,
     .Section = "GUI",
     .Key = "VQ7SearchRecievedInLastDays",
     .Apply = ApplyAs::Text},
    {.Id = Setting::QuarnHost,
     .Section = "QuarnServer",
     .Key = "QuarnHost",
     .Apply = ApplyAs::Text},
    {.Id = Setting::QuarnTimeOutSecs,
     .Section = "QuarnServer",
     .Key = "QuarnTimeOutSecs",
     .Kind = Type::Integer32,
     .Apply = ApplyAs::Number,
     .DefaultNumber = 120},
    {.Id = Setting::HardCopyResponseCode,
     .Section = "System",
     .Key = "HardCopyResponseCode",
     .DefaultText = "1"},
    {.Id = Setting::ImportDataPath, .Section = "V2", .Key = "ImportData"},
    {.Id = Setting::ExportDataPath, .Section = "V2", .Key = "ExportData"},
    {.Id = Setting::FastPrint,
     .Section = "V2",
     .Key = "FastPrint",
     .Kind = Type::Boolean,
     .DefaultNumber = 1},
    {.Id = Setting::FontReduce, .Section = "V2", .Key = "FontReduce", .Kind = Type::Integer16},
    {.Id = Setting::AutoImportPath, .Section = "V2", .Key = "AutoImportPath"},
    {.Id = Setting::AutoExportPath, .Section = "V2", .Key = "AutoExportPath"},
    {.Id = Setting::DuplicateNumberOfDays,
     .Section = "V2",
     .Key = "DuplicateNumberOfDays",
     .Kind = Type::Integer16},
    {.Id = Setting::DuplicatesToPrint,
     .Section = "V2",
     .Key = "DuplicatesToPrint",
     .Kind = Type::Boolean},
    {.Id = Setting::DuplicatesToFile,
     .Section = "V2",
     .Key = "DuplicatesToFile",
     .Kind = Type::Boolean},
    {.Id = Setting::DuplicateReportPath, .Section = "V2", .Key = "DuplicateReportPath"},
    {.Id = Setting::TimeOfLastDuplicate,
     .Section = "V2",
     .Key = "TimeOfLastDuplicate",
     .Kind = Type::DateOrText},
    {.Id = Setting::Schedule0Time, .Section = "V2", .Key = "Schedule0Time", .DefaultText = "08:00"},
    {.Id = Setting::Schedule1Time, .Section = "V2", .Key = "Schedule1Time", .DefaultText = "15:00"},
    {.Id = Setting::ReceiveFromTime, .Section = "V2", .Key = "ReceiveFromTime"},
    {.Id = Setting::ReceiveToTime, .Section = "V2", .Key = "ReceiveToTime"},
    {.Id = Setting::ReceiveInterval, .Section = "V2", .Key = "ReceiveInterval"},
    {.Id = Setting::SendFromTime, .Section = "V2", .Key = "SendFromTime"},
    {.Id = Setting::SendToTime, .Section = "V2", .Key = "SendToTime"},
    {.Id = Setting::SendInterval, .Section = "V2", .Key = "SendInterval"},
    {.Id = Setting::MaintenanceTime, .Section = "V2", .Key = "MaintenanceTime"},
    {.Id = Setting::ExplicitExportSequence,
     .Section = "QuarnClient",
     .Key = "ExplicitExportSequence",
     .Kind = Type::Boolean},
    {.Id = Setting::SkipFullCustomerNameExport,
     .Section = "QuarnClient",
     .Key = "SkipFullCustomerNameExport",
     .Kind = Type::Boolean},
    {.Id = Setting::Skip10YearDOECheck,
     .Section = "QuarnClient",
     .Key = "Skip10YearDOECheck",
     .Kind = Type::Boolean},
    {.Id = Setting::VerboseConnectionLogging,
     .Section = "QuarnServer",
     .Key = "VerboseConnectionLogging",
     .Kind = Type::Boolean},
    {.Id = Setting::AutoExecutePassword, .Section = "System", .Key = "AutoExecutePassword"},
    {.Id = Setting::CipherAlphabet,
     .Section = "System",
     .Key = "CipherAlphabet",
     .DefaultFrom = &VCipher::DefaultAlphabet},
    {.Id = Setting::CipherKey,
     .Section = "System",
     .Key = "CipherKey",
     .DefaultFrom = &VCipher::DefaultKey},
    {.Id = Setting::ScrambleKey,
     .Section = "System",
     .Key = "ScrambleKey",
     .DefaultFrom = &DefaultScrambleKey},
}};

// Each setting has its line, at its own place: a setting left out of the
// table, or two lines swapped, fail here.
constexpr bool EverySettingInItsPlace()
{
    // Run by the compiler through the static_assert below. If the last line were missing, the
    // array's last element would be filled with Id 0, which is not its index, and the build would
    // stop. Two swapped lines fail at the first of them.
    for (std::size_t index = 0; index < Definitions.size(); ++index) {
        if (static_cast<std::size_t>(Definitions[index].Id) != index)
            return false;
    }
    return true;
}
static_assert(EverySettingInItsPlace());

const SettingDefinition &Definition(Setting setting)
{
    // Indexing without a search is right only because EverySettingInItsPlace holds.
    return Definitions[static_cast<std::size_t>(setting)];
}

QString Section(const SettingDefinition &definition)
{
    return QString::fromLatin1(definition.Section);
}

QString Key(const SettingDefinition &definition)
{
    return QString::fromLatin1(definition.Key);
}

QVariant DefaultValue(const SettingDefinition &definition)
{
    // The type inside the QVariant matters: text, bool and int here match what ReadValue gives, so
    // later comparisons with the default or the saved value are between like types.
    switch (definition.Kind) {
    case Type::Text:
        // A default from a function is fetched at the time of use, because the constexpr table can
        // hold the function's address but not its QString.
        return definition.DefaultFrom ? definition.DefaultFrom()
                                      : QString::fromLatin1(definition.DefaultText);
    case Type::Boolean:
        return definition.DefaultNumber != 0;
    case Type::Integer16:
    case Type::Integer32:
        return static_cast<int>(definition.DefaultNumber);
    case Type::DateOrText:
        break;
    }
    return {};
}

// The key's value with the getter of its type; a key that is missing or
// does not convert gives the default.
QVariant ReadValue(IProperty &file, const SettingDefinition &definition)
{
    const QString key = Key(definition);
    const QString section = Section(definition);
    const QVariant defaultValue = DefaultValue(definition);
    switch (definition.Kind) {
    case Type::Text:
        return file.GetProperty(key, section, defaultValue.toString());
    case Type::Boolean:
        return file.GetBooleanProperty(key, section, defaultValue.toBool());
    case Type::Integer16:
        return static_cast<int>(
            file.GetIntegerProperty(key, section, static_cast<std::int16_t>(defaultValue.toInt())));
    case Type::Integer32:
        return static_cast<int>(file.GetLongIntegerProperty(key, section, defaultValue.toInt()));
    case Type::DateOrText:
        break;
    }
    // A value is tried as a date-time first. Failing that, text that DateFromValue can read is
    // kept as text, and anything else becomes a null QVariant.
    const QDateTime time = file.GetDateTimeProperty(key, section);
    if (time.isValid())
        return time;
    const QString text = file.GetProperty(key, section);
    return DateFromValue(text) ? QVariant(text) : QVariant();
}

std::unique_ptr<ApplicationSettings> &ProgramWideInstance()
{
    // A static inside the function is set up at the first call, so it does not depend on the order
    // in which other files' globals are built. It starts null, and Instance fills it.
    static std::unique_ptr<ApplicationSettings> instance;
    return instance;
}

// An IProperty on the file these settings use, with [System] as its default
// section.
std::unique_ptr<IProperty> OpenSettings(const QString &v2IniLocation)
{
    // Load, Apply and SaveAutoExecutePassword each open their own object, so the HadError or IsNew
    // they ask for belongs to that one pass. An empty location leaves IProperty on the file it
    // picks itself.
    auto settings = std::make_unique<IProperty>();
    if (!v2IniLocation.isEmpty())
        settings->SetINILocation(v2IniLocation);
    settings->SetDefaultGroup(System);
    return settings;
}

bool SameText(const QString &left, const QString &right)
{
    // Case is ignored both against a default and against the saved copy, so an edit from "exp" to
    // "EXP" does not count as a change.
    return left.compare(right, Qt::CaseInsensitive) == 0;
}

bool IsText(const QVariant &value)
{
    return value.typeId() == QMetaType::QString;
}

// The keys kept at their default are removed, so that a later change of the
// default reaches the installation.
QString TextUnlessDefault(const QString &value, const QString &defaultValue)
{
    // With the default "IMP", a value of "imp" gives an empty text and the key is removed, while
    // "DAT" is written as it stands.
    return SameText(value, defaultValue) ? QString() : value;
}

QString YesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// The text Apply writes for a setting; an empty text removes the key.
QString WrittenText(const SettingDefinition &definition, const QVariant &value)
{
    switch (definition.Apply) {
    case ApplyAs::Text:
        return value.toString();
    case ApplyAs::YesNo:
        return YesNo(value.toBool());
    case ApplyAs::Number:
        return QString::number(value.toInt());
    case ApplyAs::RemovedAtDefault:
        // AutomateImport has the default false: true is written as "Yes", and false gives an empty
        // text that removes the key. "No" would be written only for a setting whose default is
        // true.
        if (definition.Kind == Type::Boolean)
            return value.toBool() == DefaultValue(definition).toBool() ? QString()
                                                                       : YesNo(value.toBool());
        return TextUnlessDefault(value.toString(), DefaultValue(definition).toString());
    case ApplyAs::Never:
        // Apply skips these settings before it calls here; the empty text would otherwise remove
        // their keys.
        break;
    }
    return {};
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
    // References obtained from Instance dangle after this. The next call of Instance builds a new
    // object that holds defaults until Load.
    ProgramWideInstance().reset();
}

void ApplicationSettings::ResetToDefaults()
{
    // Replaces values and flags together. The file location is not part of the Record and is left
    // alone, so Load can reset first and still open the same file.
    m_current = Record();
    for (const SettingDefinition &definition : Definitions)
        SetValue(definition.Id, DefaultValue(definition));
    m_saved = m_current;
    m_beenApplied = false;
}

void ApplicationSettings::MarkIfChanged(Setting setting, const QVariant &value)
{
    SetValue(setting, value);
    // The comparison is with the saved copy, not with the value just replaced, and IsDirty is not
    // cleared here: changing 120 to 60 and back to 120 leaves it set, and the next Apply writes.
    const QVariant &saved = m_saved.Values[static_cast<std::size_t>(setting)];
    const bool same = IsText(value) ? SameText(value.toString(), saved.toString()) : value == saved;
    if (!same)
        m_current.IsDirty = true;
}

QString ApplicationSettings::HelpFile() const
{
    const QFileInfo help(ProgramFolderFile(ProgramName() + QStringLiteral(".HLP")));
    return help.isFile() && help.lastModified().isValid() ? help.filePath() : QString();
}

QChar ApplicationSettings::DebugFlag(qsizetype position) const
{
    const QString flags = DebugMode();
    // Positions count from 1, and nothing lower may be passed. Past the end of the text the result
    // is a null QChar, which equals neither "Y" nor "-", so the flag reads as off.
    return position <= flags.size() ? flags.at(position - 1).toUpper() : QChar();
}

// Positions 8 onwards count only behind a "-" at position 7.
bool ApplicationSettings::GatedDebugFlag(qsizetype position) const
{
    // With "NNYNNN-YN", position 7 is "-", so the "Y" at position 8 switches WriteCommsToFile on;
    // position 9 is "N" and position 10 lies past the end, so both are off. The "Y" at position 3
    // counts without this gate.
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
    // Built from the current alphabet and key on each call. Encipher and Decipher have to see the
    // same pair for a stored password to read back.
    return VCipher(CipherAlphabet(), CipherKey());
}

QString ApplicationSettings::AutoExecutePassword() const
{
    const QString enciphered = Text(Setting::AutoExecutePassword);
    if (enciphered.isEmpty())
        return {};
    return Cipher().Decipher(enciphered);
}

void ApplicationSettings::SaveAutoExecutePassword(const QString &password)
{
    const QString enciphered = Cipher().Encipher(password);
    const SettingDefinition &definition = Definition(Setting::AutoExecutePassword);
    // The password's line in the table is Never, so Apply does not write it and this method writes
    // it at once.
    auto settings = OpenSettings(m_v2IniLocation);
    settings->SetProperty(Key(definition), enciphered, Section(definition));
    if (settings->HadError())
        throw AppError(settings->GetLastError(),
                       settings->GetLastErrorDesc(),
                       QStringLiteral("ApplicationSettings.SaveAutoExecutePassword"));
    // Reached only when the write reported no error. Setting both copies keeps a later CancelEdit
    // from bringing back the old password.
    SetValue(Setting::AutoExecutePassword, enciphered);
    m_saved.Values[static_cast<std::size_t>(Setting::AutoExecutePassword)] = enciphered;
}

void ApplicationSettings::EndSetDefaultsEdit()
{
    // Takes the current values as the new starting point with nothing to write: unlike EndEdit,
    // this drops IsDirty, so an Apply right after it returns at once.
    m_current.IsDirty = false;
    m_saved = m_current;
    m_beenApplied = false;
}

void ApplicationSettings::EndEdit()
{
    // IsDirty is copied along with the values, so an Apply that follows still writes the edits,
    // and a later CancelEdit goes back to this state.
    m_saved = m_current;
    m_beenApplied = true;
}

void ApplicationSettings::CancelEdit()
{
    // Restores the flags with the values, so IsDirty is again what it was when m_saved was taken.
    m_current = m_saved;
    m_beenApplied = false;
}

void ApplicationSettings::Load()
{
    ResetToDefaults();
    auto settings = OpenSettings(m_v2IniLocation);
    for (const SettingDefinition &definition : Definitions)
        SetValue(definition.Id, ReadValue(*settings, definition));

    // While m_unattendedRunFlagsKept is set, reading the file again leaves the three flags as they
    // are.
    if (!m_unattendedRunFlagsKept) {
        const QString options = RunOptions();
        // The other two words count only beside AutoExecute, in upper or lower case:
        // "ImmediateExecution" alone does nothing, while "AutoExecute ImmediateExecution" sets
        // both flags. Each m_set member switches its own flag on whatever the text says.
        const bool autoExecute = ContainsText(options, "AutoExecute");
        m_isInAutoExecuteMode = autoExecute || m_setAutoExecute;
        m_isInAutoExecuteModeImmediateExecute =
            (ContainsText(options, "immediateexecution") && autoExecute) || m_setImmediateExecute;
        m_bypassLogonSecurity =
            (ContainsText(options, "BYPASSLOGONSECURITY") && autoExecute) || m_setBypass;
    }
    // A value of 4 falls back to 0, while 3 is kept. Only the copy in memory changes, since Apply
    // does not write this key.
    if (FontReduce() > 3)
        SetValue(Setting::FontReduce, 0);

    m_current.IsNew = settings->IsNew();
    m_saved = m_current;
}

void ApplicationSettings::ClearOXAProperties(const QString &blockName)
{
    QStringList keys;
    // Block names are matched exactly, case included; an unknown name leaves keys empty, and the
    // method returns without touching the file.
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
        if (!FastPrint())
            keys.append(QStringLiteral("FastPrint"));
        if (FontReduce() == 0)
            keys.append(QStringLiteral("FontReduce"));
    } else if (blockName == QLatin1String("SCHEDULER")) {
        // Schedule0 and Schedule1 have no line in Definitions, so Load does not read them and they
        // are only removed here. The same goes for the MISC keys below.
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
    // An empty text removes the key from the default section. The values already in memory stay as
    // they are until the next Load.
    for (const QString &key : std::as_const(keys))
        settings.SetProperty(key, QString());
}

void ApplicationSettings::Apply()
{
    if (!m_current.IsDirty)
        return;
    auto settings = OpenSettings(m_v2IniLocation);
    // Every setting that is not Never goes out again, changed or not; the single HadError test
    // after the loop covers all of these writes.
    for (const SettingDefinition &definition : Definitions) {
        if (definition.Apply != ApplyAs::Never)
            settings->SetProperty(Key(definition),
                                  WrittenText(definition, Value(definition.Id)),
                                  Section(definition));
    }

    // A key that could not be written leaves the settings unsaved, so that the
    // caller hears of it and a later Apply writes them again.
    if (settings->HadError())
        throw AppError(settings->GetLastError(),
                       settings->GetLastErrorDesc(),
                       QStringLiteral("ApplicationSettings.Apply"));

    // Cleared before the copy, or CancelEdit would bring IsDirty back and the next Apply would
    // write again.
    m_current.IsDirty = false;
    m_current.IsNew = false;
    m_saved = m_current;
    m_beenApplied = true;
}

} // namespace Quarn
