/*
 * Drives the two log windows, and the text wrapping and list filling beneath them, against a
 * temporary database and a clock held at one moment. Most window tests write a run through
 * LogLines, open a form, and compare the rows its lists display with the exact text expected. The
 * current database, the clock, the log filter and the printer dialog are shared by the whole
 * process, so fixtures and the per-test hooks set them up before a form reads them. A fixture is
 * therefore the first local of a test that uses one, and forms and logs declared after it are
 * destroyed before it.
 */
#include "FreshDatabase.h"
#include "ModalDriver.h"
#include "PdfText.h"
#include "ProgramFolderFixture.h"
#include "QuarnServerDouble.h"
#include "QuarnServerReplyWriter.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "TransmissionFixture.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/FormRegistry.h"
#include "link/QuarnVQ7.h"
#include "platform/ApplicationPrinter.h"
#include "platform/Clock.h"
#include "printing/ShowPrinters.h"
#include "records/VQ7Responses.h"
#include "screens/control/ControlForms.h"
#include "screens/control/LogLists.h"
#include "screens/control/LogPrinting.h"
#include "screens/control/frmTransmissionHistory.h"
#include "screens/control/frmTransmissionStatus.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// Expected texts spell this moment out by hand: the prefix in Timed, the saved log's file name,
// the weekday on the printout and the start of the three-month span in fullLog. Changing it means
// changing those too.
const QDateTime Now(QDate(2024, 6, 12), QTime(14, 5, 30));

// The lines a list shows, read through its view as a person sees them.
QStringList Lines(const QAbstractItemView *list)
{
    // Reads the display text of column 0 through the model, so a row counts as it is shown, after
    // wrapping and with its time or level mark.
    QStringList lines;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        lines.append(list->model()->index(row, 0).data().toString());
    return lines;
}

template<class Form>
LogListView *List(Form &form, const QString &name)
{
    // The template keyword is needed because the type of form depends on Form. The search goes
    // through nested children and gives null when no list has that name.
    return form.template findChild<LogListView *>(name);
}

// A run written as a process writes it, one line of each level.
std::shared_ptr<LogLines> WriteRun(const QString &user, const QString &text)
{
    // Needs CurrentDatabase to be connected already. BeginLogging and EndLogging add a line each,
    // so a run has six lines: start, four levels, end. The row counts in the tests below build on
    // that six.
    auto run = std::make_shared<LogLines>();
    // Set before BeginLogging so that the run is stored and gets a run number; handedOverRun
    // leaves this out to keep its run in memory.
    run->SetDataSource(CurrentDatabase);
    run->BeginLogging(u"COMRUN"_s, text, user);
    run->AddToLog(LogLines::InformationLevel, u"Sending enquiries"_s);
    run->AddToLog(LogLines::DetailLevel, u"Request document built"_s);
    run->AddToLog(LogLines::WarningLevel, u"One enquiry was returned with a warning"_s);
    run->AddToLog(LogLines::ErrorLevel, u"The server refused a batch"_s);
    run->EndLogging();
    return run;
}

// Answers the print dialog without a window: cancelled the first time,
// confirmed as preset afterwards.
class PrinterChoice : public IPrinterDialog
{
public:
    // Installing hands back the dialog that was active before, which the destructor puts back, so
    // the replacement lasts exactly as long as this object.
    PrinterChoice()
        : m_previous(InstallPrinterDialog(this))
    {}
    ~PrinterChoice() override { InstallPrinterDialog(m_previous); }
    std::optional<PrinterSettings> Choose(QWidget *owner, const PrinterSettings &current) override
    {
        // Recorded before the size is tested, so the first call sees a size of 1 and cancels,
        // while the second sees 2 and confirms.
        owners.append(owner);
        if (owners.size() == 1)
            return std::nullopt;
        // The preset settings go back untouched, which lets print check that the landscape
        // orientation survives the dialog.
        return current;
    }
    QList<QWidget *> owners;

private:
    // Not owned; kept only to be reinstalled.
    IPrinterDialog *m_previous;
};

class LogFixture
{
public:
    LogFixture()
    {
        // The database has to exist before the connection is made, and the connection before a run
        // is written or a form opened.
        folder.CreateDatabase();
        CurrentDatabase = folder.Connect();
        // The settings object is shared by all tests, so each fixture puts the filter back to a
        // known value. With this one the detail box starts unticked; a test wanting another value
        // must set it after constructing the fixture.
        ApplicationSettings::Instance().SetLogFilter(959);
        RegisterControlForms();
    }
    // The body of a destructor runs before the members are destroyed, so this reference to the
    // connection is dropped while the folder still exists.
    ~LogFixture() { CurrentDatabase.reset(); }

    // The text of a line as the lists show it with its time.
    static QString Timed(const QString &text) { return u"12/06/2024 14:05:30 "_s + text; }

    ProgramFolderFixture folder;
};

} // namespace

class tst_LogScreens : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init before each test function and data row, and cleanup after it, so a test
    // that moves the clock, as fullLog does, leaves nothing behind for the next.
    void init() { Clock::SetNow(Now); }
    void cleanup() { Clock::Reset(); }

    void wrap_data()
    {
        // Column names and types must match the QFETCH calls in wrap, or the fetch fails at run
        // time.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");

        QTest::newRow("fits") << u"short text"_s << QStringList{u"short text"_s};
        QTest::newRow("fits-trimmed") << u"  padded  "_s << QStringList{u"padded"_s};
        // Empty text gives no line at all, rather than one blank line.
        QTest::newRow("empty") << QString() << QStringList();
        // The tenth character is the blank after "quick", so the first line keeps nine characters
        // and "brown fox", also nine, starts the second without a leading blank.
        QTest::newRow("at-last-blank")
            << u"the quick brown fox"_s << QStringList{u"the quick"_s, u"brown fox"_s};
        // "three four" is exactly ten characters and stays whole: the limit itself still fits.
        QTest::newRow("three-lines") << u"one two three four five six"_s
                                     << QStringList{u"one two"_s, u"three four"_s, u"five six"_s};
        // With no blank to break at, the sixteen letters are cut hard into ten and six.
        QTest::newRow("word-longer-than-the-list")
            << u"abcdefghijklmnop"_s << QStringList{u"abcdefghij"_s, u"klmnop"_s};
        // The fourteen-letter word does not start on the line of "to". It is cut after ten letters
        // on a line of its own, and its last four share the next line with "end".
        QTest::newRow("long-word-after-short")
            << u"to abcdefghijklmn end"_s << QStringList{u"to"_s, u"abcdefghij"_s, u"klmn end"_s};
        // The blank is the eleventh character, just past a full line; it is swallowed and not
        // carried over to the front of "klm".
        QTest::newRow("blank-at-the-limit")
            << u"abcdefghij klm"_s << QStringList{u"abcdefghij"_s, u"klm"_s};
        // The whole group of four blanks disappears at the break.
        QTest::newRow("several-blanks")
            << u"abcdefgh    ijklmnop"_s << QStringList{u"abcdefgh"_s, u"ijklmnop"_s};
        // A carriage return with its line feed counts as one break, so no empty line appears
        // between "one" and "two"; either character alone breaks as well.
        QTest::newRow("line-breaks") << u"one\r\ntwo\nthree\rfour"_s
                                     << QStringList{u"one"_s, u"two"_s, u"three"_s, u"four"_s};
        // "brown fox" would fit in nine characters, but a break in the text is kept and not filled
        // up.
        QTest::newRow("break-in-a-long-text")
            << u"the quick brown\r\nfox"_s << QStringList{u"the quick"_s, u"brown"_s, u"fox"_s};
        // A closing break adds no empty line.
        QTest::newRow("break-at-the-end") << u"short\r\n"_s << QStringList{u"short"_s};
    }

    // With a measure of one unit a character and a limit of ten.
    void wrap()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        const QStringList wrapped =
            WrapListText(text, 10, [](const QString &part) { return double(part.size()); });
        QCOMPARE(wrapped, lines);
        // Wrapping may drop blanks and line breaks but no other character: both sides are compared
        // with those taken out.
        QCOMPARE(wrapped.join(QString()).remove(QLatin1Char(' ')),
                 QString(text).remove(QRegularExpression(u"[ \\r\\n]"_s)));
    }

    // A list line wider than the list goes on over further lines.
    void wrappedToTheListWidth()
    {
        // Both lists and windows here stay hidden; the fixed width alone tells the wrapping how
        // much room there is. The window owns the list and deletes it.
        QWidget window;
        auto *list = new LogListView(&window);
        list->setFixedWidth(200);
        const QString text = u"word "_s.repeated(60).trimmed();
        AddWrappedListLine(list, text);
        QVERIFY(list->count() > 1);
        // Measured with the window's font, each row must stay within 190 of the 200 pixels,
        // leaving ten spare.
        const QFontMetrics metrics(window.font());
        for (const QString &line : Lines(list))
            QVERIFY2(metrics.horizontalAdvance(line) <= 190, qPrintable(line));
        // Joining the rows with single blanks restores the text, so each wrap took exactly one
        // blank and lost no word.
        QCOMPARE(Lines(list).join(QLatin1Char(' ')), text);
    }

    // A list refilled at each resize lists what a list filled afresh at that
    // width lists, and takes in lines added to its log since.
    void refillFollowsTheWidth()
    {
        LogFixture fixture;
        auto log = std::make_shared<LogLines>();
        log->SetDataSource(CurrentDatabase);
        log->BeginLogging(u"COMRUN"_s, u"Send and Receive"_s, u"OPERATOR"_s);
        // The phrase is repeated zero to three times in turn, so short lines and lines that need
        // wrapping are mixed.
        for (int line = 0; line < 30; ++line)
            log->AddToLog(LogLines::InformationLevel,
                          u"Line %1 "_s.arg(line)
                              + u"of a run that says rather a lot "_s.repeated(line % 4));
        QWidget window;
        auto *list = new LogListView(&window);
        auto *fresh = new LogListView(&window);
        // One filler is kept across the loop because what it carries from one fill to the next is
        // under test; FillLogList serves as the yardstick that starts anew.
        LogListFiller filler;
        // Covers growing, shrinking back to a width used before, a new width, and a repeat with no
        // change of width.
        for (const int width : {200, 640, 200, 350, 350}) {
            list->setFixedWidth(width);
            fresh->setFixedWidth(width);
            filler.Fill(list, log.get(), true, 959);
            FillLogList(fresh, log.get(), true, 959);
            QCOMPARE(Lines(list), Lines(fresh));
        }
        log->AddToLog(LogLines::InformationLevel, u"One more line"_s);
        filler.Fill(list, log.get(), true, 959);
        // The run is never ended here, so the added line is the last row. The extra blank after
        // the time is how lines between start and end are indented.
        QCOMPARE(Lines(list).constLast(), LogFixture::Timed(u" One more line"_s));
    }

    void emptyLog()
    {
        // No run is written and none handed over, so the form finds nothing to load: each list
        // says so in one row and the title stays empty.
        LogFixture fixture;
        frmTransmissionStatus form;
        form.InitialiseForm();
        QCOMPARE(Lines(List(form, u"lstTransmissionLog"_s)), QStringList{u"No items"_s});
        QCOMPARE(Lines(List(form, u"lstNetwork"_s)), QStringList{u"No items"_s});
        QCOMPARE(form.findChild<QLabel *>(u"lblLogTitle"_s)->text(), QString());
    }

    // The most recent run: the upper list by LogFilter without the problem
    // levels, the lower list the problems alone without times or headers.
    void mostRecentRun()
    {
        LogFixture fixture;
        // The clock stands still, so both runs carry the same time and the form cannot tell the
        // later one by its time.
        WriteRun(u"EARLIER"_s, u"An earlier run"_s);
        const auto run = WriteRun(u"OPERATOR"_s, u"Immediate mode comms (Manual)"_s);
        // The computer name differs between machines, so the expected header takes it from the
        // run.
        const QString computer = run->GetLogHeader()->ComputerName();
        const QString header =
            u"Run Number: %1 (from OPERATOR on %2)"_s.arg(run->GetLogHeader()->RunNumber())
                .arg(computer);

        frmTransmissionStatus form;
        form.InitialiseForm();
        form.show();
        QCOMPARE(form.windowTitle(), u"QUARN - LOG"_s);
        QCOMPARE(form.findChild<QLabel *>(u"lblLogTitle"_s)->text(),
                 u"Immediate mode comms (Manual) 12/06/2024 14:05:30"_s);
        auto *detail = form.findChild<QCheckBox *>(u"chkShowDetail"_s);
        QVERIFY(!detail->isChecked());
        const QStringList withoutDetail{header,
                                        LogFixture::Timed(u"Start Immediate mode comms (Manual)"_s),
                                        LogFixture::Timed(u" Sending enquiries"_s),
                                        LogFixture::Timed(u"End Immediate mode comms (Manual)"_s)};
        QCOMPARE(Lines(List(form, u"lstTransmissionLog"_s)), withoutDetail);
        const QStringList problems{u"W One enquiry was returned with a warning"_s,
                                   u"E The server refused a batch"_s};
        QCOMPARE(Lines(List(form, u"lstNetwork"_s)), problems);

        // The user's tick adds the detail lines, from memory.
        CurrentDatabase->ExecuteUpdate("DELETE FROM Transmission_Log");
        QTest::mouseClick(detail, Qt::LeftButton);
        QStringList withDetail = withoutDetail;
        // Header, start and information lines fill rows 0 to 2, so the detail line belongs at 3,
        // before the end line: the order logged is kept.
        withDetail.insert(3, LogFixture::Timed(u" Request document built"_s));
        QCOMPARE(Lines(List(form, u"lstTransmissionLog"_s)), withDetail);
        QCOMPARE(Lines(List(form, u"lstNetwork"_s)), problems);

        // Resizing refills from memory too, keeping the selected line.
        List(form, u"lstTransmissionLog"_s)->setCurrentRow(2);
        // The form must be visible for this to deliver its resize event at once; the table is
        // already empty, so rows read again from the database would be gone.
        form.resize(form.width() + 40, form.height());
        QCOMPARE(Lines(List(form, u"lstTransmissionLog"_s)), withDetail);
        QCOMPARE(List(form, u"lstTransmissionLog"_s)->currentRow(), 2);
    }

    // A line that holds line breaks (an import line with two errors) shows
    // each of its parts on a line of its own, in both lists and in the full
    // log.
    void lineBreaksInALine()
    {
        LogFixture fixture;
        auto run = std::make_shared<LogLines>();
        run->SetDataSource(CurrentDatabase);
        run->BeginLogging(u"COMRUN"_s, u"Import"_s, u"OPERATOR"_s);
        run->AddToLog(LogLines::InformationLevel, u"Line 3: two errors\r\nfirst\r\nsecond"_s);
        run->AddToLog(LogLines::ErrorLevel,
                      u"Date of Event cannot be later than today\r\nDate of Enquiry cannot be "
                      u"earlier than the Date of Event"_s);
        run->EndLogging();

        frmTransmissionStatus form;
        form.InitialiseForm();
        form.show();
        const QStringList upper = Lines(List(form, u"lstTransmissionLog"_s));
        // Only the first part of a broken line carries the time and the indent; the parts after it
        // stand bare, as the next two checks show.
        QVERIFY2(upper.contains(LogFixture::Timed(u" Line 3: two errors"_s)),
                 qPrintable(upper.join(u"|"_s)));
        QVERIFY(upper.contains(u"first"_s));
        QVERIFY(upper.contains(u"second"_s));
        const QStringList problems = Lines(List(form, u"lstNetwork"_s));
        // The level mark likewise stands before the first part alone.
        QCOMPARE(problems,
                 (QStringList{u"E Date of Event cannot be later than today"_s,
                              u"Date of Enquiry cannot be earlier than the Date of Event"_s}));

        frmTransmissionHistory history;
        history.show();
        // Keeps processing events and looking again until the row appears or the wait runs out.
        // The window gets no run; it reads the log from the database.
        QTRY_VERIFY(Lines(List(history, u"lstTransmissionLog"_s)).contains(u"second"_s));
        for (const QStringList &lines :
             {upper, problems, Lines(List(history, u"lstTransmissionLog"_s))}) {
            for (const QString &line : lines)
                QVERIFY2(!line.contains(QLatin1Char('\r')) && !line.contains(QLatin1Char('\n')),
                         qPrintable(line));
        }
    }

    // Detail lines chosen by LogFilter start ticked; problems never reach
    // the upper list, whatever LogFilter says.
    void logFilterWithDetail()
    {
        LogFixture fixture;
        // Comes after the fixture, whose constructor would otherwise overwrite it.
        ApplicationSettings::Instance().SetLogFilter(1023);
        WriteRun(u"OPERATOR"_s, u"Run"_s);
        frmTransmissionStatus form;
        form.InitialiseForm();
        auto *detail = form.findChild<QCheckBox *>(u"chkShowDetail"_s);
        QVERIFY(detail->isChecked());
        const QStringList upper = Lines(List(form, u"lstTransmissionLog"_s));
        // Header, start, information, detail and end; the warning and the error are absent.
        // Unticking the box below takes one away and leaves four.
        QCOMPARE(upper.size(), 5);
        QVERIFY(upper.contains(LogFixture::Timed(u" Request document built"_s)));
        form.show();
        QTest::mouseClick(detail, Qt::LeftButton);
        QCOMPARE(Lines(List(form, u"lstTransmissionLog"_s)).size(), 4);
    }

    // A run handed over is shown as it stands, also one that lives in
    // memory only; a run without problems lists "No items" below.
    void handedOverRun()
    {
        LogFixture fixture;
        // A stored run is present so that a form falling back on the database would show it and
        // fail the checks.
        WriteRun(u"OPERATOR"_s, u"Stored run"_s);
        auto run = std::make_shared<LogLines>();
        run->BeginLogging(u"QCOMST"_s, u"Communications test"_s, u"OPERATOR"_s);
        run->AddToLog(LogLines::InformationLevel, u"Reply ACK"_s);
        run->EndLogging();

        frmTransmissionStatus form;
        // The run has to be set before InitialiseForm, which fills the title and lists.
        form.SetLog(run);
        form.InitialiseForm();
        // A run kept in memory has no run number, so no header either.
        const QStringList upper = Lines(List(form, u"lstTransmissionLog"_s));
        QCOMPARE(upper.size(), 3);
        QVERIFY(upper.at(1).endsWith(u" Reply ACK"_s));
        QCOMPARE(Lines(List(form, u"lstNetwork"_s)), QStringList{u"No items"_s});
    }

    // A run that reads more lines from the server than it holds at once lets
    // the saved ones go: every line is in the database in the order logged,
    // and the screen handed the run shows it whole.
    void longRunReadFromTheServer()
    {
        TransmissionFixture fixture;
        ApplicationSettings::Instance().SetLogFilter(1023);
        ReceivedEnquiry enquiry;
        enquiry.controlReference = 900;
        enquiry.dateOfEvent = u"2024-03-14"_s;
        enquiry.vrm = u"AB10CDE"_s;
        enquiry.enquiryReference = u"R1"_s;
        fixture.Server().Script(
            ScriptedAnswer::Ack(
                WriteKeeperResponses({ServerKeeperResponse::AnswerTo(enquiry, Now)}), 900),
            u"VQ7Request"_s,
            -1);
        LogLines &log = fixture.Log();
        // The fixture's log has already begun when the signal is connected, so its opening line is
        // put in by hand.
        QStringList logged{log.GetLogHeader()->EventText()};
        QObject::connect(
            &log, &LogLines::LogLineAdded, [&logged](const std::shared_ptr<LogLine> &line, int) {
                // The database keeps the text only up to this length, so longer texts are cut the
                // same way before the comparison.
                logged.append(line->EventText().left(LogLine::StoredTextLength));
            });
        // Goes past two full chunks, so lines must be let go along the way. The loop relies on
        // each request logging something, and a failed request leaves the test.
        while (logged.size() < 2 * LogLines::HeldLinesChunk + 10) {
            VQ7Responses read;
            read.SetDataSource(CurrentDatabase, false);
            QVERIFY(RequestVQ7Responses(u"900"_s, read, log, fixture.Results(), false));
        }
        log.AddToLog(LogLines::WarningLevel, u"A warning near the end"_s);
        QVERIFY(log.LetSavedLinesGo());
        // Far more lines were logged than are still held, which proves that the saved ones left
        // memory.
        QVERIFY(log.Count() < LogLines::HeldLinesChunk);
        log.EndLogging();

        const qint32 run = log.GetLogHeader()->RunNumber();
        // Ordered by LogId because the clock does not move and times could not show the order.
        QCOMPARE(QueryColumn(*CurrentDatabase,
                             "SELECT Event_Text FROM Transmission_Log WHERE Run_Number="
                                 + Sql::Integer(run) + " ORDER BY LogId"),
                 logged);
        QCOMPARE(log.WarningCount(), 1);

        frmTransmissionStatus form;
        // The fixture owns the log, so the shared pointer gets a deleter that does nothing; the
        // default one would delete it a second time.
        form.SetLog(std::shared_ptr<LogLines>(&log, [](LogLines *) {}));
        form.InitialiseForm();
        const QStringList upper = Lines(List(form, u"lstTransmissionLog"_s));
        // The run's header row in place of the one warning.
        QCOMPARE(upper.size(), logged.size());
        QCOMPARE(upper.at(1),
                 TransmissionFixture::Now.toString(u"dd/MM/yyyy HH:mm:ss"_s)
                     + u" Start Send & Receive"_s);
        QCOMPARE(upper.last(),
                 TransmissionFixture::Now.toString(u"dd/MM/yyyy HH:mm:ss"_s)
                     + u" End Send & Receive"_s);
        QCOMPARE(Lines(List(form, u"lstNetwork"_s)), QStringList{u"W A warning near the end"_s});
    }

    // Three months of lines, a header each time the run changes, problems
    // included; lines of one run separated by filtered lines stay under
    // one header.
    void fullLog()
    {
        LogFixture fixture;
        // 11 March falls a day outside the three months before 12 June. The next run, at 00:00:05
        // on 12 March, is earlier in the day than the present 14:05:30 yet is shown, so the span
        // starts at midnight.
        Clock::SetNow(QDateTime(QDate(2024, 3, 11), QTime(9, 0)));
        WriteRun(u"TOOOLD"_s, u"Before the three months"_s);
        Clock::SetNow(QDateTime(QDate(2024, 3, 12), QTime(0, 0, 5)));
        const auto first = WriteRun(u"FIRST"_s, u"First day shown"_s);
        Clock::SetNow(Now);
        // Without a user name the header ends after the run number and leaves out the "from" part.
        const auto second = WriteRun(QString(), u"Unnamed"_s);

        frmTransmissionHistory form;
        form.show();
        QCOMPARE(form.windowTitle(), u"QUARN - FULL LOG"_s);
        const QStringList lines = Lines(List(form, u"lstTransmissionLog"_s));
        const QString firstHeader =
            u"Run Number: %1 (from FIRST on %2)"_s.arg(first->GetLogHeader()->RunNumber())
                .arg(first->GetLogHeader()->ComputerName());
        const QString secondHeader = u"Run Number: %1"_s.arg(second->GetLogHeader()->RunNumber());
        // Per run: header, start, information, warning, error and end. The second header therefore
        // sits at row 6, and ticking detail makes it seven rows each.
        QCOMPARE(lines.size(), 2 * 6);
        QCOMPARE(lines.at(0), firstHeader);
        QCOMPARE(lines.at(1), u"12/03/2024 00:00:05 Start First day shown"_s);
        QCOMPARE(lines.at(3), u"12/03/2024 00:00:05 W One enquiry was returned with a warning"_s);
        QCOMPARE(lines.at(6), secondHeader);
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(u"TOOOLD"_s));
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(u"Request document built"_s));

        auto *detail = form.findChild<QCheckBox *>(u"chkShowDetail"_s);
        QTest::mouseClick(detail, Qt::LeftButton);
        QCOMPARE(Lines(List(form, u"lstTransmissionLog"_s)).size(), 2 * 7);
    }

    // Saving writes every line of the run, detail lines included.
    void save()
    {
        LogFixture fixture;
        WriteRun(u"OPERATOR"_s, u"Run"_s);
        frmTransmissionStatus form;
        form.InitialiseForm();
        // In place before the click, so that it receives the message box the save brings up.
        ScriptedMessagePresenter boxes;
        QTest::mouseClick(form.findChild<QPushButton *>(u"cmdSave"_s), Qt::LeftButton);
        const QString path = fixture.folder.FilePath(u"Log-20240612140530.log"_s);
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().first().text, MessageBoxText(u"Log saved to: "_s, path));
        QFile saved(path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(saved.readAll());
        // Six line ends for the six lines of the run, whatever the lists on screen leave out.
        QCOMPARE(text.count(QLatin1Char('\n')), 6);
        QVERIFY(text.contains(u"Request document built"_s));
    }

    void print()
    {
        LogFixture fixture;
        WriteRun(u"OPERATOR"_s, u"Printed run"_s);
        const QString pdf = fixture.folder.FilePath(u"log.pdf"_s);
        // A PDF printer becomes the application's printer, so the output can be read back as text;
        // moving it in hands over ownership.
        auto printer = std::make_unique<QPrinter>();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdf);
        printer->setPageOrientation(QPageLayout::Landscape);
        SetApplicationPrinter(std::move(printer));

        frmTransmissionStatus form;
        form.InitialiseForm();
        PrinterChoice choice;
        auto *cmdPrint = form.findChild<QPushButton *>(u"cmdPrint"_s);
        QTest::mouseClick(cmdPrint, Qt::LeftButton);
        QVERIFY(!QFile::exists(pdf)); // cancelled
        QTest::mouseClick(cmdPrint, Qt::LeftButton);
        // Runs of white space become single blanks, so the check does not depend on where the page
        // breaks its lines.
        const QString text = PdfText(pdf).simplified();
        QVERIFY2(text.startsWith(u"Printed run 12/06/2024 14:05:30 Wednesday 12 June 2024 Log "
                                 "details Run Number:"_s),
                 qPrintable(text));
        QVERIFY(text.contains(u"Errors and Warnings W One enquiry was returned with a warning E "
                              "The server refused a batch"_s));
        // Two clicks asked twice, both times with the form as owner of the dialog.
        QCOMPARE(choice.owners, (QList<QWidget *>{&form, &form}));
        QCOMPARE(ApplicationPrinter().pageLayout().orientation(), QPageLayout::Landscape);
    }

    // Opened through ShowTransmissionLog over a screen, on the run handed
    // over, and gone afterwards; the full log opens from it.
    void shownOverAScreen()
    {
        LogFixture fixture;
        const auto run = WriteRun(u"OPERATOR"_s, u"Handed run"_s);
        // Stored after the handed run, so opening the most recent run by mistake would show
        // another title.
        WriteRun(u"OPERATOR"_s, u"Later run"_s);
        QWidget screen;
        screen.show();
        QStringList seen;
        // Registered before the form opens, because ShowTransmissionLog does not return until the
        // form is closed. Results are collected and compared afterwards, since a failed QCOMPARE
        // in here would leave only the lambda.
        WhenModalShown<frmTransmissionStatus>([&seen](frmTransmissionStatus *status) {
            seen.append(status->findChild<QLabel *>(u"lblLogTitle"_s)->text());
            WhenModalShown<frmTransmissionHistory>([&seen](frmTransmissionHistory *history) {
                seen.append(history->windowTitle());
                seen.append(QString::number(
                    history->findChild<LogListView *>(u"lstTransmissionLog"_s)->count()));
                // Closes the inner window, which lets the click on cmdHistory return and the click
                // on cmdReturn follow.
                QTest::keyClick(history, Qt::Key_Escape);
            });
            QTest::mouseClick(status->findChild<QPushButton *>(u"cmdHistory"_s), Qt::LeftButton);
            QTest::mouseClick(status->findChild<QPushButton *>(u"cmdReturn"_s), Qt::LeftButton);
        });
        ShowTransmissionLog(run, &screen);
        QCOMPARE(
            seen,
            (QStringList{u"Handed run 12/06/2024 14:05:30"_s, u"QUARN - FULL LOG"_s, u"12"_s}));
        QVERIFY(!IsFormLoaded(u"frmTransmissionStatus"_s));
    }

    // A log that cannot be read: the screen says so and the opener goes on.
    void unreadableLog()
    {
        LogFixture fixture;
        // Dropped after the fixture has built the database, so connecting works and reading the
        // log fails.
        CurrentDatabase->ExecuteUpdate("DROP TABLE Transmission_Log");
        QWidget screen;
        ScriptedMessagePresenter boxes;
        ShowTransmissionLog(nullptr, &screen);
        // The failed load reports first, then the opener adds its own message, and the form is not
        // left loaded.
        QCOMPARE(boxes.Boxes().size(), 2);
        QVERIFY(boxes.Boxes().at(0).text.startsWith(u"Error loading logs\r"_s));
        QVERIFY(boxes.Boxes().at(1).text.startsWith(u"Unable to view the log because:\r"_s));
        QVERIFY(!IsFormLoaded(u"frmTransmissionStatus"_s));

        frmTransmissionHistory history;
        history.show();
        // Shown directly, the full log adds a single message and stays open with an empty list,
        // without even a "No items" row.
        QCOMPARE(boxes.Boxes().size(), 3);
        QVERIFY(boxes.Boxes().at(2).text.startsWith(u"Error loading log\r"_s));
        QCOMPARE(history.findChild<LogListView *>(u"lstTransmissionLog"_s)->count(), 0);
    }
};

// The class with Q_OBJECT lives in this source file, so its generated moc code has to be included
// below it.
QUARN_TEST_MAIN(tst_LogScreens)
#include "tst_LogScreens.moc"
