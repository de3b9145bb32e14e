#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "foundation/AskTellUser.h"
#include "foundation/CStopWatch.h"
#include "foundation/HeldInput.h"
#include "foundation/ScreenAtWork.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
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

    // A wait that runs out drops what was kept; the box that ends the step
    // says so, once, with what to do next. A step that ends without a box
    // all the same gets one of its own, at once: nothing typed is dropped
    // without a word.
    void ranOutDropsAndTellsOnce_data()
    {
        QTest::addColumn<bool>("stepTells");
        QTest::newRow("the-step-tells") << true;
        QTest::newRow("the-step-says-nothing") << false;
    }
    void ranOutDropsAndTellsOnce()
    {
        QFETCH(bool, stepTells);
        ScriptedMessagePresenter boxes;
        auto box = ShownBox();
        RunAsAStep([&] {
            BeginDatabaseWait();
            TypeThroughWindow(box.get(), "AB");
            EndDatabaseWait();
            NoteDatabaseWaitRanOut(u"the database /q/Quarn.mdb is in use by another program"_s);
            if (stepTells)
                TellUserWarning(u"Could not save"_s);
        });
        BackInTheEventLoop();
        QCOMPARE(box->text(), QString());
        const QString note = u"Try again once that program has finished. What was typed or "
                             "clicked while Quarn waited has not been used."_s;
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().first().text,
                 stepTells ? u"Could not save\r\n"_s + note
                           : u"Quarn stopped waiting for its database.\rThe database "
                             "/q/Quarn.mdb is in use by another program\r\n"_s
                                 + note);
        QCOMPARE(TakeWaitRanOutNote(), QString());
    }

    // A window that a step shows modally after its wait runs its own event
    // loop: what was kept for it in a wait of its own showing reaches it
    // there, before what is typed into it later, while the step's other
    // window stays held under it until the step has ended.
    void modalWindowOfAStepTakesItsOwnInput()
    {
        auto under = ShownBox();
        QString typedUnderWhileTheDialogRan = u"not run"_s;
        QString typedIntoTheDialog;
        RunAsAStep([&] {
            QDialog dialog;
            auto *field = new QLineEdit(&dialog);
            field->setFocus();
            QObject::connect(&dialog, &QDialog::finished, [&] {
                typedIntoTheDialog = field->text();
                typedUnderWhileTheDialogRan = under->text();
            });
            // The dialog loads as it is shown, and waits meanwhile; the
            // operator types into both windows. Once shown, more is typed
            // into it.
            struct Loading : QObject
            {
                QWidget *under = nullptr;
                QDialog *dialog = nullptr;
                bool loaded = false;
                bool eventFilter(QObject *watched, QEvent *event) override
                {
                    if (watched != dialog || event->type() != QEvent::Show || loaded)
                        return false;
                    loaded = true;
                    BeginDatabaseWait();
                    TypeThroughWindow(under, "U");
                    TypeThroughWindow(dialog, "D");
                    EndDatabaseWait();
                    QTimer::singleShot(0, dialog, [this] {
                        TypeThroughWindow(dialog, "E");
                        dialog->accept();
                    });
                    return false;
                }
            } loading;
            loading.under = under.get();
            loading.dialog = &dialog;
            dialog.installEventFilter(&loading);
            dialog.exec();
        });
        QCOMPARE(typedIntoTheDialog, u"DE"_s);
        QCOMPARE(typedUnderWhileTheDialogRan, QString());
        BackInTheEventLoop();
        QCOMPARE(under->text(), u"U"_s);
        QCOMPARE(HeldInputCount(), 0);
    }

    // A dialog whose OK waits (a save) and then ends the dialog closes as it
    // asks: the close is its own, not input to keep.
    void closeTheStepAsksForIsItsOwn()
    {
        int result = -1;
        RunAsAStep([&] {
            QDialog dialog;
            QTimer::singleShot(0, &dialog, [&dialog] {
                BeginDatabaseWait();
                EndDatabaseWait();
                dialog.accept();
            });
            // Should the close be kept, the test does not hang on it.
            QTimer::singleShot(2000, &dialog, [&dialog] { dialog.hide(); });
            result = dialog.exec();
        });
        QCOMPARE(result, int(QDialog::Accepted));
    }

    // A button whose click waits for the database, clicked again during the
    // wait, as the window system hands clicks to the window: the second
    // click runs once the first has ended, never inside it.
    void secondClickDuringTheFirstClicksWait()
    {
        QWidget window;
        auto *button = new QPushButton(u"History"_s, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint at = button->mapTo(&window, button->rect().center());
        int clicks = 0;
        int running = 0;
        bool nested = false;
        QObject::connect(button, &QPushButton::clicked, [&] {
            nested = nested || running > 0;
            ++running;
            if (++clicks == 1) {
                BeginDatabaseWait();
                QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at, 400);
                EndDatabaseWait();
            }
            --running;
        });
        RunAsAStep([&] { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at); });
        BackInTheEventLoop();
        QCOMPARE(clicks, 2);
        QVERIFY(!nested);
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
