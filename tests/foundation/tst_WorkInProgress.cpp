#include "TestMain.h"
#include "foundation/PreservePointer.h"
#include "foundation/WorkInProgress.h"

using namespace Quarn;

namespace {

// Records what the counters do to the one window.
struct WindowLog
{
    // The four counts add up over successive windows, while message, caption and shown describe
    // the latest window and are reset when a new one is built.
    int loads = 0;
    int unloads = 0;
    int shows = 0;
    int repaints = 0;
    QString message;
    QString caption;
    bool shown = false;
};

class RecordingWindow : public IWorkInProgressWindow
{
public:
    explicit RecordingWindow(WindowLog &log)
        : m_log(log)
    {
        ++m_log.loads;
        // Starts from a default label so that a test can tell an untouched message from one that
        // was set to empty.
        m_log.message = QStringLiteral("Database Work in Progress");
        m_log.caption.clear();
        m_log.shown = false;
    }
    ~RecordingWindow() override
    {
        ++m_log.unloads;
        m_log.shown = false;
    }
    void SetMessage(const QString &message) override { m_log.message = message; }
    void SetCaption(const QString &caption) override { m_log.caption = caption; }
    void RepaintMessage() override { ++m_log.repaints; }
    void ShowModeless() override
    {
        ++m_log.shows;
        m_log.shown = true;
    }
    bool IsShown() const override { return m_log.shown; }

private:
    // Held by reference, so the log must outlive the window. The check in cleanup makes sure that
    // no window is left over.
    WindowLog &m_log;
};

} // namespace

class tst_WorkInProgress : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void twoShowsThenReleaseCloseOnce();
    void releaseOfAnotherCounterClosesTheWindow();
    void emptyMessageKeepsTheLabel();
    void updateMessage();
    void hideCountsDown();
    void countsWithoutAWindow();

private:
    WindowLog m_log;
};

void tst_WorkInProgress::init()
{
    // Qt Test uses one object for the whole run, so the log has to be emptied before each test.
    // Assigning in place keeps its address the same for the factory.
    m_log = WindowLog();
    SetWorkInProgressWindowFactory([this] { return std::make_unique<RecordingWindow>(m_log); });
}

void tst_WorkInProgress::cleanup()
{
    SetWorkInProgressWindowFactory({});
    QVERIFY(!IsWorkInProgressWindowLoaded());
}

void tst_WorkInProgress::twoShowsThenReleaseCloseOnce()
{
    {
        WorkInProgress wip;
        // The inner scope destroys the counter while its count is still 2. One unload is expected
        // afterwards, so the destructor closes the window at once and not once per Show.
        wip.Show(QStringLiteral("Compacting the database"), QStringLiteral("Maintenance"));
        wip.Show(QStringLiteral("Removing old enquiries"));
        QCOMPARE(wip.Count(), 2);
        QCOMPARE(m_log.loads, 1);
        QCOMPARE(m_log.shows, 1);
        QCOMPARE(m_log.message, QStringLiteral("Removing old enquiries"));
        // The second Show gave no caption, which leaves the earlier one in place.
        QCOMPARE(m_log.caption, QStringLiteral("Maintenance"));
    }
    QCOMPARE(m_log.unloads, 1);
    QVERIFY(!IsWorkInProgressWindowLoaded());
}

void tst_WorkInProgress::releaseOfAnotherCounterClosesTheWindow()
{
    WorkInProgress first;
    first.Show(QStringLiteral("Applying schema changes"));
    {
        WorkInProgress second;
        second.Show(QStringLiteral("Downloading enquirers"));
        QCOMPARE(m_log.shows, 1);
    }
    // The second counter takes the shared window with it even though the first still counts 1. The
    // first counter is not told and keeps its count.
    QVERIFY(!IsWorkInProgressWindowLoaded());
    QCOMPARE(first.Count(), 1);

    // The first counter's message alone does not reopen the window; its next
    // Show does, and its Hide closes it.
    first.UpdateMessage(QStringLiteral("Still working"));
    QVERIFY(!IsWorkInProgressWindowLoaded());
    first.Show(QStringLiteral("Compacting"));
    QVERIFY(m_log.shown);
    QCOMPARE(first.Count(), 2);
    first.Hide();
    first.Hide();
    QVERIFY(!IsWorkInProgressWindowLoaded());
    // One unload came from the end of the second counter and one from the Hide that took the first
    // from 1 to 0.
    QCOMPARE(m_log.unloads, 2);

    // A counter that never showed anything still closes the window when it goes.
    first.Show(QString());
    {
        WorkInProgress idle;
    }
    QVERIFY(!IsWorkInProgressWindowLoaded());
}

void tst_WorkInProgress::emptyMessageKeepsTheLabel()
{
    WorkInProgress wip;
    wip.Show(QString());
    QVERIFY(m_log.shown);
    QCOMPARE(m_log.message, QStringLiteral("Database Work in Progress"));
    QVERIFY(m_log.caption.isEmpty());

    wip.Show(QStringLiteral("Compacting"), QString());
    wip.Show(QString());
    QCOMPARE(m_log.message, QStringLiteral("Compacting"));
}

void tst_WorkInProgress::updateMessage()
{
    WorkInProgress wip;
    // On a counter at 0 this acts like a Show: the count becomes 1 and the window opens, without a
    // separate repaint.
    wip.UpdateMessage(QStringLiteral("Migrating data"));
    QCOMPARE(wip.Count(), 1);
    QVERIFY(m_log.shown);
    QCOMPARE(m_log.repaints, 0);

    // With the count already at 1 the text is replaced and repainted, and the count stays as it
    // is.
    wip.UpdateMessage(QStringLiteral("Migrating responses"));
    QCOMPARE(wip.Count(), 1);
    QCOMPARE(m_log.message, QStringLiteral("Migrating responses"));
    QCOMPARE(m_log.repaints, 1);
}

void tst_WorkInProgress::hideCountsDown()
{
    WorkInProgress wip;
    // A Hide without a Show must leave the count at 0. If it fell to -1, the next Show would only
    // bring it back to 0 and the later counts would be off by one.
    wip.Hide();
    QCOMPARE(wip.Count(), 0);
    wip.Show(QStringLiteral("One"));
    QVERIFY(m_log.shown);
    wip.Show(QStringLiteral("Two"));
    wip.Hide();
    QVERIFY(IsWorkInProgressWindowLoaded());
    wip.Hide();
    QVERIFY(!IsWorkInProgressWindowLoaded());
    QCOMPARE(wip.Count(), 0);
}

void tst_WorkInProgress::countsWithoutAWindow()
{
    // Replaces the factory from init with an empty one. Counting must go on without a window, so
    // that callers need not know whether one can be shown.
    SetWorkInProgressWindowFactory({});
    WorkInProgress wip;
    wip.Show(QStringLiteral("Data maintenance in progress"));
    wip.UpdateMessage(QStringLiteral("Compacting"));
    QCOMPARE(wip.Count(), 1);
    QVERIFY(!IsWorkInProgressWindowLoaded());
}

QUARN_TEST_GUILESS_MAIN(tst_WorkInProgress)
#include "tst_WorkInProgress.moc"
