/*
 * Keeps typed settings as text, either in an INI file through INIFile or, after
 * SetPersistToRegistry, in a QSettings store. The typed getters turn their default into text,
 * fetch through GetProperty and convert back, falling back to the default when the text does not
 * convert; the typed setters write through SetProperty. Those two methods catch failures and
 * record them as the last error, which a later success leaves in place, so a caller who wants to
 * know about one operation calls ClearError before it. Listing and clearing groups drop failures
 * without a record.
 */
#include "foundation/IProperty.h"

#include "foundation/AppError.h"
#include "foundation/DateText.h"
#include "foundation/DelimitedString.h"
#include "foundation/INIFile.h"
#include "platform/ProgramFolder.h"

#include <QFile>
#include <QLocale>
#include <QSettings>
#include <QStandardPaths>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace Quarn {

namespace {

QString YesNo(bool value)
{
    return value ? QStringLiteral("Yes") : QStringLiteral("No");
}

// Numbers are written in the user's number format, without group
// separators; they are read in that format or, failing that, in the C one.
QLocale NumberLocale()
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

// The shortest text that reads back as the same single-precision number.
QString SingleText(float value)
{
    char buffer[32];
    // Widening to double first would write 0.1f with its rounding digits; this gives "0.1". No
    // terminator is written, so the length comes from the returned pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // The conversion above writes a dot in every locale, so it is exchanged for the user's decimal
    // sign.
    return text.replace(QLatin1Char('.'), NumberLocale().decimalPoint());
}

QString DoubleText(double value)
{
    return NumberLocale().toString(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> ReadNumber(const QString &text)
{
    bool ok = false;
    // The user's format goes first and wins where both fit: with a comma as decimal sign and a dot
    // for grouping, "1.500" is 1500, while "1,5" is 1.5.
    double value = NumberLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        value = QLocale::c().toDouble(text.trimmed(), &ok);
    // Qt also converts "inf" and "nan"; they count as unreadable here, so the getters fall back to
    // their default.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Reads through 64 bits so that a number too large for the type is turned down instead of
// wrapping: "40000" gives nothing as a 16-bit number. Fractions such as "12.5" are turned down
// too.
template<typename Integer>
std::optional<Integer> ReadInteger(const QString &text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<Integer>::min()
        || value > std::numeric_limits<Integer>::max())
        return std::nullopt;
    return static_cast<Integer>(value);
}

// Writes a count of ten-thousandths as a decimal number: 12500 splits into 1 and "2500", which
// loses its trailing zeros and gives "1.25" with a dot as decimal sign.
QString CurrencyText(std::int64_t tenThousandths)
{
    const bool negative = tenThousandths < 0;
    // Negating as unsigned keeps the lowest 64-bit value defined; its magnitude does not fit the
    // signed type.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(tenThousandths)
                                             : static_cast<std::uint64_t>(tenThousandths);
    QString text = QString::number(magnitude / 10000);
    // The padding to four digits holds the place value: 10050 leaves 50, written "0050", and so
    // "1.005" rather than "1.5".
    QString fraction = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += NumberLocale().decimalPoint() + fraction;
    // The sign is added last because a whole part of 0 cannot carry it: -5000 becomes "-0.5".
    return negative ? QLatin1Char('-') + text : text;
}

// Takes hours, minutes and seconds outside the clock's range and carries them into the date, as 25
// hours become 01:00 on the next day. Gives an invalid value when the resulting year is outside
// 100 to 9999.
QDateTime WithTimeOfDay(const QDate &date, int hour, int minute, int second)
{
    const qint64 seconds = qint64(hour) * 3600 + qint64(minute) * 60 + second;
    // Rounds down for negative totals too, so the remainder stays within the day: -1 second gives
    // -1 day and 86399 seconds, 23:59:59 on the day before.
    const qint64 days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const QDate day = date.addDays(days);
    if (!day.isValid() || day.year() < 100 || day.year() > 9999)
        return {};
    return QDateTime(day, QTime::fromMSecsSinceStartOfDay(int(seconds - days * 86400) * 1000));
}

// The fields of a stored date or date-time, each a 16-bit number; nothing
// when one does not convert.
std::optional<QList<int>> DateFields(const QString &text)
{
    DelimitedString fields;
    fields.SetSource(text);
    QList<int> numbers;
    // Words are numbered from 1, not 0.
    for (qsizetype i = 1; i <= fields.Count(); ++i) {
        const auto number = ReadInteger<std::int16_t>(fields.Word(i));
        if (!number)
            return std::nullopt;
        numbers.append(*number);
    }
    return numbers;
}

// Independent of the user's date and number formats: 5 March 2024 is "2024,3,5" everywhere.
QString DateText(const QDate &date)
{
    return QStringLiteral("%1,%2,%3").arg(date.year()).arg(date.month()).arg(date.day());
}

// Milliseconds are dropped, so a value reads back in whole seconds.
QString DateTimeText(const QDateTime &dateTime)
{
    const QTime time = dateTime.time();
    return DateText(dateTime.date())
           + QStringLiteral(",%1,%2,%3").arg(time.hour()).arg(time.minute()).arg(time.second());
}

} // namespace

QString ProgramSettingsFile()
{
    return ProgramFolderFile(ProgramName() + QStringLiteral(".INI"));
}

IProperty::IProperty()
    : m_applicationName(ProgramName())
{
    // Creates m_iniFile, which the methods below use without a null check.
    SetINILocation(ProgramSettingsFile());
}

// Defined where INIFile is a complete type, which a unique_ptr needs in order to delete it.
IProperty::~IProperty() = default;

void IProperty::ClearError()
{
    m_lastError = 0;
    m_lastErrorDesc.clear();
}

// Used for single values only; GetAllItems and ClearGroup take their section as given.
QString IProperty::Section(const QString &section) const
{
    return section.isEmpty() ? m_defaultGroup : section;
}

// The store is an INI file of its own for each application name, under the user's configuration
// folder.
QString IProperty::RegistryPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/Quarn/") + m_applicationName + QStringLiteral(".ini");
}

// Call it only inside a catch block, since it works on the exception being handled.
void IProperty::Record(const QString &fallbackSource)
{
    const AppError error = CurrentAppError();
    // ClearError uses 0 for no error, so a failure without a number gets the base number instead.
    m_lastError = error.Number() != 0 ? error.Number() : AppErrorBase;
    m_lastErrorDesc = error.Description();
    if (m_lastErrorDesc.isEmpty())
        m_lastErrorDesc = fallbackSource;
}

QString
IProperty::GetProperty(const QString &name, const QString &section, const QString &defaultValue)
{
    try {
        if (m_persistToRegistry) {
            QSettings store(RegistryPath(), QSettings::IniFormat);
            return store.value(Section(section) + QLatin1Char('/') + name, defaultValue).toString();
        }
        return m_iniFile->GetFromAppIni(Section(section), name, defaultValue);
    } catch (...) {
        Record(QStringLiteral("IProperty.GetProperty"));
        return defaultValue;
    }
}

QString IProperty::GetAllGroups()
{
    // With the QSettings store, the group names come from GetAllItems with an empty section.
    if (m_persistToRegistry)
        return {};
    try {
        return m_iniFile->GetFromAppIni(QString(), QString(), QString());
    } catch (...) {
        return {};
    }
}

QString IProperty::GetAllItems(const QString &section)
{
    try {
        if (m_persistToRegistry) {
            QSettings store(RegistryPath(), QSettings::IniFormat);
            if (section.isEmpty())
                return store.childGroups().join(QLatin1Char(','));
            store.beginGroup(section);
            return store.childKeys().join(QLatin1Char(','));
        }
        return m_iniFile->GetFromAppIni(section, QString(), QString());
    } catch (...) {
        return {};
    }
}

void IProperty::ClearGroup(const QString &section)
{
    try {
        if (m_persistToRegistry) {
            QSettings store(RegistryPath(), QSettings::IniFormat);
            store.remove(section);
            return;
        }
        // The empty key makes INIFile delete the whole section.
        m_iniFile->SetToAppIni(section, QString(), QString());
    } catch (...) {
    }
}

void IProperty::SetProperty(const QString &name, const QString &value, const QString &section)
{
    try {
        if (m_persistToRegistry) {
            QSettings store(RegistryPath(), QSettings::IniFormat);
            store.setValue(Section(section) + QLatin1Char('/') + name, value);
            // QSettings delays its writing; without this the status below could not yet tell of a
            // failed write.
            store.sync();
            if (store.status() != QSettings::NoError)
                throw AppError(AppErrorOffset::SettingsFailure,
                               QStringLiteral("Unable to write to the settings store"),
                               QStringLiteral("IProperty.SetProperty"));
            return;
        }
        // An empty value deletes the key here, while the QSettings store keeps it as an empty
        // text.
        m_iniFile->SetToAppIni(Section(section), name, value);
    } catch (...) {
        Record(QStringLiteral("IProperty.SetProperty"));
    }
}

QString IProperty::GetASCIIProperty(const QString &name,
                                    const QString &section,
                                    const QString &defaultValue)
{
    // The default goes through the token test as well, so a default of "{TAB}" gives a tab.
    const QString text = GetProperty(name, section, defaultValue);
    auto is = [&text](const char *token) {
        return text.compare(QLatin1String(token), Qt::CaseInsensitive) == 0;
    };
    if (is("{TAB}"))
        return QStringLiteral("\t");
    if (is("{ENTER}") || is("{RETURN}"))
        return QStringLiteral("\r");
    if (is("{ESC}"))
        return QStringLiteral(" ");
    if (is("{QUOTE}"))
        return QStringLiteral("\"");
    return text;
}

void IProperty::SetASCIIProperty(const QString &name, const QString &value, const QString &section)
{
    QString text = value;
    if (!text.isEmpty()) {
        // Only the first character is looked at, and a match replaces the whole text: a carriage
        // return with a line feed is stored as "{ENTER}" and reads back as the carriage return
        // alone.
        switch (text.at(0).unicode()) {
        case '\t':
            text = QStringLiteral("{TAB}");
            break;
        case '\r':
            text = QStringLiteral("{ENTER}");
            break;
        case ' ':
            text = QStringLiteral("{ESC}");
            break;
        case '"':
            text = QStringLiteral("{QUOTE}");
            break;
        default:
            break;
        }
    }
    SetProperty(name, text, section);
}

bool IProperty::GetBooleanProperty(const QString &name, const QString &section, bool defaultValue)
{
    const QString text = GetProperty(name, section, YesNo(defaultValue));
    // An absent key has already become "Yes" or "No", so empty text was stored as such; it counts
    // as false, whatever the default.
    if (text.isEmpty())
        return false;
    const QChar first = text.at(0).toUpper();
    // The first letter decides, so "yes" and "True" are true and "1" is false.
    return first == QLatin1Char('Y') || first == QLatin1Char('T');
}

void IProperty::SetBooleanProperty(const QString &name, bool value, const QString &section)
{
    SetProperty(name, YesNo(value), section);
}

std::int16_t IProperty::GetIntegerProperty(const QString &name,
                                           const QString &section,
                                           std::int16_t defaultValue)
{
    return ReadInteger<std::int16_t>(GetProperty(name, section, QString::number(defaultValue)))
        .value_or(defaultValue);
}

void IProperty::SetIntegerProperty(const QString &name, std::int16_t value, const QString &section)
{
    SetProperty(name, QString::number(value), section);
}

std::int32_t IProperty::GetLongIntegerProperty(const QString &name,
                                               const QString &section,
                                               std::int32_t defaultValue)
{
    return ReadInteger<std::int32_t>(GetProperty(name, section, QString::number(defaultValue)))
        .value_or(defaultValue);
}

void IProperty::SetLongIntegerProperty(const QString &name,
                                       std::int32_t value,
                                       const QString &section)
{
    SetProperty(name, QString::number(value), section);
}

float IProperty::GetSingleProperty(const QString &name, const QString &section, float defaultValue)
{
    const auto value = ReadNumber(GetProperty(name, section, SingleText(defaultValue)));
    // Checked before the cast, because converting a double beyond the range of float is undefined;
    // a stored "1e39" gives the default.
    if (!value || std::abs(*value) > std::numeric_limits<float>::max())
        return defaultValue;
    return static_cast<float>(*value);
}

void IProperty::SetSingleProperty(const QString &name, float value, const QString &section)
{
    SetProperty(name, SingleText(value), section);
}

double
IProperty::GetDoubleProperty(const QString &name, const QString &section, double defaultValue)
{
    return ReadNumber(GetProperty(name, section, DoubleText(defaultValue))).value_or(defaultValue);
}

void IProperty::SetDoubleProperty(const QString &name, double value, const QString &section)
{
    SetProperty(name, DoubleText(value), section);
}

std::int64_t IProperty::GetCurrencyProperty(const QString &name,
                                            const QString &section,
                                            std::int64_t defaultValue)
{
    const auto value = ReadNumber(GetProperty(name, section, CurrencyText(defaultValue)));
    // the range of a 64-bit count of ten-thousandths, kept clear of rounding at its ends
    if (!value || std::abs(*value) >= 9.2e14)
        return defaultValue;
    // Rounded because the product can fall just short of a whole number, and a plain cast would
    // then lose a ten-thousandth. The limit above keeps it below 9.2e18, inside the 64-bit range.
    return static_cast<std::int64_t>(std::llround(*value * 10000.0));
}

void IProperty::SetCurrencyProperty(const QString &name, std::int64_t value, const QString &section)
{
    SetProperty(name, CurrencyText(value), section);
}

QDate IProperty::GetDateProperty(const QString &name,
                                 const QString &section,
                                 const QDate &defaultValue)
{
    // An invalid default travels as empty text, which yields no date, so the caller gets the
    // invalid default back.
    const QString defaultText = defaultValue.isValid() ? DateText(defaultValue) : QString();
    const auto fields = DateFields(GetProperty(name, section, defaultText));
    // Exactly three fields, so a stored date-time is not taken for a date; the check also covers
    // the at() calls below.
    if (!fields || fields->size() != 3)
        return defaultValue;
    return DateSerial(fields->at(0), fields->at(1), fields->at(2)).value_or(defaultValue);
}

void IProperty::SetDateProperty(const QString &name, const QDate &value, const QString &section)
{
    // An invalid date clears the setting: whichever store is in use, the next read gives its
    // default.
    SetProperty(name, value.isValid() ? DateText(value) : QString(), section);
}

QDateTime IProperty::GetDateTimeProperty(const QString &name,
                                         const QString &section,
                                         const QDateTime &defaultValue)
{
    const QString defaultText = defaultValue.isValid() ? DateTimeText(defaultValue) : QString();
    const auto fields = DateFields(GetProperty(name, section, defaultText));
    // A date without a time is accepted and read as midnight.
    if (!fields || (fields->size() != 3 && fields->size() != 6))
        return defaultValue;
    const auto date = DateSerial(fields->at(0), fields->at(1), fields->at(2));
    if (!date)
        return defaultValue;
    if (fields->size() == 3)
        return QDateTime(*date, QTime(0, 0));
    // Time fields past the clock carry over: "2024,1,31,25,0,0" reads as 1 February 2024, 01:00.
    const QDateTime dateTime = WithTimeOfDay(*date, fields->at(3), fields->at(4), fields->at(5));
    return dateTime.isValid() ? dateTime : defaultValue;
}

void IProperty::SetDateTimeProperty(const QString &name,
                                    const QDateTime &value,
                                    const QString &section)
{
    SetProperty(name, value.isValid() ? DateTimeText(value) : QString(), section);
}

// Changes the file only; once SetPersistToRegistry has been called, values still go to the
// QSettings store.
void IProperty::SetINILocation(const QString &path)
{
    m_iniFile = std::make_unique<INIFile>();
    m_iniFile->SetAppIniNameAndLocation(path);
    QFile file(path);
    // Opening for reading does not create the file. One that exists but cannot be read counts as
    // new too.
    m_isNew = path.isEmpty() || !file.open(QIODevice::ReadOnly);
}

void IProperty::SetDefaultGroup(const QString &section)
{
    // An empty name is ignored, so a default group once set can be replaced but not removed here.
    if (!section.isEmpty())
        m_defaultGroup = section;
}

// Sends later reads and writes to the QSettings store; values in the INI file are not copied over.
// Call SetDefaultGroup first, because the test for a new store looks at the default group as it
// stands now.
void IProperty::SetPersistToRegistry()
{
    m_persistToRegistry = true;
    QSettings store(RegistryPath(), QSettings::IniFormat);
    store.beginGroup(m_defaultGroup);
    // New means that the default group has no keys of its own, even when other groups hold some.
    m_isNew = store.childKeys().isEmpty();
}

} // namespace Quarn
