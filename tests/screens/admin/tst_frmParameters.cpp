/*
 * Drives the administration screen through its own widgets and then checks the database, the files
 * on disk and the message boxes shown. A test usually puts rows or settings in place, opens the
 * screen through the fixture, fills in boxes, clicks a button and reads the result back from
 * storage rather than from the screen. Answers to modal dialogs and message boxes must be arranged
 * before the click that raises them, because the click does not return until the screen has dealt
 * with them. Run-wide state, such as the settings instance, the stop handler, the help file and
 * the program folder variable, is shared between tests, so what a test sets there must not outlive
 * it.
 */
#include "DatabaseHolder.h"
#include "DatabaseWaitAtTheScreen.h"
#include "FileContents.h"
#include "FileSizeLimit.h"
#include "ModalDriver.h"
#include "ParametersFixture.h"
#include "RecordingHelpViewer.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "foundation/ApplicationSettings.h"
#include "printing/HHelper.h"
#include "printing/HelpConstants.h"
#include "records/DebitStatement.h"
#include "records/VQ3.h"
#include "records/VQ7.h"
#include "screens/admin/TestModeSwitch.h"
#include "screens/operator/OperatorForms.h"

#include <QDir>
#include <QFileDialog>
#include <QStyle>
#include <QTabBar>

#include <optional>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// Rows written straight into the tables.
void StoredEnquiry(CDataBase &database,
                   const QString &id,
                   const QDateTime &sent,
                   bool isTest = false,
                   const QString &vrm = u"AB12CDE"_s)
{
    // The event date is taken from the sending time, so the two dates of a row cannot disagree.
    // The row is marked as answered, and isTest decides whether it counts as test data when test
    // mode is left or files are saved.
    database.Execute("INSERT INTO VQ3_Enquiries (VQ3ID, VRM, Date_Of_Event, When_Sent, "
                     "Response_Received, IsTest) VALUES ("
                     + Sql::Text(id) + ", " + Sql::Text(vrm) + ", " + Sql::Date(sent.date()) + ", "
                     + Sql::DateTime(sent) + ", 1, " + Sql::Flag(isTest) + ")");
}

// Same pattern as StoredEnquiry, with a fixed VRM because no test tells responses apart by it. The
// response date follows from the receiving time.
void StoredResponse(CDataBase &database,
                    const QString &id,
                    const QDateTime &received,
                    bool isTest = false)
{
    database.Execute("INSERT INTO VQ7_Responses (VQ7ID, VRM, When_Received, Date_Of_Response, "
                     "IsTest) VALUES ("
                     + Sql::Text(id) + ", 'AB12CDE', " + Sql::DateTime(received) + ", "
                     + Sql::Date(received.date()) + ", " + Sql::Flag(isTest) + ")");
}

// The charge period starts on the day of receipt, so one argument sets both dates and a test needs
// to think of one age only.
void StoredStatement(CDataBase &database,
                     const QString &id,
                     const QDateTime &received,
                     bool isTest = false)
{
    database.Execute("INSERT INTO Debit_Statements (DebId, When_Received, Charge_Period_Start, "
                     "IsTest) VALUES ("
                     + Sql::Text(id) + ", " + Sql::DateTime(received) + ", "
                     + Sql::Date(received.date()) + ", " + Sql::Flag(isTest) + ")");
}

// Only the key and the time vary. The run number, code and text are fixed, since the lines serve
// solely to be old or young enough for the log's removal.
void StoredLogLine(CDataBase &database, const QString &id, const QDateTime &when)
{
    database.Execute("INSERT INTO Transmission_Log (LogId, Time_Of_Event, Run_Number, "
                     "Event_Code, Event_Text) VALUES ("
                     + Sql::Text(id) + ", " + Sql::DateTime(when) + ", 1, 32, 'old')");
}

// Sorting by the one selected column makes the result independent of the order of insertion, so
// tests can compare it with a literal list. Table and key go through Sql::Name as identifiers, not
// as quoted text.
QStringList Keys(CDataBase &database, const char *table, const char *key)
{
    return QueryColumn(database,
                       "SELECT " + Sql::Name(QLatin1StringView(key)) + " FROM "
                           + Sql::Name(QLatin1StringView(table)) + " ORDER BY 1");
}

// Noon keeps a record half a day away from midnight on both sides, so a limit that falls on a
// neighbouring day cannot catch it by a few hours.
QDateTime At(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(12, 0));
}

// Answers the next folder dialogs in turn: a folder is chosen, an empty
// pick cancels. The titles are noted.
void AnswerFolderDialogs(QStringList &titles, QStringList picks)
{
    // The handler keeps titles by reference, so the caller's list must outlive the last dialog.
    // The picks are copied into it, and the lambda is mutable because it takes from its own copy.
    WhenModalShown<QFileDialog>([&titles, picks](QFileDialog *dialog) mutable {
        titles.append(dialog->windowTitle());
        // At least one pick must be given, since takeFirst needs a non-empty list. With the picks
        // A and empty, the first dialog takes A and arms a second handler with the empty one,
        // which then cancels.
        const QString pick = picks.takeFirst();
        // The next handler is armed before this dialog closes. Closing hands control back to the
        // screen, which may open its next dialog before the test code runs again.
        if (!picks.isEmpty())
            AnswerFolderDialogs(titles, picks);
        if (pick.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(pick);
        // QFileDialog declares accept as protected, while in QDialog it is public. The call is
        // virtual, so it still runs the file dialog's own version with its checks on the
        // selection.
        static_cast<QDialog *>(dialog)->accept();
    });
}

QStringList Texts(const ScriptedMessagePresenter &boxes)
{
    // Gives the texts in the order the boxes were recorded, so one comparison checks both the
    // wording and that no further box appeared.
    QStringList texts;
    for (const auto &box : boxes.Boxes())
        texts.append(box.text);
    return texts;
}

} // namespace

// Qt Test calls the private slots as test functions, with init and cleanup around each data row. A
// function ending in _data fills the table for the test of the same name, which fetches the
// columns by name and type.
class tst_frmParameters : public QObject
{
    Q_OBJECT

private slots:
    // A new fixture for each row, so settings and records stored by one test are not found by the
    // next.
    void init() { m_fixture = std::make_unique<ParametersFixture>(); }
    void cleanup()
    {
        // The stop handlers set by tests count in a local variable held by reference. That
        // variable is gone by now, so the handler is dropped before anything else runs.
        SetProgramStop({});
        // A failed check leaves its test at once, possibly with the screen still open. Forms are
        // unloaded while the fixture is still there, because they work on its database.
        UnloadAllForms();
        m_fixture.reset();
    }

    // Opened on the first tab with the stored settings; each tab its help.
    void opening()
    {
        // Odd stored values are set before the screen reads them: a batch size of 0, a negative
        // number of days and a period that is NULL. The checks below show which of them the screen
        // replaces.
        m_fixture->database->Execute(
            "UPDATE System_Parameters SET BatchSize=0, ExportFormat=3, DuplicateNumberOfDays=-1, "
            "VQ7_Maintenance_Term=6, VQ7_Maintenance_Period='Week', DEB_Maintenance_Period=NULL");
        const auto screen = m_fixture->Open();
        QVERIFY(screen);
        QCOMPARE(screen->windowTitle(), u"QUARN - ADMIN FUNCTIONS"_s);
        QTabWidget *tabs = Tabs(screen);
        QCOMPARE(tabs->currentIndex(), 0);
        QStringList captions;
        for (int tab = 0; tab < tabs->count(); ++tab)
            captions.append(tabs->tabText(tab));
        QCOMPARE(captions,
                 (QStringList{u"Data &Maintenance"_s,
                              u"&Quarn Service"_s,
                              u"&Enquirers"_s,
                              u"&Vehicle Blacklist"_s,
                              u"Users"_s,
                              u"Quarn Client"_s}));
        QCOMPARE(Find<QGroupBox>(screen, u"fraParams(5)"_s)->title(), u"QUARN Client"_s);

        // The stored 0 lies outside the range of 1 to 99 and is shown as 99. The -1 days below are
        // shown as stored, and the NULL period becomes Month.
        QCOMPARE(Box(screen, u"TxtBatchSize"_s)->text(), u"99"_s);
        // The stored format counts from one, the list from zero: the stored 3 selects the line at
        // index 2.
        QCOMPARE(List(screen, u"cboExportFileFormat"_s)->currentText(), u"Fixed length fields"_s);
        QCOMPARE(Box(screen, u"txtDuplicateDays"_s)->text(), u"-1"_s);
        QCOMPARE(Box(screen, u"txtVQ7Term"_s)->text(), u"6"_s);
        QCOMPARE(List(screen, u"cboVQ7Period"_s)->currentText(), u"Week"_s);
        QCOMPARE(List(screen, u"cboDEBPeriod"_s)->currentText(), u"Month"_s);
        QCOMPARE(Box(screen, u"txtPartyName"_s)->text(), u"Acme Group"_s);
        QCOMPARE(List(screen, u"cboRunMode"_s)->currentText(), u"NO"_s);
        // isHidden tells whether the box itself was hidden. isVisible would be false here in any
        // case, since the box lies on a tab that is not in front.
        QVERIFY(Box(screen, u"txtDuplicateFileLocation"_s)->isHidden());
        QCOMPARE(Find<QLabel>(screen, u"lblPasswordRule"_s)->text(),
                 u"Password must be between 8 and 15 characters long and contain at least 1 "
                 "digit, 1 capital letter and 1 small letter"_s);
        QCOMPARE(Find<QLabel>(screen, u"lblCommsLockInfo"_s)->text(),
                 u"Communications are not locked"_s);
        QVERIFY(Find<QPushButton>(screen, u"cmdUnlockComms"_s)->isHidden());
        for (const QString &name : {u"txtQuarnNewPassword"_s, u"txtConfirmQuarnPassword"_s}) {
            QLineEdit *box = Box(screen, name);
            QCOMPARE(box->echoMode(), QLineEdit::Password);
            // The echo mode alone leaves the masking character to the style, so the style is asked
            // for it as well. The hint is a character code, hence the comparison with an int.
            QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box),
                     int(u'*'));
        }

        // Every tab's caption is in sight, none behind scroll buttons.
        const QTabBar *bar = tabs->tabBar();
        // QRect::right is the last pixel inside the rectangle, so a tab that just fits ends at
        // width minus one. The strict comparison accepts that and refuses one pixel more.
        for (int tab = 0; tab < tabs->count(); ++tab)
            QVERIFY2(bar->tabRect(tab).right() < bar->width(), qPrintable(tabs->tabText(tab)));

        const QList<qint32> ids{7010, 7020, 7030, 7040, 7050, 7060};
        // The screen opens on tab 0, so walking from the last tab back makes each step a real
        // change of tab, the final one to 0 included. Going forwards, the first step would change
        // nothing.
        for (int tab = tabs->count() - 1; tab >= 0; --tab) {
            tabs->setCurrentIndex(tab);
            QCOMPARE(HelpContextId(Find<QPushButton>(screen, u"cmdHelp"_s)), ids.at(tab));
        }
    }

    // The longest enquirer name and an 80-character reason are cut inside
    // their boxes: the screen keeps the size it opened at on every tab.
    void keepsItsSizeWithLongValues()
    {
        // The long texts are stored before the screen opens, so the size it opens at is already
        // the one measured with them in place.
        m_fixture->StoredEnquirer(
            u"ZZ999"_s, u"NORTHAMPTONSHIRE COUNTY COUNCIL PARKING "_s, {{u"01PK"_s, true}});
        // There is no WHERE clause, so whichever reason is shown carries the long text.
        m_fixture->database->Execute(
            Sql("UPDATE ENQUIRY_REASON SET Description=")
            + Sql::Text(u"Contravention of the terms and conditions of parking on private land "
                        "at site 01"_s));
        const auto screen = m_fixture->Open();
        const QSize opened = screen->size();
        for (int tab = 0; tab < Tabs(screen)->count(); ++tab) {
            Tabs(screen)->setCurrentIndex(tab);
            // Layout changes arrive as posted events. Without this the size would be compared
            // before a tab had the chance to push the window wider.
            QApplication::processEvents();
            QCOMPARE(screen->size(), opened);
        }
    }

    // The Help button and F1 show the topic of the current tab.
    void helpFollowsTheTab()
    {
        const QString helpFile = m_fixture->folders.filePath(u"Quarn.qch"_s);
        // The contents do not matter, as the recording viewer notes topics instead of reading the
        // file.
        WriteFileContents(helpFile, "help");
        RecordingHelpViewer viewer;
        SetProgramHelpFile(helpFile);
        const auto screen = m_fixture->Open();
        Click(screen, u"cmdHelp"_s);
        Tabs(screen)->setCurrentIndex(frmParameters::UsersTab);
        // The key goes to the screen itself, not to the Help button, so this takes the second way
        // to the topic. The list below expects one topic from each way, in that order.
        QTest::keyClick(screen, Qt::Key_F1);
        // The help file setting belongs to the run and points into the fixture's folder. It is
        // cleared before the comparison because a failing QCOMPARE returns from the test at once.
        SetProgramHelpFile(QString());
        QCOMPARE(viewer.TopicsShown(), (QList<qint32>{7010, 7050}));
    }

    // Ticking "Export duplicates to a file" shows its folder.
    void duplicateFolderFollowsTheTick()
    {
        const auto screen = m_fixture->Open();
        Tabs(screen)->setCurrentIndex(frmParameters::QuarnClientTab);
        // Measured after the change of tab, so a difference later on can come only from the tick.
        const QSize size = screen->size();
        ClickTick(Tick(screen, u"chkDuplicatesToFile"_s));
        // Gives the layout time to react to the newly shown box and button before the size is
        // compared.
        QCoreApplication::processEvents();
        QCOMPARE(screen->size(), size);
        QVERIFY(!Box(screen, u"txtDuplicateFileLocation"_s)->isHidden());
        QVERIFY(!Find<QPushButton>(screen, u"cmdBrowse(2)"_s)->isHidden());
        ClickTick(Tick(screen, u"chkDuplicatesToFile"_s));
        // Unticking hides the box again, so its visibility follows the tick in both directions and
        // not just the first time.
        QVERIFY(Box(screen, u"txtDuplicateFileLocation"_s)->isHidden());
    }

    // Bespoke layout: a fourth line, chosen and fixed, saved as 4; a client
    // installation cannot change the test mode.
    void bespokeFormatAndClientInstallation()
    {
        // The format is offered because of this setting alone. The file is written, its location
        // set and the settings loaded before the screen opens, so the screen finds the fourth line
        // wanted.
        const QString ini = m_fixture->folders.filePath(u"bespoke.ini"_s);
        WriteFileContents(ini, "[System]\r\nBespokeImportFormat=Yes\r\n");
        ApplicationSettings &settings = ApplicationSettings::Instance();
        settings.SetV2IniLocation(ini);
        settings.Load();
        settings.SetProgramInstallMode(InstallMode::Client);
        const auto screen = m_fixture->Open();
        QComboBox *format = List(screen, u"cboExportFileFormat"_s);
        QCOMPARE(format->count(), 4);
        QCOMPARE(format->currentText(), u"Using bespoke format"_s);
        // The format is chosen by the settings file, so the administrator sees it but cannot pick
        // another. The row saved below still has to take it from the disabled list.
        QVERIFY(!format->isEnabled());
        QVERIFY(!List(screen, u"cboRunMode"_s)->isEnabled());
        Click(screen, u"cmdOk"_s);
        // The fourth line has index 3 and is stored as 4, the same counting from one as with the
        // ordinary formats.
        QCOMPARE(m_fixture->Stored().ExportFormat(), 4);
    }

    // The save checks the tabs from the current one on, round to the one
    // before it, and stops at the first that fails, bringing its tab to the
    // front with the focus on the value refused.
    void saveChecksInTabOrder_data()
    {
        // An empty setting means the enquiry term is made 0 and so refused on tab 0. A named
        // setting leaves that term valid and breaks something else, so each row has a known first
        // failure.
        QTest::addColumn<int>("fromTab");
        QTest::addColumn<QString>("batchSize");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<int>("tabAfter");
        QTest::addColumn<QString>("focus");
        const QStringList batch{u"Batch Size must be between 1 and 99"_s};
        const QStringList term{u"The enquiry maintenance period is invalid\r"
                               "The term value must be greater than zero"_s};
        // Starting on tab 3 the order is 3, 4, 5, 0, 1, 2. The batch size on tab 5 is met before
        // the term on tab 0, although both are wrong.
        QTest::newRow("from-blacklist-tab")
            << 3 << u"0"_s << QString() << batch << 5 << u"TxtBatchSize"_s;
        QTest::newRow("from-client-tab")
            << 5 << u"0"_s << QString() << batch << 5 << u"TxtBatchSize"_s;
        // The same two wrong values as above, but starting on tab 0 the term comes first and the
        // batch size is never reported.
        QTest::newRow("from-first-tab") << 0 << u"0"_s << QString() << term << 0 << u"txtVQ3Term"_s;
        // Tabs 4 and 5 pass, since a batch size of 50 is in range, and the check goes on round to
        // tab 0. This is the row that shows it does not end at the last tab.
        QTest::newRow("round-to-the-first-tab")
            << 4 << u"50"_s << QString() << term << 0 << u"txtVQ3Term"_s;
        // The order starts 1, 2: the missing default enquirer on tab 2 stops it, so the batch size
        // of 0 on tab 5 gets no box.
        QTest::newRow("enquirers-before-clients")
            << 1 << u"0"_s << u"no-default"_s << QStringList{u"No default enquirer is set"_s} << 2
            << u"cboReasonForEnquiry"_s;
        // From tab 3 the users on tab 4 come before the client settings on tab 5, so the missing
        // grant hides the wrong batch size.
        QTest::newRow("users-before-clients")
            << 3 << u"0"_s << u"not-granted"_s
            << QStringList{u"You must have an Admin user that can access all the enquirers."_s} << 4
            << u"lstUsers"_s;
        QTest::newRow("blank-company-name-from-enquirers-tab")
            << 2 << u"50"_s << u"no-company"_s << QStringList{u"Company Name cannot be blank"_s}
            << 5 << u"txtPartyName"_s;
        // Two failures on the same tab share one box, each on its own line, and the focus goes to
        // the first of them. Stopping at the first failing tab therefore does not mean stopping at
        // the first failing value.
        QTest::newRow("duplicate-days-before-batch-size")
            << 5 << u"0"_s << u"bad-days"_s
            << QStringList{u"Duplicate number of days must be between 0 and 99\r\n"
                           "Batch Size must be between 1 and 99"_s}
            << 5 << u"txtDuplicateDays"_s;
    }
    void saveChecksInTabOrder()
    {
        QFETCH(int, fromTab);
        QFETCH(QString, batchSize);
        QFETCH(QString, setting);
        QFETCH(QStringList, boxes);
        QFETCH(int, tabAfter);
        QFETCH(QString, focus);
        // The database is changed before the screen opens, so that the screen loads the broken
        // state. The settings typed into boxes are changed afterwards, further down.
        if (setting == u"no-default"_s)
            m_fixture->database->Execute("UPDATE ENQUIRER SET IsDefault=0");
        if (setting == u"not-granted"_s)
            m_fixture->database->Execute("DELETE FROM USER_ENQUIRER_LINK");
        const auto screen = m_fixture->Open();
        screen->activateWindow();
        // Filled in on a tab that may not be the starting one. The screen checks the boxes of the
        // other tabs as well, whether or not they have been shown.
        Box(screen, u"txtVQ3Term"_s)->setText(setting.isEmpty() ? u"0"_s : u"1"_s);
        Box(screen, u"TxtBatchSize"_s)->setText(batchSize);
        if (setting == u"no-company"_s)
            Box(screen, u"txtPartyName"_s)->clear();
        if (setting == u"bad-days"_s)
            Box(screen, u"txtDuplicateDays"_s)->setText(u"x"_s);
        // Set last, because the current tab at the moment of the click decides where the checking
        // starts.
        Tabs(screen)->setCurrentIndex(fromTab);
        ScriptedMessagePresenter messages;
        Click(screen, u"cmdOk"_s);
        QCOMPARE(Texts(messages), boxes);
        QCOMPARE(Tabs(screen)->currentIndex(), tabAfter);
        // Asks the window for its own focus child, so the result does not depend on which
        // application window is active.
        QCOMPARE(screen->focusWidget(), Find<QWidget>(screen, focus));
        QVERIFY(screen->isVisible());
        // The stored batch size is 99 beforehand and none of the rows types that value, so finding
        // it shows that nothing was written.
        QCOMPARE(m_fixture->Stored().BatchSize(), 99);
    }

    // Enquiries kept two months: the question; No saves nothing, Yes saves.
    void threeMonthQuestion()
    {
        const auto screen = m_fixture->Open();
        Box(screen, u"txtVQ3Term"_s)->setText(u"2"_s);
        // One day for the log raises no objection of its own: the question below speaks of the
        // enquiries alone.
        Box(screen, u"txtTransLogTerm"_s)->setText(u"1"_s);
        List(screen, u"cboTransLogPeriod"_s)->setCurrentIndex(0);
        ScriptedMessagePresenter messages;
        messages.ScriptAnswer(MsgBoxAnswer::No);
        Click(screen, u"cmdOk"_s);
        QCOMPARE(Texts(messages),
                 QStringList{u"You are obliged to keep the TORV data for 3 months\r"
                             "Enquiries will be removed before then\r\r"
                             "Do you want to use these maintenance period values anyway?"_s});
        // The second button is the default, so pressing Enter without reading does not agree to
        // the short term.
        QCOMPARE(messages.Boxes().at(0).defaultButton, 2);
        QCOMPARE(m_fixture->Stored().VQ3MaintenanceTerm(), 3);
        QVERIFY(screen->isVisible());

        // The same presenter goes on recording, and the typed values are still in the boxes.
        // Answering No leaves the screen ready for another try.
        messages.ScriptAnswer(MsgBoxAnswer::Yes);
        Click(screen, u"cmdOk"_s);
        QCOMPARE(m_fixture->Stored().VQ3MaintenanceTerm(), 2);
        QCOMPARE(m_fixture->Stored().TransLogMaintenancePeriod(), u"Day"_s);
        // The form may already be deleted after closing, and the guarded pointer is then null.
        // Either that or a hidden window counts as closed.
        QVERIFY(!screen || !screen->isVisible());
    }

    // OK stores every setting of both tabs, then the screen closes.
    void saveWritesTheSettings()
    {
        const auto screen = m_fixture->Open();
        // Four months is above the three that must be kept, so the save asks nothing and the list
        // of boxes stays empty.
        Box(screen, u"txtVQ3Term"_s)->setText(u"4"_s);
        Box(screen, u"txtVQ7Term"_s)->setText(u"20"_s);
        List(screen, u"cboVQ7Period"_s)->setCurrentIndex(1);
        Box(screen, u"txtDEBTerm"_s)->setText(u"5"_s);
        Box(screen, u"txtTransLogTerm"_s)->setText(u"9"_s);
        List(screen, u"cboTransLogPeriod"_s)->setCurrentIndex(0);
        Box(screen, u"txtPartyName"_s)->setText(u"Acme Holdings"_s);
        Tick(screen, u"chkCompactAtStatuo"_s)->setChecked(true);
        Tick(screen, u"chkDoMainentanceAtStartup"_s)->setChecked(true);
        // An emptied box is stored as 0 days, as checked below, and is not refused like text that
        // is no number.
        Box(screen, u"txtDuplicateDays"_s)->clear();
        Tick(screen, u"chkDuplicatesToPrint"_s)->setChecked(true);
        // The path is typed while the export to a file stays unticked. It must not reach the
        // database, so the stored report path is expected to be empty.
        Box(screen, u"txtDuplicateFileLocation"_s)->setText(u"/not/saved"_s);
        Tick(screen, u"chkOnlyCurrentDuplicate"_s)->setChecked(true);
        Tick(screen, u"chkImportVRMThatFail"_s)->setChecked(true);
        Tick(screen, u"chkExcludeQUARNDataInExport"_s)->setChecked(true);
        // Index 1 is the second line and is stored as 2.
        List(screen, u"cboExportFileFormat"_s)->setCurrentIndex(1);
        Box(screen, u"TxtBatchSize"_s)->setText(u"25"_s);
        Tick(screen, u"ChkTrimAsterisk"_s)->setChecked(true);
        ScriptedMessagePresenter messages;
        Click(screen, u"cmdOk"_s);

        QCOMPARE(Texts(messages), QStringList());
        // One copy of the stored settings is read after the save and serves the checks below, so
        // they describe the same state of the row.
        const SysParameters stored = m_fixture->Stored();
        QCOMPARE(stored.VQ3MaintenanceTerm(), 4);
        QCOMPARE(stored.VQ3MaintenancePeriod(), u"Month"_s);
        QCOMPARE(stored.VQ7MaintenanceTerm(), 20);
        QCOMPARE(stored.VQ7MaintenancePeriod(), u"Week"_s);
        QCOMPARE(stored.DEBMaintenanceTerm(), 5);
        QCOMPARE(stored.TransLogMaintenanceTerm(), 9);
        QCOMPARE(stored.TransLogMaintenancePeriod(), u"Day"_s);
        QCOMPARE(stored.PartyName(), u"Acme Holdings"_s);
        QVERIFY(stored.AutoCompactAtStartUp());
        QVERIFY(stored.AutoMaintenanceAtStartUp());
        QCOMPARE(stored.DuplicateNumberOfDays(), 0);
        QVERIFY(stored.DuplicatesToPrint());
        QVERIFY(!stored.DuplicatesToFile());
        QCOMPARE(stored.DuplicateReportPath(), QString());
        QVERIFY(stored.OnlyReportCurrentDuplicates());
        QVERIFY(stored.ImportAutoExecuteVQ3Errors());
        QVERIFY(stored.LegacyExport());
        QCOMPARE(stored.ExportFormat(), 2);
        QCOMPARE(stored.BatchSize(), 25);
        QVERIFY(stored.TrimAsterisk());
        // The run mode was not touched, and saving the other settings must not switch it.
        QVERIFY(!stored.RunningInTestMode());
        QVERIFY(!screen || !screen->isVisible());
        // Not visible is not enough: a form merely hidden would still be loaded and be found again
        // by name.
        QVERIFY(!IsFormLoaded(u"frmParameters"_s));
    }

    // OK while another program holds the database past the wait: one box
    // says so and nothing is written. OK again once it has let go saves,
    // with no word about what the database could not tell the first time.
    void okAgainAfterTheWaitRanOut()
    {
        const auto screen = m_fixture->Open();
        Box(screen, u"txtPartyName"_s)->setText(u"Acme Holdings"_s);
        ScriptedMessagePresenter messages;
        // The holder takes the database only once the screen is open, so the refusal meets the
        // save and not the loading of the screen.
        DatabaseHolder holder(m_fixture->database->Source(), DatabaseHolder::Writer, -1);
        QVERIFY(holder.TakeNow());
        // Keeps the time the save waits for the database short, so the test does not have to sit
        // through the full wait.
        ShortWait wait(*m_fixture->database);
        Click(screen, u"cmdOk"_s);
        // Kept for the comparison after the second OK. The presenter goes on collecting, so an
        // equal list then means that the second save added no box.
        const QStringList first = Texts(messages);
        QCOMPARE(first.size(), 1);
        CheckWaitRanOutBox(first.first(), u"Unable to save settings because:"_s, false);
        QVERIFY(screen && screen->isVisible());
        BackInTheEventLoop();

        QVERIFY(holder.ReleaseNow());
        Click(screen, u"cmdOk"_s);
        QCOMPARE(Texts(messages), first);
        QVERIFY(!IsFormLoaded(u"frmParameters"_s));
        QCOMPARE(m_fixture->Stored().PartyName(), u"Acme Holdings"_s);
        // The enquirers were not edited, so the failed attempt and the second save must leave the
        // default reason where it was.
        QCOMPARE(QueryColumn(*m_fixture->database,
                             "SELECT EnquiryCode FROM ENQUIRY_REASON WHERE IsDefault<>0"),
                 QStringList{u"P"_s});
    }

    // A batch size that is no number fails the save as a whole.
    void saveFailureWritesNothing()
    {
        const auto screen = m_fixture->Open();
        Box(screen, u"txtPartyName"_s)->setText(u"Changed"_s);
        // Text that is no number does not give the range message of the tab check. It fails later,
        // in the save itself, with the box for a failed save.
        Box(screen, u"TxtBatchSize"_s)->setText(u"x"_s);
        ScriptedMessagePresenter messages;
        Click(screen, u"cmdOk"_s);
        QCOMPARE(Texts(messages),
                 QStringList{u"Unable to save settings because:\rType mismatch"_s});
        // The company name is valid on its own, yet it is not stored. One bad value holds back the
        // good ones too.
        QCOMPARE(m_fixture->Stored().PartyName(), u"Acme Group"_s);
        // A count of zero shows that the failed save left no transaction open, which the next save
        // on this connection would otherwise find.
        QCOMPARE(m_fixture->database->TransactionCount(), 0);
        QVERIFY(screen->isVisible());
    }

    // Settings changed on another computer meanwhile: nothing is written,
    // and the enquirers are shown again as they are stored.
    void saveRefusedByAnotherComputersChange()
    {
        const auto screen = m_fixture->Open();
        Tabs(screen)->setCurrentIndex(frmParameters::EnquirersTab);
        // Picks the second reason, Q, as the new default. It is an edit held by the screen, which
        // the refused save has to give up.
        Choose(List(screen, u"cboReasonForEnquiry"_s), 1);
        Box(screen, u"txtPartyName"_s)->setText(u"Acme Holdings"_s);
        // The stamp is changed after the screen has loaded its settings. Changed before, it would
        // simply be loaded with them and the save would find nothing amiss.
        m_fixture->database->Execute(
            "UPDATE System_Parameters SET TmStamp='2016-05-20 13:30:00.000'");
        ScriptedMessagePresenter messages;
        Click(screen, u"cmdOk"_s);
        QCOMPARE(Texts(messages),
                 QStringList{u"Unable to save settings because:\rConcurrency prevented update."_s});
        QVERIFY(screen->isVisible());
        // The list is back on P, the stored default, and not on the Q chosen above. A later OK can
        // therefore not write an edit made against old data.
        QCOMPARE(List(screen, u"cboReasonForEnquiry"_s)->currentText(), u"P, Reason P"_s);
        QCOMPARE(QueryColumn(*m_fixture->database,
                             "SELECT EnquiryCode FROM ENQUIRY_REASON WHERE IsDefault<>0"),
                 QStringList{u"P"_s});
        QCOMPARE(m_fixture->Stored().PartyName(), u"Acme Group"_s);
    }

    // After a failed save the enquirer edits are still there for the next
    // one.
    void enquirerEditsOutliveAFailedSave()
    {
        const auto screen = m_fixture->Open();
        Tabs(screen)->setCurrentIndex(frmParameters::EnquirersTab);
        Choose(List(screen, u"cboReasonForEnquiry"_s), 1);
        Box(screen, u"TxtBatchSize"_s)->setText(u"x"_s);
        ScriptedMessagePresenter messages;
        Click(screen, u"cmdOk"_s);
        // The reason was chosen before this failure and is not chosen again. If the failed save
        // marked the edit as done, the next one would leave P in the table.
        QCOMPARE(Texts(messages),
                 QStringList{u"Unable to save settings because:\rType mismatch"_s});
        Box(screen, u"TxtBatchSize"_s)->setText(u"25"_s);
        Click(screen, u"cmdOk"_s);
        // Still the one box from the first attempt, so the second save went through without a
        // word.
        QCOMPARE(messages.Boxes().size(), 1);
        QVERIFY(!IsFormLoaded(u"frmParameters"_s));
        QCOMPARE(m_fixture->Stored().BatchSize(), 25);
        QCOMPARE(QueryColumn(*m_fixture->database,
                             "SELECT EnquiryCode FROM ENQUIRY_REASON WHERE IsDefault<>0"),
                 QStringList{u"Q"_s});
    }

    // Enquirer edits wait for OK; the close box drops them.
    void enquirerEditsWaitForTheSave_data()
    {
        QTest::addColumn<bool>("saved");
        QTest::newRow("ok") << true;
        QTest::newRow("close-box") << false;
    }
    void enquirerEditsWaitForTheSave()
    {
        QFETCH(bool, saved);
        // Only a path: the test does not create the folder, and the save is expected to store it
        // as typed.
        const QString folder = m_fixture->folders.filePath(u"typed"_s);
        const auto screen = m_fixture->Open();
        Tabs(screen)->setCurrentIndex(frmParameters::EnquirersTab);
        QCOMPARE(Find<QLabel>(screen, u"lblEnquirerName"_s)->text(), u"Acme Parking"_s);
        Choose(List(screen, u"cboReasonForEnquiry"_s), 1);
        QLineEdit *importFolder = Box(screen, u"txtEnqFolder(0)"_s);
        // Selecting first lets the typing replace the old path. Key clicks are used because
        // setText does not send textEdited, which real typing does.
        importFolder->selectAll();
        QTest::keyClicks(importFolder, folder);
        if (saved)
            Click(screen, u"cmdOk"_s);
        else
            screen->close();
        // A separate collection loaded from the database. The screen's own enquirers carry the
        // edits in either case and would not show whether they were saved.
        Enquirers stored;
        stored.SetDataSource(m_fixture->database);
        stored.Load();
        const auto acme = stored.Item(1);
        // With OK the typed path and reason Q are stored. With the close box both stay as the
        // fixture stored them, so the edits are kept or dropped together.
        QCOMPARE(acme->ImportFolder(), saved ? folder : m_fixture->folders.filePath(u"acme-in"_s));
        QCOMPARE(acme->EnquiryReasons()->DefaultReason()->EnquiryCode(), saved ? u"Q"_s : u"P"_s);
        QVERIFY(!IsFormLoaded(u"frmParameters"_s));
    }

    // Closing in any way releases the administration lock.
    void closingReleasesTheAdminLock_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("ok") << u"ok"_s;
        QTest::newRow("cancel") << u"cancel"_s;
        QTest::newRow("escape") << u"escape"_s;
        QTest::newRow("close-box") << u"close"_s;
    }
    void closingReleasesTheAdminLock()
    {
        QFETCH(QString, how);
        const auto screen = m_fixture->Open();
        // Checked while the screen is open, since an empty holder at the end proves a release only
        // if the lock was held before.
        QCOMPARE(m_fixture->LockHolder(CommsLockType::Administration), AdminName);
        ScriptedMessagePresenter messages;
        if (how == u"ok"_s)
            Click(screen, u"cmdOk"_s);
        else if (how == u"cancel"_s)
            Click(screen, u"cmdCancel"_s);
        else if (how == u"escape"_s)
            QTest::keyClick(screen, Qt::Key_Escape);
        else
            screen->close();
        // The settings are unchanged and valid, so none of the four ways out has anything to ask,
        // OK included.
        QCOMPARE(Texts(messages), QStringList());
        QCOMPARE(m_fixture->LockHolder(CommsLockType::Administration), QString());
        QVERIFY(!IsFormLoaded(u"frmParameters"_s));
    }

    // The main menu opens the screen under the administration lock and
    // comes back when it closes.
    void openedFromTheMainMenu()
    {
        // The menu is loaded by its form name below, so the operator forms have to be registered
        // first.
        RegisterOperatorForms();
        ScriptedMessagePresenter messages;
        QWidget *menu = LoadForm(u"frmMenu"_s);
        InitialiseLoadedForm(menu);
        menu->show();
        // The click returns while the administration screen is still open, which lets the test
        // look at both windows before it cancels.
        Click(menu, u"cmdMaint"_s);
        // A guarded pointer, because closing the screen may delete it.
        const QPointer<QWidget> screen = FindLoadedForm(u"frmParameters"_s);
        QVERIFY(qobject_cast<frmParameters *>(screen));
        QVERIFY(screen->isVisible());
        QVERIFY(!menu->isVisible());
        QCOMPARE(m_fixture->LockHolder(CommsLockType::Administration), AdminName);

        Click(screen, u"cmdCancel"_s);
        // The menu is hidden, not unloaded, while the screen is open, so the same widget can be
        // asked again here.
        QVERIFY(menu->isVisible());
        QCOMPARE(m_fixture->LockHolder(CommsLockType::Administration), QString());
        QCOMPARE(Texts(messages), QStringList());
    }

    // Switching test mode on changes the run's flag and the stored row only.
    void testModeOn()
    {
        const auto screen = m_fixture->Open();
        // Index 1 is YES and index 0 is NO. Switching on needs no answer, as it removes nothing.
        List(screen, u"cboRunMode"_s)->setCurrentIndex(1);
        ScriptedMessagePresenter messages;
        Click(screen, u"cmdOk"_s);
        QCOMPARE(Texts(messages), QStringList());
        QVERIFY(m_fixture->Stored().RunningInTestMode());
        QVERIFY(ApplicationSettings::Instance().RunInTestMode());
    }

    // Without a snapshot: the test data goes when the administrator says so.
    void testModeOffWithoutSnapshot_data()
    {
        QTest::addColumn<bool>("remove");
        QTest::newRow("remove") << true;
        QTest::newRow("keep") << false;
    }
    void testModeOffWithoutSnapshot()
    {
        QFETCH(bool, remove);
        // An empty program folder holds no snapshot, and that is what leads the save to the
        // question about test data instead of a restore.
        QTemporaryDir programFolder;
        qputenv("QUARN_PROGRAM_FOLDER", QFile::encodeName(programFolder.path()));
        CDataBase &database = *m_fixture->database;
        StoredEnquiry(database, u"LIVE1"_s, At(2016, 5, 1));
        // One test record of each type beside one live enquiry. A removal that skipped a table, or
        // did not look at the test flag, would show in the checks below.
        StoredEnquiry(database, u"TEST1"_s, At(2016, 5, 1), true);
        StoredResponse(database, u"TEST7"_s, At(2016, 5, 1), true);
        StoredStatement(database, u"TESTD"_s, At(2016, 5, 1), true);
        // Set before the screen opens, so that the list starts on YES and choosing NO is a change.
        ApplicationSettings::Instance().SetRunInTestMode(true);
        const auto screen = m_fixture->Open();
        QCOMPARE(List(screen, u"cboRunMode"_s)->currentText(), u"YES"_s);
        List(screen, u"cboRunMode"_s)->setCurrentIndex(0);
        ScriptedMessagePresenter messages;
        messages.ScriptAnswer(remove ? MsgBoxAnswer::Yes : MsgBoxAnswer::No);
        Click(screen, u"cmdOk"_s);
        // Cleared before the first check, because a failing QCOMPARE returns from the test and
        // would leave the variable to the ones that follow.
        qunsetenv("QUARN_PROGRAM_FOLDER");

        QCOMPARE(Texts(messages), QStringList{u"Do you want to remove test data?"_s});
        QCOMPARE(Keys(database, "VQ3_Enquiries", "VQ3ID"),
                 remove ? QStringList{u"LIVE1"_s} : (QStringList{u"LIVE1"_s, u"TEST1"_s}));
        QCOMPARE(Keys(database, "VQ7_Responses", "VQ7ID").size(), remove ? 0 : 1);
        QCOMPARE(Keys(database, "Debit_Statements", "DebId").size(), remove ? 0 : 1);
        // Test mode ends with either answer. The question decides only about the records.
        QVERIFY(!ApplicationSettings::Instance().RunInTestMode());
        QVERIFY(!IsFormLoaded(u"frmParameters"_s));
    }

    // Leaving test mode with a snapshot: the installation goes back to it
    // and the program ends, its windows left as they are. A copy that
    // cannot be made leaves the database in place.
    void testModeOffRestoresTheSnapshot_data()
    {
        QTest::addColumn<bool>("copyFails");
        QTest::newRow("restored") << false;
        QTest::newRow("copy-fails") << true;
    }
    void testModeOffRestoresTheSnapshot()
    {
        QFETCH(bool, copyFails);
        const QString folder = m_fixture->fresh.Folder();
        qputenv("QUARN_PROGRAM_FOLDER", QFile::encodeName(folder));
        CDataBase &database = *m_fixture->database;
        // The order makes the two states differ: this name goes into the file, the file is copied
        // as the snapshot, and only then is the live database changed. The name found at the end
        // tells which of the two is in place.
        database.Execute("UPDATE System_Parameters SET Party_Name='Before test'");
        QVERIFY(QFile::copy(m_fixture->fresh.Path(), folder + u"/QUARN.MDB.vg.MDB"_s));
        WriteFileContents(folder + u"/QUARN.INI"_s, "[System]\r\nSetting=test\r\n");
        WriteFileContents(folder + u"/QUARN.INI.vg"_s, "[System]\r\nSetting=live\r\n");
        database.Execute("UPDATE System_Parameters SET Party_Name='In test', RunningInTestMode=1");
        StoredEnquiry(database, u"TEST1"_s, At(2016, 5, 1), true);
        if (copyFails) {
            // Larger than the process may still write (below), as on a full
            // disk: the snapshot cannot be copied whole.
            QFile snapshot(folder + u"/QUARN.MDB.vg.MDB"_s);
            QVERIFY(snapshot.open(QIODevice::Append));
            // The append adds 4 MiB, while the limit below is the database's size plus 1 MiB.
            // Copying the snapshot thus passes the limit with roughly 3 MiB still to go.
            QVERIFY(snapshot.write(QByteArray(4 * 1024 * 1024, '\0')) > 0);
            snapshot.close();
        }
        ApplicationSettings::Instance().SetRunInTestMode(true);
        int stops = 0;
        // Stands in for ending the program, so the test run survives and can count the requests.
        // The handler holds the counter by reference, and cleanup removes it.
        SetProgramStop([&stops] { ++stops; });
        const auto screen = m_fixture->Open();
        Box(screen, u"txtPartyName"_s)->setText(u"In test"_s);
        List(screen, u"cboRunMode"_s)->setCurrentIndex(0);
        ScriptedMessagePresenter messages;
        messages.ScriptAnswer(MsgBoxAnswer::Ok);
        {
            // The limit applies to the whole process, so it is put up just for the click and ends
            // with this block. The checks afterwards can write freely again.
            std::optional<FileSizeLimit> full;
            if (copyFails)
                full.emplace(QFileInfo(m_fixture->fresh.Path()).size() + 1024 * 1024);
            Click(screen, u"cmdOk"_s);
        }
        qunsetenv("QUARN_PROGRAM_FOLDER");

        QCOMPARE(messages.Boxes().size(), 2);
        QCOMPARE(messages.Boxes().at(0).text,
                 u"You are about to come out of the installation test mode.\r"
                 "All of the data that you have collected while in test mode will be lost, and "
                 "the program \r\nwill revert to a fresh install when it is restarted."_s);
        // The program is asked to end once in both rows, after a failed copy too.
        QCOMPARE(stops, 1);
        QVERIFY(screen && screen->isVisible());
        // A new connection reads the file that now lies at the path. The connection used until now
        // was opened on the database as it was before the restore.
        const auto reopened = m_fixture->fresh.Connect();
        if (copyFails) {
            QVERIFY(messages.Boxes().at(1).text.startsWith(
                u"There were problems setting the files back to before test mode:\r"_s));
            QVERIFY(messages.Boxes().at(1).text.endsWith(
                u"\r\nPlease make a note of this message and inform the helpdesk."_s));
            QCOMPARE(messages.Boxes().at(1).style, MsgBoxStyle::Critical);
            QCOMPARE(QueryValue(*reopened, "SELECT Party_Name FROM System_Parameters").toString(),
                     u"In test"_s);
            // After a failed copy the snapshot and the test settings file are untouched, so the
            // installation is still whole in its test state.
            QVERIFY(QFile::exists(folder + u"/QUARN.MDB.vg.MDB"_s));
            QCOMPARE(FileContents(folder + u"/QUARN.INI"_s), "[System]\r\nSetting=test\r\n");
            // Hidden and system entries are listed as well, because a leftover working file could
            // carry such a mark and escape a plain listing.
            QCOMPARE(QDir(folder).entryList({u"*.~quarn-unfinished~*"_s},
                                            QDir::AllEntries | QDir::Hidden | QDir::System),
                     QStringList());
            // The checks that follow describe a completed restore and would not hold for this row.
            return;
        }
        QCOMPARE(messages.Boxes().at(1).text,
                 u"You must restart the program before the change in test mode takes effect.\r"
                 "The program will close down when you click Ok."_s);
        QCOMPARE(QueryValue(*reopened, "SELECT Party_Name FROM System_Parameters").toString(),
                 u"Before test"_s);
        // The snapshot was taken before test mode was set in the row, so restoring it also brings
        // back the flag for live use. The save has no need to write it into the new file.
        QCOMPARE(QueryValue(*reopened, "SELECT RunningInTestMode FROM System_Parameters").toInt(),
                 0);
        QCOMPARE(Keys(*reopened, "VQ3_Enquiries", "VQ3ID"), QStringList());
        QCOMPARE(FileContents(folder + u"/QUARN.INI"_s), "[System]\r\nSetting=live\r\n");
        // A restore uses up both snapshot files. Left in place, they would be found again the next
        // time test mode is switched off.
        QVERIFY(!QFile::exists(folder + u"/QUARN.MDB.vg.MDB"_s));
        QVERIFY(!QFile::exists(folder + u"/QUARN.INI.vg"_s));
        QCOMPARE(QDir(folder).entryList({u"*.~quarn-unfinished~*"_s},
                                        QDir::AllEntries | QDir::Hidden | QDir::System),
                 QStringList());
    }

    // Cancel keeps the installation as it is, in live use, and closes.
    void testModeOffCancelled()
    {
        const QString folder = m_fixture->fresh.Folder();
        qputenv("QUARN_PROGRAM_FOLDER", QFile::encodeName(folder));
        // The snapshot must be there, or the save would ask about test data instead and this
        // Cancel would answer another question.
        QVERIFY(QFile::copy(m_fixture->fresh.Path(), folder + u"/QUARN.MDB.vg.MDB"_s));
        ApplicationSettings::Instance().SetRunInTestMode(true);
        int stops = 0;
        SetProgramStop([&stops] { ++stops; });
        const auto screen = m_fixture->Open();
        List(screen, u"cboRunMode"_s)->setCurrentIndex(0);
        ScriptedMessagePresenter messages;
        messages.ScriptAnswer(MsgBoxAnswer::Cancel);
        Click(screen, u"cmdOk"_s);
        qunsetenv("QUARN_PROGRAM_FOLDER");
        QCOMPARE(messages.Boxes().size(), 1);
        QCOMPARE(stops, 0);
        // Cancel turns down the restore, not the change of mode: the run and the stored row both
        // leave test mode, and the program goes on.
        QVERIFY(!ApplicationSettings::Instance().RunInTestMode());
        QVERIFY(!m_fixture->Stored().RunningInTestMode());
        // Unlike after a completed restore, the snapshot is still there, since it was not used.
        QVERIFY(QFile::exists(folder + u"/QUARN.MDB.vg.MDB"_s));
        QVERIFY(!IsFormLoaded(u"frmParameters"_s));
    }

    // A client installation never swaps or removes anything.
    void clientNeverLeavesTestModeItself()
    {
        ApplicationSettings::Instance().SetRunInTestMode(true);
        ApplicationSettings::Instance().SetProgramInstallMode(InstallMode::Client);
        // The stored row is already out of test mode while this run is still in it, the state of a
        // client after the change was made elsewhere.
        m_fixture->database->Execute("UPDATE System_Parameters SET RunningInTestMode=0");
        StoredEnquiry(*m_fixture->database, u"TEST1"_s, At(2016, 5, 1), true);
        const auto screen = m_fixture->Open();
        QVERIFY(!List(screen, u"cboRunMode"_s)->isEnabled());
        // A disabled list ignores the user but not a call from code, so the save does meet the
        // change from YES to NO.
        List(screen, u"cboRunMode"_s)->setCurrentIndex(0);
        ScriptedMessagePresenter messages;
        Click(screen, u"cmdOk"_s);
        QCOMPARE(Texts(messages), QStringList());
        // The test record stays and no box appears, although the run's own flag is switched off
        // below.
        QCOMPARE(Keys(*m_fixture->database, "VQ3_Enquiries", "VQ3ID"), QStringList{u"TEST1"_s});
        QVERIFY(!ApplicationSettings::Instance().RunInTestMode());
    }

    // Remove Now uses the terms on the screen, saved or not, and the stored
    // one for the program log.
    void removeNowUsesTheScreensTerms()
    {
        CDataBase &database = *m_fixture->database;
        // Each pair lies around one limit. Four months back from the run's day is one day after
        // E-OLD and twelve days before E-KEPT, while the stored three months would remove both.
        StoredEnquiry(database, u"E-OLD"_s, At(2016, 1, 19));
        StoredEnquiry(database, u"E-KEPT"_s, At(2016, 2, 1));
        // Twenty weeks are 140 days, and that limit falls exactly between these two: each is one
        // day away from it.
        StoredResponse(database, u"R-OLD"_s, At(2015, 12, 31));
        StoredResponse(database, u"R-KEPT"_s, At(2016, 1, 2));
        // Five months back also lies one day from either record, so a term that is wrong by a
        // month or a week shows at once.
        StoredStatement(database, u"D-OLD"_s, At(2015, 12, 19));
        StoredStatement(database, u"D-KEPT"_s, At(2015, 12, 21));
        // L-OLD is a month and a day old, L-KEPT nineteen days. The one day typed on the screen
        // below would remove both, so L-KEPT survives only if the stored term is used.
        StoredLogLine(database, u"L-OLD"_s, At(2016, 4, 19));
        StoredLogLine(database, u"L-KEPT"_s, At(2016, 5, 1));
        const auto screen = m_fixture->Open();
        Box(screen, u"txtVQ3Term"_s)->setText(u"4"_s);
        Box(screen, u"txtVQ7Term"_s)->setText(u"20"_s);
        List(screen, u"cboVQ7Period"_s)->setCurrentIndex(1);
        Box(screen, u"txtDEBTerm"_s)->setText(u"5"_s);
        Box(screen, u"txtTransLogTerm"_s)->setText(u"1"_s);
        List(screen, u"cboTransLogPeriod"_s)->setCurrentIndex(0);

        ScriptedMessagePresenter messages;
        Click(screen, u"cmdMaintenance"_s);

        QCOMPARE(Texts(messages), QStringList{u"Table maintenance completed successfully"_s});
        QCOMPARE(Keys(database, "VQ3_Enquiries", "VQ3ID"), QStringList{u"E-KEPT"_s});
        QCOMPARE(Keys(database, "VQ7_Responses", "VQ7ID"), QStringList{u"R-KEPT"_s});
        QCOMPARE(Keys(database, "Debit_Statements", "DebId"), QStringList{u"D-KEPT"_s});
        // Checked by key and not as a whole list, because the log may also hold lines written by
        // the maintenance run.
        QVERIFY(Keys(database, "Transmission_Log", "LogId").contains(u"L-KEPT"_s));
        QVERIFY(!Keys(database, "Transmission_Log", "LogId").contains(u"L-OLD"_s));
        // Nothing of the screen was stored.
        QCOMPARE(m_fixture->Stored().VQ3MaintenanceTerm(), 3);
    }

    // A category that cannot be removed: the count of errors and warnings,
    // then the run in the log screen.
    void removeNowFailureShowsTheRun()
    {
        CDataBase &database = *m_fixture->database;
        StoredResponse(database, u"R-OLD"_s, At(2015, 12, 31));
        // The trigger makes SQLite abort a delete on this table and undo that statement, so the
        // record stays and the run has an error to count.
        database.Execute("CREATE TRIGGER refuse BEFORE DELETE ON VQ7_Responses BEGIN "
                         "SELECT RAISE(ABORT, 'refused'); END");
        const auto screen = m_fixture->Open();
        ScriptedMessagePresenter messages;
        QString shownRun;
        // Armed before the click, which does not return while the log screen is open. Returning
        // false for another window leaves the handler waiting; true says that its window was dealt
        // with.
        WhenModalShown([&shownRun](QWidget *window) {
            if (window->objectName() != u"frmTransmissionStatus"_s)
                return false;
            shownRun = window->windowTitle();
            QTest::keyClick(window, Qt::Key_Escape);
            return true;
        });
        Click(screen, u"cmdMaintenance"_s);
        QCOMPARE(messages.Boxes().size(), 2);
        QCOMPARE(messages.Boxes().at(1).text,
                 u"1 errors and 0 warnings occurred during table maintenance"_s);
        QCOMPARE(messages.Boxes().at(1).style, MsgBoxStyle::Information);
        // The string stays null if the handler never met the log screen, so this check fails when
        // the run is not shown.
        QVERIFY(!shownRun.isNull());
        QCOMPARE(Keys(database, "VQ7_Responses", "VQ7ID"), QStringList{u"R-OLD"_s});
    }

    // The three-month question comes first; No removes nothing.
    void removeNowAsksAboutShortTerms()
    {
        CDataBase &database = *m_fixture->database;
        // Four months and a day old, so due under the typed two months and under the stored three
        // as well. If it is still there, that is due to the answer No.
        StoredEnquiry(database, u"E-OLD"_s, At(2016, 1, 19));
        const auto screen = m_fixture->Open();
        Box(screen, u"txtVQ3Term"_s)->setText(u"2"_s);
        ScriptedMessagePresenter messages;
        messages.ScriptAnswer(MsgBoxAnswer::No);
        Click(screen, u"cmdMaintenance"_s);
        QCOMPARE(messages.Boxes().size(), 1);
        QVERIFY(messages.Boxes().at(0).text.startsWith(
            u"You are obliged to keep the TORV data for 3 months"_s));
        QCOMPARE(Keys(database, "VQ3_Enquiries", "VQ3ID"), QStringList{u"E-OLD"_s});
    }

    // One file per record type with its title and heading lines, each in a
    // logged run of its own, and a summary.
    void saveFilesWritesThreeFiles()
    {
        CDataBase &database = *m_fixture->database;
        // Stored in the opposite order to the one expected in the file, so the order there must
        // come from the save and not from insertion.
        StoredEnquiry(database, u"E2"_s, At(2016, 5, 2), false, u"ZZ99ZZZ"_s);
        StoredEnquiry(database, u"E1"_s, At(2016, 5, 1));
        // Marked as test data. It must not reach the file, which the line count below shows.
        StoredEnquiry(database, u"ET"_s, At(2016, 5, 1), true);
        StoredResponse(database, u"R1"_s, At(2016, 5, 3));
        StoredStatement(database, u"D1"_s, At(2016, 5, 4));
        const QString folder = m_fixture->folders.path();
        const auto screen = m_fixture->Open();

        QStringList titles;
        // One answer per record type that has something to save, three here. The titles show that
        // the questions come in the order enquiries, responses, statements.
        AnswerFolderDialogs(titles, {folder, folder, folder});
        ScriptedMessagePresenter messages;
        Click(screen, u"cmdSaveFiles"_s);

        QCOMPARE(titles,
                 (QStringList{u"Save Vehicle Enquiries file to.."_s,
                              u"Save Vehicle Response file to.."_s,
                              u"Save Debit Statement file to.."_s}));
        const QString enquiries = folder + u"/VehicleEnquiries201605201300.xls"_s;
        const QString responses = folder + u"/VehicleResponses201605201300.xls"_s;
        const QString statements = folder + u"/DebitStatements201605201300.xls"_s;
        // One box for the three files, shown after the last is written, with the files on separate
        // lines.
        QCOMPARE(Texts(messages),
                 QStringList{u"Vehicle Enquiries saved to "_s + enquiries
                             + u"\r\nVehicle Responses saved to "_s + responses
                             + u"\r\nDebit Statements saved to "_s + statements});

        // Latin-1 turns each byte into one character, so the text can be split at the line ends
        // without a decoding error.
        const QStringList enquiryLines =
            QString::fromLatin1(FileContents(enquiries)).split(u"\r\n"_s);
        // Title, headings, two records and the empty piece after the last line end make five. A
        // test record let through would make it six.
        QCOMPARE(enquiryLines.size(), 5);
        QCOMPARE(enquiryLines.at(0), u"Vehicle Enquires  exported on Friday, 20 May 2016"_s);
        QCOMPARE(enquiryLines.at(1), VQ3::ColumnHeadingsToString());
        QVERIFY(enquiryLines.at(2).contains(u"AB12CDE"_s));
        QVERIFY(enquiryLines.at(3).contains(u"ZZ99ZZZ"_s));
        QCOMPARE(enquiryLines.at(4), QString());
        const QStringList responseLines =
            QString::fromLatin1(FileContents(responses)).split(u"\r\n"_s);
        QCOMPARE(responseLines.mid(0, 2),
                 (QStringList{u"Vehicle Responses exported on Friday, 20 May 2016"_s,
                              VQ7::ColumnHeadingsToString()}));
        // Title, headings, one record and the empty last piece.
        QCOMPARE(responseLines.size(), 4);
        const QStringList statementLines =
            QString::fromLatin1(FileContents(statements)).split(u"\r\n"_s);
        QCOMPARE(statementLines.mid(0, 2),
                 (QStringList{u"DebitStatements exported on Friday, 20 May 2016"_s,
                              DebitStatement::ColumnHeadingsToString()}));

        // The log is read in the order it was written and names the full path, so it can be
        // compared with the files found above.
        QCOMPARE(QueryColumn(database,
                             "SELECT ProcessCode || ' ' || Event_Text FROM Transmission_Log "
                             "WHERE Event_Code=32 ORDER BY LogId"),
                 (QStringList{u"VQ3AEX Exporting to "_s + enquiries,
                              u"VQ7AEX Exporting to "_s + responses,
                              u"DEBAEX Exporting to "_s + statements}));
        // Counts different run numbers, so three entries within a single run would give 1 and
        // fail.
        QCOMPARE(QueryValue(database,
                            "SELECT COUNT(DISTINCT Run_Number) FROM Transmission_Log WHERE "
                            "Event_Code=16")
                     .toInt(),
                 3);
    }

    // Without enquiries the first question is the responses'; a cancel ends
    // the save, the summary shows what was written.
    void saveFilesCancelled()
    {
        CDataBase &database = *m_fixture->database;
        StoredResponse(database, u"R1"_s, At(2016, 5, 3));
        StoredStatement(database, u"D1"_s, At(2016, 5, 4));
        const QString folder = m_fixture->folders.path();
        const auto screen = m_fixture->Open();

        QStringList titles;
        // There are no enquiries, so no dialog is spent on them: the folder answers the responses
        // and the empty pick cancels the statements.
        AnswerFolderDialogs(titles, {folder, QString()});
        ScriptedMessagePresenter messages;
        Click(screen, u"cmdSaveFiles"_s);
        QCOMPARE(titles,
                 (QStringList{u"Save Vehicle Response file to.."_s,
                              u"Save Debit Statement file to.."_s}));
        // The cancel does not undo what came before it. The summary still appears and names only
        // the file written.
        QCOMPARE(Texts(messages),
                 QStringList{u"Vehicle Responses saved to "_s + folder
                             + u"/VehicleResponses201605201300.xls"_s});
        QCOMPARE(QDir(folder).entryList({u"*.xls"_s}),
                 QStringList{u"VehicleResponses201605201300.xls"_s});

        // The helper appends, so the titles of the first save have to go before the dialogs of the
        // second are counted.
        titles.clear();
        AnswerFolderDialogs(titles, {QString()});
        Click(screen, u"cmdSaveFiles"_s);
        QCOMPARE(titles.size(), 1);
        // Cancelled at its first dialog, the second save wrote nothing and shows no summary. The
        // single box is the one from the first save.
        QCOMPARE(messages.Boxes().size(), 1);
    }

    // An error while writing ends the save with its warning; the run that
    // was logging is ended and no file is left.
    void saveFilesFailure()
    {
        CDataBase &database = *m_fixture->database;
        StoredEnquiry(database, u"E1"_s, At(2016, 5, 1));
        const QString gone = m_fixture->folders.filePath(u"gone"_s);
        // The folder has to exist while the dialog is open, or accepting it would be refused there
        // and the save would never get the path.
        QVERIFY(QDir().mkpath(gone));
        const auto screen = m_fixture->Open();
        WhenModalShown<QFileDialog>([&gone](QFileDialog *dialog) {
            dialog->selectFile(gone);
            static_cast<QDialog *>(dialog)->accept();
            // Removed after the dialog has accepted it and before the click returns to the save,
            // so the failure falls on the writing of the file.
            QDir(gone).removeRecursively();
        });
        ScriptedMessagePresenter messages;
        Click(screen, u"cmdSaveFiles"_s);
        QCOMPARE(messages.Boxes().size(), 1);
        QVERIFY2(messages.Boxes().at(0).text.startsWith(u"Unable to save data files because:\r"_s),
                 qPrintable(messages.Boxes().at(0).text));
        QCOMPARE(messages.Boxes().at(0).style, MsgBoxStyle::Exclamation);
        // The failed save must not bring the removed folder back, for instance by creating the
        // path for its file.
        QVERIFY(!QDir(gone).exists());
        QCOMPARE(QueryColumn(database,
                             "SELECT Event_Code FROM Transmission_Log WHERE ProcessCode='VQ3AEX' "
                             "AND Event_Code IN (8, 16) ORDER BY LogId"),
                 (QStringList{u"8"_s, u"16"_s}));
    }

    // The three browse buttons: each its title, starting at its box's
    // folder; the chosen folder is what the save stores.
    void browseButtons_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::newRow("import") << 0 << u"Enquirer Import Folder"_s;
        QTest::newRow("export") << 1 << u"Enquirer Export Folder"_s;
        QTest::newRow("duplicates") << 2 << u"Duplicate VRM File"_s;
    }
    void browseButtons()
    {
        QFETCH(int, index);
        QFETCH(QString, title);
        const QString chosen = m_fixture->folders.filePath(u"chosen"_s);
        QVERIFY(QDir().mkpath(chosen));
        const auto screen = m_fixture->Open();
        // The two enquirer boxes carry the button's index in their names: index 1 gives
        // txtEnqFolder(1). Index 2 belongs to the duplicates box, which has a name of its own.
        const QString box =
            index < 2 ? u"txtEnqFolder(%1)"_s.arg(index) : u"txtDuplicateFileLocation"_s;
        if (index < 2) {
            Tabs(screen)->setCurrentIndex(frmParameters::EnquirersTab);
        } else {
            Tabs(screen)->setCurrentIndex(frmParameters::QuarnClientTab);
            // The duplicates box and its browse button are hidden until this is ticked, and
            // without the tick the path would not be stored either.
            ClickTick(Tick(screen, u"chkDuplicatesToFile"_s));
        }
        // The starting folder is the parent of the one chosen, so where the dialog opens and what
        // it returns cannot be confused.
        Box(screen, box)->setText(m_fixture->folders.path());
        QString shownTitle;
        QString shownFolder;
        // Captures the local strings by reference. That holds because the dialog opens and closes
        // within the click below.
        WhenModalShown<QFileDialog>([&](QFileDialog *dialog) {
            shownTitle = dialog->windowTitle();
            shownFolder = dialog->directory().absolutePath();
            dialog->selectFile(chosen);
            static_cast<QDialog *>(dialog)->accept();
        });
        Click(screen, u"cmdBrowse(%1)"_s.arg(index));
        QCOMPARE(shownTitle, title);
        QCOMPARE(shownFolder, m_fixture->folders.path());
        QCOMPARE(Box(screen, box)->text(), chosen);

        ScriptedMessagePresenter messages;
        Click(screen, u"cmdOk"_s);
        QCOMPARE(Texts(messages), QStringList());
        Enquirers stored;
        stored.SetDataSource(m_fixture->database);
        stored.Load();
        // Listed in the order of the button indexes, so the row's index picks the value that its
        // button should have changed.
        const QStringList saved{stored.Item(1)->ImportFolder(),
                                stored.Item(1)->ExportFolder(),
                                m_fixture->Stored().DuplicateReportPath()};
        QCOMPARE(saved.at(index), chosen);
    }

private:
    // Made by init and dropped by cleanup, so tests use it without asking whether it is there.
    std::unique_ptr<ParametersFixture> m_fixture;
};

// The test class is declared in a source file and not in a header, so the output of moc has to be
// included after it for Q_OBJECT to link.
QUARN_TEST_MAIN(tst_frmParameters)
#include "tst_frmParameters.moc"
