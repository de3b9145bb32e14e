/*
 * Drives DoImportTransmissionAndExport with the enquiry file import installed and a server double
 * that answers by itself. An import file is put into an enquirer's folder, the run takes it in and
 * sends what it holds, and the tests read back the requests received, the result counts and the
 * files left in the folder. The second test shows that a fatal import stops the sending.
 */
#include "FileContents.h"
#include "QuarnServerDouble.h"
#include "TestMain.h"
#include "TransmissionFixture.h"
#include "batch/EnquiryImportRun.h"
#include "link/ImportExportSteps.h"
#include "link/TransmissionRun.h"
#include "platform/Clock.h"
#include "reference/Enquirer.h"
#include "reference/Enquirers.h"
#include "reference/EnquiryReasons.h"
#include "reference/User.h"

#include <QDir>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// The import as the program installs it, for an enquirer whose folder
// holds one file.
struct ImportingRun
{
    TransmissionFixture run;
    QTemporaryDir folder;

    explicit ImportingRun(const QByteArray &file)
    {
        run.AddImportingEnquirer(u"AB123"_s, u"Acme Parking"_s, folder.path());
        ImportExportSteps steps;
        steps.RunEnquiryFileImport = &RunEnquiryFileImport;
        ImportExportSteps::Install(steps);
        run.Server().State().SetAutoRespond(true);
        WriteFileContents(folder.filePath(u"VQ3RUN.IMP"_s), file);
    }

    QStringList MessagesReceived()
    {
        QStringList types;
        for (const auto &request : run.Server().Requests())
            types << request.messageType;
        return types;
    }
};

} // namespace

class tst_ImportInTransmissionRun : public QObject
{
    Q_OBJECT

private slots:
    // The event date 20240315 in the import lines lies five days before this fixed moment,
    // whatever day the tests run on.
    void init() { Clock::SetNow(QDateTime(QDate(2024, 3, 20), QTime(10, 15, 30))); }
    void cleanup() { Clock::Reset(); }

    void importedEnquiriesAreSentInTheSameRun()
    {
        ImportingRun importing("AB12CDE,20240315,REF1\r\n");
        DoImportTransmissionAndExport(importing.run.Log(), importing.run.Results());
        QCOMPARE(importing.MessagesReceived().first(), QStringLiteral("VQ3Enquiry"));
        QCOMPARE(importing.run.Results().VQ3sImported(), 1);
        QCOMPARE(importing.run.Results().VQ3sSent(), 1);
        QVERIFY(!importing.run.Results().HaveFatalErrors());
        // A file that was imported has left the folder, so a later run does not find it again.
        QCOMPARE(QDir(importing.folder.path()).entryList(QDir::Files), QStringList());
    }

    void aFatalImportSendsNothing()
    {
        ImportingRun importing("AB12CDE,20240315,REF1\r\n#" + QByteArray(200, 'x') + "\r\n");
        importing.run.AddWaitingEnquiry(u"XY12CDE"_s, u"WAITING"_s);
        DoImportTransmissionAndExport(importing.run.Log(), importing.run.Results());
        // Neither the good first line nor the enquiry that was waiting before the import goes out.
        QCOMPARE(importing.MessagesReceived(), QStringList());
        QVERIFY(importing.run.Results().FatalVQ3ImportErrorMessage().startsWith(
            u"File import record size is too large: line 2 of VQ3RUN.IMP "_s));
        QVERIFY(importing.run.Results().FatalVQ3ImportErrorMessage().endsWith(
            u" File: "_s + importing.folder.filePath(u"VQ3RUN.IMP"_s)));
        QCOMPARE(QDir(importing.folder.path()).entryList(QDir::Files),
                 QStringList{u"VQ3RUN.IMP"_s});
    }
};

QUARN_TEST_GUILESS_MAIN(tst_ImportInTransmissionRun)
#include "tst_ImportInTransmissionRun.moc"
