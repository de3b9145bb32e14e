#include "TestMain.h"
#include "foundation/AskTellUser.h"
#include "foundation/CStopWatch.h"
#include "foundation/HeldInput.h"
#include "foundation/ScreenAtWork.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QWindow>
#include <QtTest>

#include <memory>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// A window of one text box, shown and holding the focus.
std::unique_ptr<QLineEdit> ShownBox()
{
    auto box = std::make_unique<QLineEdit>();
    box->show();
    box->activateWindow();
    if (!QTest::qWaitForWindowExposed(box.get()))
        qWarning("the window never showed");
    return box;
}

void TypeThroughWindow(QWidget *window, const char *text)
{
    for (const char *character = text; *character; ++character)
        QTest::keyClick(window->windowHandle(), *character);
}

// Control back in the event loop that ran the step.
void BackInTheEventLoop()
{
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// A step of the program as the event loop runs it: posted, so that it
// begins at a level of its own, as a handler does.
void RunAsAStep(const std::function<void()> &step)
{
    bool done = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            step();
            done = true;
        },
        Qt::QueuedConnection);
    QTRY_VERIFY(done);
}

} // namespace

class tst_HeldInput : public QObject
{
    Q_OBJECT

private slots:
    // Keys typed into a window during a wait reach it, in order, once the
    // step has ended, not before; a window that went meanwhile gets
    // nothing, and nothing fails for it.
    void keptUntilTheStepEndsAndNeverForAGoneWindow()
    {
        auto kept = ShownBox();
        auto gone = ShownBox();
        QString textWhenTheStepEnded = u"not run"_s;
        RunAsAStep([&] {
            BeginDatabaseWait();
            TypeThroughWindow(kept.get(), "AB");
            TypeThroughWindow(gone.get(), "XY");
            EndDatabaseWait();
            gone.reset();
            TypeThroughWindow(kept.get(), "C");
            textWhenTheStepEnded = kept->text();
        });
        QCOMPARE(textWhenTheStepEnded, QString());
        BackInTheEventLoop();
        QCOMPARE(kept->text(), u"ABC"_s);
        QCOMPARE(HeldInputCount(), 0);
    }

    // A wait that runs out drops what was kept; the next box says, once,
    // what to do next and that it was not used.
    void ranOutDropsAndTellsOnce()
    {
        auto box = ShownBox();
        RunAsAStep([&] {
            BeginDatabaseWait();
            TypeThroughWindow(box.get(), "AB");
            EndDatabaseWait();
            NoteDatabaseWaitRanOut();
        });
        BackInTheEventLoop();
        QCOMPARE(box->text(), QString());
        QCOMPARE(TakeWaitRanOutNote(),
                 u"Try again once that program has finished. What was typed or clicked while "
                 "Quarn waited has not been used."_s);
        QCOMPARE(TakeWaitRanOutNote(), QString());
    }

    // A screen at work keeps its input and its close until the work ends;
    // then the close takes it away, after the work, never under it.
    void screenAtWorkClosesAfterTheWork()
    {
        auto box = ShownBox();
        bool visibleAtTheEndOfTheWork = false;
        RunAsAStep([&] {
            const ScreenAtWork atWork(box.get());
            TypeThroughWindow(box.get(), "Q");
            box->windowHandle()->close();
            visibleAtTheEndOfTheWork = box->isVisible() && box->text().isEmpty();
        });
        QVERIFY(visibleAtTheEndOfTheWork);
        BackInTheEventLoop();
        QCOMPARE(box->text(), u"Q"_s);
        QVERIFY(!box->isVisible());
    }
};

QUARN_TEST_MAIN(tst_HeldInput)
#include "tst_HeldInput.moc"
