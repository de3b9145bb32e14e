#pragma once

#include <QFile>
#include <QString>

#include <sys/types.h>

namespace Quarn {

// Files the program replaces are replaced in one step and durably: the new
// data reaches the disk before the rename, and the folder's entry after it,
// so that a crash or a power cut leaves either the old file or the whole new
// one, never an empty or a partly written one. Each function returns an
// empty text, or why it failed.

// A file of the program's own naming, written whole: made afresh under a
// unique temporary name beside its name (O_CREAT|O_EXCL|O_NOFOLLOW, never
// through a link) with its mode, and given the name in one step
// once all of it is on the disk. A link standing at the name is replaced by
// the file, never followed. Qt's QSaveFile is not used: it writes through a
// link at the name to the link's target, and it reports success after a
// write that the system cut short (a full disk, a file-size limit).
// The temporary name is the name, a mark of the program's own that no
// person would choose, and random digits; the write holds it locked until
// it has its name. A temporary file that an earlier write left when it
// stopped before or at its rename (a kill, a power cut) is removed by the
// next write in the same folder, whatever name that one writes: a plain
// file of this account at a name of exactly that form that no write holds
// locked; a link there is left, never followed. Nothing else beside the name
// is touched, whatever it is called (an administrator's
// "quarn.INI.original", ".bak", "~" or dated copy).
class WholeFile : public QFile
{
public:
    // Whether a plain file found at the name keeps its mode (a settings file
    // an administrator has opened to a group) or takes the given one (which
    // the umask may narrow).
    enum class FoundMode { Replaced, Kept };

    WholeFile(QString path, mode_t mode, FoundMode found = FoundMode::Replaced);
    // A file never committed goes.
    ~WholeFile() override;

    // Makes the temporary file, open for writing.
    [[nodiscard]] QString Open();
    // Flushes the file to the disk and gives it its name; on a failure the
    // name keeps what stood there and the temporary file goes.
    [[nodiscard]] QString Commit();
    // Drops what was written; the name keeps what stood there.
    void Cancel();

    const QString &Target() const { return m_target; }

    // Writes what is pending first, so that the file is written in order.
    bool seek(qint64 position) override;

protected:
    // Written through the file's own buffer straight to its descriptor: a
    // write that the system cuts short or refuses is told by the system's
    // own reason ("No space left on device"), where Qt says "Unknown error"
    // of a write cut short.
    qint64 writeData(const char *data, qint64 length) override;

private:
    // Writes the bytes to the descriptor whole; false, with the reason kept,
    // when the system takes them only in part or not at all.
    [[nodiscard]] bool WriteToDescriptor(const char *data, qint64 length);
    [[nodiscard]] bool WritePending();

    QString m_target;
    // The name it is written under until Commit; empty once it has gone.
    QString m_temporary;
    mode_t m_mode;
    FoundMode m_found;
    // Written but not yet given to the descriptor.
    QByteArray m_pending;
    // Why a write failed, in the system's words; empty while none has.
    QString m_writeFailure;
};

// Flushes the folder's entries to the disk: a file made, renamed or removed
// in it stays so across a power cut.
[[nodiscard]] QString SyncFolder(const QString &folder);

// Gives the file the target's name in one step, replacing any file of that
// name: the file's data is flushed before the rename, its folders after it,
// all through descriptors. Anything but a plain file at the source's name (a
// link, a named pipe, a folder) is refused with the reason, never followed
// or waited on. On a failure the target is as it was.
[[nodiscard]] QString RenameDurably(const QString &from, const QString &to);

// Replaces the target with a whole copy of the source, readable and writable
// by its owner only: the copy is written whole (WholeFile), so the target
// stays as it was until the copy is. A link at the target's name is
// replaced, never followed.
[[nodiscard]] QString ReplaceWithCopy(const QString &source, const QString &target);

// Removes what whole-file writes left when they stopped before their
// rename (a kill, a power cut), as the next write in the folder would: in
// the folder of a name that may not be written again (a copy given up), or
// in a folder whose files may not be written again for a long time (the
// program folder, at a start).
void RemoveUnfinishedWholeFiles(const QString &target);
void RemoveUnfinishedWholeFilesIn(const QString &folder);

} // namespace Quarn
