#pragma once

#include <QString>

#include <memory>

class QSaveFile;

namespace Quarn {

// One export file, written so that no half-written file ever bears its
// name: the lines go to a temporary file beside it, which takes the name
// only at Commit, replacing nothing that a reader could take for complete
// before that. The file is opened with the first line, so an export
// without lines makes none. Each line is written in Windows-1252 and ended
// by CR LF. Errors are raised as "Path/File access error" (75) with the
// path and the system's reason.
class ExportFile
{
public:
    explicit ExportFile(QString path);
    ~ExportFile();
    ExportFile(const ExportFile &) = delete;
    ExportFile &operator=(const ExportFile &) = delete;

    const QString &Path() const { return m_path; }
    void WriteLine(const QString &line);
    // Puts the written file in place under its name; nothing when no line
    // was written.
    void Commit();
    // Whether Commit put a file in place.
    bool Committed() const { return m_committed; }
    // Drops the temporary file of an unfinished export.
    void Discard();

private:
    [[noreturn]] void Raise(const QString &reason) const;

    QString m_path;
    std::unique_ptr<QSaveFile> m_file;
    bool m_committed = false;
};

} // namespace Quarn
