/*
 * Runs DoAnyChangesV3InBatches on a SQLite database and checks what it leaves in the tables, the
 * key counters, the log and the message box. Each test makes a Migration, adds rows to its
 * predecessor and calls Run(), which writes the rows to a working copy and then starts the
 * upgrade, so rows have to be added before Run(). Results are read back through CurrentDatabase,
 * and failures come back as text. CurrentDatabase, ApplicationSettings and Clock are shared by the
 * process, which is why two Migration objects must not overlap. Tests of a rollback compare a
 * DatabaseDump from before the run with one from after it.
 */
#include "FileContents.h"
#include "FreshDatabase.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "UpgradeFixture.h"
#include "foundation/IProperty.h"
#include "foundation/WorkInProgress.h"
#include "link/QuarnParameters.h"
#include "platform/Clock.h"
#include "reference/User.h"
#include "screens/admin/upgrade/PredecessorMigration.h"

#include <QRegularExpression>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// The time has whole seconds, so it appears in the results exactly as "2016-04-02 10:00:05".
const QDateTime Received(QDate(2016, 4, 2), QTime(10, 0, 5));

// A program folder with the shipped database open as CurrentDatabase, the
// settings loaded, and a working copy written from the predecessor rows.
class Migration
{
public:
    Migration()
    {
        // The order matters: the database and settings files must exist before the settings are
        // changed and loaded and before Connect() opens the database.
        folder.CreateDatabase();
        folder.WriteSettings();
        IProperty settings;
        // These two values come back in System_Parameters after a run, the 5 as it is and the Yes
        // as 1. They are set before Load() so that the loaded settings contain them.
        settings.SetProperty(u"DuplicateNumberOfDays"_s, u"5"_s, u"V2"_s);
        settings.SetProperty(u"DuplicatesToFile"_s, u"Yes"_s, u"V2"_s);
        ApplicationSettings::Instance().Load();
        CurrentDatabase = folder.Connect();
        CurrentDatabase->SetIsSingleUserConnection(true);
        // The clock is pinned because the tests expect the exact export date 2016-05-20 00:00:00.
        Clock::SetNow(MigrationDay);
        // Every run thus starts with one System_Parameters row. A test that needs other values has
        // to call Clear() first, or it would add a second row.
        predecessor.Add(u"System_Parameters"_s, PredecessorParameters());
        // The connection is made before the log is opened, so lines holds the messages of the run
        // from the first one on.
        QObject::connect(
            &log, &TextLogFile::MessageWritten, [this](const QString &text) { lines << text; });
        log.SetPathAndName(folder.FilePath(u"upgrade.log"_s));
        log.OpenLogFile();
    }
    // The pinned time is process-wide and would otherwise reach whatever runs next.
    ~Migration() { Clock::Reset(); }

    // Runs the migration on the working copy; the error's text, or empty.
    QString Run(bool asJet = false, qsizetype batchRows = PredecessorBatchRows)
    {
        // The path is not an argument of DoAnyChangesV3InBatches, so the working copy must have
        // this name in the program folder.
        const QString workingCopy = folder.FilePath(u"OXA2.MDB"_s);
        // The rows collected so far are written now, in either format; rows added after this point
        // are not part of the run.
        asJet ? predecessor.WriteJet(workingCopy) : predecessor.WriteSqlite(workingCopy);
        WorkInProgress progress;
        try {
            DoAnyChangesV3InBatches(log, progress, batchRows);
        } catch (const AppError &error) {
            // The source is kept beside the text so that a test can check which routine reported
            // the error. It is set only on failure and stays empty after a successful run.
            source = error.Source();
            return error.Description();
        }
        return QString();
    }

    QVariant Value(const Sql &query) { return QueryValue(*CurrentDatabase, query); }
    QStringList Column(const Sql &query) { return QueryColumn(*CurrentDatabase, query); }
    QString Counter(const char *table)
    {
        // The counter holds the number for the next key, one above the highest in use: with
        // L000000003 as the last log key it reads "4". It is returned as text, so tests compare it
        // with a string.
        return Value(Sql("SELECT KEYVALUE FROM TKEYS WHERE TABLENAME = ")
                     + Sql::Text(QString::fromLatin1(table)))
            .toString();
    }

    // Members are destroyed in reverse order, so log goes before folder, in which its file
    // upgrade.log lies.
    ProgramFolderFixture folder;
    PredecessorDatabase predecessor;
    TextLogFile log;
    QStringList lines;
    QString source;
};

// The lines the log holds that the migration wrote to say where it was.
QStringList ProgressLines(const QStringList &lines)
{
    QStringList progress;
    for (const QString &line : lines) {
        // Values that do not convert are logged with this prefix; without those lines the order of
        // the steps can be compared on its own. The line "Database upgrade error thrown" begins
        // differently and is kept.
        if (!line.startsWith(u"Database error"_s))
            progress << line;
    }
    return progress;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills a table for the slot of
// the same name, which then runs once for each row and reads the columns with QFETCH. No test
// relies on another having run, since each makes its own Migration.
class tst_PredecessorMigration : public QObject
{
    Q_OBJECT

private slots:
    // A full take-over, answered Yes: what each table receives.
    void answeredYes()
    {
        Migration run;
        const Sql indexes("SELECT name || ': ' || ifnull(sql, '(key)') FROM sqlite_master "
                          "WHERE type = 'index' ORDER BY name");
        const QStringList shippedIndexes = run.Column(indexes);
        PredecessorDatabase &old = run.predecessor;
        // The log rows are added in the order 3, 1, 2, so keys taken from the row order would not
        // match. The 300 characters exceed the 255 that are kept.
        old.Add(u"transmission_log"_s,
                {{u"Log_Sequence"_s, 3},
                 {u"Time_Of_Event"_s, Received},
                 {u"Run_Number"_s, 7},
                 {u"Event_Code"_s, 32},
                 {u"Event_Text"_s, QString(300, u'e')}});
        // This row has no Run_Number and is expected to arrive with 0.
        old.Add(u"transmission_log"_s, {{u"Log_Sequence"_s, 1}, {u"Event_Text"_s, u"first"_s}});
        old.Add(u"transmission_log"_s, {{u"Log_Sequence"_s, 2}, {u"Run_Number"_s, 7}});
        // Answered, outstanding (prepared, sent), and never prepared.
        old.Add(u"vq3_enquiries"_s,
                {{u"Line_Reference"_s, 57},
                 {u"VRM"_s, u"ab 12 cde"_s},
                 {u"When_Prepared"_s, Received},
                 {u"When_Sent"_s, Received},
                 {u"Response_Received"_s, 1},
                 {u"Enquiry_Reference"_s, u"REF57"_s},
                 {u"Hardcopy_Response"_s, true}});
        // Number 12 has only a prepared time and 13 only a sent time, so each adds one to its own
        // count in the question, and neither is copied.
        old.Add(u"vq3_enquiries"_s, {{u"Line_Reference"_s, 12}, {u"When_Prepared"_s, Received}});
        old.Add(u"vq3_enquiries"_s, {{u"Line_Reference"_s, 13}, {u"When_Sent"_s, Received}});
        // With neither time set the enquiry is not outstanding. It is copied without being
        // mentioned, and as it has no reference of its own, it shows what is filled in for one.
        old.Add(u"vq3_enquiries"_s, {{u"Line_Reference"_s, 20}, {u"VRM"_s, u"x1"_s}});
        old.Add(u"vq7_Responses"_s,
                {{u"Line_Reference"_s, 9},
                 {u"VRM"_s, u"AB12CDE"_s},
                 {u"Number_Of_Keepers"_s, 3},
                 {u"Keeper_Name_1"_s, u"J Smith"_s}});
        // The lower number comes second, so the counter has to follow the highest number and not
        // the last row.
        old.Add(u"vq7_Responses"_s, {{u"Line_Reference"_s, 5}, {u"VRM"_s, u"X1"_s}});
        // Response 9 was waiting for export; 77 was never copied.
        old.Add(u"Export_Responses"_s, {{u"Line_Reference"_s, 9}});
        // No response has the number 77. The entry must be passed over without an error and
        // without creating a row.
        old.Add(u"Export_Responses"_s, {{u"Line_Reference"_s, 77}});
        // Two statements of one transaction date, the second waiting.
        const QDateTime day(QDate(2016, 4, 1), QTime(0, 0));
        old.Add(u"Deb_Debit_Statements"_s,
                {{u"Control_Reference"_s, 7},
                 {u"When_Received"_s, Received},
                 {u"Transaction_Date"_s, day},
                 {u"Total_Amount_Of_Debit"_s, qint64(123400)}});
        old.Add(u"Deb_Debit_Statements"_s,
                {{u"Control_Reference"_s, 8},
                 {u"When_Received"_s, Received},
                 {u"Transaction_Date"_s, day},
                 {u"Rate_Of_Charge"_s, qint64(25000)}});
        old.Add(u"Export_Debit_Statements"_s,
                {{u"Control_Reference"_s, 8}, {u"When_Received"_s, Received}});
        // Statement 7 was received at a known time, but this entry has none, so the two do not
        // match. Statement 7 therefore gets an export date, while 8, whose entry has both values,
        // does not.
        old.Add(u"Export_Debit_Statements"_s, {{u"Control_Reference"_s, 7}});
        old.Add(u"IE_Parameters"_s,
                {{u"IE_Account_Code"_s, u"ACC1"_s}, {u"IE_User_ID"_s, u"U1"_s}});
        old.Add(u"IE_Parameters"_s,
                {{u"IE_Account_Code"_s, u"ACC3"_s}, {u"IE_User_ID"_s, u"U3"_s}});
        // The account is taken from the last row that has both an account code and a user ID. ACC4
        // has no user ID, so ACC3.U3 is expected although ACC4 comes later.
        old.Add(u"IE_Parameters"_s, {{u"IE_Account_Code"_s, u"ACC4"_s}});

        // The presenter must exist and have its answer before Run(), because the question is asked
        // in the middle of the run.
        ScriptedMessagePresenter boxes;
        boxes.ScriptAnswer(MsgBoxAnswer::Yes);
        QCOMPARE(run.Run(), QString());
        QCOMPARE(boxes.Boxes().size(), 1);
        // The carriage return ends the part with the counts; other tests cut the text there to
        // compare that part alone.
        QCOMPARE(
            boxes.Boxes().at(0).text,
            u"There are 1 Enquiry recorded for sending but not sent and \n1 Enquiry recorded as "
            "sent but not received.\rTo cancel the upgrade so that you can process these "
            "Enquiries click No, to continue with the upgrade and NOT import these enquiries, "
            "click Yes\nContinue with the upgrade?"_s);

        // The log, by its predecessor numbers, the text cut to 255.
        QCOMPARE(run.Column("SELECT LogId FROM Transmission_Log ORDER BY LogId"),
                 (QStringList{u"L000000001"_s, u"L000000002"_s, u"L000000003"_s}));
        QCOMPARE(run.Column("SELECT Run_Number FROM Transmission_Log ORDER BY LogId"),
                 (QStringList{u"0"_s, u"7"_s, u"7"_s}));
        QCOMPARE(
            run.Value("SELECT length(Event_Text) FROM Transmission_Log WHERE LogId = 'L000000003'")
                .toInt(),
            255);
        QCOMPARE(run.Counter("Transmission_Log"), u"4"_s);

        // The enquiries that were neither waiting nor outstanding.
        QCOMPARE(run.Column("SELECT VQ3ID FROM VQ3_Enquiries ORDER BY VQ3ID"),
                 (QStringList{u"VQ0000000020"_s, u"VQ0000000057"_s}));
        // Spaces are removed and letters made upper case: "ab 12 cde" becomes AB12CDE.
        QCOMPARE(run.Column("SELECT VRM FROM VQ3_Enquiries ORDER BY VQ3ID"),
                 (QStringList{u"X1"_s, u"AB12CDE"_s}));
        // An enquiry without a reference gets "QC3:" and its new key; one that has a reference
        // keeps it.
        QCOMPARE(run.Column("SELECT Enquiry_Reference FROM VQ3_Enquiries ORDER BY VQ3ID"),
                 (QStringList{u"QC3:VQ0000000020"_s, u"REF57"_s}));
        // No ORDER BY is needed, as both rows have to give the same text.
        QCOMPARE(run.Column("SELECT EnquirerName || '/' || EnquiryCodeDesc FROM VQ3_Enquiries"),
                 (QStringList{u"PARTY01/PARTY01"_s, u"PARTY01/PARTY01"_s}));
        // The highest number copied is 57, so the next is 58.
        QCOMPARE(run.Counter("VQ3_Enquiries"), u"58"_s);

        // Every response, the one waiting for export without an export date.
        QCOMPARE(run.Column("SELECT VQ7ID || ' ' || ifnull(OxaExportedDate, '<null>') FROM "
                            "VQ7_Responses ORDER BY VQ7ID"),
                 (QStringList{u"VR0000000005 2016-05-20 00:00:00"_s, u"VR0000000009 <null>"_s}));
        QCOMPARE(
            run.Value("SELECT Number_Of_Keepers FROM VQ7_Responses WHERE VQ7ID = 'VR0000000009'")
                .toInt(),
            3);
        QCOMPARE(run.Counter("VQ7_Responses"), u"10"_s);

        // Both statements, the waiting one without an export date.
        QCOMPARE(
            run.Column("SELECT DebId || ' ' || Control_Reference || ' ' || "
                       "ifnull(OxaExportedDate, '<null>') FROM Debit_Statements ORDER BY DebId"),
            (QStringList{u"DS0000000001 7 2016-05-20 00:00:00"_s, u"DS0000000002 8 <null>"_s}));
        QCOMPARE(run.Counter("Debit_Statements"), u"3"_s);

        // The administrator, renamed, with the predecessor's password.
        User administrator;
        // Finding the user under the new name with the old key US000001 shows that the shipped row
        // was renamed and no second user added.
        administrator.SetDataSource(CurrentDatabase);
        administrator.LoadByUserName(u"PARTY01"_s);
        QVERIFY(!administrator.IsNew());
        QCOMPARE(administrator.UserId(), u"US000001"_s);
        QVERIFY(administrator.CheckPassword(u"Secret12"_s));
        // What is stored is a salted hash, so the check above has to go through CheckPassword()
        // and cannot compare text.
        QVERIFY(run.Value("SELECT UPassword FROM USERS WHERE UserId = 'US000001'")
                    .toString()
                    .startsWith(u"PBKDF2-SHA256$"_s));

        // The last part, 5113, is four columns run together: 5 days and 1 for DuplicatesToFile
        // from the settings, then 1 for LegacyExport and 3 for ExportFormat. Comparing with a list
        // of one entry also shows that the table still has a single row.
        QCOMPARE(run.Column("SELECT Party_Name || '|' || VQ3_Control_Reference || '|' || "
                            "VQ3_Maintenance_Term || VQ3_Maintenance_Period || '|' || "
                            "TransLog_Maintenance_Term || TransLog_Maintenance_Period || '|' || "
                            "DuplicateNumberOfDays || DuplicatesToFile || LegacyExport || "
                            "ExportFormat FROM System_Parameters"),
                 QStringList{u"Acme Parking Ltd|4242|6Month|40Day|5113"_s});

        QCOMPARE(run.Column("SELECT Id || ' ' || UserName || ' ' || ifnull(QPassword, '<null>') "
                            "FROM QUARN_PARAMETERS"),
                 QStringList{u"QP000001 ACC3.U3 <null>"_s});

        // The order is part of the check: the export dates are cleared after the rows they belong
        // to are copied, and the commit comes after every change.
        QCOMPARE(ProgressLines(run.lines),
                 (QStringList{u"Starting Database update to Quarn Version 1"_s,
                              u"Compacting OXA2 Database"_s,
                              u"Copying Transmission log"_s,
                              u"Copying VQ3 Enquiries data"_s,
                              u"Copying VQ7 Response data"_s,
                              u"Clearing export date for VQ7s not yet exported"_s,
                              u"Copying data from Debit Statement table"_s,
                              u"Clearing export date for Debit Statements not yet exported"_s,
                              u"Changing Admin user name"_s,
                              u"Updating System Table"_s,
                              u"Setting QUARN Parameters"_s,
                              u"Commiting changes"_s,
                              u"Upgrade changes done"_s}));

        // Every index as shipped, and each holding every row.
        QCOMPARE(run.Column(indexes), shippedIndexes);
        QCOMPARE(run.Value("PRAGMA integrity_check").toString(), u"ok"_s);
    }

    // Answered No, nothing of the run stays: every row and every key counter
    // is as it was, and the log says why.
    void answeredNo()
    {
        Migration run;
        // The log row would be copied if the run went on, so its absence afterwards means
        // something.
        run.predecessor.Add(u"transmission_log"_s, {{u"Log_Sequence"_s, 1}});
        run.predecessor.Add(u"vq3_enquiries"_s,
                            {{u"Line_Reference"_s, 1}, {u"When_Prepared"_s, Received}});
        run.predecessor.Add(u"vq3_enquiries"_s,
                            {{u"Line_Reference"_s, 2}, {u"When_Prepared"_s, Received}});
        // The dump is taken after the Migration is set up, so that it differs from the later one
        // only by what the run did.
        const QStringList before = DatabaseDump(*CurrentDatabase);
        ScriptedMessagePresenter boxes;
        boxes.ScriptAnswer(MsgBoxAnswer::No);
        QCOMPARE(run.Run(), u"User cancelled because of outstanding VQ3"_s);
        QCOMPARE(run.source, u"DoAnyChangesV3"_s);
        // Only the text before the carriage return is compared. With two enquiries the plural is
        // used, and with none sent the second half of the sentence is left out.
        QCOMPARE(boxes.Boxes().at(0).text.section(u'\r', 0, 0),
                 u"There are 2 Enquiries recorded for sending but not sent"_s);
        QCOMPARE(DatabaseDump(*CurrentDatabase), before);
        // No "Copying" line appears, so the question comes before the first table is copied.
        QCOMPARE(run.lines,
                 (QStringList{u"Starting Database update to Quarn Version 1"_s,
                              u"Compacting OXA2 Database"_s,
                              u"Rolling back changes "_s,
                              u"Database upgrade error thrown: User cancelled because of "
                              "outstanding VQ3"_s}));
    }

    void outstandingQuestion_data()
    {
        // The first two columns say how many enquiries of each kind to add. An empty prompt means
        // that no box may appear.
        QTest::addColumn<int>("prepared");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("none") << 0 << 0 << QString();
        QTest::newRow("prepared-only")
            << 1 << 0 << u"There are 1 Enquiry recorded for sending but not sent"_s;
        QTest::newRow("sent-only")
            << 0 << 3 << u"There are 3 Enquiries recorded as sent but not received."_s;
    }
    void outstandingQuestion()
    {
        QFETCH(int, prepared);
        QFETCH(int, sent);
        QFETCH(QString, prompt);
        Migration run;
        // Numbers run on through both loops, so no two enquiries share a key.
        int number = 1;
        for (int i = 0; i < prepared; ++i)
            run.predecessor.Add(u"vq3_enquiries"_s,
                                {{u"Line_Reference"_s, number++}, {u"When_Prepared"_s, Received}});
        for (int i = 0; i < sent; ++i)
            run.predecessor.Add(u"vq3_enquiries"_s,
                                {{u"Line_Reference"_s, number++}, {u"When_Sent"_s, Received}});
        // The number is not raised here, so it still names this enquiry at the end. In the row
        // with three sent enquiries those take 1 to 3 and this one is 4.
        run.predecessor.Add(u"vq3_enquiries"_s, {{u"Line_Reference"_s, number}});
        ScriptedMessagePresenter boxes;
        // An answer is scripted in every case, including the one where the question must not be
        // asked; there the empty list of boxes is the proof.
        boxes.ScriptAnswer(MsgBoxAnswer::Yes);
        QCOMPARE(run.Run(), QString());
        if (prompt.isEmpty()) {
            QVERIFY(boxes.Boxes().isEmpty());
        } else {
            QCOMPARE(boxes.Boxes().size(), 1);
            QCOMPARE(boxes.Boxes().at(0).text.section(u'\r', 0, 0), prompt);
            // With No as the default, a hasty Enter does not drop the outstanding enquiries.
            QCOMPARE(boxes.Boxes().at(0).defaultButton, 2); // No
        }
        // Only the enquiry that was neither waiting nor outstanding.
        QCOMPARE(run.Column("SELECT VQ3ID FROM VQ3_Enquiries"),
                 QStringList{u"VQ%1"_s.arg(number, 10, 10, QLatin1Char('0'))});
    }

    // A value that does not convert costs its property, not its row: the
    // record is copied with the default, and the log gets the table's prefix
    // and the last error of the row.
    void valuesThatDoNotConvert()
    {
        Migration run;
        // Two values of this row are not numbers, yet only one log line is expected for it,
        // because the log gets the last error of a row.
        run.predecessor.Add(u"vq7_Responses"_s,
                            {{u"Line_Reference"_s, 4},
                             {u"Number_Of_Keepers"_s, u"abc"_s},
                             {u"Control_Reference"_s, u"x"_s},
                             {u"VRM"_s, u"AB1"_s}});
        // 70000 is a number but too large for the property, so the log says Overflow and not Type
        // mismatch.
        run.predecessor.Add(u"vq7_Responses"_s,
                            {{u"Line_Reference"_s, 5}, {u"Number_Of_Keepers"_s, 70000}});
        run.predecessor.Add(u"transmission_log"_s,
                            {{u"Log_Sequence"_s, 1}, {u"Time_Of_Event"_s, u"yesterday"_s}});
        // The row added by the constructor is removed first, so that the changed one below is the
        // only one.
        run.predecessor.Clear(u"System_Parameters"_s);
        QVariantMap parameters = PredecessorParameters();
        parameters.insert(u"VQ3_Maintenance_Term"_s, 99999);
        // A missing value is not an error and adds no log line. Without the party code the
        // responses get "not used" as the enquirer name.
        parameters.insert(u"Party_Code"_s, QVariant());
        parameters.insert(u"Password"_s, QVariant());
        run.predecessor.Add(u"System_Parameters"_s, parameters);
        // No presenter is needed, as there are no enquiries to ask about.
        QCOMPARE(run.Run(), QString());

        // The two spaces after VR0000000005 enclose its empty VRM. The numbers that could not be
        // converted appear as 0, while AB1 in the same row as two of them is kept.
        QCOMPARE(
            run.Column(
                "SELECT VQ7ID || ' ' || ifnull(VRM, '') || ' ' || Number_Of_Keepers || ' ' || "
                "Control_Reference || ' ' || EnquirerName FROM VQ7_Responses ORDER BY VQ7ID"),
            (QStringList{u"VR0000000004 AB1 0 0 not used"_s, u"VR0000000005  0 0 not used"_s}));
        // The row is copied although its time could not be read.
        QCOMPARE(run.Value("SELECT count(*) FROM Transmission_Log").toInt(), 1);
        // The term kept its shipped value; the administrator keeps its name.
        QCOMPARE(run.Value("SELECT VQ3_Maintenance_Term FROM System_Parameters").toInt(), 3);
        QCOMPARE(run.Value("SELECT UserName FROM USERS WHERE UserId = 'US000001'"),
                 QVariant(u"Admin"_s));

        QStringList errors;
        for (const QString &line : std::as_const(run.lines)) {
            if (line.startsWith(u"Database error"_s))
                errors << line;
        }
        // Five values fail but four lines are expected, since two of them share a response row.
        // The lines follow the order in which the tables are handled: log, responses, then
        // parameters. The table names are spelled as the log writes them.
        QCOMPARE(errors,
                 (QStringList{u"Database error while copying Transmision_log: Type mismatch"_s,
                              u"Database error while copying VQ7_Response table: Type mismatch"_s,
                              u"Database error while copying VQ7_Response table: Overflow"_s,
                              u"Database error while reading system parameters: Overflow"_s}));
    }

    // Rows come in any order; the keys follow their numbers, and the counter
    // ends above the highest, also after a row without a number.
    void countersEndAboveTheHighestKey()
    {
        Migration run;
        // The first row brings the counter to 31. The row without a usable number takes 31 as its
        // key, and the 2 that follows must not pull the counter back, so it ends at 32.
        run.predecessor.Add(u"vq7_Responses"_s, {{u"Line_Reference"_s, 30}});
        run.predecessor.Add(u"vq7_Responses"_s, {{u"Line_Reference"_s, u"none"_s}});
        run.predecessor.Add(u"vq7_Responses"_s, {{u"Line_Reference"_s, 2}});
        QCOMPARE(run.Run(), QString());
        QCOMPARE(run.Column("SELECT VQ7ID FROM VQ7_Responses ORDER BY VQ7ID"),
                 (QStringList{u"VR0000000002"_s, u"VR0000000030"_s, u"VR0000000031"_s}));
        QCOMPARE(run.Counter("VQ7_Responses"), u"32"_s);
    }

    // The one server-account row is updated when there is one (its password
    // kept), inserted when there is none, and left alone without a user name.
    void serverAccount_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<bool>("qualifying");
        // The text is the key, the user name and the password of the stored account; an empty text
        // means that no row may exist.
        QTest::addColumn<QString>("expected");
        QTest::newRow("inserted") << false << true << u"QP000001 ACC.U1 <null>"_s;
        QTest::newRow("updated") << true << true << u"QP000001 ACC.U1 Passw0rd"_s;
        QTest::newRow("untouched") << true << false << u"QP000001 OLD.USER Passw0rd"_s;
        QTest::newRow("none") << false << false << QString();
    }
    void serverAccount()
    {
        QFETCH(bool, existing);
        QFETCH(bool, qualifying);
        QFETCH(QString, expected);
        Migration run;
        if (existing) {
            // The account is saved before the run through the same class the test reads it back
            // with, and as the first row it gets the key QP000001.
            QuarnParameters account;
            account.SetDataSource(CurrentDatabase);
            account.SetUserName(u"OLD.USER"_s);
            account.SetPassword(u"Passw0rd"_s);
            account.Apply();
        }
        if (qualifying)
            run.predecessor.Add(u"IE_Parameters"_s,
                                {{u"IE_Account_Code"_s, u"ACC"_s}, {u"IE_User_ID"_s, u"U1"_s}});
        QCOMPARE(run.Run(), QString());
        // A fresh object is loaded so that the check sees the stored row and not values left from
        // the setup.
        QuarnParameters account;
        account.SetDataSource(CurrentDatabase);
        account.Load();
        // IsNew() after Load() means that no row was found. An account without a password is shown
        // as "<null>", which tells an inserted row from an updated one.
        const QString stored =
            account.IsNew()
                ? QString()
                : account.ID() + u" "_s + account.UserName() + u" "_s
                      + (account.Password().isEmpty() ? u"<null>"_s : account.Password());
        QCOMPARE(stored, expected);
        // The count rules out that the update added a second row beside the old one.
        QCOMPARE(run.Value("SELECT count(*) FROM QUARN_PARAMETERS").toInt(),
                 expected.isEmpty() ? 0 : 1);
    }

    // A failure halfway (a save that collides) leaves nothing of the run.
    void failureRollsBackEverything_data()
    {
        QTest::addColumn<bool>("emptyParameters");
        // Here two responses share the number 1, so both want the key VR0000000001 and the second
        // save fails.
        QTest::newRow("colliding-responses") << false;
        // Here the predecessor has no System_Parameters row at all.
        QTest::newRow("no-system-parameters") << true;
    }
    void failureRollsBackEverything()
    {
        QFETCH(bool, emptyParameters);
        Migration run;
        // The log and the enquiries are copied before the responses, so when the responses collide
        // there are changes that have to be undone. The enquiry has no prepared or sent time, so
        // no question is asked.
        run.predecessor.Add(u"transmission_log"_s, {{u"Log_Sequence"_s, 1}});
        run.predecessor.Add(u"vq3_enquiries"_s, {{u"Line_Reference"_s, 1}});
        run.predecessor.Add(u"vq7_Responses"_s, {{u"Line_Reference"_s, 1}});
        if (emptyParameters)
            run.predecessor.Clear(u"System_Parameters"_s);
        else
            run.predecessor.Add(u"vq7_Responses"_s, {{u"Line_Reference"_s, 1}});
        const QStringList before = DatabaseDump(*CurrentDatabase);
        // Only the presence of an error is checked, because the two cases fail with different
        // texts.
        QVERIFY(!run.Run().isEmpty());
        QCOMPARE(DatabaseDump(*CurrentDatabase), before);
        QVERIFY(run.lines.contains(u"Rolling back changes "_s));
        // A transaction left open would hold back later work on the connection, so the rollback
        // must have ended it.
        QVERIFY(!CurrentDatabase->IsInTransaction());
    }

    // A statement row that stops the copy is named as enquiries and
    // responses are (statements carry no number: by control reference, time
    // received and place in the table), and nothing of the run stays.
    void statementRowThatStopsTheCopyIsNamed()
    {
        Migration run;
        run.predecessor.Add(u"Deb_Debit_Statements"_s,
                            {{u"Control_Reference"_s, 7}, {u"When_Received"_s, Received}});
        run.predecessor.Add(u"Deb_Debit_Statements"_s,
                            {{u"Control_Reference"_s, 12}, {u"When_Received"_s, Received}});
        // The database refuses the second copy, as a key held already would.
        CurrentDatabase->Execute(
            "CREATE TRIGGER RefuseTwelve BEFORE INSERT ON Debit_Statements "
            "WHEN NEW.Control_Reference = 12 BEGIN SELECT RAISE(ABORT, 'refused'); END");
        const QStringList before = DatabaseDump(*CurrentDatabase);
        const QString failure = run.Run();
        // Rows are counted from 1, so the second statement is row 2. Only the start is compared,
        // since the database's own message follows the colon; a failing check prints the whole
        // text.
        QVERIFY2(failure.startsWith(u"Could not copy the row of Deb_Debit_Statements with the "
                                    "Control_Reference 12 received 2016-04-02 10:00:05 (row 2) "
                                    "into Debit_Statements: "_s),
                 qPrintable(failure));
        QCOMPARE(DatabaseDump(*CurrentDatabase), before);
    }

    // A statement received in the hour the clocks repeat when summer time
    // ends keeps its place in the queue for export whatever rows come
    // before it in either table: the statements and the list of those
    // waiting are matched by the reading both kept.
    void statementInTheRepeatedHourStaysWaiting_data()
    {
        // The times are given as text, because a reading such as 01:30 does not say which of the
        // two passes through the hour it belongs to.
        QTest::addColumn<QString>("statementBefore");
        QTest::addColumn<QString>("waitingBefore");
        const QString summer = u"2016-07-01 10:00:00"_s;
        const QString winter = u"2016-12-01 10:00:00"_s;
        // These two lie directly at the edges of the repeated hour: the last second before 01:00
        // and the first moment after it, at 02:00.
        const QString beforeTheChange = u"2016-10-30 00:59:59"_s;
        const QString afterTheChange = u"2016-10-30 02:00:00"_s;
        QTest::newRow("summer, winter") << summer << winter;
        QTest::newRow("winter, summer") << winter << summer;
        QTest::newRow("before the change, after it") << beforeTheChange << afterTheChange;
        QTest::newRow("after the change, before it") << afterTheChange << beforeTheChange;
    }
    void statementInTheRepeatedHourStaysWaiting()
    {
        QFETCH(QString, statementBefore);
        QFETCH(QString, waitingBefore);
        // On this date British clocks go back from 02:00 to 01:00, so 01:30 occurs twice.
        const QString repeated = u"2016-10-30 01:30:00"_s;
        Migration run;
        // Statement 1 has no entry in the waiting list, and entry 2 further down has no statement.
        // They are there to be read before the pair with reference 3, which is the one under test.
        run.predecessor.Add(u"Deb_Debit_Statements"_s,
                            {{u"Control_Reference"_s, 1}, {u"When_Received"_s, statementBefore}});
        run.predecessor.Add(u"Deb_Debit_Statements"_s,
                            {{u"Control_Reference"_s, 3}, {u"When_Received"_s, repeated}});
        run.predecessor.Add(u"Export_Debit_Statements"_s,
                            {{u"Control_Reference"_s, 2}, {u"When_Received"_s, waitingBefore}});
        run.predecessor.Add(u"Export_Debit_Statements"_s,
                            {{u"Control_Reference"_s, 3}, {u"When_Received"_s, repeated}});
        QCOMPARE(run.Run(), QString());
        // Statement 1 gets the export date and 3 does not. The received times are compared as text
        // too, so a shift of an hour in either would show.
        QCOMPARE(run.Column("SELECT Control_Reference || ' ' || When_Received || ' ' || "
                            "ifnull(OxaExportedDate, '<null>') FROM Debit_Statements ORDER BY "
                            "Control_Reference"),
                 (QStringList{u"1 "_s + statementBefore + u" 2016-05-20 00:00:00"_s,
                              u"3 "_s + repeated + u" <null>"_s}));
    }

    // The working copy is read a batch of rows at a time: whatever the size
    // of the batch (one row, a table's exact multiple, larger than any
    // table), the database and the log end as the whole tables read at once
    // leave them, row order, keys, counters, export marks and fill errors
    // included; empty tables included.
    void sameResultWhateverTheBatch_data()
    {
        // The batch sizes are set against the tables filled below, which have 4 rows, 6 for the
        // enquiries and 2 for the accounts.
        QTest::addColumn<qsizetype>("batchRows");
        QTest::newRow("one row") << qsizetype(1);
        // Two divides each of those counts, so a table's last batch is full and nothing follows
        // it.
        QTest::newRow("exact multiple") << qsizetype(2);
        // Three splits the tables of four rows into 3 and 1, while the six enquiries fill exactly
        // two batches.
        QTest::newRow("across the numbers") << qsizetype(3);
    }
    void sameResultWhateverTheBatch()
    {
        QFETCH(qsizetype, batchRows);
        // Both runs are filled by the same code, so a difference in the outcome can come only from
        // the batch size.
        const auto fill = [](PredecessorDatabase &old) {
            for (const QVariant &sequence :
                 {QVariant(4), QVariant(u"x"_s), QVariant(1), QVariant(3)})
                old.Add(u"transmission_log"_s,
                        {{u"Log_Sequence"_s, sequence}, {u"Event_Text"_s, sequence.toString()}});
            // Each of these has been sent and answered, so all are copied and no question
            // interrupts the run.
            for (int number : {40, 7, 22, 8, 15, 3})
                old.Add(u"vq3_enquiries"_s,
                        {{u"Line_Reference"_s, number},
                         {u"VRM"_s, u"AB%1CDE"_s.arg(number)},
                         {u"When_Sent"_s, Received},
                         {u"Response_Received"_s, 1}});
            // Unordered, one without a number, one negative, one whose
            // keepers do not convert.
            for (const QVariant &number :
                 {QVariant(9), QVariant(u"none"_s), QVariant(2), QVariant(-5)})
                old.Add(u"vq7_Responses"_s,
                        {{u"Line_Reference"_s, number},
                         {u"VRM"_s, u"R"_s + number.toString()},
                         {u"Number_Of_Keepers"_s, u"many"_s}});
            // Waiting for export: a copied number, the negative one, one
            // not copied.
            for (int number : {2, -5, 77, 9})
                old.Add(u"Export_Responses"_s, {{u"Line_Reference"_s, number}});
            // The account that counts is in the first row and the second lacks a user ID. With one
            // row to a batch, the result must survive a later batch that offers nothing.
            old.Add(u"IE_Parameters"_s,
                    {{u"IE_Account_Code"_s, u"ACC"_s}, {u"IE_User_ID"_s, u"U1"_s}});
            old.Add(u"IE_Parameters"_s, {{u"IE_Account_Code"_s, u"ACC"_s}});
        };
        // Message references are new GUIDs and a password hash takes a new
        // salt in every run.
        const auto outcome = [](Migration &run) {
            static const QRegularExpression guid(u"\\{[0-9A-Fa-f-]{36}\\}"_s);
            static const QRegularExpression hash(u"PBKDF2-SHA256\\$[^|]*"_s);
            // The two kinds of random value are replaced by fixed words, or no two runs would be
            // equal. The hash pattern stops at the next "|", so the text after it is still
            // compared.
            QStringList dump = DatabaseDump(*CurrentDatabase);
            dump.replaceInStrings(guid, u"{guid}"_s);
            dump.replaceInStrings(hash, u"{hash}"_s);
            // The log lines are added to the dump, so the order and number of messages must agree
            // as well.
            return dump + run.lines;
        };
        QStringList whole;
        {
            // The inner block ends this Migration before the next one is made. Its destructor
            // resets the shared clock, which would undo the pinned time of a second Migration
            // already built.
            Migration run;
            fill(run.predecessor);
            // 1000 is more than any table holds, so each is read in a single batch; this is the
            // result the others are measured against.
            QCOMPARE(run.Run(false, 1000), QString());
            // Numbers 2 and 9 keep their keys. The row with "none" takes the next key, 10, and the
            // one with -5 takes 11. The waiting list names 2, -5 and 9, so -5 must be found under
            // its new key and keep a null date, while 10 gets the export date.
            QCOMPARE(run.Column("SELECT VQ7ID || ' ' || ifnull(OxaExportedDate, '<null>') FROM "
                                "VQ7_Responses ORDER BY VQ7ID"),
                     (QStringList{u"VR0000000002 <null>"_s,
                                  u"VR0000000009 <null>"_s,
                                  u"VR0000000010 2016-05-20 00:00:00"_s,
                                  u"VR0000000011 <null>"_s}));
            whole = outcome(run);
        }
        Migration run;
        fill(run.predecessor);
        QCOMPARE(run.Run(false, batchRows), QString());
        // The whole lists are compared, so a single row with another key, date or position fails
        // the test.
        QCOMPARE(outcome(run), whole);
    }

    // The same take-over from a Jet working copy.
    void fromJetFile()
    {
        Migration run;
        run.predecessor.Add(
            u"transmission_log"_s,
            {{u"Log_Sequence"_s, 8}, {u"Time_Of_Event"_s, Received}, {u"Event_Text"_s, u"sent"_s}});
        // The enquiry was sent and answered, so it is copied without a question and the test needs
        // no presenter.
        run.predecessor.Add(u"vq3_enquiries"_s,
                            {{u"Line_Reference"_s, 57},
                             {u"VRM"_s, u"ab 12 cde"_s},
                             {u"When_Sent"_s, Received},
                             {u"Response_Received"_s, 1}});
        run.predecessor.Add(u"Deb_Debit_Statements"_s,
                            {{u"Control_Reference"_s, 7},
                             {u"When_Received"_s, Received},
                             {u"Total_Amount_Of_Debit"_s, qint64(123456)}});
        // The entry matches its statement by reference and time, so both times must read alike
        // from the Jet file.
        run.predecessor.Add(u"Export_Debit_Statements"_s,
                            {{u"Control_Reference"_s, 7}, {u"When_Received"_s, Received}});
        // The argument makes Run() write the working copy with WriteJet(); the batch size stays at
        // its default.
        QCOMPARE(run.Run(true), QString());
        // The date and time must arrive to the second, as from a SQLite working copy.
        QCOMPARE(
            run.Column(
                "SELECT LogId || ' ' || Time_Of_Event || ' ' || Event_Text FROM Transmission_Log"),
            QStringList{u"L000000008 2016-04-02 10:00:05 sent"_s});
        QCOMPARE(run.Column("SELECT VQ3ID || ' ' || VRM || ' ' || When_Sent FROM VQ3_Enquiries"),
                 QStringList{u"VQ0000000057 AB12CDE 2016-04-02 10:00:05"_s});
        // The amount comes through unchanged, and the null date shows that the waiting entry was
        // matched.
        QCOMPARE(
            run.Column("SELECT Total_Amount_Of_Debit || ' ' || ifnull(OxaExportedDate, '<null>') "
                       "FROM Debit_Statements"),
            QStringList{u"123456 <null>"_s});
    }
};

// The class with Q_OBJECT is defined in this source file, so the code that moc generates for it is
// included after the class, where its full definition is known.
QUARN_TEST_GUILESS_MAIN(tst_PredecessorMigration)
#include "tst_PredecessorMigration.moc"
