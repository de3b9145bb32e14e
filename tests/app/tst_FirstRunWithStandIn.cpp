#include "FileContents.h"
#include "FreshDatabase.h"
#include "TestMain.h"
#include "foundation/IProperty.h"
#include "store/CDataBase.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// The program folder as `make run DEMO=1` prepares it: the folder tool, then
// the stand-in of the Quarn service pointing the settings at itself.
class DemoFolder
{
public:
    DemoFolder()
    {
        QProcess prepare;
        prepare.start(QStringLiteral(QUARN_PREPARE_FOLDER), {m_folder.path()});
        m_prepared = prepare.waitForFinished(60000) && prepare.exitCode() == 0;
    }

    ~DemoFolder()
    {
        if (m_standIn.state() != QProcess::NotRunning) {
            m_standIn.terminate();
            m_standIn.waitForFinished(10000);
        }
    }

    bool Prepared() const { return m_prepared; }
    QString Path() const { return m_folder.path(); }
    QString FilePath(const QString &name) const { return m_folder.filePath(name); }

    // True once the stand-in listens and the settings name it.
    bool StartStandIn()
    {
        m_standIn.setStandardOutputFile(FilePath(u"service-standin.log"_s));
        m_standIn.setStandardErrorFile(FilePath(u"service-standin.log"_s), QIODevice::Append);
        // One enquirer: the wizard then asks for the folders of that one only.
        m_standIn.start(QStringLiteral(QUARN_SERVICE_STANDIN),
                        {u"--enquirers"_s, u"1"_s, u"--settings"_s, FilePath(u"quarn.INI"_s)});
        QElapsedTimer waited;
        waited.start();
        while (!StandInLog().contains(u"Listening at "_s)) {
            if (m_standIn.state() == QProcess::NotRunning || waited.hasExpired(30000))
                return false;
            QThread::msleep(50);
        }
        return true;
    }
    QString StandInLog() const
    {
        return QString::fromUtf8(FileContents(FilePath(u"service-standin.log"_s)));
    }

    // The program run to its end with its keyboard and mouse scripted; its
    // message boxes come to standard output and take their answers from the
    // input given. Gives the message boxes it showed.
    QStringList
    Run(const QByteArray &script, const QByteArray &answers = {}, const QStringList &arguments = {})
    {
        const QString scriptFile = FilePath(u"input.script"_s);
        WriteFileContents(scriptFile, script);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QUARN_PROGRAM_FOLDER"_s, Path());
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        environment.insert(u"QUARN_MESSAGE_BOXES"_s, u"console"_s);
        environment.insert(u"QUARN_INPUT_SCRIPT"_s, scriptFile);
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(QUARN_EXECUTABLE), arguments);
        program.write(answers);
        program.closeWriteChannel();
        if (!program.waitForFinished(180000)) {
            program.kill();
            program.waitForFinished();
        }
        m_output = QString::fromUtf8(program.readAllStandardOutput());
        m_errors = QString::fromUtf8(program.readAllStandardError());
        m_exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
        QStringList boxes;
        const QStringList lines = m_output.split(u'\n', Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            if (line.startsWith(u"MessageBox "_s))
                boxes << line.section(u": "_s, 1);
        }
        return boxes;
    }
    int ExitCode() const { return m_exitCode; }
    // What the last run wrote, for a failing comparison to show.
    QByteArray Transcript() const
    {
        return (m_output + m_errors + u"\n--- stand-in ---\n"_s + StandInLog()).toUtf8();
    }

    QVariant Stored(const Sql &query) const
    {
        CDataBase database;
        database.SetConnectionParams(
            FilePath(u"Quarn.MDB"_s), QString(), QString(), QString(), QString());
        return QueryValue(database, query);
    }

private:
    QTemporaryDir m_folder;
    bool m_prepared = false;
    QProcess m_standIn;
    QString m_output;
    QString m_errors;
    int m_exitCode = -1;
};

QByteArray DateText(const QDate &date)
{
    return date.toString(u"dd/MM/yyyy"_s).toUtf8();
}

} // namespace

// A newcomer's first day with the program, against the stand-in of the
// service: set-up, an operator keying in enquiries, an import file, Send &
// Receive, and the keeper responses and the statement stored and exported.
class tst_FirstRunWithStandIn : public QObject
{
    Q_OBJECT

private slots:
    void wholeRoad()
    {
        DemoFolder folder;
        QVERIFY(folder.Prepared());
        QVERIFY2(folder.StartStandIn(), qPrintable(folder.StandInLog()));
        const QByteArray in = folder.FilePath(u"castlegate/in"_s).toUtf8();
        const QByteArray out = folder.FilePath(u"castlegate/out"_s).toUtf8();

        // Set-up: the stand-in's account, the first enquirer's folders, an
        // operator for that enquirer, the administrator's own password.
        QStringList boxes = folder.Run("frmLogon.txtPassword=QuarnAdmin1\n"
                                       "frmLogon.cmdOK\n"
                                       "frmSetup.cmdNextFinsh\n"
                                       "frmSetup.txtIEUserID=PARTY-DEMO-01\n"
                                       "frmSetup.txtIEPassword=Standin2026\n"
                                       "frmSetup.cmdNextFinsh\n"
                                       "frmSetup.txtEnqFolder(0)="
                                       + in + "\nfrmSetup.txtEnqFolder(1)=" + out
                                       + "\n"
                                         "frmSetup.cmdNextFinsh\n"
                                         "frmSetup.cmdAddUser\n"
                                         "frmEditUser.txtUserName=CLERK\n"
                                         "frmEditUser.txtPassword=Clerk2026\n"
                                         "frmEditUser.txtConfirmPassword=Clerk2026\n"
                                         "frmEditUser.txtDescription=Counter\n"
                                         "frmEditUser.lstEnquirers=Castlegate Parking Ltd (CP104)\n"
                                         "frmEditUser.cmdOk\n"
                                         "frmSetup.txtAdminPassword=Admin2026\n"
                                         "frmSetup.txtAdminConfirmPassword=Admin2026\n"
                                         "frmSetup.cmdNextFinsh\n"
                                         "frmSetup.cmdNextFinsh\n"
                                         "frmMenu.cmdExit\n"
                                         "frmShutDownMode.cmdOk\n");
        QVERIFY2(folder.ExitCode() == 0, folder.Transcript());
        // The folder is as an installer leaves it: the first start asks
        // whether an installation of Oxa is to be taken over (Yes: none).
        QCOMPARE(boxes,
                 QStringList{u"Are you using QUARN for the first time?\\n\\rYES: I am using "
                             "QUARN for the first time\\nNO:  I am upgrading from OXA"_s});
        QCOMPARE(folder.Stored("SELECT SetupComplete FROM System_Parameters").toInt(), 1);
        QCOMPARE(folder.Stored("SELECT EnquirerId || '|' || EnqName FROM ENQUIRER").toString(),
                 u"CP104|Castlegate Parking Ltd"_s);

        // The operator keys in two enquiries; after a save the screen is
        // ready for the next. A click runs after the step that made it, so on
        // a busy computer the step after it may come first: the step after
        // each click that the next step must follow does no harm either way.
        const QDate event = QDate::currentDate().addDays(-12);
        boxes = folder.Run("frmLogon.txtPartyCode=CLERK\n"
                           "frmLogon.txtPassword=Clerk2026\n"
                           "frmLogon.cmdOK\n"
                           "frmMenu.cmdEnq\n"
                           "frmVQ3.cmdAdd\n"
                           "frmVQ3.txtVRM=LK19ZTW\n"
                           "frmVQ3.txtDateOfEvent="
                           + DateText(event)
                           + "\n"
                             "frmVQ3.txtReference=PCN0001\n"
                             "frmVQ3.cmdSave\n"
                             "frmVQ3.txtReference=PCN0001\n"
                             "frmVQ3.txtVRM=WP66KDA\n"
                             "frmVQ3.txtDateOfEvent="
                           + DateText(event.addDays(2))
                           + "\n"
                             "frmVQ3.txtReference=PCN0002\n"
                             "frmVQ3.cmdSave\n"
                             "frmVQ3.cmdReturn\n"
                             "frmMenu.cmdExit\n"
                             "frmShutDownMode.cmdOk\n");
        QVERIFY2(folder.ExitCode() == 0, folder.Transcript());
        QCOMPARE(boxes, QStringList());
        QCOMPARE(folder.Stored("SELECT count(*) FROM VQ3_Enquiries").toInt(), 2);

        // Two enquiry files wait in the enquirer's import folder, one
        // comma-separated and one of fixed-width fields; Send & Receive
        // imports them when the settings ask for it.
        QVERIFY(QDir().mkpath(QString::fromUtf8(in)));
        const QByteArray eventText = event.toString(u"yyyyMMdd"_s).toUtf8();
        WriteFileContents(QString::fromUtf8(in) + u"/VQ3ARRIVALS.IMP"_s,
                          "BD51SMR," + eventText + ",PCN0003\r\nYA07HVN," + eventText
                              + ",PCN0004,,,,,CP104,02PK\r\nMA70XKD," + eventText + ",PCN0005\r\n");
        const QString fixedWidth = u"KX68AFE"_s + QString::fromUtf8(eventText)
                                   + u"PCN0006"_s.leftJustified(20) + QString(25, u' ')
                                   + u"CP10401PK   Parking charge notice\r\n"_s;
        WriteFileContents(QString::fromUtf8(in) + u"/VQ3FIXED.IMP"_s, fixedWidth.toUtf8());
        {
            IProperty settings;
            settings.SetINILocation(folder.FilePath(u"quarn.INI"_s));
            settings.SetProperty(u"AutomateImport"_s, u"Yes"_s, u"System"_s);
        }
        boxes = folder.Run("frmLogon.txtPartyCode=Admin\n"
                           "frmLogon.txtPassword=Admin2026\n"
                           "frmLogon.cmdOK\n"
                           "frmMenu.cmdSend\n"
                           "frmTransmissionControl.cmdSenRecNow\n"
                           "frmTransmissionControl.optConnectType(0)\n"
                           "frmTransmissionControl.cmdReturn\n"
                           "frmMenu.cmdExit\n"
                           "frmShutDownMode.cmdOk\n");
        QVERIFY2(folder.ExitCode() == 0, folder.Transcript());
        QCOMPARE(boxes, QStringList{u"Send and receive ran successfully"_s});

        QCOMPARE(
            folder.Stored("SELECT count(*) FROM VQ3_Enquiries WHERE Response_Received=1").toInt(),
            6);
        QCOMPARE(folder.Stored("SELECT count(*) FROM VQ7_Responses").toInt(), 6);
        // Three carry a notice from Torv, one of them that no keeper was found.
        QCOMPARE(
            folder.Stored("SELECT count(*) FROM VQ7_Responses WHERE TORV_ERR_Code='X'").toInt(), 3);
        QCOMPARE(folder
                     .Stored("SELECT count(*) FROM VQ7_Responses WHERE TORV_ERR_Code='X' AND "
                             "ifnull(Keeper_Name_1,'')='' AND ifnull(CompanyName,'')=''")
                     .toInt(),
                 1);
        QCOMPARE(folder
                     .Stored("SELECT EnquirerName || '|' || Number_Of_Charges FROM "
                             "Debit_Statements")
                     .toString(),
                 u"Castlegate Parking Ltd|6"_s);
        // The responses to the imported enquiries are exported at once.
        QCOMPARE(QDir(QString::fromUtf8(out)).entryList(QDir::Files).size(), 1);

        // The unattended run exports the rest: the statement and the
        // responses to the enquiries keyed in; the service has nothing new.
        boxes = folder.Run({}, {}, {u"/immediate"_s});
        QVERIFY2(folder.ExitCode() == 0, folder.Transcript());
        QCOMPARE(folder.Stored("SELECT count(*) FROM VQ7_Responses").toInt(), 6);
        QCOMPARE(folder.Stored("SELECT count(*) FROM VQ7_Responses WHERE OxaExportedDate IS NULL")
                     .toInt(),
                 0);
        QCOMPARE(folder
                     .Stored("SELECT count(*) FROM Debit_Statements WHERE OxaExportedDate IS "
                             "NOT NULL")
                     .toInt(),
                 1);
        QCOMPARE(QDir(QString::fromUtf8(out)).entryList(QDir::Files).size(), 3);

        // The next statement is of the month so far: it charges the earlier
        // enquiries with the new one, as many as the installation sent in
        // its period, so the statements screen shows no variance.
        WriteFileContents(QString::fromUtf8(in) + u"/VQ3AFTERNOON.IMP"_s,
                          "HN12WMW," + eventText + ",PCN0007\r\n");
        boxes = folder.Run({}, {}, {u"/immediate"_s});
        QVERIFY2(folder.ExitCode() == 0, folder.Transcript());
        const QDate today = QDate::currentDate();
        const QString monthSoFar = QDate(today.year(), today.month(), 1).toString(u"yyyy-MM-dd"_s)
                                   + u'|' + today.toString(u"yyyy-MM-dd"_s);
        QCOMPARE(folder
                     .Stored("SELECT group_concat(Number_Of_Charges || '|' || "
                             "date(Charge_Period_Start) || '|' || date(Charge_Period_End), ',') "
                             "FROM (SELECT * FROM Debit_Statements ORDER BY Number_Of_Charges)")
                     .toString(),
                 u"6|"_s + monthSoFar + u",7|"_s + monthSoFar);
        QCOMPARE(
            folder.Stored("SELECT count(*) FROM VQ3_Enquiries WHERE When_Sent IS NOT NULL").toInt(),
            7);
    }
};

QUARN_TEST_GUILESS_MAIN(tst_FirstRunWithStandIn)
#include "tst_FirstRunWithStandIn.moc"
