/*
 * Runs AskUser, TellUser, TellUserWarning and TellUserError against three kinds of receiver: a
 * scripted user that records its boxes, a real QMessageBox, and the unattended presenter that only
 * logs. A call passes through the running mode and the "nobody sees this start" switch before a
 * presenter gets it, so the same question can open a box, take its default answer or raise an
 * AppError. Presenter, log sink, running mode and that switch are shared by the whole process, so
 * a test that changes one puts it back before it ends. The data functions feed the test of the
 * same name, one run per row.
 */
#include "ModalDriver.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/PreservePointer.h"
#include "foundation/UnattendedMessagePresenter.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>

using namespace Quarn;

// QTest::addColumn and QFETCH carry their values by meta-type, so both enums are declared as such.
// The macro specialises a template of Qt's and therefore stands at global scope, outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(Quarn::MsgBoxStyle)
Q_DECLARE_METATYPE(Quarn::MsgBoxAnswer)

namespace {

// What the test saw of a real QMessageBox while it was open.
struct SeenBox
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Filled by appending, in the order QMessageBox::buttons() gives. A second box needs a fresh
    // SeenBox, or its buttons would follow those of the first.
    QList<QMessageBox::StandardButton> buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    // This and overrideCursor start at the opposite of what qtBoxShowsQuestion expects, so a
    // callback that never ran fails the comparison instead of passing on a default.
    MousePointer pointer = MousePointer::Hourglass;
    bool overrideCursor = true;
};

// Arms a callback for the next QMessageBox and returns at once. It has to be called before the
// AskUser or TellUser that opens the box, because that call blocks in the box's own event loop
// until something closes it. The callback writes through a reference, so seen must live until the
// box has closed, and press must be a button the box really has, since QMessageBox::button()
// returns null for any other.
void CloseNextBox(SeenBox &seen, QMessageBox::StandardButton press)
{
    WhenModalShown<QMessageBox>([&seen, press](QMessageBox *box) {
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        for (QAbstractButton *button : box->buttons())
            seen.buttons.append(box->standardButton(button));
        // defaultButton() is null when the box has no default set; that is recorded as NoButton
        // rather than looked up.
        seen.defaultButton =
            box->defaultButton()
                ? box->standardButton(static_cast<QAbstractButton *>(box->defaultButton()))
                : QMessageBox::NoButton;
        // The pointer is read here, while the box is open, because the caller gets control back
        // only after the box has closed and the hourglass may be showing again.
        seen.pointer = PreservePointer::ScreenPointer();
        seen.overrideCursor = QGuiApplication::overrideCursor() != nullptr;
        // The click comes last: it closes the box and lets the blocked call return, so whatever is
        // to be seen of the box must have been copied by now.
        box->button(press)->click();
    });
}

} // namespace

// QTest runs the slots in the order they are declared here and pairs each _data slot with its test
// by name, so renaming one means renaming both.
class tst_AskTellUser : public QObject
{
    Q_OBJECT

private slots:
    void askUserStyle_data();
    void askUserStyle();
    void tellUserBoxes_data();
    void tellUserBoxes();
    void detailUnderAFinishedSentenceBeginsOne_data();
    void detailUnderAFinishedSentenceBeginsOne();
    void scriptedAnswersInOrderThenDefault();
    void qtBoxShowsQuestion();
    void qtBoxShowsPromptAlone();
    void qtBoxBreaksALineOncePerLineEnd();
    void qtBoxClosedByEscapeOnYesNoIsNo();
    void unattendedPresenterLogsAndTakesDefault();
    void automaticModeShowsNoBox();
    void questionOfAStartNobodySeesEndsIt();
};

void tst_AskTellUser::askUserStyle_data()
{
    QTest::addColumn<MsgBoxStyle>("buttons");
    QTest::addColumn<MsgBoxAnswer>("defaultAnswer");
    QTest::addColumn<int>("style");
    QTest::addColumn<MsgBoxAnswer>("defaultButtonAnswer");

    using S = MsgBoxStyle;
    using A = MsgBoxAnswer;
    // An answer code that belongs to no button, for the row that passes one as the default.
    const auto icon48 = static_cast<A>(48);
    // The style is a sum: the set's code (0 for OkOnly up to 5 for RetryCancel), the icon (32, or
    // 16 for the two sets with Retry), and 0, 256 or 512 for the first, second or third button as
    // default. A set with one button has nothing to choose, so a default of No adds nothing here
    // and Enter gives Ok.
    QTest::newRow("ok-only") << S::OkOnly << A::No << 32 << A::Ok;
    QTest::newRow("ok-cancel-default-ok") << S::OkCancel << A::Ok << 33 << A::Ok;
    // 289 = 1 for the set + 32 for the icon + 256, because Cancel is the second button.
    QTest::newRow("ok-cancel-default-cancel") << S::OkCancel << A::Cancel << 289 << A::Cancel;
    QTest::newRow("abort-retry-ignore-default-abort")
        << S::AbortRetryIgnore << A::Abort << 18 << A::Abort;
    QTest::newRow("abort-retry-ignore-default-retry")
        << S::AbortRetryIgnore << A::Retry << 274 << A::Retry;
    // No is not in this set. The default then falls on the last button: 2 + 16 + 512 = 530, and
    // Enter gives Ignore.
    QTest::newRow("abort-retry-ignore-default-no")
        << S::AbortRetryIgnore << A::No << 530 << A::Ignore;
    QTest::newRow("yes-no-cancel-default-yes") << S::YesNoCancel << A::Yes << 35 << A::Yes;
    QTest::newRow("yes-no-cancel-default-no") << S::YesNoCancel << A::No << 291 << A::No;
    // Ok is not in this set either, so the third button, Cancel, is the default: 3 + 32 + 512 =
    // 547. The row above asks for No, the second button, and gets 256 instead.
    QTest::newRow("yes-no-cancel-default-ok") << S::YesNoCancel << A::Ok << 547 << A::Cancel;
    QTest::newRow("yes-no-default-yes") << S::YesNo << A::Yes << 36 << A::Yes;
    QTest::newRow("yes-no-default-no") << S::YesNo << A::No << 292 << A::No;
    // 48 matches neither button, so the last one is taken again. With two buttons that is the
    // second, which gives the same 292 as asking for No.
    QTest::newRow("yes-no-default-icon-code") << S::YesNo << icon48 << 292 << A::No;
    QTest::newRow("retry-cancel-default-retry") << S::RetryCancel << A::Retry << 21 << A::Retry;
    QTest::newRow("retry-cancel-default-cancel") << S::RetryCancel << A::Cancel << 277 << A::Cancel;
    // A set code without a meaning of its own passes into the style unchanged, 9 + 32 = 41, with
    // no default offset, and the answer is Ok.
    QTest::newRow("unknown-set") << static_cast<S>(9) << A::Yes << 41 << A::Ok;
}

void tst_AskTellUser::askUserStyle()
{
    QFETCH(MsgBoxStyle, buttons);
    QFETCH(MsgBoxAnswer, defaultAnswer);
    QFETCH(int, style);
    QFETCH(MsgBoxAnswer, defaultButtonAnswer);

    // Checks the style on its own first, so a wrong sum is reported as such and not as a wrong
    // answer from the box below.
    QCOMPARE(StyleCode(AskUserStyle(buttons, defaultAnswer)), style);

    // The box that AskUser raises carries that style, and a user who just
    // presses Enter gives the default button's answer.
    ScriptedMessagePresenter user;
    // Nothing has been scripted, so the presenter answers with the default button. That ties the
    // number in the style to the answer a caller receives.
    QCOMPARE(AskUser(QStringLiteral("Delete?"), QString(), buttons, defaultAnswer),
             defaultButtonAnswer);
    QCOMPARE(user.Boxes().size(), 1);
    QCOMPARE(StyleCode(user.Boxes().first().style), style);
}

void tst_AskTellUser::detailUnderAFinishedSentenceBeginsOne_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("shown");

    // Begins with a plain lower-case word followed by more words, which is the kind of detail that
    // gets a capital. The digits, path and dotted name further in must not prevent that.
    const QString inUse = QStringLiteral(
        "the database /srv/quarn/Quarn.MDB is in use by another program (sqlite3 (process 4242) "
        "of the account root) and still was after the 30 seconds Quarn waits for it.");
    // The copy detaches when its first character is written, so inUse keeps its small letter for
    // the rows that compare against it.
    QString begun = inUse;
    begun[0] = u'T';
    const QString checked =
        QStringLiteral("This enquiry could not be checked, and has not been saved.");
    QTest::newRow("after-a-full-stop") << checked << inUse << begun;
    // A trailing space does not hide the full stop: the prompt still counts as finished, and the
    // space itself stays in the text.
    QTest::newRow("after-a-full-stop-and-space") << checked + u' ' << inUse << begun;
    QTest::newRow("after-a-colon-it-goes-on")
        << QStringLiteral("Error reported while running the scheduler:") << inUse << inUse;
    // This row and the next three come after a finished sentence and still stay as they are. A
    // capital would misspell a file name, a program name or a path, and a detail of one single
    // word is left alone too.
    QTest::newRow("file-name-first") << checked << QStringLiteral("quarn.INI is missing.")
                                     << QStringLiteral("quarn.INI is missing.");
    QTest::newRow("program-name-first")
        << checked << QStringLiteral("sqlite3 holds it.") << QStringLiteral("sqlite3 holds it.");
    QTest::newRow("path-first") << checked << QStringLiteral("/srv/quarn is full.")
                                << QStringLiteral("/srv/quarn is full.");
    QTest::newRow("one-word") << checked << QStringLiteral("denied") << QStringLiteral("denied");
}

// An error's words follow a colon in the log; on a line of their own under a
// prompt that ended its sentence they begin one.
void tst_AskTellUser::detailUnderAFinishedSentenceBeginsOne()
{
    QFETCH(QString, prompt);
    QFETCH(QString, detail);
    QFETCH(QString, shown);
    // Prompt and detail are joined by a lone carriage return whether or not the detail was given a
    // capital.
    QCOMPARE(MessageBoxText(prompt, detail), prompt + u'\r' + shown);
}

void tst_AskTellUser::tellUserBoxes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("style");

    const QString prompt = QStringLiteral("Table maintenance failed because:");
    // With no detail the text is the prompt alone, without a trailing carriage return.
    QTest::newRow("tell-info-no-detail") << 0 << QString() << prompt << 64;
    QTest::newRow("tell-info-detail")
        << 0 << QStringLiteral("Disk full") << prompt + QStringLiteral("\rDisk full") << 64;
    QTest::newRow("warning") << 1 << QStringLiteral("Disk full")
                             << prompt + QStringLiteral("\rDisk full") << 48;
    QTest::newRow("error") << 2 << QStringLiteral("Disk full")
                           << prompt + QStringLiteral("\rDisk full") << 16;
}

void tst_AskTellUser::tellUserBoxes()
{
    QFETCH(int, kind);
    QFETCH(QString, detail);
    QFETCH(QString, text);
    QFETCH(int, style);

    ScriptedMessagePresenter user;
    const QString prompt = QStringLiteral("Table maintenance failed because:");
    // Kind picks the function under test: 0 is TellUser with its icon passed in, while the warning
    // and error functions set their own, 48 and 16.
    if (kind == 0)
        TellUser(prompt, detail, MsgBoxStyle::Information);
    else if (kind == 1)
        TellUserWarning(prompt, detail);
    else
        TellUserError(prompt, detail);

    QCOMPARE(user.Boxes().size(), 1);
    const ScriptedMessagePresenter::Box &box = user.Boxes().first();
    QCOMPARE(box.title, QStringLiteral("Quarn"));
    QCOMPARE(box.text, text);
    // What reaches a presenter is broken by carriage returns only. Turning them into line feeds is
    // left to the real box, as qtBoxShowsQuestion shows.
    QVERIFY(!box.text.contains(QLatin1Char('\n')));
    QCOMPARE(StyleCode(box.style), style);
    // Counted from 1, not 0: the Ok of a box that only tells is button 1, and the No of a Yes/No
    // question is button 2.
    QCOMPARE(box.defaultButton, 1);
    QCOMPARE(box.answer, MsgBoxAnswer::Ok);
}

void tst_AskTellUser::scriptedAnswersInOrderThenDefault()
{
    ScriptedMessagePresenter user;
    // Answers are queued and handed out in this order, one for each question.
    user.ScriptAnswer(MsgBoxAnswer::Yes);
    user.ScriptAnswer(MsgBoxAnswer::Cancel);

    QCOMPARE(AskUser(QStringLiteral("First?"), QString(), MsgBoxStyle::YesNo, MsgBoxAnswer::No),
             MsgBoxAnswer::Yes);
    // An information box in between takes no scripted answer.
    TellUser(QStringLiteral("Done"), QString(), MsgBoxStyle::Information);
    // Cancel here proves the information box took nothing from the queue. Had it used up an
    // answer, this question would have fallen back to its default, Yes.
    QCOMPARE(AskUser(QStringLiteral("Second?"),
                     QStringLiteral("detail"),
                     MsgBoxStyle::YesNoCancel,
                     MsgBoxAnswer::Yes),
             MsgBoxAnswer::Cancel);
    // The queue is empty by now, so the third question gets its default.
    QCOMPARE(AskUser(QStringLiteral("Third?"), QString(), MsgBoxStyle::YesNo, MsgBoxAnswer::No),
             MsgBoxAnswer::No);

    QCOMPARE(user.Boxes().size(), 4);
    QCOMPARE(user.Boxes().at(1).answer, MsgBoxAnswer::Ok);
    QCOMPARE(user.Boxes().at(2).text, QStringLiteral("Second?\rdetail"));
    QCOMPARE(user.Boxes().at(3).defaultButton, 2);
    QCOMPARE(user.UnusedAnswers(), 0);
}

void tst_AskTellUser::qtBoxShowsQuestion()
{
    // A question asked while a long operation shows the hourglass: the box has
    // the normal pointer, the hourglass is back once it closes.
    PreservePointer busy;
    // Sets an override cursor for the whole application. The box has to lift it while it is open
    // and put it back afterwards; both halves are checked below.
    busy.SetGlobalHourGlass();

    SeenBox seen;
    // Presses Yes where the default is No, so the answer can only have come from the click.
    CloseNextBox(seen, QMessageBox::Yes);
    const MsgBoxAnswer answer = AskUser(QStringLiteral("Delete this enquiry?"),
                                        QStringLiteral("It has not been sent."),
                                        MsgBoxStyle::YesNo,
                                        MsgBoxAnswer::No);

    QCOMPARE(answer, MsgBoxAnswer::Yes);
    QCOMPARE(seen.title, QStringLiteral("Quarn"));
    QCOMPARE(seen.text, QStringLiteral("Delete this enquiry?\nIt has not been sent."));
    QCOMPARE(seen.icon, QMessageBox::Question);
    // Compares order as well as content: Yes has to come before No.
    QCOMPARE(seen.buttons, (QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::No}));
    QCOMPARE(seen.defaultButton, QMessageBox::No);
    QCOMPARE(seen.pointer, MousePointer::Default);
    QVERIFY(!seen.overrideCursor);

    QCOMPARE(PreservePointer::ScreenPointer(), MousePointer::Hourglass);
    QVERIFY(QGuiApplication::overrideCursor());
    QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
}

void tst_AskTellUser::qtBoxShowsPromptAlone()
{
    SeenBox seen;
    CloseNextBox(seen, QMessageBox::Ok);
    TellUserError(QStringLiteral("Unable to load the INI file for the program"));

    QCOMPARE(seen.text, QStringLiteral("Unable to load the INI file for the program"));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    // The style carries no Help button, so Ok stands alone.
    QCOMPARE(seen.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
    QVERIFY(!seen.buttons.contains(QMessageBox::Help));

    SeenBox printing;
    CloseNextBox(printing, QMessageBox::Retry);
    QCOMPARE(AskUser(QStringLiteral("Printer error"),
                     QString(),
                     MsgBoxStyle::AbortRetryIgnore,
                     MsgBoxAnswer::No),
             MsgBoxAnswer::Retry);
    QCOMPARE(printing.icon, QMessageBox::Critical);
    // The default No is not in this set, so it lands on Ignore, as the style 530 of the table
    // does.
    QCOMPARE(printing.defaultButton, QMessageBox::Ignore);
}

// A text's CR LF is one line break, as is the lone carriage return between a
// prompt and its detail: no blank line opens in mid-sentence.
void tst_AskTellUser::qtBoxBreaksALineOncePerLineEnd()
{
    SeenBox seen;
    CloseNextBox(seen, QMessageBox::Ok);
    TellUser(QStringLiteral("You are about to come out of the installation test mode."),
             QStringLiteral("All of the data will be lost, and the program \r\nwill revert to a "
                            "fresh install.\r\n\r\nRestart it."));
    // Each CR LF turns into a single line feed, so the doubled one leaves exactly one blank line,
    // and the space before the first break is kept.
    QCOMPARE(seen.text,
             QStringLiteral("You are about to come out of the installation test mode.\nAll of the "
                            "data will be lost, and the program \nwill revert to a fresh "
                            "install.\n\nRestart it."));
}

void tst_AskTellUser::qtBoxClosedByEscapeOnYesNoIsNo()
{
    // The default is Yes, so an answer of No shows that Escape was taken as a refusal and not as
    // the default.
    WhenModalShown<QMessageBox>([](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Escape); });
    QCOMPARE(AskUser(QStringLiteral("Leave?"), QString(), MsgBoxStyle::YesNo, MsgBoxAnswer::Yes),
             MsgBoxAnswer::No);
}

void tst_AskTellUser::unattendedPresenterLogsAndTakesDefault()
{
    UnattendedMessagePresenter unattended;
    // The presenter is installed by pointer and lives on this stack, so the previous one is kept
    // and has to be back in place before the function returns.
    IMessagePresenter *previous = InstallMessagePresenter(&unattended);
    QStringList lines;
    SetMessageLogSink([&lines](const MessageBoxRequest &box, MsgBoxAnswer answer) {
        lines.append(MessageLogLine(box, answer));
    });

    TellUserWarning(QStringLiteral("Unable to run equiry file import because:"),
                    QStringLiteral("Folder missing"));
    const MsgBoxAnswer answer = AskUser(
        QStringLiteral("Remove old enquiries?"), QString(), MsgBoxStyle::YesNo, MsgBoxAnswer::No);
    // Line breaks of any kind, inside the prompt and the detail, leave one
    // line: a log reader would take each line for an entry of its own.
    AskUser(QStringLiteral("Is this the first installation of QUARN on your network?\n"),
            QStringLiteral("YES: This is the first installation\r\nNO:  I have already installed "
                           "a Server"),
            MsgBoxStyle::YesNo,
            MsgBoxAnswer::Yes);
    // With an empty prompt the detail takes its place, without the " - " that otherwise joins the
    // two, and the final line break is dropped.
    TellUser(QString(), QStringLiteral("Do you want to view the upgrade log?\n"));

    // Sink and presenter are put back before the first comparison. A failing QCOMPARE returns from
    // the function at once and would leave a sink that writes to a list no longer there.
    SetMessageLogSink({});
    InstallMessagePresenter(previous);

    QCOMPARE(answer, MsgBoxAnswer::No);
    // Only questions carry the "[answered ...]" part. A break inside a text becomes " - ", so the
    // CR LF between YES and NO reads like the joint between prompt and detail.
    QCOMPARE(lines,
             (QStringList{QStringLiteral(
                              "Quarn: Unable to run equiry file import because: - Folder missing"),
                          QStringLiteral("Quarn: Remove old enquiries? [answered No]"),
                          QStringLiteral("Quarn: Is this the first installation of QUARN on your "
                                         "network? - YES: This is the first installation - NO:  I "
                                         "have already installed a Server [answered Yes]"),
                          QStringLiteral("Quarn: Do you want to view the upgrade log?")}));

    // Without a sink of its own the line goes to Qt's warning channel.
    InstallMessagePresenter(&unattended);
    // Has to come before the call that writes the message. QTest also fails the test if the
    // announced message never arrives.
    QTest::ignoreMessage(QtWarningMsg, "Quarn: Nothing to do");
    TellUser(QStringLiteral("Nothing to do"));
    InstallMessagePresenter(previous);
}

// Where nobody sees the start, no box waits: a box that tells is its line,
// and a question is not answered for the absent person (its answer would
// decide what the start writes): one line says so, the question raises, and
// what follows from it adds no line. The automatic running mode keeps its
// default answers.
void tst_AskTellUser::questionOfAStartNobodySeesEndsIt()
{
    QStringList lines;
    SetMessageLogSink([&lines](const MessageBoxRequest &box, MsgBoxAnswer answer) {
        lines.append(MessageLogLine(box, answer));
    });
    SetNobodySeesThisStart(true);
    // The checks below can return early, so the reset is tied to the scope. The guard is declared
    // after lines and is destroyed first, which detaches the sink while the list still exists.
    const auto seenAgain = qScopeGuard([] {
        SetNobodySeesThisStart(false);
        SetMessageLogSink({});
    });

    TellUserWarning(QStringLiteral("Quarn is already running."));
    // A box that only tells does not count; the flag is set by a question alone.
    QVERIFY(!QuestionMetNobody());
    QVERIFY_THROWS_EXCEPTION(AppError,
                             AskUser(QStringLiteral("Are you using QUARN for the first time?\n"),
                                     QStringLiteral("YES: I am using QUARN for the first time"),
                                     MsgBoxStyle::YesNo,
                                     MsgBoxAnswer::Yes));
    QVERIFY(QuestionMetNobody());
    TellUserError(QStringLiteral("Setup cancelled"));
    // Later questions raise as well, but silently: the list below holds two lines, one for the
    // warning and one for the first question, and none for "Setup cancelled" or "Go on?".
    QVERIFY_THROWS_EXCEPTION(
        AppError,
        AskUser(QStringLiteral("Go on?"), QString(), MsgBoxStyle::YesNo, MsgBoxAnswer::Yes));
    QCOMPARE(
        lines,
        (QStringList{QStringLiteral("Quarn: Quarn is already running."),
                     QStringLiteral("Quarn: Quarn ends: nobody can see this start to answer the "
                                    "question \"Are you using QUARN for the first time? - YES: "
                                    "I am using QUARN for the first time\". Start Quarn on a "
                                    "display to answer it, or with /immediate for an "
                                    "unattended run.")}));

    lines.clear();
    // Set while the nobody-sees switch is still on, to show that the automatic mode wins: the
    // question takes its default Yes and is logged, although an earlier one has already met
    // nobody.
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);
    const MsgBoxAnswer answer =
        AskUser(QStringLiteral("Go on?"), QString(), MsgBoxStyle::YesNo, MsgBoxAnswer::Yes);
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Interactive);
    QCOMPARE(answer, MsgBoxAnswer::Yes);
    QCOMPARE(lines, QStringList{QStringLiteral("Quarn: Go on? [answered Yes]")});

    // A new start forgets the question of the last.
    SetNobodySeesThisStart(false);
    // Clearing the switch clears the flag too, so it has to be read before the switch is reset.
    QVERIFY(!QuestionMetNobody());
}

void tst_AskTellUser::automaticModeShowsNoBox()
{
    ScriptedMessagePresenter user;
    // Differs from the default No that the question below is asked with, so the result tells
    // whether the script or the automatic mode answered.
    user.ScriptAnswer(MsgBoxAnswer::Yes);
    QStringList lines;
    SetMessageLogSink([&lines](const MessageBoxRequest &box, MsgBoxAnswer answer) {
        lines.append(MessageLogLine(box, answer));
    });
    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Automatic);

    // Neither the scripted user nor a real box sees these; a real box would
    // wait here for ever.
    TellUserError(QStringLiteral("Table maintenance failed because:"), QStringLiteral("Locked"));
    const MsgBoxAnswer answer = AskUser(QStringLiteral("Remove enquiries without a response?"),
                                        QString(),
                                        MsgBoxStyle::YesNo,
                                        MsgBoxAnswer::No);

    ApplicationSettings::Instance().SetProgramRunningMode(RunningMode::Interactive);
    SetMessageLogSink({});

    QCOMPARE(answer, MsgBoxAnswer::No);
    QVERIFY(user.Boxes().isEmpty());
    // The scripted Yes is still queued: the automatic mode never consulted the presenter. The last
    // question of this test then uses it up.
    QCOMPARE(user.UnusedAnswers(), 1);
    QCOMPARE(
        lines,
        (QStringList{QStringLiteral("Quarn: Table maintenance failed because: - Locked"),
                     QStringLiteral("Quarn: Remove enquiries without a response? [answered No]")}));

    // Back in the interactive mode the scripted user answers again.
    QCOMPARE(AskUser(QStringLiteral("Again?"), QString(), MsgBoxStyle::YesNo, MsgBoxAnswer::No),
             MsgBoxAnswer::Yes);
}

// Several tests open a real QMessageBox, and widgets need a QApplication. The .moc include that
// follows is needed because a class with Q_OBJECT is defined in this .cpp and not in a header.
QUARN_TEST_MAIN(tst_AskTellUser)
#include "tst_AskTellUser.moc"
