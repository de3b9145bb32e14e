#pragma once

#include "platform/FolderEntries.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <memory>
#include <sys/types.h>

namespace Quarn {

// A file the program writes at a name of its own in a folder that others may
// write (an export folder that a collecting system empties), known by the
// descriptor it was made or opened with, never by its name or its inode
// number: another entry can take the name at any moment, and once a file is
// gone the file system gives its inode number to the next file made. The
// folder is opened once (as configured, links on the way to it followed) and
// every name in it is looked at and changed relative to that descriptor,
// never following a link at the name. Functions giving a text give an empty
// one, or why they failed in the system's words, naming an entry by its name
// in the folder and never the folder's path: the caller names the folder,
// last, since it may be long.
class HeldFile
{
public:
    ~HeldFile();
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;

    // Makes the file afresh at the name in the folder, for writing: a
    // leftover entry of that name that is no folder (an interrupted run's
    // file, or a link) is removed without being followed, then the file is
    // made only if nothing stands there (O_CREAT|O_EXCL|O_NOFOLLOW), and its
    // mode is set on the descriptor (the umask may take more away, nothing
    // gives more). Null, with the reason in failure, when it cannot be.
    static std::unique_ptr<HeldFile>
    Create(const QString &folder, const QString &name, mode_t mode, QString &failure);

    // Opens for reading the plain file at the name in the folder, when the
    // program's own account owns it: a link, a pipe, a device, a folder or
    // another account's file is refused with the reason, never followed,
    // waited on or read. missing tells that nothing stands at the name.
    static std::unique_ptr<HeldFile>
    OpenOwn(const QString &folder, const QString &name, QString &failure, bool *missing = nullptr);

    // Writes all of the bytes, or fails with the system's reason alone (a
    // write the system cuts short, on a full disk, is followed by one that
    // fails with it).
    [[nodiscard]] QString Write(const char *data, qint64 size);
    // The file's data on the disk, or the system's reason alone.
    [[nodiscard]] QString Flush();
    // The digest that proves a file's bytes: BLAKE2b, as safe as SHA-256
    // against a file made to match and some times quicker, since an export
    // digests every byte it writes.
    static constexpr QCryptographicHash::Algorithm DigestAlgorithm =
        QCryptographicHash::Blake2b_256;
    // The digest of the file's bytes, read through the descriptor
    // from its start; empty, with the reason in failure, when it cannot be.
    QByteArray ReadDigest(QString &failure) const;

    // Whether this very file stands at the name: a plain file with the
    // descriptor's device and inode, not a link to it or anything else.
    bool StandsAt(const QString &name) const;
    // What stands at the name, when this file does not: the reason it is
    // refused.
    QString NotStandingAt(const QString &name) const;

    // Gives this file the name to in the same folder, beside its name from,
    // and writes the folder's entries to the disk. The name is given to this
    // very file through its descriptor, never to whatever stands at from, and
    // nothing at to is replaced: a file system without links to a descriptor
    // gets the file by a rename that replaces nothing, checked afterwards and
    // undone when another entry had taken the place of from. When this file
    // already stands at to (another program gave it the name), that is its
    // name. Refused with the reason, nothing changed, when it does not stand
    // at to afterwards: it no longer stands at from, or something else
    // stands at to. unflushed tells, when the file stands at to, that the
    // folder could not be written to the disk and why.
    [[nodiscard]] QString GiveName(const QString &from, const QString &to, QString &unflushed);

    // Removes the name when this file stands there; anything else at the
    // name is left as it is.
    [[nodiscard]] QString RemoveIfAt(const QString &name) const;
    // Writes the folder's entries to the disk: a name given or removed
    // stays so after a power cut.
    [[nodiscard]] QString FlushFolder() const;
    // The same for the folder as configured, where no file of it is held.
    [[nodiscard]] static QString FlushFolderAt(const QString &folder);

private:
    HeldFile(Descriptor folder, QString name, Descriptor file);
    // The file given the name by a rename, on a file system without links
    // to a descriptor.
    QString RenameInPlace(const QString &from, const QString &to);
    // Why the name to holds something else, when it does.
    QString TakenBy(const QString &to) const;

    Descriptor m_folder;
    // The name it was made or opened at, for messages.
    QString m_name;
    Descriptor m_file;
};

} // namespace Quarn
