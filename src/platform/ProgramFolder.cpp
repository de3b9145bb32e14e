/*
 * Finds the program's folder and name, and turns a fixed file name into a path there, whatever
 * case the entry on the disk has.
 */
#include "platform/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace Quarn {

QString ProgramFolder()
{
    const QString named = qEnvironmentVariable("QUARN_PROGRAM_FOLDER");
    const QString folder = named.isEmpty() ? QCoreApplication::applicationDirPath() : named;
    return QDir::cleanPath(QDir(folder).absolutePath());
}

QString ProgramName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString FileInFolderAnyCase(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    // An exact match wins, so the folder is listed only when there is none. If several entries
    // differ only in case, the first listed is taken.
    if (!dir.exists(name)) {
        const QStringList entries =
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString &entry : entries) {
            if (entry.compare(name, Qt::CaseInsensitive) == 0)
                return dir.filePath(entry);
        }
    }
    return dir.filePath(name);
}

QString ProgramFolderFile(const QString &name)
{
    return FileInFolderAnyCase(ProgramFolder(), name);
}

} // namespace Quarn
