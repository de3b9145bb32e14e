#include "DatabaseHolder.h"
#include "DatabaseWaitAtTheScreen.h"
#include "SaveWhileHeld.h"
#include "TestMain.h"
#include "foundation/HeldInput.h"
#include "store/DatabaseInUse.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace Quarn;
using namespace Qt::StringLiterals;

// The typist's morning at its own pace: the program's wait of 30 seconds
// as it runs, another program that holds the database for 40.
class tst_SaveHeldPastTheWait : public QObject
{
    Q_OBJECT

private slots:
    void nextEnquiryTypedOnWhileTheSaveWaits();
};

namespace {

constexpr qint64 HeldMilliseconds = 40000;

} // namespace

// An enquiry keyed in and saved (Return) while another program holds the
// database for 40 s; 3 s into the wait the typist keys on the next one from
// paper. The box comes as the wait runs out, while the other program still
// holds the database, and says that what was typed meanwhile has not been
// used. Once the other program has let go, the first enquiry is still on the
// form and nothing is stored; saved again, it is stored once, and the one
// typed on never was.
void tst_SaveHeldPastTheWait::nextEnquiryTypedOnWhileTheSaveWaits()
{
    VQ3ScreenFixture fixture;
    auto screen = FirstEnquiryKeyedIn(fixture);
    DatabaseHolder holder(fixture.fresh.Path(), DatabaseHolder::Writer, -1);
    QVERIFY(holder.TakeNow());
    QElapsedTimer held;
    held.start();
    ShortWait wait(*fixture.database, CDataBase::RetryPauseMilliseconds);
    wait.At(6, [&] { KeyOnTheNextEnquiry(screen.get()); });

    KeyThroughWindow(screen.get(), Qt::Key_Return);

    const qint64 boxAt = held.elapsed();
    QVERIFY2(boxAt >= DatabaseWaitSeconds() * 1000 && boxAt < HeldMilliseconds,
             qPrintable(QString::number(boxAt)));
    QCOMPARE(wait.pausesWithoutBusyPointer, 0);
    const QStringList boxes = fixture.TakeBoxes();
    QCOMPARE(boxes.size(), 1);
    CheckWaitRanOutBox(
        boxes.first(), u"This enquiry could not be checked, and has not been saved."_s, true);
    // The other program holds on to its 40 s while the screen runs on.
    QTest::qWait(static_cast<int>(HeldMilliseconds - held.elapsed()));
    QVERIFY(holder.ReleaseNow());
    BackInTheEventLoop();
    QCOMPARE(HeldInputCount(), 0);
    FirstStillOnTheFormThenSavedOnce(fixture, screen.get());
}

QUARN_TEST_MAIN(tst_SaveHeldPastTheWait)
#include "tst_SaveHeldPastTheWait.moc"
