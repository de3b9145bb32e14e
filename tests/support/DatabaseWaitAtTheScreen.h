#pragma once

#include "CloseDuringWork.h"
#include "DatabaseHolder.h"
#include "foundation/CStopWatch.h"
#include "store/CDataBase.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtTest>

#include <functional>
#include <map>

namespace Quarn {

using namespace Qt::StringLiterals;

inline const QString WaitRanOutNote = u"Try again once that program has finished."_s;
inline const QString InputNotUsed =
    u" What was typed or clicked while Quarn waited has not been used."_s;

// The program's one wait for a database that another program holds, made
// short: each pause of the series is a few milliseconds of the program's
// own wait (WaitKeepingStepsOut), and what the operator does at a given
// pause comes in during it, through the window system. At every pause it
// notes whether the busy pointer shows and what the progress window says.
// Given the pause of the program itself, it is the program's wait as it
// runs, at its own pace.
class ShortWait
{
public:
    explicit ShortWait(CDataBase &database, quint32 pauseMilliseconds = 2)
        : m_database(database)
        , m_pauseMilliseconds(pauseMilliseconds)
    {
        database.SetRetryWait([this](int) { Pause(); });
    }
    ~ShortWait()
    {
        m_database.SetRetryWait([](int) {});
    }
    ShortWait(const ShortWait &) = delete;
    ShortWait &operator=(const ShortWait &) = delete;

    void At(int pause, std::function<void()> act) { m_acts.emplace(pause, std::move(act)); }

    int pauses = 0;
    int pausesWithoutBusyPointer = 0;
    QStringList progressTexts;

private:
    void Pause()
    {
        const int pause = ++pauses;
        QMetaObject::invokeMethod(
            qApp, [this, pause] { Look(pause); }, Qt::QueuedConnection);
        WaitKeepingStepsOut(m_pauseMilliseconds);
    }
    void Look(int pause)
    {
        const QCursor *pointer = QGuiApplication::overrideCursor();
        if (!pointer || pointer->shape() != Qt::WaitCursor)
            ++pausesWithoutBusyPointer;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->objectName() == "frmProgress"_L1 && window->isVisible())
                progressTexts << window->findChild<QLabel *>(u"InfoLbl"_s)->text();
        }
        const auto [first, last] = m_acts.equal_range(pause);
        for (auto act = first; act != last; ++act)
            act->second();
    }

    CDataBase &m_database;
    quint32 m_pauseMilliseconds;
    std::multimap<int, std::function<void()>> m_acts;
};

// Another program that takes the database as soon as a progress window
// (an import's, an export's) shows, then does what the test adds.
class TakeWhenProgressShows : public QObject
{
public:
    TakeWhenProgressShows(DatabaseHolder &holder, std::function<void()> then = {})
    {
        m_poll.setInterval(0);
        connect(&m_poll, &QTimer::timeout, this, [this, &holder, then] {
            if (!ProgressWindowShown())
                return;
            m_poll.stop();
            QVERIFY(holder.TakeNow());
            if (then)
                then();
        });
        m_poll.start();
    }

private:
    QTimer m_poll;
};

// The rows of a test whose other program lets the database go during the
// wait, or holds it past the wait.
inline void ReleasedInTimeOrHeldPastTheWait()
{
    QTest::addColumn<bool>("released");
    QTest::newRow("released-in-time") << true;
    QTest::newRow("held-past-the-wait") << false;
}

// Keys as the window system hands them to the window with the focus.
inline void KeysThroughWindow(QWidget *screen, const QString &text)
{
    for (const QChar character : text)
        QTest::keyClick(screen->windowHandle(), character.toLatin1());
}

inline void KeyThroughWindow(QWidget *screen, Qt::Key key)
{
    QTest::keyClick(screen->windowHandle(), key);
}

// A click on the button as the window system hands it to the window: its
// handler runs as a step of the event loop, as the operator's click does.
inline void ClickThroughWindow(QWidget *button)
{
    QWidget *window = button->window();
    QTest::mouseClick(
        window->windowHandle(), Qt::LeftButton, {}, button->mapTo(window, button->rect().center()));
}

// A typist keying on the next enquiry from paper on the enquiry screen:
// VRM, Tab, date of event, Tab, reference, Return (Save).
inline void KeyOnTheNextEnquiry(QWidget *screen)
{
    KeysThroughWindow(screen, u"CD52DEF"_s);
    KeyThroughWindow(screen, Qt::Key_Tab);
    KeysThroughWindow(screen, u"02/05/2016"_s);
    KeyThroughWindow(screen, Qt::Key_Tab);
    KeysThroughWindow(screen, u"SECOND"_s);
    KeyThroughWindow(screen, Qt::Key_Return);
}

// The step has returned: Qt's event loop takes back control, and hands on
// what was kept.
inline void BackInTheEventLoop()
{
    for (int turn = 0; turn < 3; ++turn) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// What a box past the wait says: the database, who holds it (the sqlite3
// tool of this test), that it was waited for, and once, what to do next.
inline void CheckWaitRanOutBox(const QString &text, const QString &prompt, bool inputRefused)
{
    QVERIFY2(text.startsWith(prompt + u"\r"_s), qPrintable(text));
    QVERIFY2(text.contains(u"is in use by another program (sqlite3 (process "_s), qPrintable(text));
    QVERIFY2(text.contains(u"seconds Quarn waits for it.\r\n"_s + WaitRanOutNote),
             qPrintable(text));
    QCOMPARE(text.count(WaitRanOutNote), 1);
    QCOMPARE(text.contains(InputNotUsed), inputRefused);
    QVERIFY2(!text.contains(u".:"_s) && !text.contains(u"(Export"_s), qPrintable(text));
}

} // namespace Quarn
