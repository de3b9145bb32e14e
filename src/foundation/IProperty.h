#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <memory>

namespace Quarn {

class INIFile;

// The program's own settings file: the executable's name with ".INI" in the
// program folder, whatever the case of its name on disk.
QString ProgramSettingsFile();

// Typed access to one settings file. Where a section is left empty the
// default section ("APP" until SetDefaultGroup) is used. Failures are not
// raised but recorded (HadError, GetLastError, GetLastErrorDesc): a getter
// then gives its default, a setter writes nothing.
//
// Text forms: booleans "Yes"/"No" (read true when the first letter is Y or
// T in any case); numbers in decimal; dates as year,month,day and date-times
// as year,month,day,hour,minute,second without leading zeros. An empty value
// deletes the key.
class IProperty
{
public:
    // Attached to the program's own settings file.
    IProperty();
    ~IProperty();
    IProperty(const IProperty &) = delete;
    IProperty &operator=(const IProperty &) = delete;

    bool HadError() const { return m_lastError != 0; }
    std::int32_t GetLastError() const { return m_lastError; }
    QString GetLastErrorDesc() const { return m_lastErrorDesc; }
    void ClearError();

    // An empty name gives the section's key names joined by ",".
    QString
    GetProperty(const QString &name, const QString &section = {}, const QString &defaultValue = {});
    // The section names joined by ","; failures are dropped.
    QString GetAllGroups();
    // The key names of the section joined by ","; an empty section lists the
    // sections. Failures are dropped.
    QString GetAllItems(const QString &section);
    // Deletes the whole section; failures are dropped.
    void ClearGroup(const QString &section);
    // An empty value deletes the key; an empty name deletes the section.
    void SetProperty(const QString &name, const QString &value, const QString &section = {});

    // Characters a settings file cannot hold at the start of a value travel as
    // tokens: "{TAB}", "{ENTER}" (or "{RETURN}"), "{ESC}" (a blank) and
    // "{QUOTE}".
    QString GetASCIIProperty(const QString &name,
                             const QString &section = {},
                             const QString &defaultValue = {});
    void SetASCIIProperty(const QString &name, const QString &value, const QString &section = {});

    bool
    GetBooleanProperty(const QString &name, const QString &section = {}, bool defaultValue = false);
    void SetBooleanProperty(const QString &name, bool value, const QString &section = {});
    std::int16_t GetIntegerProperty(const QString &name,
                                    const QString &section = {},
                                    std::int16_t defaultValue = 0);
    void SetIntegerProperty(const QString &name, std::int16_t value, const QString &section = {});
    std::int32_t GetLongIntegerProperty(const QString &name,
                                        const QString &section = {},
                                        std::int32_t defaultValue = 0);
    void
    SetLongIntegerProperty(const QString &name, std::int32_t value, const QString &section = {});
    float
    GetSingleProperty(const QString &name, const QString &section = {}, float defaultValue = 0);
    void SetSingleProperty(const QString &name, float value, const QString &section = {});
    double
    GetDoubleProperty(const QString &name, const QString &section = {}, double defaultValue = 0);
    void SetDoubleProperty(const QString &name, double value, const QString &section = {});
    // Currency in ten-thousandths (four fixed decimal places).
    std::int64_t GetCurrencyProperty(const QString &name,
                                     const QString &section = {},
                                     std::int64_t defaultValue = 0);
    void SetCurrencyProperty(const QString &name, std::int64_t value, const QString &section = {});

    // A null date stands for Null: the default, and the result of a key that
    // does not hold a date. Parts out of range roll over (2016,2,30 is 1 March).
    QDate GetDateProperty(const QString &name,
                          const QString &section = {},
                          const QDate &defaultValue = {});
    // A null or invalid date deletes the key.
    void SetDateProperty(const QString &name, const QDate &value, const QString &section = {});
    // Six fields give a date and time, three a date at midnight.
    QDateTime GetDateTimeProperty(const QString &name,
                                  const QString &section = {},
                                  const QDateTime &defaultValue = {});
    void
    SetDateTimeProperty(const QString &name, const QDateTime &value, const QString &section = {});

    // True when the attached file could not be opened for reading when it was
    // attached (in the registry store: when it held nothing yet).
    bool IsNew() const { return m_isNew; }
    void SetIsNew(bool isNew) { m_isNew = isNew; }

    // Attaches another settings file; the default section, the store and a
    // recorded failure stay.
    void SetINILocation(const QString &path);
    // An empty name is ignored.
    void SetDefaultGroup(const QString &section);
    // From now on values live in the per-user store of the program (a file
    // under the user's configuration folder, by program name, section and key)
    // instead of the attached file.
    void SetPersistToRegistry();

private:
    QString Section(const QString &section) const;
    QString RegistryPath() const;
    void Record(const QString &fallbackSource);

    QString m_applicationName;
    bool m_persistToRegistry = false;
    QString m_defaultGroup = QStringLiteral("APP");
    std::unique_ptr<INIFile> m_iniFile;
    bool m_isNew = true;
    std::int32_t m_lastError = 0;
    QString m_lastErrorDesc;
};

} // namespace Quarn
