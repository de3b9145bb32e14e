#include "foundation/basCommonDlg.h"

#include "foundation/AskTellUser.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/FolderEntries.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMimeDatabase>
#include <QScreen>
#include <QTreeView>

#include <algorithm>
#include <functional>

namespace Quarn {

// "*.*" means every file to the system dialog; here that is "*", or names
// without an extension would be hidden.
QString NameFilter(const FileDialogFilter &filter)
{
    QStringList patterns = filter.pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &pattern : patterns) {
        pattern = pattern.trimmed();
        if (pattern == QLatin1String("*.*"))
            pattern = QStringLiteral("*");
    }
    return filter.description + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
           + QLatin1Char(')');
}

namespace {

bool UserConfirmsNewFile(const QString &path)
{
    const QString prompt =
        QFileInfo(path).fileName() + QStringLiteral("\rThis file does not exist.");
    return AskUser(prompt,
                   QStringLiteral("Do you want to create it?"),
                   MsgBoxStyle::YesNo,
                   MsgBoxAnswer::Yes)
           == MsgBoxAnswer::Yes;
}

// Icons and type names from the name alone. What a folder's entry is (a
// folder or not) comes from the listing's own look at it, which opens
// nothing.
class NameOnlyIconProvider : public QFileIconProvider
{
public:
    NameOnlyIconProvider() { setOptions(DontUseCustomDirectoryIcons); }

    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo &info) const override { return icon(info.isDir() ? Folder : File); }

    QString type(const QFileInfo &info) const override
    {
        if (info.isDir())
            return QStringLiteral("Folder");
        const QMimeType known =
            m_types.mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension);
        if (!known.isDefault() && !known.comment().isEmpty())
            return known.comment();
        return info.suffix().isEmpty() ? QStringLiteral("File")
                                       : info.suffix().toUpper() + QStringLiteral(" File");
    }

private:
    QMimeDatabase m_types;
};

QAbstractFileIconProvider *NameOnlyProvider()
{
    // One for every dialog: a dialog does not own the provider it is given.
    static NameOnlyIconProvider provider;
    return &provider;
}

// Shows the dialog until a file is chosen that accepted takes (it tells the
// user why not, otherwise), or the dialog is cancelled (an empty text).
QString ChosenFile(QFileDialog &dialog, const std::function<bool(const QString &)> &accepted)
{
    forever {
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        const QString path = dialog.selectedFiles().value(0);
        if (!path.isEmpty() && accepted(path))
            return path;
    }
}

} // namespace

void JudgeFilesByName(QFileDialog &dialog)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(NameOnlyProvider());
    // Qt's first size leaves no room for the details beside the names: wide
    // enough for them, on the smallest screen the program is used on.
    if (const QScreen *screen = dialog.screen()) {
        const QRect room = screen->availableGeometry();
        dialog.resize(std::min(840, room.width() - 40), std::min(500, room.height() - 80));
    }
    // The detail columns keep the widths Qt first gives them, which cut a
    // date or a type name short: each is made as wide as what it lists,
    // once the folder is listed.
    auto *view = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    auto *model = dialog.findChild<QFileSystemModel *>();
    if (!view || !model)
        return;
    QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [view] {
        for (int column = 1; column < view->header()->count(); ++column)
            view->resizeColumnToContents(column);
    });
}

void JudgeFilesByName(QFileSystemModel &model)
{
    model.setIconProvider(NameOnlyProvider());
}

QString ShowSaveFile(QWidget *owner, const QString &title, const QString &initialFile)
{
    // Made without a folder, so that nothing is listed before the dialog
    // judges by names.
    QFileDialog dialog(owner, title);
    JudgeFilesByName(dialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const QFileInfo initial(NormalisePath(initialFile));
    dialog.setDirectory(initial.absolutePath());
    if (!initial.fileName().isEmpty())
        dialog.selectFile(initial.fileName());
    return ChosenFile(dialog, [](const QString &path) {
        const QString refusal = NotPlainFileForWriting(path, LinkAtName::Followed);
        if (!refusal.isEmpty())
            TellUserWarning(refusal + QStringLiteral("; it is not written over."),
                            QStringLiteral("Please choose a different file name."));
        return refusal.isEmpty();
    });
}

QWidget *FindWindowByCaption(const QString &caption)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return nullptr;
    QWidget *hidden = nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (window->windowTitle() != caption)
            continue;
        if (window->isVisible())
            return window;
        if (!hidden)
            hidden = window;
    }
    return hidden;
}

QString BrowseForFolder(QWidget *owner, const QString &title, const QString &initialFolder)
{
    QFileDialog dialog(owner, title);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    JudgeFilesByName(dialog);
    dialog.setDirectory(initialFolder.isEmpty() ? QDir::homePath() : NormalisePath(initialFolder));
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

QString BrowseForFolderOfWindow(const QString &ownerCaption,
                                const QString &title,
                                const QString &initialFolder)
{
    return BrowseForFolder(FindWindowByCaption(ownerCaption), title, initialFolder);
}

QString ShowOpenFile(const QString &ownerCaption,
                     const QString &title,
                     const QString &initialFolder,
                     const QList<FileDialogFilter> &filters)
{
    QFileDialog dialog(FindWindowByCaption(ownerCaption), title, NormalisePath(initialFolder));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Any name may be typed; a missing file is confirmed below.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontResolveSymlinks);
    JudgeFilesByName(dialog);
    QStringList nameFilters;
    for (const FileDialogFilter &filter : filters)
        nameFilters.append(NameFilter(filter));
    if (nameFilters.isEmpty())
        nameFilters.append(NameFilter({QStringLiteral("All Files"), QStringLiteral("*.*")}));
    dialog.setNameFilters(nameFilters);

    return ChosenFile(dialog, [](const QString &path) {
        return QFileInfo(path).exists() || QFileInfo(path).isSymLink() || UserConfirmsNewFile(path);
    });
}

} // namespace Quarn
