/*
 * Builds a complete upgrade scene on disk and runs UpgradeFromPreviousVersion on it. The
 * constructor writes this installation's database and settings, then a predecessor folder with
 * oxa.ini and OXA.MDB, and fills the PredecessorLocations that Run() hands over. A test can change
 * the public members between construction and Run(), then read the returned error text, the logged
 * lines, the browse requests or a Files() snapshot. The upgrade log, the upgrade marker and
 * ApplicationSettings are reached through free or static functions and not through members, so one
 * site should exist at a time.
 */
#pragma once

#include "FileContents.h"
#include "UpgradeFixture.h"
#include "foundation/AppError.h"
#include "foundation/IProperty.h"
#include "foundation/TextLogFile.h"
#include "screens/admin/upgrade/PredecessorUpgrade.h"
#include "store/StartUp.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <map>

namespace Quarn {

// This installation's settings file before the upgrade.
inline const QByteArray OwnSettings = "[System]\r\n"
                                      "DebugMode=NNN\r\n"
                                      "[Database]\r\n"
                                      "Database=+Quarn.MDB\r\n"
                                      "[QuarnClient]\r\n"
                                      "ProgramInstallMode=1\r\n"
                                      "[V2]\r\n"
                                      "Data=C:\\OLD\r\n";

// The predecessor's settings file, as Windows kept it.
inline const QByteArray PredecessorSettings = "[expedite]\r\n"
                                              "ImportData=C:\\OXA\\IMPORT\r\n"
                                              "Data=\r\n"
                                              "[Automatic Schedule]\r\n"
                                              "SendFromTime=08:00\r\n"
                                              "SendToTime=17:30\r\n"
                                              "SendInterval=00:30\r\n"
                                              "MaintenanceTime=02:00\r\n"
                                              "Schedule0Time=07:45\r\n"
                                              "Skip*This=1\r\n"
                                              "[system]\r\n"
                                              "debugmode=YYN\r\n"
                                              "Options=AutoExecute\r\n"
                                              "AutomateImport=Yes\r\n"
                                              "FontReduce=2\r\n"
                                              "DuplicateNumberOfDays=5\r\n"
                                              "[database]\r\n"
                                              "database=+OXA.MDB\r\n";

// A program folder with its database and settings, and beside it a
// predecessor installation in "opt/TORV_OXA_2007" of a folder of its own.
class UpgradeSite
{
public:
    UpgradeSite()
    {
        // State from an earlier site is dropped before anything is built; the destructor does the
        // same for the next one.
        ReleaseUpgradeLog();
        SetUpgradeMarker(QString());
        folder.CreateDatabase();
        // The file has to be in place before Load(), or the settings in memory would not be those
        // of OwnSettings.
        WriteFileContents(ProgramSettingsFile(), OwnSettings);
        ApplicationSettings::Instance().Load();
        ApplicationSettings::Instance().SetRunInTestMode(false);
        // The lambda holds this, as does the browse callback below. The object cannot be copied or
        // moved from under them, because QTemporaryDir is not copyable and the declared destructor
        // rules out an implicit move.
        QObject::connect(&UpgradeLog(), &TextLogFile::MessageWritten, [this](const QString &text) {
            logged << text;
        });
        predecessorFolder = root.filePath(QStringLiteral("opt/TORV_OXA_2007"));
        // mkpath also creates the parent "opt"; the two files written next need the folder.
        QDir().mkpath(predecessorFolder);
        WriteFileContents(PredecessorFile(QStringLiteral("oxa.ini")), PredecessorSettings);
        predecessor.Add(QStringLiteral("System_Parameters"), PredecessorParameters());
        predecessor.WriteSqlite(PredecessorFile(QStringLiteral("OXA.MDB")));
        locations.FixedFolder = predecessorFolder;
        // This path is only named here; no folder is created for it.
        locations.ProgramFilesFolder = root.filePath(QStringLiteral("elsewhere"));
        // The callback reads browseAnswer when it is called, so a test can set the answer after
        // construction. Until then it returns a null string.
        locations.BrowseForFolder = [this](const QString &title, const QString &initial) {
            browsed << title + QStringLiteral("|") + initial;
            return browseAnswer;
        };
    }
    ~UpgradeSite()
    {
        // This body runs before the members are destroyed, so the log is released while root still
        // exists.
        ReleaseUpgradeLog();
        SetUpgradeMarker(QString());
    }

    QString PredecessorFile(const QString &name) const
    {
        return predecessorFolder + QStringLiteral("/") + name;
    }

    // Runs the upgrade; the error's text, or empty.
    QString Run()
    {
        // Only an AppError becomes text; another exception type leaves Run() and fails the test.
        try {
            UpgradeFromPreviousVersion(locations);
        } catch (const AppError &error) {
            return error.Description();
        }
        return QString();
    }

    // Every file of the program folder and of the predecessor's, by path
    // (the upgrade log and the running-copy lock, which a start leaves,
    // aside).
    std::map<QString, QByteArray> Files() const
    {
        // Full paths are the keys, so comparing two snapshots shows added, removed and changed
        // files alike. Hidden files are not listed, since the filter lacks QDir::Hidden.
        std::map<QString, QByteArray> files;
        for (const QString &top : {folder.Path(), root.path()}) {
            QDirIterator entries(top, QDir::Files, QDirIterator::Subdirectories);
            while (entries.hasNext()) {
                const QString path = entries.next();
                const QString name = QFileInfo(path).fileName();
                // The log is matched by the start of its name, the two locks by their whole names.
                if (!name.startsWith(QStringLiteral("QuarnUpgradeLog"))
                    && name != QLatin1String(RunningCopyLockName)
                    && name != QLatin1String(TakeOverLockName))
                    files[path] = FileContents(path);
            }
        }
        return files;
    }

    ProgramFolderFixture folder;
    QTemporaryDir root;
    QString predecessorFolder;
    PredecessorDatabase predecessor;
    PredecessorLocations locations;
    QString browseAnswer;
    // One entry for each browse request, as "title|initial folder".
    QStringList browsed;
    QStringList logged;
};

} // namespace Quarn
