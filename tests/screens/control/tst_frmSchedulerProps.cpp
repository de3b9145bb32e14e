/*
 * Tests the scheduler properties dialog on a MiniScheduler, from opening through editing to OK,
 * Cancel or a refusal. Saved() builds an unchanged schedule, and Dialog wraps the form, finds its
 * controls by object name and drives them with clicks and keys. The tests then read the outcome
 * from the schedule itself: its values, its next run and IsDirty(). The clock is fixed for each
 * test, so a next run can be compared exactly. Where message boxes are checked, a
 * ScriptedMessagePresenter is in place before OK is clicked. The last test opens the form through
 * EditScheduleSettings instead of the wrapper.
 */
#include "ModalDriver.h"
#include "ScriptedMessagePresenter.h"
#include "TestMain.h"
#include "foundation/FormRegistry.h"
#include "platform/Clock.h"
#include "screens/control/ControlForms.h"
#include "screens/control/MiniScheduler.h"
#include "screens/control/frmSchedulerProps.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// Wednesday 12 June 2024.
const QDateTime Now(QDate(2024, 6, 12), QTime(10, 7, 20));

// A stopped schedule on working days, every 15 minutes from 08:00 to 18:00.
std::unique_ptr<MiniScheduler> Saved(int runMode = 2)
{
    auto schedule = std::make_unique<MiniScheduler>();
    schedule->SetScheduleID(u"HCOMMS"_s);
    schedule->SetRunAtID(runMode);
    schedule->SetDaysToRun(u"1111100"_s);
    schedule->SetEvery15Mins(true);
    schedule->SetFirstTime(u"08:00"_s);
    schedule->SetLastTime(u"18:00"_s);
    schedule->SetLastRunDateTime(QDateTime(QDate(2024, 6, 11), QTime(17, 45, 12)));
    // This next run is already past at the fixed time of 10:07:20. That shows whether OK counted
    // it again: 08:00 stays when nothing changed, and 10:15 comes out when an entry did.
    schedule->SetNextRunDateTime(QDateTime(QDate(2024, 6, 12), QTime(8, 0)));
    // OK stays disabled for a schedule that is not stopped, so the tests that save depend on this.
    schedule->SetIsStopped(true);
    // The values set so far are the baseline for the tests: the schedule must not be dirty after
    // this call, and Cancel must bring these values back.
    schedule->EndSetDefaultsEdit();
    return schedule;
}

// Owns the form for one test. OK writes into the schedule passed by reference, so the schedule has
// to outlive the form's use of it; the tests create it first, which also destroys it last.
class Dialog
{
public:
    explicit Dialog(MiniScheduler &schedule)
    {
        form.CConstructor(schedule);
        form.show();
    }
    template<class T>
    T *Control(const QString &name)
    {
        T *control = form.findChild<T *>(name);
        // A wrong name or control type ends the run here and prints the name, so callers can use
        // the pointer without a null check.
        if (!control)
            qFatal("no control %s", qPrintable(name));
        return control;
    }
    QCheckBox *Day(int index) { return Control<QCheckBox>(u"chkSchDays(%1)"_s.arg(index)); }
    QCheckBox *Interval(int index) { return Control<QCheckBox>(u"chkSchHours(%1)"_s.arg(index)); }
    QLineEdit *Input(int index) { return Control<QLineEdit>(u"txtInput(%1)"_s.arg(index)); }
    QLabel *Label(int index) { return Control<QLabel>(u"lblInput(%1)"_s.arg(index)); }
    QPushButton *Ok() { return Control<QPushButton>(u"cmdOk"_s); }
    // The run mode chosen as a user chooses it, also the entry shown.
    void ChooseRunMode(int entry)
    {
        QComboBox *list = Control<QComboBox>(u"cboSchRunAt"_s);
        // Entries count from 0 and run modes from 1: entry 0 is stored as RunAtID 1, and RunAtID 2
        // shows as entry 1. Run mode 0 has no entry and shows as index -1.
        list->setCurrentIndex(entry);
        // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is sent by
        // hand. It also goes out when the entry was already the current one, which
        // sameRunModeChangesNothing needs.
        emit list->activated(entry);
    }
    void Type(int box, const QString &text)
    {
        // Typed keys are inserted into the text already there, so the box is emptied first.
        // Sending keys rather than setting the text lets the box filter them; an empty text just
        // leaves it cleared.
        Input(box)->clear();
        QTest::keyClicks(Input(box), text);
    }

    frmSchedulerProps form;
};

} // namespace

class tst_frmSchedulerProps : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init before and cleanup after each test function and each data row, so the fixed
    // time holds throughout and does not leak into the next one.
    void init() { Clock::SetNow(Now); }
    void cleanup() { Clock::Reset(); }

    void opensWithTheSchedule()
    {
        auto schedule = Saved();
        schedule->SetDaysToRun(u"1x1"_s);
        // Ends the edit again, so that the new days do not count as a change and the final
        // IsDirty() check speaks only for the dialog.
        schedule->EndSetDefaultsEdit();
        Dialog dialog(*schedule);
        QCOMPARE(dialog.form.windowTitle(), u"SCHEDULER PROPERTIES"_s);
        QCOMPARE(dialog.Control<QGroupBox>(u"fraOptions"_s)->title(), u"Auto Execute Scheduler"_s);
        QCOMPARE(dialog.Control<QComboBox>(u"cboSchRunAt"_s)->currentText(),
                 u"On these days at these times"_s);
        // Any character but "0" ticks its day; missing days are unticked.
        const QList<bool> ticked{true, true, true, false, false, false, false};
        for (int day = 0; day < 7; ++day)
            QCOMPARE(dialog.Day(day)->isChecked(), ticked[day]);
        QVERIFY(dialog.Interval(0)->isChecked() && !dialog.Interval(1)->isChecked());
        QCOMPARE(dialog.Label(3)->text(), u"between"_s);
        QCOMPARE(dialog.Input(0)->text(), u"08:00"_s);
        QCOMPARE(dialog.Input(1)->text(), u"18:00"_s);
        // The stored 17:45:12 appears without its seconds. The last run has one space between date
        // and time and the next run has two, and both comparisons are exact.
        QCOMPARE(dialog.Input(2)->text(), u"11/06/2024 17:45"_s);
        QCOMPARE(dialog.Input(3)->text(), u"12/06/2024  08:00"_s);
        QVERIFY(dialog.Input(3)->isReadOnly() && dialog.Input(3)->isVisible());
        // OK waits for a first change, so merely opening the dialog must leave it disabled.
        QVERIFY(!dialog.Ok()->isEnabled());
        QVERIFY(!schedule->IsDirty());
    }

    // Choosing the run mode already shown enables OK, and OK then closes
    // without touching the schedule.
    void sameRunModeChangesNothing()
    {
        auto schedule = Saved();
        Dialog dialog(*schedule);
        dialog.ChooseRunMode(1);
        QVERIFY(dialog.Ok()->isEnabled());
        ScriptedMessagePresenter boxes;
        QTest::mouseClick(dialog.Ok(), Qt::LeftButton);
        QCOMPARE(dialog.form.result(), int(QDialog::Accepted));
        QVERIFY(boxes.Boxes().isEmpty());
        QVERIFY(!schedule->IsDirty());
        // The stored 08:00 is already past, yet it stays, because an unchanged schedule is not
        // counted again.
        QCOMPARE(schedule->NextRunDateTime(), QDateTime(QDate(2024, 6, 12), QTime(8, 0)));
    }

    void neverStoresTheEntriesAsShown()
    {
        auto schedule = Saved();
        Dialog dialog(*schedule);
        dialog.ChooseRunMode(0);
        // Choosing this entry unticks the interval at once, while the days and the first time are
        // only disabled. That is why the stored schedule below loses its 15 minutes but keeps
        // 1111100 and 08:00.
        QVERIFY(!dialog.Interval(0)->isChecked());
        QVERIFY(!dialog.Interval(0)->isEnabled() && !dialog.Day(0)->isEnabled());
        QVERIFY(!dialog.Input(0)->isEnabled());
        QVERIFY(dialog.Input(3)->isHidden() && dialog.Label(2)->isHidden());
        QVERIFY(dialog.Input(2)->isVisible());
        QCOMPARE(dialog.Label(3)->text(), u"at"_s);
        QTest::mouseClick(dialog.Ok(), Qt::LeftButton);
        QCOMPARE(dialog.form.result(), int(QDialog::Accepted));
        QVERIFY(schedule->IsDirty());
        QCOMPARE(schedule->RunAtID(), 1);
        QVERIFY(!schedule->Every15Mins() && !schedule->Every30Mins() && !schedule->Every60Mins());
        QCOMPARE(schedule->DaysToRun(), u"1111100"_s);
        QCOMPARE(schedule->FirstTime(), u"08:00"_s);
        // Run mode 1 has no next run, which the schedule holds as an invalid date and time.
        QVERIFY(!schedule->NextRunDateTime().isValid());
    }

    // A change of an entry is stored with the next run the rule gives,
    // counted afresh from now.
    void changedEntryStoresAndShowsTheNextRun()
    {
        auto schedule = Saved();
        Dialog dialog(*schedule);
        dialog.Type(0, u"10:00"_s);
        // The shown next run no longer fits the edited entry, so it is blanked until OK works out
        // a new one.
        QVERIFY(dialog.Input(3)->text().isEmpty());
        QVERIFY(dialog.Ok()->isEnabled());
        QTest::mouseClick(dialog.Ok(), Qt::LeftButton);
        QCOMPARE(dialog.form.result(), int(QDialog::Accepted));
        QCOMPARE(schedule->FirstTime(), u"10:00"_s);
        // From 10:00 in steps of 15 minutes the runs are 10:00, 10:15 and so on. At 10:07:20 the
        // first is past, so 10:15 is next, and Wednesday is the third ticked day of 1111100.
        QCOMPARE(schedule->NextRunDateTime(), QDateTime(QDate(2024, 6, 12), QTime(10, 15)));
        // The accepted dialog is hidden but still exists, so its box can be read.
        QCOMPARE(dialog.Input(3)->text(), u"12/06/2024  10:15"_s);
    }

    void timeBoxesTakeDigitsAndColonOnly()
    {
        auto schedule = Saved();
        Dialog dialog(*schedule);
        dialog.Type(1, u"1a7:-3x0 "_s);
        // The letters, the minus sign and the space are dropped as they are typed, leaving 1, 7,
        // the colon, 3 and 0.
        QCOMPARE(dialog.Input(1)->text(), u"17:30"_s);
        dialog.Type(1, u"123456"_s);
        // The box stops at five characters, so the 6 is lost. The HH:MM form is not enforced while
        // typing; OK checks it.
        QCOMPARE(dialog.Input(1)->text(), u"12345"_s);
    }

    void refusedEntries_data()
    {
        // Holds indexes of the interval boxes, where 0 is 15 minutes and 1 is 30.
        QTest::addColumn<QList<int>>("intervals");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("noDay");
        QTest::addColumn<QString>("detail");

        QTest::newRow("two-intervals") << QList<int>{0, 2} << u"08:00"_s << u"18:00"_s << false
                                       << u"Select only one time period for the schedule"_s;
        QTest::newRow("interval-without-end")
            << QList<int>{1} << u"08:00"_s << QString() << false
            << u"You must set an end time when you want to run ever 15, 30 or 60 minutes"_s;
        // Spaces do not get into the box, so this row tests an empty first time, which has a
        // longer message than a malformed one.
        QTest::newRow("first-empty")
            << QList<int>{} << u"  "_s << QString() << false
            << u"The first run time should be in the format HH:MM and cannot be blank"_s;
        // The hour needs two digits: 8:30 is refused where 08:30 would have the right form.
        QTest::newRow("first-one-digit-hour")
            << QList<int>{} << u"8:30"_s << QString() << false
            << u"The first run time should be in the format HH:MM"_s;
        QTest::newRow("first-hour-25") << QList<int>{} << u"25:00"_s << QString() << false
                                       << u"The first run time should be in the format HH:MM"_s;
        QTest::newRow("last-bad") << QList<int>{} << u"08:00"_s << u"18:60"_s << false
                                  << u"The last run time should be in the format HH:MM"_s;
        // The end time is empty here too but draws no message, because it is required only when an
        // interval is ticked.
        QTest::newRow("no-day") << QList<int>{} << u"08:00"_s << QString() << true
                                << u"At least 1 day to run must be selected"_s;
        QTest::newRow("all-at-once")
            << QList<int>{0, 1} << QString() << QString() << true
            << u"Select only one time period for the schedule\r\n"
               "The first run time should be in the format HH:MM and cannot be blank\r\n"
               "You must set an end time when you want to run ever 15, 30 or 60 minutes\r\n"
               "At least 1 day to run must be selected"_s;
    }

    // Every problem is listed in one warning, in order; the dialog stays
    // open and the schedule keeps its values.
    void refusedEntries()
    {
        QFETCH(QList<int>, intervals);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(bool, noDay);
        QFETCH(QString, detail);

        auto schedule = Saved();
        Dialog dialog(*schedule);
        // Saved() ticks the 15 minute box, so all three boxes are set, which also unticks it for
        // rows that list no interval.
        for (int interval = 0; interval < 3; ++interval)
            dialog.Interval(interval)->setChecked(intervals.contains(interval));
        dialog.Type(0, first);
        dialog.Type(1, last);
        if (noDay) {
            for (int day = 0; day < 7; ++day)
                dialog.Day(day)->setChecked(false);
        }
        ScriptedMessagePresenter boxes;
        QTest::mouseClick(dialog.Ok(), Qt::LeftButton);
        QCOMPARE(boxes.Boxes().size(), 1);
        QCOMPARE(boxes.Boxes().first().style, MsgBoxStyle::Exclamation);
        QCOMPARE(boxes.Boxes().first().text,
                 MessageBoxText(u"Cannot save the scheduler properties because:"_s, detail));
        QVERIFY(dialog.form.isVisible());
        // The box holds no spaces, so the two of the first-empty row are trimmed from the expected
        // text.
        QCOMPARE(dialog.Input(0)->text(), first.trimmed());
        QVERIFY(!schedule->IsDirty());
    }

    // Under "Never" nothing is checked: a time the schedule refuses is
    // dropped by the schedule itself.
    void neverValidatesNothing()
    {
        auto schedule = Saved();
        Dialog dialog(*schedule);
        dialog.ChooseRunMode(0);
        // The chosen entry disables this box, and a disabled box takes no keys, so it is enabled
        // by hand to get a bad time into the dialog.
        dialog.Input(0)->setEnabled(true);
        dialog.Type(0, u"99:99"_s);
        ScriptedMessagePresenter boxes;
        QTest::mouseClick(dialog.Ok(), Qt::LeftButton);
        QVERIFY(boxes.Boxes().isEmpty());
        QCOMPARE(schedule->RunAtID(), 1);
        QCOMPARE(schedule->FirstTime(), u"08:00"_s);
    }

    // A schedule that was never set shows no run mode, leaves everything
    // enabled, and stores its entries unchecked with run mode 0.
    void neverSetSchedule()
    {
        auto schedule = Saved(0);
        Dialog dialog(*schedule);
        QCOMPARE(dialog.Control<QComboBox>(u"cboSchRunAt"_s)->currentIndex(), -1);
        QVERIFY(dialog.Day(6)->isEnabled() && dialog.Interval(2)->isEnabled());
        QVERIFY(dialog.Input(0)->isEnabled() && dialog.Input(3)->isVisible());
        // Day 6 is the last character of the stored days, so 1111100 becomes 1111101.
        dialog.Day(6)->setChecked(true);
        dialog.Interval(1)->setChecked(true);
        // Two intervals and no end time would each be refused under run mode 2; here both must go
        // through without a message.
        dialog.Type(1, QString());
        ScriptedMessagePresenter boxes;
        QTest::mouseClick(dialog.Ok(), Qt::LeftButton);
        QVERIFY(boxes.Boxes().isEmpty());
        QCOMPARE(schedule->RunAtID(), 0);
        QCOMPARE(schedule->DaysToRun(), u"1111101"_s);
        QVERIFY(schedule->Every15Mins() && schedule->Every30Mins());
        QVERIFY(!schedule->NextRunDateTime().isValid());
    }

    void cancelPutsTheScheduleBack_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel-button") << u"cancel"_s;
        QTest::newRow("escape") << u"escape"_s;
        QTest::newRow("close-box") << u"close"_s;
    }

    void cancelPutsTheScheduleBack()
    {
        QFETCH(QString, how);
        auto schedule = Saved();
        Dialog dialog(*schedule);
        dialog.ChooseRunMode(0);
        QTest::mouseClick(dialog.Ok(), Qt::LeftButton);
        QVERIFY(schedule->IsDirty());

        // Reopened on the changed schedule and left without saving.
        Dialog again(*schedule);
        if (how == u"cancel"_s)
            QTest::mouseClick(again.Control<QPushButton>(u"cmdCancel"_s), Qt::LeftButton);
        else if (how == u"escape"_s)
            QTest::keyClick(&again.form, Qt::Key_Escape);
        else
            again.form.close();
        QVERIFY(again.form.isHidden());
        QCOMPARE(again.form.result(), int(QDialog::Rejected));
        // Cancel goes back past the first dialog's OK to the values from Saved(): run mode 2
        // instead of 1, with the 15 minutes ticked again.
        QVERIFY(!schedule->IsDirty());
        QCOMPARE(schedule->RunAtID(), 2);
        QVERIFY(schedule->Every15Mins());
    }

    // While a schedule runs on its own its settings cannot be saved.
    void runningScheduleNeverEnablesOk()
    {
        auto schedule = Saved();
        // Set before the dialog is built, so that the form opens on a running schedule.
        schedule->SetIsStopped(false);
        Dialog dialog(*schedule);
        dialog.ChooseRunMode(0);
        dialog.Type(0, u"09:00"_s);
        QVERIFY(!dialog.Ok()->isEnabled());
    }

    // Opened by name over a screen, as the screens open it.
    void openedOverAScreen()
    {
        // The form can be opened by name only once it is registered.
        RegisterControlForms();
        auto schedule = Saved();
        QWidget screen;
        screen.show();
        // Arranged before the form opens, because EditScheduleSettings returns only after the form
        // has closed. The click on OK inside is what lets it return.
        WhenModalShown<frmSchedulerProps>([](frmSchedulerProps *props) {
            QCOMPARE(props->findChild<QGroupBox *>(u"fraOptions"_s)->title(),
                     u"Export Scheduler"_s);
            QVERIFY(IsFormLoaded(u"frmSchedulerProps"_s));
            auto *list = props->findChild<QComboBox *>(u"cboSchRunAt"_s);
            list->setCurrentIndex(0);
            emit list->activated(0);
            QTest::mouseClick(props->findChild<QPushButton *>(u"cmdOk"_s), Qt::LeftButton);
        });
        EditScheduleSettings(&screen, *schedule, u"Export Scheduler"_s);
        // Closing must also unload the form, not just hide it.
        QVERIFY(!IsFormLoaded(u"frmSchedulerProps"_s));
        QVERIFY(schedule->IsDirty());
        QCOMPARE(schedule->RunAtID(), 1);
    }
};

// The test class is defined in this source file, so its moc output is included below it.
QUARN_TEST_MAIN(tst_frmSchedulerProps)
#include "tst_frmSchedulerProps.moc"
