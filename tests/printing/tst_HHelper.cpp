#include "TestMain.h"
#include "foundation/GlobalDeclarations.h"
#include "printing/HHelper.h"

using namespace Quarn;

class tst_HHelper : public QObject
{
    Q_OBJECT

private slots:
    void helpFileChoosesTheViewer_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("hasHelp");
        QTest::addColumn<bool>("htmlHelp");
        QTest::newRow("none") << QString() << false << false;
        QTest::newRow("winhelp") << "/opt/quarn/quarn.HLP" << true << false;
        QTest::newRow("compiled-mixed-case") << "/opt/quarn/Quarn.ChM" << true << true;
        QTest::newRow("chm-inside-the-name") << "/opt/help.chm.d/quarn.hlp" << true << true;
    }
    void helpFileChoosesTheViewer()
    {
        QFETCH(QString, file);
        QFETCH(bool, hasHelp);
        QFETCH(bool, htmlHelp);
        HHelper helper;
        helper.SetHelpFile(QStringLiteral("/opt/quarn/Quarn.chm"));
        helper.SetHelpFile(file);
        QCOMPARE(helper.HasHelp(), hasHelp);
        QCOMPARE(helper.IsHtmlHelp(), htmlHelp);
        QCOMPARE(helper.HelpFile(), file);
    }

    void releaseLeavesAFreshHelperWithoutHelp()
    {
        HHelper::Instance().SetHelpFile(QStringLiteral("/opt/quarn/Quarn.chm"));
        ReleaseGlobals();
        QVERIFY(!HHelper::Instance().HasHelp());
        HHelper::Instance().SetHelpFile(QStringLiteral("/opt/quarn/Quarn.chm"));
        ReleaseHelp();
        QVERIFY(!HHelper::Instance().HasHelp());
    }
};

QUARN_TEST_GUILESS_MAIN(tst_HHelper)
#include "tst_HHelper.moc"
