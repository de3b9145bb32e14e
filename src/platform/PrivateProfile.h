#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace Quarn {

// Our reader and writer of settings files in the Windows private-profile
// form: "[section]" lines open sections, "key=value" lines hold values.
// Section and key names match without regard to case; the first section or
// key of a name is the one read. Names and values are trimmed of blanks and
// tabs; quotes are kept as they stand; lines beginning with ";" are comments.
// Lines end in LF when written and in LF or CR LF when read. Files are written
// in UTF-8; a file that is not valid UTF-8 (one copied from a Windows
// installation) is read as Latin-1.
//
// One object is one look at the file: Load reads it, the changes are made in
// memory, Save writes the whole file at once so that it is never left half
// written. A new file is readable by its owner only.
class PrivateProfile
{
public:
    explicit PrivateProfile(const QString &path);

    // A missing file loads as an empty profile. False when the path is empty
    // or the file exists but cannot be read; ErrorString says why.
    [[nodiscard]] bool Load();
    // Writes the file when anything changed. False when it cannot be written.
    [[nodiscard]] bool Save();
    QString ErrorString() const { return m_error; }

    // Each name once, in the order of the file.
    QStringList SectionNames() const;
    QStringList KeyNames(const QString &section) const;
    // Nothing when the section or key is absent.
    std::optional<QString> Value(const QString &section, const QString &key) const;

    // Creates the section and the key as needed. False (nothing changed) when
    // the section, key or value cannot be written in this form: an empty
    // name, a line break anywhere, "]" in a section name, "=" in a key name,
    // or a key name beginning with "[" or ";".
    [[nodiscard]] bool SetValue(const QString &section, const QString &key, const QString &value);
    void RemoveKey(const QString &section, const QString &key);
    void RemoveSection(const QString &section);

private:
    QString m_path;
    QStringList m_lines;
    bool m_changed = false;
    QString m_error;
};

} // namespace Quarn
