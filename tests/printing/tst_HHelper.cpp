/*
 * Checks how HHelper sorts a help file by its path, turns requests for topics into viewer calls
 * and closes help again. The RecordingHelpViewer is not handed to the helper, so it must exist
 * before the helper makes a call; the tests then read its list of calls. Local HHelper objects
 * cover the single cases, while the shared Instance() is global state that cleanup() releases
 * between tests.
 */
#include "RecordingHelpViewer.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "foundation/GlobalDeclarations.h"
#include "printing/HHelper.h"

#include <QFile>
#include <QTemporaryDir>

using namespace Quarn;
using namespace Qt::StringLiterals;

class tst_HHelper : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

    // Opening for writing creates an empty file, which is enough where calls are merely recorded;
    // the QFile closes it on return.
    QString HelpFileThatExists(const QString &name)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the help file");
        return path;
    }

private slots:
    // QtTest calls this after each test function and each data row, so a help file chosen in one
    // does not reach the next.
    void cleanup() { ReleaseGlobals(); }

    void helpFileChoosesTheViewer_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("hasHelp");
        QTest::addColumn<bool>("htmlHelp");
        QTest::newRow("none") << QString() << false << false;
        QTest::newRow("winhelp") << "/opt/quarn/quarn.HLP" << true << false;
        QTest::newRow("compiled-mixed-case") << "/opt/quarn/Quarn.QcH" << true << true;
        // The name ends in .hlp, yet the .qch in the folder part makes it count as compiled help:
        // the match is anywhere in the path, in any case.
        QTest::newRow("qch-inside-the-name") << "/opt/help.qch.d/quarn.hlp" << true << true;
    }
    void helpFileChoosesTheViewer()
    {
        QFETCH(QString, file);
        QFETCH(bool, hasHelp);
        QFETCH(bool, htmlHelp);
        HHelper helper;
        // A compiled file is set first so that each row also shows the second call replacing it;
        // the empty row must end with no help at all.
        helper.SetHelpFile(QStringLiteral("/opt/quarn/Quarn.qch"));
        helper.SetHelpFile(file);
        QCOMPARE(helper.HasHelp(), hasHelp);
        QCOMPARE(helper.IsHtmlHelp(), htmlHelp);
        QCOMPARE(helper.HelpFile(), file);
    }

    void topicsOpenInTheMainWindow()
    {
        RecordingHelpViewer viewer;
        const QString file = HelpFileThatExists(QStringLiteral("Quarn.qch"));
        HHelper helper;
        helper.SetHelpFile(file);
        helper.DisplayTopic(7050);
        helper.DisplayContentsPage();
        QCOMPARE(viewer.calls.size(), 2);
        const HelpViewerCall topic = viewer.calls.at(0);
        QCOMPARE(topic.command, HelpCommand::HelpContext);
        QCOMPARE(topic.target, file + u">Main"_s);
        QCOMPARE(topic.topicId, 7050);
        QCOMPARE(topic.owner, nullptr);
        QCOMPARE(viewer.calls.at(1).command, HelpCommand::DisplayToc);
        QCOMPARE(viewer.calls.at(1).target, file + u">Main"_s);
    }

    // A WinHelp file has no viewer here; without a file nothing is asked.
    void withoutACompiledHelpFileNothingIsShown_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("none") << QString();
        QTest::newRow("winhelp") << "quarn.HLP";
    }
    void withoutACompiledHelpFileNothingIsShown()
    {
        QFETCH(QString, file);
        RecordingHelpViewer viewer;
        ScriptedMessagePresenter boxes;
        HHelper helper;
        helper.SetHelpFile(file.isEmpty() ? file : HelpFileThatExists(file));
        helper.DisplayTopic(1000);
        helper.DisplayContentsPage();
        helper.CloseHelpWindow();
        QVERIFY(viewer.calls.isEmpty());
        QVERIFY(boxes.Boxes().isEmpty());
    }

    void releaseClosesTheHelpWindows()
    {
        RecordingHelpViewer viewer;
        {
            // The inner block ends the helper's life while the viewer still records, so the one
            // call seen comes from its destructor.
            HHelper helper;
            helper.SetHelpFile(HelpFileThatExists(QStringLiteral("Quarn.qch")));
        }
        QCOMPARE(viewer.calls.size(), 1);
        QCOMPARE(viewer.calls.at(0).command, HelpCommand::CloseAll);
    }

    // Log-off releases the front end; the next log-on still has help. Only
    // the end of the run forgets the choice.
    void theChosenHelpFileLastsTheRun()
    {
        RecordingHelpViewer viewer;
        const QString file = HelpFileThatExists(QStringLiteral("Quarn.qch"));
        SetProgramHelpFile(file);
        ReleaseHelp();
        QCOMPARE(viewer.calls.size(), 1);
        QCOMPARE(viewer.calls.at(0).command, HelpCommand::CloseAll);
        QVERIFY(HHelper::Instance().HasHelp());
        QCOMPARE(HHelper::Instance().HelpFile(), file);
        HHelper::Instance().DisplayTopic(2000);
        // TopicsShown() leaves out the CloseAll recorded above and gives the topic ids alone.
        QCOMPARE(viewer.TopicsShown(), QList<qint32>{2000});

        ReleaseGlobals();
        QVERIFY(!HHelper::Instance().HasHelp());
    }
};

QUARN_TEST_GUILESS_MAIN(tst_HHelper)
#include "tst_HHelper.moc"
