#include "TestMain.h"
#include "foundation/AskTellUser.h"
#include "foundation/PreservePointer.h"

using namespace Quarn;

// Without a GUI application the guards only track the pointer, and a box
// that no one could see goes to the log with its default answer.
class tst_PreservePointerNoGui : public QObject
{
    Q_OBJECT

private slots:
    void guardsTrackThePointer();
    void boxWithoutWidgetsTakesTheDefault();
};

void tst_PreservePointerNoGui::guardsTrackThePointer()
{
    {
        PreservePointer outer;
        outer.SetGlobalHourGlass();
        QCOMPARE(PreservePointer::ScreenPointer(), MousePointer::Hourglass);
        PreservePointer inner;
        inner.SetNormalCursor();
        QCOMPARE(PreservePointer::ScreenPointer(), MousePointer::Default);
    }
    QCOMPARE(PreservePointer::ScreenPointer(), MousePointer::Default);
}

void tst_PreservePointerNoGui::boxWithoutWidgetsTakesTheDefault()
{
    QTest::ignoreMessage(QtWarningMsg, "Quarn: Continue? - Nothing was saved [answered No]");
    QCOMPARE(AskUser(QStringLiteral("Continue?"),
                     QStringLiteral("Nothing was saved"),
                     MsgBoxStyle::YesNo,
                     MsgBoxAnswer::No),
             MsgBoxAnswer::No);
}

QUARN_TEST_GUILESS_MAIN(tst_PreservePointerNoGui)
#include "tst_PreservePointerNoGui.moc"
