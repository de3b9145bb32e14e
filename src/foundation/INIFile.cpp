/*
 * Reads and writes settings by loading a fresh PrivateProfile from the path on each call, so no
 * file content is kept between calls and a write is a load, a change in memory and a save. The
 * application-file methods check that a path has been set and hand over to the general ones.
 * Failures found here are thrown as AppError.
 */
#include "foundation/INIFile.h"

#include "foundation/AppError.h"
#include "foundation/TrimBlanks.h"
#include "platform/PrivateProfile.h"

#include <QStringList>

namespace Quarn {

namespace {

AppError SettingsError(const QString &description,
                       const QString &source,
                       std::source_location where = std::source_location::current())
{
    return AppError(AppErrorOffset::SettingsFailure, description, source, where);
}

// A write the platform refused carries the system's reason after the text.
AppError WriteRefused(const QString &reason = QString(),
                      std::source_location where = std::source_location::current())
{
    // Handing on the location keeps the line that called WriteRefused in the error; the default
    // would name this one.
    return SettingsError(QStringLiteral("INIFile - Unable to write to INI file")
                             + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason),
                         QStringLiteral("SetIniString"),
                         where);
}

} // namespace

QString INIFile::GetIniString(const QString &section,
                              const QString &key,
                              const QString &defaultValue,
                              const QString &path) const
{
    PrivateProfile profile(path);
    if (!profile.Load())
        throw SettingsError(profile.ErrorString(), QStringLiteral("GetIniString"));
    // Tested before the key, so an empty section lists the section names whatever key is given.
    if (section.isEmpty())
        return TrimBlanks(profile.SectionNames().join(QLatin1Char(',')));
    if (key.isEmpty())
        return TrimBlanks(profile.KeyNames(section).join(QLatin1Char(',')));
    // The default is trimmed as well, so blanks around it are lost.
    return TrimBlanks(profile.Value(section, key).value_or(defaultValue));
}

void INIFile::SetIniString(const QString &section,
                           const QString &key,
                           const QString &value,
                           const QString &path)
{
    if (section.isEmpty())
        throw WriteRefused();
    PrivateProfile profile(path);
    // Going on after a failed load could save a profile that lacks the settings already in the
    // file.
    if (!profile.Load())
        throw SettingsError(QStringLiteral("INIFile - ") + profile.ErrorString(),
                            QStringLiteral("SetIniString"));
    // The order decides: an empty key removes the whole section whatever the value is. An empty
    // value is not stored but takes the key out, so a later read gives its caller's default.
    if (key.isEmpty())
        profile.RemoveSection(section);
    else if (value.isEmpty())
        profile.RemoveKey(section, key);
    else if (!profile.SetValue(section, key, value))
        throw WriteRefused();
    if (!profile.Save())
        throw WriteRefused(profile.ErrorString());
}

QString INIFile::GetFromAppIni(const QString &section,
                               const QString &key,
                               const QString &defaultValue) const
{
    if (m_appIniPath.isEmpty())
        throw SettingsError(QStringLiteral("Application INI not set"),
                            QStringLiteral("INIFile.GetFromAppIni"));
    return GetIniString(section, key, defaultValue, m_appIniPath);
}

void INIFile::SetToAppIni(const QString &section, const QString &key, const QString &value)
{
    if (m_appIniPath.isEmpty())
        throw SettingsError(QStringLiteral("Application INI not set"),
                            QStringLiteral("INIFile.SetToAppIni"));
    SetIniString(section, key, value, m_appIniPath);
}

} // namespace Quarn
