/*
 * Exercises guards that change the mouse pointer and put back the saved one when they are reset or
 * destroyed. Each test drives guards in nested scopes and compares two views of the result: the
 * override cursor Qt holds, and the value the guards track themselves. Since both are shared by
 * the whole process, every test has to end with the normal pointer showing.
 */
#include "TestMain.h"
#include "foundation/PreservePointer.h"

#include <QGuiApplication>

using namespace Quarn;

namespace {

// The pointer as the application really shows it: no override, or the shape
// of the override cursor.
QString Shown()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    if (!cursor)
        return QStringLiteral("normal");
    return cursor->shape() == Qt::WaitCursor ? QStringLiteral("hourglass")
                                             : QStringLiteral("other");
}

// How deep Qt's override stack is; ours never holds more than one level.
int OverrideDepth()
{
    // Counting is destructive: levels are popped until none is left, then as many wait cursors are
    // pushed back. Another shape would come back as a wait cursor.
    int depth = 0;
    while (QGuiApplication::overrideCursor()) {
        QGuiApplication::restoreOverrideCursor();
        ++depth;
    }
    for (int level = 0; level < depth; ++level)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    return depth;
}

} // namespace

class tst_PreservePointer : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test function, so a leftover override fails the test that caused it.
    void cleanup() { QCOMPARE(Shown(), QStringLiteral("normal")); }
    void guardsNest();
    void releaseWithoutSetShowsNormal();
    void secondSetSavesTheHourglass();
    void resetRestoresEarlyAndRepeats();
};

void tst_PreservePointer::guardsNest()
{
    {
        PreservePointer outer;
        outer.SetGlobalHourGlass();
        QCOMPARE(Shown(), QStringLiteral("hourglass"));
        {
            PreservePointer inner;
            inner.SetHourGlass(nullptr);
            QCOMPARE(OverrideDepth(), 1);
            {
                PreservePointer box;
                box.SetNormalCursor();
                QCOMPARE(Shown(), QStringLiteral("normal"));
                QCOMPARE(PreservePointer::ScreenPointer(), MousePointer::Default);
            }
            QCOMPARE(Shown(), QStringLiteral("hourglass"));
        }
        // The inner guard saved the outer one's hourglass and gives it back.
        QCOMPARE(Shown(), QStringLiteral("hourglass"));
        QCOMPARE(OverrideDepth(), 1);
    }
    QCOMPARE(Shown(), QStringLiteral("normal"));
    QCOMPARE(PreservePointer::ScreenPointer(), MousePointer::Default);
}

void tst_PreservePointer::releaseWithoutSetShowsNormal()
{
    PreservePointer outer;
    outer.SetGlobalHourGlass();
    {
        PreservePointer idle;
    }
    // The idle guard never set a pointer, yet its release takes down the outer guard's hourglass.
    QCOMPARE(Shown(), QStringLiteral("normal"));
}

void tst_PreservePointer::secondSetSavesTheHourglass()
{
    PreservePointer outer;
    outer.SetNormalCursor();
    {
        PreservePointer twice;
        twice.SetGlobalHourGlass();
        // The first call saves normal, the second overwrites that with hourglass, so the release
        // leaves the hourglass up.
        twice.SetGlobalHourGlass();
    }
    QCOMPARE(Shown(), QStringLiteral("hourglass"));
    outer.Reset();
}

void tst_PreservePointer::resetRestoresEarlyAndRepeats()
{
    PreservePointer guard;
    guard.SetGlobalHourGlass();
    guard.Reset();
    QCOMPARE(Shown(), QStringLiteral("normal"));
    guard.Reset();
    QCOMPARE(Shown(), QStringLiteral("normal"));
    QCOMPARE(OverrideDepth(), 0);
}

QUARN_TEST_MAIN(tst_PreservePointer)
#include "tst_PreservePointer.moc"
