/*
 * Drives HTMLHelp through its setters and display methods and checks the call that reaches the
 * viewer, the handle kept afterwards and the warnings shown. Each test sets up the state first,
 * since a display method takes no more than the calling form and reads file, window, topic and
 * look-up words from the object. A RecordingHelpViewer and, where boxes matter, a
 * ScriptedMessagePresenter take the place of window and message box. ProgramFolderFixture supplies
 * the program folder in which bare file names are looked for.
 */
#include "ProgramFolderFixture.h"
#include "RecordingHelpViewer.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "printing/CompiledHelpFile.h"
#include "printing/HTMLHelp.h"

#include <QFile>
#include <QWhatsThis>
#include <QWidget>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

const QString HelpClass = QStringLiteral("HTML Help Class");

// Creates an empty file. The checks in HTMLHelp look at the name and at whether the file exists,
// so no real help content is needed.
QString WriteHelpFile(const ProgramFolderFixture &folder, const QString &name)
{
    const QString path = folder.FilePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write the help file");
    return path;
}

// Reduces the boxes to their texts for one comparison. A box with another title or style is not
// dropped but turned into an "unexpected box" entry, so the comparison fails and names it.
QStringList WarningTexts(const ScriptedMessagePresenter &boxes)
{
    QStringList texts;
    for (const auto &box : boxes.Boxes()) {
        if (box.title != HelpClass || box.style != (MsgBoxStyle::OkOnly | MsgBoxStyle::Exclamation))
            texts << QStringLiteral("unexpected box: ") + box.title;
        else
            texts << box.text;
    }
    return texts;
}

} // namespace

class tst_HTMLHelp : public QObject
{
    Q_OBJECT

private slots:
    void displaysSendTheirCommand_data()
    {
        QTest::addColumn<int>("display");
        QTest::addColumn<QString>("window");
        QTest::addColumn<HelpCommand>("command");
        QTest::addColumn<bool>("records");
        QTest::newRow("topic-id") << 0 << "Main" << HelpCommand::HelpContext << true;
        QTest::newRow("topic-id-blank-window") << 0 << "   " << HelpCommand::HelpContext << true;
        QTest::newRow("contents") << 1 << "Main" << HelpCommand::DisplayToc << true;
        QTest::newRow("topic-url") << 2 << "" << HelpCommand::DisplayTopic << true;
        QTest::newRow("index-with-window") << 3 << "Main" << HelpCommand::DisplayIndex << true;
        // Without a window name the index is still asked for, but no handle is kept; the topic
        // displays keep one even with a blank name.
        QTest::newRow("index-without-window") << 3 << "" << HelpCommand::DisplayIndex << false;
        QTest::newRow("search") << 4 << "Main" << HelpCommand::DisplaySearch << true;
    }
    void displaysSendTheirCommand()
    {
        QFETCH(int, display);
        QFETCH(QString, window);
        QFETCH(HelpCommand, command);
        QFETCH(bool, records);
        ProgramFolderFixture folder;
        const QString file = WriteHelpFile(folder, QStringLiteral("Quarn.qch"));
        RecordingHelpViewer viewer;
        ScriptedMessagePresenter boxes;
        HTMLHelp help;
        help.SetCHMFile(file);
        help.SetHHWindow(window);
        help.SetHHTopicID(2000);
        help.SetHHTopicURL(QStringLiteral("topics/menu.html"));
        QWidget form;
        switch (display) {
        case 0:
            help.HHDisplayTopicID(&form);
            break;
        case 1:
            help.HHDisplayContents(&form);
            break;
        case 2:
            help.HHDisplayTopicURL(&form);
            break;
        case 3:
            help.HHDisplayIndex(&form);
            break;
        default:
            help.HHDisplaySearch(&form);
            break;
        }
        QCOMPARE(viewer.calls.size(), 1);
        const HelpViewerCall call = viewer.calls.at(0);
        QCOMPARE(call.command, command);
        // A window name is joined to the file with ">", as in Quarn.qch>Main; a name of spaces
        // counts as none and leaves the bare path.
        QCOMPARE(call.target, window.trimmed().isEmpty() ? file : file + u">"_s + window);
        // The form was passed in, but it owns the window only after SetHHShowOnTop(true).
        QCOMPARE(call.owner, nullptr);
        if (command == HelpCommand::HelpContext)
            QCOMPARE(call.topicId, 2000);
        if (command == HelpCommand::DisplayTopic)
            QCOMPARE(call.topicUrl, QStringLiteral("topics/menu.html"));
        if (command == HelpCommand::DisplaySearch)
            QVERIFY(call.search.execute && call.search.query.isEmpty());
        // Read the handle before counting boxes: when none was kept, HHWndHandle() returns 0 and
        // itself puts up the one warning expected on the next line.
        QCOMPARE(help.HHWndHandle(), records ? viewer.nextHandle : 0);
        QCOMPARE(boxes.Boxes().size(), records ? 0 : 1);
    }

    void onTopOwnsTheViewerByTheCallingForm()
    {
        ProgramFolderFixture folder;
        RecordingHelpViewer viewer;
        HTMLHelp help;
        help.SetCHMFile(WriteHelpFile(folder, QStringLiteral("Quarn.qch")));
        help.SetHHShowOnTop(true);
        QWidget form;
        help.HHDisplayTopicID(&form);
        help.HHDisplayTopicID(nullptr);
        QCOMPARE(viewer.calls.size(), 2);
        QCOMPARE(viewer.calls.at(0).owner, &form);
        QCOMPARE(viewer.calls.at(1).owner, nullptr);
    }

    void fileChecksWarnAndShowNothing_data()
    {
        // In these columns %1 stands for the fixture's folder, which is known only once the test
        // runs; an empty first column means that no file is written.
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("warning");
        QTest::newRow("extension-any-case") << "Help.QCH"
                                            << "%1/Help.QCH" << QString();
        // Here the extension must stand at the end: .qch followed by .bak is refused, although the
        // file exists.
        QTest::newRow("wrong-extension") << "Help.qch.bak"
                                         << "%1/Help.qch.bak"
                                         << "%1/Help.qch.bak is not a valid HTML Help file.";
        QTest::newRow("missing") << ""
                                 << "%1/Quarn.qch"
                                 << "The file %1/Quarn.qch does not exist.\nPlease make sure the "
                                    "correct path and file name have been specified.";
        QTest::newRow("bare-name-in-program-folder") << "Quarn.qch"
                                                     << "Quarn.qch" << QString();
        QTest::newRow("bare-name-missing")
            << ""
            << "Quarn.qch"
            << "The file %1/Quarn.qch does not exist.\nPlease make sure the correct path and "
               "file name have been specified.";
    }
    void fileChecksWarnAndShowNothing()
    {
        QFETCH(QString, existing);
        QFETCH(QString, given);
        QFETCH(QString, warning);
        ProgramFolderFixture folder;
        if (!existing.isEmpty())
            WriteHelpFile(folder, existing);
        RecordingHelpViewer viewer;
        ScriptedMessagePresenter boxes;
        HTMLHelp help;
        // A bare name has no %1; arg() then returns it unchanged and logs a Qt warning about the
        // missing argument.
        help.SetCHMFile(given.arg(folder.Path()));
        help.SetHHWindow(QStringLiteral("Main"));
        help.HHDisplayTopicID();
        // Every such box ends with where the help file is looked for and how
        // to put it back.
        QCOMPARE(WarningTexts(boxes),
                 warning.isEmpty()
                     ? QStringList{}
                     : QStringList{warning.arg(folder.Path()) + u'\n' + HelpFileRemedy()});
        QCOMPARE(viewer.calls.size(), warning.isEmpty() ? 1 : 0);
        if (warning.isEmpty()) {
            // A bare name is completed, and the wrapper keeps the full path.
            const QString full = folder.FilePath(existing);
            QCOMPARE(help.CHMFile(), full);
            QCOMPARE(viewer.calls.at(0).target, full + u">Main"_s);
        }
    }

    void aViewerThatFailsIsPassedOver()
    {
        ProgramFolderFixture folder;
        RecordingHelpViewer viewer;
        ScriptedMessagePresenter boxes;
        HTMLHelp help;
        help.SetCHMFile(WriteHelpFile(folder, QStringLiteral("Quarn.qch")));
        help.HHDisplayContents();
        // From here the viewer fails but still records. The new handle value would show up below
        // if a failed display replaced the one kept from the first.
        viewer.fail = true;
        viewer.nextHandle = 0x9999;
        help.HHDisplayTopicID();
        help.HHClose();
        QCOMPARE(viewer.calls.size(), 3);
        QVERIFY(boxes.Boxes().isEmpty());
        viewer.fail = false;
        // 0x1234 is the handle the viewer gave for the first display; the failed display and the
        // failed close leave it in place.
        QCOMPARE(help.HHWndHandle(), HelpWindowHandle(0x1234));
        QVERIFY(boxes.Boxes().isEmpty());
    }

    void noHandleBeforeADisplay()
    {
        ScriptedMessagePresenter boxes;
        HTMLHelp help;
        QCOMPARE(help.HHWndHandle(), HelpWindowHandle(0));
        QCOMPARE(WarningTexts(boxes), QStringList{u"No HTML Help window handle to retrieve."_s});
    }

    void closeAsksForEveryWindow()
    {
        RecordingHelpViewer viewer;
        HTMLHelp help;
        help.HHClose();
        QCOMPARE(viewer.calls.size(), 1);
        QCOMPARE(viewer.calls.at(0).command, HelpCommand::CloseAll);
        QVERIFY(viewer.calls.at(0).target.isEmpty());
    }

    void lookupsGoThroughTheIndex()
    {
        ProgramFolderFixture folder;
        const QString file = WriteHelpFile(folder, QStringLiteral("Quarn.qch"));
        RecordingHelpViewer viewer;
        HTMLHelp help;
        help.SetCHMFile(file);
        help.SetHHWindow(QStringLiteral("Main"));
        help.SetHHKeyword(QStringLiteral("blacklist;users"));
        help.SetHHALink(QStringLiteral("ScheduledRuns"));
        help.SetHHMsgText(QStringLiteral("Nothing found"));
        help.SetHHMsgTitle(QStringLiteral("Look-up"));
        // One keyword display makes two calls, in this order: the file is opened with no topic
        // named, then the look-up follows. The window name travels in the look-up data and not
        // behind ">" in the target.
        help.HHDisplayKeyword();
        QCOMPARE(viewer.calls.size(), 2);
        QCOMPARE(viewer.calls.at(0).command, HelpCommand::DisplayTopic);
        QCOMPARE(viewer.calls.at(0).target, file);
        QVERIFY(viewer.calls.at(0).topicUrl.isEmpty());
        const HelpViewerCall lookup = viewer.calls.at(1);
        QCOMPARE(lookup.command, HelpCommand::KeywordLookup);
        QCOMPARE(lookup.target, file);
        QCOMPARE(lookup.lookup.keywords, QStringLiteral("blacklist;users"));
        QCOMPARE(lookup.lookup.windowName, QStringLiteral("Main"));
        QCOMPARE(lookup.lookup.messageText, QStringLiteral("Nothing found"));
        QCOMPARE(lookup.lookup.messageTitle, QStringLiteral("Look-up"));
        QVERIFY(lookup.lookup.defaultUrl.isEmpty());
        QVERIFY(!lookup.lookup.indexOnFail);

        viewer.calls.clear();
        help.SetHHWindow(QStringLiteral("  "));
        help.HHDisplayALink();
        QCOMPARE(viewer.calls.size(), 1);
        QCOMPARE(viewer.calls.at(0).command, HelpCommand::ALinkLookup);
        QCOMPARE(viewer.calls.at(0).lookup.keywords, QStringLiteral("ScheduledRuns"));
        QVERIFY(viewer.calls.at(0).lookup.windowName.isEmpty());
    }

    void popups()
    {
        ProgramFolderFixture folder;
        RecordingHelpViewer viewer;
        ScriptedMessagePresenter boxes;
        HTMLHelp help;
        QWidget form;
        help.SetCHMFile(WriteHelpFile(folder, QStringLiteral("Quarn.qch")));

        help.HHDisplayPopup(&form); // kind 0
        // Kinds 0 and 3 show nothing and raise no warning.
        help.SetHHPopupType(3);
        help.HHDisplayPopup(&form);
        help.SetHHPopupType(4);
        help.SetHHPopupTextFont(QStringLiteral("Tahoma"));
        help.SetHHPopupTextSize(QStringLiteral("8"));
        help.SetHHPopupTextBold(true);
        help.SetHHPopupTextUnderline(true);
        help.HHDisplayPopup(&form); // no text: nothing, style kept
        QVERIFY(viewer.calls.isEmpty());

        help.SetHHPopupText(QStringLiteral("Enter the VRM"));
        // Both colours are set, but custom colours are still off, so the call carries 0x0000FF and
        // not 0x00FF00.
        help.SetHHPopupTextColor(0x0000FF);
        help.SetHHPopupCustomTextColor(0x00FF00);
        help.HHDisplayPopup(&form);
        QCOMPARE(viewer.calls.size(), 1);
        HelpViewerCall popup = viewer.calls.at(0);
        QCOMPARE(popup.command, HelpCommand::DisplayTextPopup);
        // A pop-up gets the form as owner without SetHHShowOnTop, unlike the window displays.
        QCOMPARE(popup.owner, &form);
        QVERIFY(popup.target.isEmpty());
        QCOMPARE(popup.popup.text, QStringLiteral("Enter the VRM"));
        // The font goes over as one string of name, size, character set and styles. With no style
        // set, as in the second pop-up, the last part is empty and the string ends in a comma and
        // a space.
        QCOMPARE(popup.popup.font, QStringLiteral("Tahoma, 8, ascii, Bold Underline"));
        QCOMPARE(popup.popup.textColour, 0x0000FF);

        // After a shown pop-up the style is back to its defaults.
        help.SetHHPopupCustomColors(true);
        // Kind 1 takes its text by id from a text file inside the help file, so the target joins
        // the two with "::/".
        help.SetHHPopupType(1);
        help.SetHHPopupID(12);
        help.SetHHPopupFile(QStringLiteral("popups.txt"));
        help.HHDisplayPopup(&form);
        QCOMPARE(viewer.calls.size(), 2);
        popup = viewer.calls.at(1);
        QCOMPARE(popup.target, help.CHMFile() + u"::/popups.txt"_s);
        QCOMPARE(popup.popup.stringId, 12);
        QCOMPARE(popup.popup.font, QStringLiteral("Arial, 10, ascii, "));
        // Neither 0x0000FF nor 0x00FF00 is left from the first pop-up. The switch for custom
        // colours is no part of that reset: it is still on after this pop-up was shown.
        QCOMPARE(popup.popup.textColour, 0);
        QVERIFY(help.HHPopupCustomColors());
        QVERIFY(boxes.Boxes().isEmpty());

        help.SetHHPopupFile(QStringLiteral("popups.htm"));
        help.HHDisplayPopup(&form);
        QCOMPARE(viewer.calls.size(), 2);
        QCOMPARE(WarningTexts(boxes),
                 QStringList{u"The file specified as the text popup source, 'popups.htm', is not "
                             u"a valid popup file."_s});

        // The program has no string resources: a pop-up of one is an error.
        help.SetHHPopupType(2);
        QVERIFY_THROWS_EXCEPTION(AppError, help.HHDisplayPopup(&form));
        viewer.fail = true;
        // A text pop-up with an empty text would return before reaching the viewer, so this relies
        // on the text set earlier outlasting the style reset. Unlike the window displays, a pop-up
        // passes a viewer failure on as an AppError.
        help.SetHHPopupType(4);
        QVERIFY_THROWS_EXCEPTION(AppError, help.HHDisplayPopup(&form));
    }

    void whatsThisMode()
    {
        HTMLHelp help;
        help.HHInvokeWhatsThisHelp();
        QVERIFY(QWhatsThis::inWhatsThisMode());
        // The mode belongs to the whole application, so it is left again before the next test.
        QWhatsThis::leaveWhatsThisMode();
    }

    void sampleHelpFiles()
    {
        ProgramFolderFixture folder;
        HTMLHelp help;
        // No file is written to the folder, so these names come back without a check that the file
        // exists. Number 1 gives a full path, 2 a bare name and 3 an empty string.
        QCOMPARE(help.HHSetHelpFile(1), folder.Path() + u"/Library.qch"_s);
        QCOMPARE(help.HHSetHelpFile(2), QStringLiteral("Library.txt"));
        QCOMPARE(help.HHSetHelpFile(3), QString());
    }
};

QUARN_TEST_MAIN(tst_HTMLHelp)
#include "tst_HTMLHelp.moc"
