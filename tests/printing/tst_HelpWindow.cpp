/*
 * Runs the help window itself on a built help file, from the request of a form, HTMLHelp or
 * ShowHelpTopic() to the page, tab or pop-up that appears. No viewer is recorded here; the tests
 * find the open windows among the application's widgets and read their state. One window serves
 * later requests until ReleaseHelp(), HHClose() or ReleaseGlobals() closes it. A
 * ScriptedMessagePresenter collects the message boxes.
 */
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "foundation/GlobalDeclarations.h"
#include "printing/CompiledHelpFile.h"
#include "printing/HHelper.h"
#include "printing/HTMLHelp.h"
#include "printing/HelpConstants.h"
#include "printing/HelpWindow.h"
#include "printing/HelpWindowViewer.h"
#include "printing/frmChoosePrintType.h"

#include <QFile>
#include <QHelpEngine>
#include <QHelpSearchEngine>
#include <QHelpSearchQueryWidget>
#include <QHelpSearchResult>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QVBoxLayout>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// The help file as the build compiles it.
const QString BuiltHelpFile = QString::fromUtf8(QUARN_HELP_FILE);

} // namespace

namespace {

// allWidgets() also lists hidden widgets, so a count of 0 shows that the windows are destroyed and
// not merely closed. The callers compare right after the release, so that must be done by the time
// it returns.
QList<HelpWindow *> HelpWindows()
{
    QList<HelpWindow *> windows;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        if (auto *window = qobject_cast<HelpWindow *>(widget))
            windows.append(window);
    }
    return windows;
}

// fileName() drops the folder and the section after "#", so two sections of one page compare
// equal.
QString TopicPage(const HelpWindow *window)
{
    return window->CurrentTopic().fileName();
}

} // namespace

// The help window itself, on the help file the build compiles.
class tst_HelpWindow : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        ReleaseGlobals();
        QCOMPARE(HelpWindows().size(), 0);
    }

    void aScreensHelpButtonAndF1OpenItsTopic()
    {
        ScriptedMessagePresenter boxes;
        SetProgramHelpFile(BuiltHelpFile);
        QWidget form;
        auto *layout = new QVBoxLayout(&form);
        auto *box = new QLineEdit(&form);
        auto *help = new QPushButton(u"&Help"_s, &form);
        help->setObjectName(u"cmdHelp"_s);
        layout->addWidget(box);
        layout->addWidget(help);
        SetFormHelpContext(&form, HelpContext::VehicleEnquiries);

        QTest::mouseClick(help, Qt::LeftButton);
        QCOMPARE(HelpWindows().size(), 1);
        HelpWindow *window = HelpWindows().constFirst();
        QVERIFY(window->isVisible());
        QCOMPARE(window->parentWidget(), nullptr);
        QCOMPARE(TopicPage(window), u"vehicle-enquiries.html"_s);
        QVERIFY(window->TopicText().contains(u"Vehicle enquiries"_s));
        QVERIFY(window->windowTitle().contains(u"Quarn Help"_s));

        // F1 uses the same window for the topic the button now names.
        SetHelpContextId(help, HelpContext::AdminUsers);
        QTest::keyClick(box, Qt::Key_F1);
        // Comparing the pointer, not just the count, shows that the window was used again and not
        // replaced.
        QCOMPARE(HelpWindows(), QList<HelpWindow *>{window});
        QCOMPARE(TopicPage(window), u"admin-users.html"_s);

        // Log-off releases the front end, which closes its window.
        ReleaseHelp();
        QCOMPARE(HelpWindows().size(), 0);
        QVERIFY(boxes.Boxes().isEmpty());
    }

    void aTopicTheFileLacksIsSaidInTheWindow()
    {
        ScriptedMessagePresenter boxes;
        SetProgramHelpFile(BuiltHelpFile);
        ShowHelpTopic(4242);
        QCOMPARE(HelpWindows().size(), 1);
        QVERIFY(HelpWindows().constFirst()->TopicText().contains(u"help context 4242"_s));
    }

    void contentsIndexAndSearchPages()
    {
        ScriptedMessagePresenter boxes;
        HTMLHelp help;
        help.SetCHMFile(BuiltHelpFile);
        help.HHDisplayContents();
        QCOMPARE(HelpWindows().size(), 1);
        HelpWindow *window = HelpWindows().constFirst();
        QCOMPARE(TopicPage(window), u"index.html"_s);
        // The tab widget is found by object name; its pages are 0 for contents, 1 for the index
        // and 2 for the search.
        auto *tabs = window->findChild<QTabWidget *>(u"tabNavigation"_s);
        QCOMPARE(tabs->currentIndex(), 0);
        help.HHDisplayIndex();
        QCOMPARE(tabs->currentIndex(), 1);
        help.HHDisplaySearch();
        QCOMPARE(tabs->currentIndex(), 2);
        help.SetHHTopicURL(u"debit-statements.html"_s);
        help.HHDisplayTopicURL();
        QCOMPARE(TopicPage(window), u"debit-statements.html"_s);
        QCOMPARE(HelpWindows().size(), 1);
        help.HHClose();
        QCOMPARE(HelpWindows().size(), 0);
    }

    void theFirstSearchOfANewWindowFindsPages()
    {
        ScriptedMessagePresenter boxes;
        HTMLHelp help;
        help.SetCHMFile(BuiltHelpFile);
        help.HHDisplaySearch();
        HelpWindow *window = HelpWindows().constFirst();
        auto *query = window->findChild<QHelpSearchQueryWidget *>();
        QVERIFY(query);
        QHelpSearchEngine *engine = window->File().Engine().searchEngine();
        // The spy has to be in place before the search starts, or an early finish would go unseen.
        QSignalSpy finished(engine, &QHelpSearchEngine::searchingFinished);
        // At once, as a user who types and presses Enter.
        query->setSearchInput(u"printer"_s);
        emit query->search();
        // wait() looks for a signal that arrives after it starts, so a search already finished
        // makes it return false; the second condition covers that case.
        QVERIFY(finished.wait(30'000) || !finished.isEmpty());
        QVERIFY(finished.constFirst().constFirst().toInt() > 0);
        QStringList pages;
        for (const QHelpSearchResult &hit : engine->searchResults(0, 100))
            pages.append(hit.url().fileName());
        QVERIFY2(pages.contains(u"print-options.html"_s), qPrintable(pages.join(u", "_s)));
        help.HHClose();
    }

    void thePrintOptionsDialogsHelpButtonShowsItsPage()
    {
        ScriptedMessagePresenter boxes;
        // The file is chosen before the dialog exists, because a form wired without one gets a
        // disabled Help button.
        SetProgramHelpFile(BuiltHelpFile);
        frmChoosePrintType dialog;
        // The corner leaves room on one side for the help window, and the wait for exposure gives
        // the dialog its frame on screen, which the placement is checked against.
        dialog.move(0, 0);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto *help = dialog.findChild<QPushButton *>(u"cmdHelp"_s);
        QVERIFY(help && help->isEnabled());
        QTest::mouseClick(help, Qt::LeftButton);
        QCOMPARE(HelpWindows().size(), 1);
        HelpWindow *window = HelpWindows().constFirst();
        QCOMPARE(TopicPage(window), u"print-options.html"_s);
        QVERIFY(window->TopicText().contains(u"Summary of responses received"_s));
        // Beside the dialog, where the screen has room, not over it.
        QVERIFY(!window->frameGeometry().intersects(dialog.frameGeometry()));
        // Both checks are needed: a window pushed off the screen would also keep clear of the
        // dialog.
        QVERIFY(window->screen()->availableGeometry().contains(window->frameGeometry()));
        ReleaseHelp();
        QVERIFY(boxes.Boxes().isEmpty());
    }

    void keywordLookups()
    {
        ScriptedMessagePresenter boxes;
        HTMLHelp help;
        help.SetCHMFile(BuiltHelpFile);
        // Semicolons separate the keywords. The first has no entry, so the page found belongs to
        // the second.
        help.SetHHKeyword(u"no such thing;Vehicle blacklist"_s);
        help.HHDisplayKeyword();
        QCOMPARE(TopicPage(HelpWindows().constFirst()), u"admin-vehicle-blacklist.html"_s);

        help.SetHHALink(u"no such thing"_s);
        // With no match for the link, the default address is opened, and no box appears.
        help.SetHHDefaultURL(u"main-menu.html"_s);
        help.HHDisplayALink();
        QCOMPARE(TopicPage(HelpWindows().constFirst()), u"main-menu.html"_s);

        help.SetHHDefaultURL(QString());
        help.SetHHMsgTitle(u"Look-up"_s);
        help.SetHHMsgText(u"No topic has that name."_s);
        help.HHDisplayALink();
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().at(0).title, u"Look-up"_s);
        QCOMPARE(boxes.Boxes().at(0).text, u"No topic has that name."_s);
        help.HHClose();
    }

    // A section near the end of its page is opened at the top of the view,
    // as one higher up: the page keeps room below its end for it.
    void aSectionOpensAtTheTopOfTheView_data()
    {
        QTest::addColumn<qint32>("context");
        QTest::addColumn<QString>("heading");
        QTest::newRow("users") << qint32(HelpContext::SetupUsers) << u"4. Add Users"_s;
        QTest::newRow("finish") << qint32(HelpContext::SetupFinish) << u"5. Finish"_s;
    }

    void aSectionOpensAtTheTopOfTheView()
    {
        QFETCH(qint32, context);
        QFETCH(QString, heading);
        ScriptedMessagePresenter boxes;
        SetProgramHelpFile(BuiltHelpFile);
        ShowHelpTopic(context);
        HelpWindow *window = HelpWindows().constFirst();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *topic = window->findChild<QTextBrowser *>(u"txtTopic"_s);
        QCOMPARE(topic->source().fileName(), u"setup.html"_s);
        // Pending events are handled first so that scrolling and layout are done. The point lies
        // just inside the top left corner of the view, and the text block under it is the line
        // shown first.
        const auto firstLineShown = [topic] {
            QApplication::processEvents();
            return topic->cursorForPosition(QPoint(10, 4)).block().text();
        };
        QVERIFY2(firstLineShown().startsWith(heading), qPrintable(firstLineShown()));
        // A smaller window keeps the room: the section is found at the top
        // again.
        window->resize(window->width() - 200, window->height() - 200);
        QApplication::processEvents();
        // The resize alone does not promise the old scroll position, so the section named after
        // "#" in the address is sought again. Without room below the last section the view would
        // stop at the page's end and show an earlier line on top.
        topic->scrollToAnchor(topic->source().fragment());
        QVERIFY2(firstLineShown().startsWith(heading), qPrintable(firstLineShown()));
        ReleaseHelp();
    }

    void onTopTheWindowBelongsToTheCallingForm()
    {
        ScriptedMessagePresenter boxes;
        HTMLHelp help;
        help.SetCHMFile(BuiltHelpFile);
        help.SetHHShowOnTop(true);
        QWidget form;
        help.HHDisplayContents(&form);
        QCOMPARE(HelpWindows().size(), 1);
        QCOMPARE(HelpWindows().constFirst()->parentWidget(), &form);
        // A widget with a parent is normally embedded in it; the window flag keeps this one
        // separate while the form still owns it.
        QVERIFY(HelpWindows().constFirst()->isWindow());
        // A window of its own to the window manager, not a dialog of the
        // form, which the window manager would keep in front of the form: a
        // click on the form brings the form in front.
        QCOMPARE(HelpWindows().constFirst()->windowType(), Qt::Window);
        // Closed while the form lives: the form is destroyed before the HTMLHelp object and would
        // delete its child window with it.
        help.HHClose();
    }

    void aFileThatIsNoHelpFileIsReported()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"Quarn.qch"_s);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The name and the existence of the file pass HTMLHelp's own checks, so the failure comes
        // from reading it. The box therefore has another title than those checks use.
        file.write("not a help file");
        // Closing writes the buffered text to disk before the help code opens the file.
        file.close();
        ScriptedMessagePresenter boxes;
        HTMLHelp help;
        help.SetCHMFile(path);
        help.HHDisplayTopicID();
        QCOMPARE(HelpWindows().size(), 0);
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().at(0).title, u"Quarn Help"_s);
        QVERIFY(boxes.Boxes().at(0).text.startsWith(u"The help file "_s + path
                                                    + u" cannot be read."_s));
        // Where the help file is looked for, and how to put it back.
        QVERIFY(boxes.Boxes().at(0).text.endsWith(u'\n' + HelpFileRemedy()));
        QVERIFY(HelpFileRemedy().contains(u"is looked for in the program folder "_s));
        QVERIFY(HelpFileRemedy().contains(u"To put it back, install the program again"_s));
    }

    void popups()
    {
        HTMLHelp help;
        QWidget form;
        // A pop-up of this kind carries its own text, so no help file is set.
        help.SetHHPopupType(4);
        help.SetHHPopupText(u"Enter the registration mark."_s);
        help.SetHHPopupTextBold(true);
        help.HHDisplayPopup(&form);
        auto *popup = form.findChild<QLabel *>(u"HelpPopup"_s);
        QVERIFY(popup);
        QCOMPARE(popup->text(), u"Enter the registration mark."_s);
        QVERIFY(popup->font().bold());
        QCOMPARE(popup->font().family(), u"Arial"_s);
        // Deleting a child also takes it off its parent's list, so the form does not delete it a
        // second time.
        delete popup;

        // A topic runs from its ".topic" line to the next one. For 12 the text "The
        // second\r\nline\n" loses its last line break and has \r\n turned into \n; 11 is not in
        // the file and gives an empty string, not a neighbour's text.
        const QString file =
            u".topic 10\nFirst\n.topic 12\r\nThe second\r\nline\n.topic 13\nThird\n"_s;
        QCOMPARE(PopupTopicText(file, 12), u"The second\nline"_s);
        QCOMPARE(PopupTopicText(file, 11), QString());
    }
};

QUARN_TEST_MAIN(tst_HelpWindow)
#include "tst_HelpWindow.moc"
