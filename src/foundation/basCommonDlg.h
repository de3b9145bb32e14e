#pragma once

#include <QList>
#include <QString>

class QFileDialog;
class QFileSystemModel;
class QWidget;

namespace Quarn {

// One entry of an open-file dialog's type list.
struct FileDialogFilter
{
    QString description; // "Quarn Database"
    QString pattern;     // "Quarn.MDB"; several patterns separated by ";"
};

// The entry as a Qt name filter: "Quarn Database (Quarn.MDB)".
QString NameFilter(const FileDialogFilter &filter);

// Every file dialog of the program is Qt's own (never the desktop's, which
// goes its own way) and judges each file by its name alone: it never opens
// one to learn its type. Qt's own way reads the first bytes of a file whose
// name says nothing of its type, and a named pipe put at such a name since
// the folder was listed would hold the dialog, and the screen under it, for
// good.
void JudgeFilesByName(QFileDialog &dialog);
// The same for a file system model that Qt's own dialogs make (the file
// name box of the print dialog completes names over one).
void JudgeFilesByName(QFileSystemModel &model);

// The folder browser, modal to the owner (or to no window): only folders can
// be chosen, the initial folder is selected when given. Returns the chosen
// folder's path, or an empty text when the user cancels.
QString BrowseForFolder(QWidget *owner, const QString &title, const QString &initialFolder);

// The same, owned by the top-level window whose title is exactly the caption
// (no owner when there is none).
QString BrowseForFolderOfWindow(const QString &ownerCaption,
                                const QString &title,
                                const QString &initialFolder);

// The open-file dialog, owned by the window whose title is the caption.
// Without filters it offers "All Files". A link is returned as the link file
// itself. A typed name of a file that does not exist is returned when the
// user confirms it (nothing is created). Returns the chosen file's full path,
// or an empty text when the user cancels.
QString ShowOpenFile(const QString &ownerCaption,
                     const QString &title,
                     const QString &initialFolder,
                     const QList<FileDialogFilter> &filters = {});

// The save-file dialog, modal to the owner, starting at the file (its folder
// shown, its name proposed). A link is returned as the link itself. A name
// chosen or typed that holds no plain file (a pipe, a device, a folder
// typed as a file), or a link to one, is refused with a box that names it,
// and the dialog comes back: the file is written through a link. Nothing is
// created or opened. Returns the chosen path, or an empty
// text when the user cancels.
QString ShowSaveFile(QWidget *owner, const QString &title, const QString &initialFile);

// The top-level window whose title is exactly the caption, a shown one before
// a hidden one; nullptr when there is none.
QWidget *FindWindowByCaption(const QString &caption);

} // namespace Quarn
