#pragma once

#include <QString>

namespace Quarn {

// Single values, section lists and key lists of a settings file, and the
// deletion of keys and sections. Every failure is raised as an AppError
// numbered 0x80040201. A missing file is no failure: it reads as empty and
// the first write creates it.
class INIFile
{
public:
    // Empty section: the section names of the file joined by ",". Else empty
    // key: the key names of the section joined by ",". Else the key's value,
    // or the default when the key is absent. Trimmed of blanks.
    QString GetIniString(const QString &section,
                         const QString &key,
                         const QString &defaultValue,
                         const QString &path) const;
    // Empty key: deletes the section. Else empty value: deletes the key. Else
    // writes the value. An empty section is refused.
    void SetIniString(const QString &section,
                      const QString &key,
                      const QString &value,
                      const QString &path);

    // The same on the application settings file; raise "Application INI not
    // set" until SetAppIniNameAndLocation has named it.
    QString
    GetFromAppIni(const QString &section, const QString &key, const QString &defaultValue) const;
    void SetToAppIni(const QString &section, const QString &key, const QString &value);
    void SetAppIniNameAndLocation(const QString &path) { m_appIniPath = path; }

private:
    QString m_appIniPath;
};

} // namespace Quarn
