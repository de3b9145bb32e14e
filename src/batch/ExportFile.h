#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <source_location>

class QFile;

namespace Quarn {

// The lines of one export file, written under a temporary name beside it
// (ExportPartPath), so that no half-written file ever bears its name: the
// file takes its name only once the rows it holds are marked exported
// (PendingExportFile). The file is opened with the first line, so an export
// without lines makes none. Each line is written in Windows-1252 and ended
// by CR LF. Errors are raised as "Path/File access error" (75) with the path
// and the system's reason.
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

private:
    [[noreturn]] void Raise(const QString &reason,
                            std::source_location where = std::source_location::current()) const;

    QString m_path;
    std::unique_ptr<QFile> m_file;
    QByteArray m_line;
    bool m_hasLines = false;
};

} // namespace Quarn
