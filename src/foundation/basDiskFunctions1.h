#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

class QWidget;

namespace Quarn {

// Paths use "/". Paths read from outside (settings, database rows, old
// installations) may hold "\"; every function here takes it as "/" and
// gives back "/". There are no drive letters.

// Numbers of the file errors CreateFolder and WriteMarkerFile raise.
enum class FileErrorNumber : std::int32_t {
    DiskFull = 61,
    DeviceUnavailable = 68,
    PermissionDenied = 70,
    PathFileAccess = 75,
    PathNotFound = 76,
};

// The path with every "\" turned into "/".
QString NormalisePath(const QString &path);

// Folders and files.

// An empty text when the folder exists (or was created, when create is true)
// and a file can be written into it and deleted again; else the reason, ending
// in the folder without its trailing "/". Never raises.
QString CheckFolderAccess(const QString &folder, bool create = true);
// CheckFolderAccess gives no reason; with warn the reason is shown in a warning box.
bool CheckFolder(const QString &folder, bool create = true, bool warn = false);

// Creates the folder and every missing folder above it. Raises an AppError
// with a FileErrorNumber: DeviceUnavailable for an empty path,
// PathFileAccess when the folder exists already.
void CreateFolder(const QString &folder);

// Empty when the path is a regular file that can be opened for reading;
// otherwise why not, in the system's words ("No such file or directory",
// "Permission denied"), or "Not a file": a file that is there but may not be
// read is not to be reported as missing.
QString FileReadRefusal(const QString &path);

// True when nothing is at the path (or a folder on the way is missing);
// false for a file or folder that is there, readable or not.
bool IsMissingFile(const QString &path);

// True when the path is a regular file that can be opened for reading.
// Otherwise false, after a warning box "Cannot find or access <path>" when
// warn is true.
bool FileExists(const QString &path, bool warn = false);

// True when the path is a regular file that can be opened and locked
// exclusively (an advisory lock: a program that holds the file locked makes it
// not free). The import skips files that are not free.
bool IsFileFree(const QString &path);

// Creates or overwrites the file with the single line "MARKER-FILE". Raises an AppError.
void WriteMarkerFile(const QString &path);

// Deletes the file. An empty text when there was no file or it is gone; else
// the system's error text (or "File still found after apparent deletion").
// Never raises.
QString DeleteFileChecked(const QString &path);

// The regular files of a folder (never folders or symbolic links) whose
// names match one of the patterns without regard to case, sorted by name;
// full paths. All regular files when no pattern is given. A name that is not
// valid UTF-8 is listed as FileNameFromBytes gives it.
QStringList ListRegularFiles(const QString &folder, const QStringList &patterns = {});

// The path of the file that a file dialog gave, by the name its folder holds.
// Qt's dialogs show a name that is not valid UTF-8 with a replacement mark
// for each of its stray bytes, and give that text back, which names no file:
// the one plain file of the folder whose name reads so is the one chosen. A
// path that names a file, or that no file or more than one reads as, is
// given back as it is.
QString FileAsListed(const QString &path);

// Whether anything stands at the path, as QFile::exists tells (a link by
// what it leads to), a name not valid UTF-8 included (as FileNameFromBytes
// gives it).
bool NamedFileExists(const QString &path);

// Path texts; none of these touches the disk.

// Appends "/" to a non-empty path that does not end in one.
QString AddTrailingBackslash(const QString &path);
// Removes one final "/", except from the root "/" itself.
QString StripTrailingBackslash(const QString &path);
// Removes one leading "/".
QString StripLeadingBackslash(const QString &path);
QString StripBothBackslashes(const QString &path);
// The trimmed path's text after its last "/" (all of it when it has none);
// an empty text when the path ends with "/" or is empty.
QString LastPathPart(const QString &path);
// The trimmed path without its LastPathPart, keeping the "/" at its end; an
// empty text when the path has no "/".
QString ParentFolder(const QString &path);

// A screen's file dialog: the settings the dialog is shown with and the file
// chosen. The program shows it through ShowFileDialog.
class CommonDialog
{
public:
    // Raised by ShowOpen and ShowSave on a cancel when CancelError is set.
    static constexpr std::int32_t CancelErrorNumber = 32755;

    explicit CommonDialog(QWidget *owner = nullptr);
    virtual ~CommonDialog();

    QString InitDir() const { return m_initDir; }
    void SetInitDir(const QString &folder) { m_initDir = folder; }
    QString FileName() const { return m_fileName; }
    void SetFileName(const QString &fileName) { m_fileName = fileName; }
    // Descriptions and patterns separated by "|": "Export files (*.EXP)|*.EXP".
    QString Filter() const { return m_filter; }
    void SetFilter(const QString &filter) { m_filter = filter; }
    QString DialogTitle() const { return m_dialogTitle; }
    void SetDialogTitle(const QString &title) { m_dialogTitle = title; }
    bool CancelError() const { return m_cancelError; }
    void SetCancelError(bool raise) { m_cancelError = raise; }

    // Show the open or the save dialog; the chosen file becomes FileName.
    // The save dialog does not ask before a file is overwritten: its caller
    // asks.
    void ShowOpen();
    void ShowSave();

    // The filter as Qt's name filters ("Export files (*.EXP)").
    QStringList NameFilters() const;

protected:
    // Shows the dialog and returns the chosen file's path, or an empty text
    // when the user cancelled.
    virtual QString Present(bool open);

private:
    void Show(bool open);

    QWidget *m_owner;
    QString m_initDir;
    QString m_fileName;
    QString m_filter;
    QString m_dialogTitle;
    bool m_cancelError = false;
};

// Shows the open (mode 1) or save (any other mode) dialog of a screen's
// dialog, starting in the folder of initialFile with its name proposed.
// Returns the chosen file's path, or an empty text on a cancel; any other
// failure shows "Unable to get/set file name." and gives an empty text.
QString ShowFileDialog(CommonDialog &dialog,
                       int mode,
                       const QString &title,
                       const QString &initialFile,
                       const QString &filter);

} // namespace Quarn
