#pragma once

#include <QByteArray>
#include <QString>

#include <source_location>
#include <sys/types.h>

namespace Quarn {

// Which file an export wrote: that very file, known by its device and
// inode once it is closed, not whatever bears its name later.
struct WrittenFile
{
    dev_t device = 0;
    ino_t inode = 0;
    bool closed = false;

    // Whether this file, not a link, a pipe or another file, stands at the
    // name.
    bool StandsAt(const QString &path) const;
};

// The lines of one export file, written under a temporary name beside it
// (ExportPartPath), so that no half-written file ever bears its name: the
// file takes its name only once the rows it holds are marked exported
// (PendingExportFile). The file is opened with the first line, so an export
// without lines makes none. Each line is written in Windows-1252 and ended
// by CR LF. The file holds keepers' names and addresses: it is readable by
// its owner and the owner's group at most (0640, less when the umask takes
// more), whatever the umask. Errors are raised as "Path/File access error"
// (75) with the path and the system's reason ("No space left on device").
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
    // Whether a line was written.
    bool HasLines() const { return m_hasLines; }
    // Writes out and closes the written file, its contents on the disk
    // before the marks are saved; nothing when no line was written.
    void Close();
    // Closes and removes the written file of an export that did not finish.
    void Discard();
    // The file written, once Close has closed it.
    const WrittenFile &Written() const { return m_written; }

private:
    void Open();
    // Writes the lines held so far to the file.
    void WriteOut();
    [[noreturn]] void Raise(const QString &reason,
                            std::source_location where = std::source_location::current()) const;
    [[noreturn]] void
    RaiseSystemError(int error, std::source_location where = std::source_location::current()) const;

    QString m_path;
    // The written file's descriptor while it is open, else -1.
    int m_descriptor = -1;
    // The lines not yet written to the file; its room is made once.
    QByteArray m_buffer;
    bool m_hasLines = false;
    WrittenFile m_written;
};

} // namespace Quarn
