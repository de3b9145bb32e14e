#pragma once

#include "platform/HeldFile.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

#include <memory>
#include <source_location>

namespace Quarn {

// The lines of one export file, written under a temporary name beside it
// (ExportPartPath), so that no half-written file ever bears its name: the
// file takes its name only once the rows it holds are marked exported
// (PendingExportFile). The file is opened with the first line, so an export
// without lines makes none. Each line is written in Windows-1252 and ended
// by CR LF. The file holds keepers' names and addresses: it is readable by
// its owner and the owner's group at most (0640, less when the umask takes
// more), whatever the umask. Errors are raised as "Path/File access error"
// (75): the file's name with the system's reason ("No space left on
// device"), what follows (its rows wait for the next export), then its
// folder, which may be long.
//
// The export folder may be emptied by a collecting system, or written by
// another account: whatever stands at the temporary name once the file is
// closed may be another file (a freed inode number is given to the next file
// made). The written file is therefore known by the descriptor it was made
// with, held from its first line until it is in place or discarded, and only
// that very file is ever given the export's name.
class ExportFile
{
public:
    explicit ExportFile(QString path);
    ~ExportFile();
    ExportFile(const ExportFile &) = delete;
    ExportFile &operator=(const ExportFile &) = delete;

    // The name the file takes in the end.
    const QString &Path() const { return m_path; }
    void WriteLine(const QString &line);
    // A line already in the file's code page (Windows-1252), without its end.
    void WriteEncodedLine(QByteArrayView line);
    // Whether a line was written.
    bool HasLines() const { return m_hasLines; }
    // Writes out the lines, the file's contents on the disk before the marks
    // are saved; the file stays held. Nothing when no line was written.
    void Close();
    // The digest of the bytes written (HeldFile::DigestAlgorithm), in
    // hexadecimal, once closed: what proves the file after a restart, when no
    // descriptor is left.
    const QByteArray &Digest() const { return m_digest; }
    // The written file, held from its first line until it is let go; none
    // without lines. PendingExportFile gives it its name.
    HeldFile *Held() const { return m_file.get(); }
    // Removes the written file of an export that did not finish, when it
    // still stands at its temporary name (whatever else stands there is left
    // as it is), and lets it go.
    void Discard();

private:
    void Open();
    // Writes the lines held so far to the file.
    void WriteOut();
    // The line end after a line in the buffer, and the buffer written out
    // once it holds a block.
    void EndLine();
    [[nodiscard]] QString PartName() const;
    [[nodiscard]] QString Folder() const;
    // What follows a failure: the file goes (its rows wait for the next
    // export), or it stays at its temporary name.
    enum class Left { Nothing, PartStays };
    [[noreturn]] void Raise(const QString &failure,
                            Left left = Left::Nothing,
                            std::source_location where = std::source_location::current()) const;

    QString m_path;
    // The written file, from its first line until it is in place or gone.
    std::unique_ptr<HeldFile> m_file;
    // The lines not yet written to the file; its room is made once.
    QByteArray m_buffer;
    QCryptographicHash m_hash{HeldFile::DigestAlgorithm};
    QByteArray m_digest;
    bool m_hasLines = false;
};

} // namespace Quarn
