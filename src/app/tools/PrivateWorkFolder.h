#pragma once

#include "platform/FolderEntries.h"

#include <QString>

namespace Quarn {

// A folder of the tool's own in TMPDIR, where it builds the files it then
// puts in place: only this account may enter it. SQLite and the settings
// file reach it by its path, so TMPDIR and every folder above it must be
// ones that no other account can move: each belongs to root or to this
// account (the owner of a folder may rename anything in it, sticky bit or
// not), and none that others may write lacks the sticky bit. Otherwise it
// is refused before anything is made. The folder itself is made, checked,
// emptied and removed through descriptors, never by its path.
class PrivateWorkFolder
{
public:
    // Throws a Refusal for a TMPDIR others could move, an AppError when the
    // folder cannot be made.
    explicit PrivateWorkFolder(const QString &tmpdir);
    ~PrivateWorkFolder();
    PrivateWorkFolder(const PrivateWorkFolder &) = delete;
    PrivateWorkFolder &operator=(const PrivateWorkFolder &) = delete;

    const QString &Path() const { return m_path; }
    QString FilePath(const QString &name) const;
    int Handle() const { return m_folder.Get(); }
    const QString &Tmpdir() const { return m_tmpdirPath; }

    // The file of the name made in it, for writing; -1 with the reason in
    // failure.
    Descriptor CreateFile(const QString &name, QString &failure) const;
    // The file of the name in it, for reading.
    Descriptor OpenFile(const QString &name, QString &failure) const;

private:
    void RemoveEntries() const;

    QString m_tmpdirPath;
    Descriptor m_tmpdir;
    QString m_name;
    Descriptor m_folder;
    QString m_path;
};

} // namespace Quarn
