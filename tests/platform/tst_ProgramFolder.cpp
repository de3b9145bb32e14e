/*
 * Checks how the program's folder is chosen, by default or through QUARN_PROGRAM_FOLDER, and how a
 * file in a folder is found whatever the case of its name.
 */
#include "TestMain.h"
#include "platform/ProgramFolder.h"

#include <QTemporaryDir>

using namespace Quarn;

class tst_ProgramFolder : public QObject
{
    Q_OBJECT

private slots:
    // Runs after a failed test too, so the variable cannot leak into the next one.
    void cleanup() { qunsetenv("QUARN_PROGRAM_FOLDER"); }

    void executablesFolderUnlessNamed()
    {
        qunsetenv("QUARN_PROGRAM_FOLDER");
        QCOMPARE(ProgramFolder(), QCoreApplication::applicationDirPath());
        QCOMPARE(ProgramName(), QStringLiteral("platform_tst_ProgramFolder"));

        QTemporaryDir dir;
        // The detour through "sub/.." must be resolved as text, since no such folder exists.
        qputenv("QUARN_PROGRAM_FOLDER", (dir.path() + QStringLiteral("/sub/../")).toUtf8());
        QCOMPARE(ProgramFolder(), dir.path());
        QCOMPARE(ProgramFolderFile(QStringLiteral("Quarn.MDB")),
                 dir.filePath(QStringLiteral("Quarn.MDB")));
    }

    void fixedNamesFoundInAnyCase()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("QUARN.ini")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(FileInFolderAnyCase(dir.path(), QStringLiteral("quarn.INI")), file.fileName());
        QCOMPARE(FileInFolderAnyCase(dir.path(), QStringLiteral("QUARN.ini")), file.fileName());
        // With no match in any case, the path is built from the name as given.
        QCOMPARE(FileInFolderAnyCase(dir.path(), QStringLiteral("other.ini")),
                 dir.filePath(QStringLiteral("other.ini")));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_ProgramFolder)
#include "tst_ProgramFolder.moc"
