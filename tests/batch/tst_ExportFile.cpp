#include "FileSizeLimit.h"
#include "TestMain.h"
#include "batch/ExportFile.h"
#include "batch/PendingExportFiles.h"
#include "foundation/AppError.h"

#include <QFile>
#include <QTemporaryDir>

using namespace Quarn;
using namespace Qt::StringLiterals;

class tst_ExportFile : public QObject
{
    Q_OBJECT

private slots:
    // A disk that fills up while the file is written: the error names the
    // file, the system's reason and what follows, and the export can drop
    // what it wrote.
    void fullDiskNamesTheReason()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"VQ71312000.EXP"_s);
        ExportFile file(path);
        const QString line(500, u'K');
        QString failure;
        {
            const FileSizeLimit limit(100 * 1024);
            try {
                for (int written = 0; written < 1000; ++written)
                    file.WriteLine(line);
                file.Close();
            } catch (const AppError &error) {
                failure = error.Description();
            }
        }
        // The point first, the folder (which may be long) last.
        QCOMPARE(failure,
                 u"Path/File access error: Could not write VQ71312000.EXP.part: File too large; "
                 "VQ71312000.EXP is not put in place, and its rows wait for the next export. "
                 "Export folder: "_s
                     + folder.path());
        file.Discard();
        QVERIFY(!QFile::exists(ExportPartPath(path)));
        QVERIFY(!QFile::exists(path));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_ExportFile)
#include "tst_ExportFile.moc"
