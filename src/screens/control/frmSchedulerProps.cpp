/*
 * Edits the run mode, days, times and interval of one schedule. EditScheduleSettings loads the
 * dialog, hands it the schedule through CConstructor and shows it; OK checks the entries and
 * writes them to the schedule, while the other ways out cancel the edit. The box with the next run
 * time also serves as a change mark: a user's change to a day, time or interval empties it, and
 * SaveProperties stores the entries when it is empty or the run mode differs. m_loading keeps the
 * filling of the controls from counting as such a change.
 */
#include "screens/control/frmSchedulerProps.h"

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"
#include "foundation/FormUtilities.h"
#include "screens/control/ControlArrays.h"
#include "screens/control/MiniScheduler.h"
#include "screens/operator/CentreOnOwner.h"
#include "ui_frmSchedulerProps.h"

#include <QCheckBox>
#include <QPointer>

#include <algorithm>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// These are positions in the combo box. The schedule's RunAtID is one higher: 1 for never, 2 for
// on days at times.
enum RunModeEntry { NeverEntry = 0, OnDaysAtTimesEntry = 1 };

const QString LineBreak = u"\r\n"_s;

} // namespace

frmSchedulerProps::frmSchedulerProps(QWidget *owner)
    : QDialog(owner, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::frmSchedulerProps>())
{
    ui->setupUi(this);
    m_days = {ui->chkSchDays_0,
              ui->chkSchDays_1,
              ui->chkSchDays_2,
              ui->chkSchDays_3,
              ui->chkSchDays_4,
              ui->chkSchDays_5,
              ui->chkSchDays_6};
    m_hours = {ui->chkSchHours_0, ui->chkSchHours_1, ui->chkSchHours_2};
    NameControlArrays(this);
    setObjectName(u"frmSchedulerProps"_s);
    setModal(true);

    SetTextBoxEditable(false, ui->txtInput_2);
    SetTextBoxEditable(false, ui->txtInput_3);
    for (QLineEdit *time : {ui->txtInput_0, ui->txtInput_1}) {
        InstallSelectTextOnFocus(time);
        // Limits the typed keys to digits and the colon; whether the text is a time is checked in
        // SaveProperties.
        InstallKeyPressFilter(time, [](char16_t key) {
            return FilterKeyInSet(key, u"0123456789:"_s, Qt::CaseSensitive);
        });
        connect(time, &QLineEdit::textChanged, this, &frmSchedulerProps::txtInput_Change);
    }
    // activated comes only from a choice by the user, not from setCurrentIndex, so CConstructor
    // calls the handler itself. The toggled and textChanged signals below do come from changes
    // made in code.
    connect(ui->cboSchRunAt, &QComboBox::activated, this, &frmSchedulerProps::cboSchRunAt_Click);
    for (QCheckBox *day : std::as_const(m_days))
        connect(day, &QCheckBox::toggled, this, &frmSchedulerProps::chkSchDays_Click);
    for (QCheckBox *interval : std::as_const(m_hours))
        connect(interval, &QCheckBox::toggled, this, &frmSchedulerProps::chkSchHours_Click);
    connect(ui->cmdOk, &QPushButton::clicked, this, &frmSchedulerProps::cmdOk_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &frmSchedulerProps::reject);
}

frmSchedulerProps::~frmSchedulerProps() = default;

// Must be called before the dialog is shown. Only a pointer to the schedule is kept, so the
// schedule has to outlive the dialog's use of it.
void frmSchedulerProps::CConstructor(MiniScheduler &objScheduler)
{
    m_loading = true;
    m_scheduler = &objScheduler;

    // A RunAtID of 2 gives entry 1. An ID outside 1 and 2 leaves the combo box without a
    // selection.
    const int entry = objScheduler.RunAtID() - 1;
    if (entry == NeverEntry || entry == OnDaysAtTimesEntry) {
        ui->cboSchRunAt->setCurrentIndex(entry);
        cboSchRunAt_Click();
    } else {
        ui->cboSchRunAt->setCurrentIndex(-1);
    }

    // The padding makes seven positions readable however short the stored text is: "101" becomes
    // "1010000000", which ticks the first and third day and clears the rest.
    const QString days = objScheduler.DaysToRun() + u"0000000"_s;
    for (int day = 0; day < m_days.size(); ++day)
        m_days[day]->setChecked(days.at(day) != QLatin1Char('0'));

    ui->txtInput_0->setText(objScheduler.FirstTime());
    ui->txtInput_1->setText(objScheduler.LastTime());

    ui->chkSchHours_0->setChecked(objScheduler.Every15Mins());
    ui->chkSchHours_1->setChecked(objScheduler.Every30Mins());
    ui->chkSchHours_2->setChecked(objScheduler.Every60Mins());
    // Called by hand, because no signal comes when no box changes state, and the label would then
    // not be set.
    chkSchHours_Click();

    ui->txtInput_2->setText(ScheduleTimeText(objScheduler.LastRunDateTime()));
    ui->txtInput_3->setText(ScheduleTimeText(objScheduler.NextRunDateTime(), true));
    m_loading = false;
    CentreOnOwner(this, parentWidget());
}

void frmSchedulerProps::SetOptionsCaption(const QString &caption)
{
    ui->fraOptions->setTitle(caption);
}

void frmSchedulerProps::reject()
{
    // Cancel, Esc and the close box all leave the schedule as it was saved.
    if (m_scheduler)
        m_scheduler->CancelEdit();
    QDialog::reject();
}

// Without days and times the interval boxes are unticked as well as disabled. Unticking one runs
// chkSchHours_Click, which empties the next run unless the dialog is loading.
void frmSchedulerProps::cboSchRunAt_Click()
{
    const bool onDays = OnDaysAtTimesChosen();
    for (QWidget *control :
         {static_cast<QWidget *>(ui->txtInput_0), static_cast<QWidget *>(ui->txtInput_1)})
        control->setEnabled(onDays);
    for (QCheckBox *day : std::as_const(m_days))
        day->setEnabled(onDays);
    for (QCheckBox *interval : std::as_const(m_hours)) {
        interval->setEnabled(onDays);
        if (!onDays)
            interval->setChecked(false);
    }
    ui->lblInput_2->setVisible(onDays);
    ui->txtInput_3->setVisible(onDays);
    EnableOk();
}

void frmSchedulerProps::chkSchDays_Click()
{
    if (!m_loading)
        ClearNextRun();
    EnableOk();
}

void frmSchedulerProps::chkSchHours_Click()
{
    if (!m_loading)
        ClearNextRun();
    EnableOk();
    const bool anyInterval = std::any_of(
        m_hours.cbegin(), m_hours.cend(), [](QCheckBox *box) { return box->isChecked(); });
    // With an interval the two times bound a period, hence "between"; without one the schedule
    // runs "at" them.
    ui->lblInput_3->setText(anyInterval ? u"between"_s : u"at"_s);
}

void frmSchedulerProps::txtInput_Change()
{
    if (!m_loading)
        ClearNextRun();
    EnableOk();
}

void frmSchedulerProps::cmdOk_Click()
{
    // When the entries are refused the dialog stays open for correction.
    if (SaveProperties())
        accept();
}

// Only ever enables the button. Nothing happens while loading, so filling the controls does not
// enable OK, nor for a schedule that allows no updates.
void frmSchedulerProps::EnableOk()
{
    if (m_scheduler && m_scheduler->AllowUpdates() && !m_loading && !ui->cmdOk->isEnabled())
        ui->cmdOk->setEnabled(true);
}

// Gathers the problems into one message before storing anything, so a refused save leaves the
// schedule untouched. The checks apply only to the mode with days and times.
bool frmSchedulerProps::SaveProperties()
{
    QString messages;
    const bool onDays = OnDaysAtTimesChosen();
    const int intervalsTicked = static_cast<int>(std::count_if(
        m_hours.cbegin(), m_hours.cend(), [](QCheckBox *box) { return box->isChecked(); }));
    if (onDays && intervalsTicked > 1)
        AppendWithSeparator(messages, u"Select only one time period for the schedule"_s, LineBreak);

    // Seven characters in the order of the day boxes: with only the first and last ticked the text
    // is "1000001".
    QString days;
    for (const QCheckBox *day : std::as_const(m_days))
        days += day->isChecked() ? QLatin1Char('1') : QLatin1Char('0');

    // Writing back a trimmed text that differs fires txtInput_Change, so removing a space also
    // empties the next run and counts as a change.
    ui->txtInput_0->setText(ui->txtInput_0->text().trimmed());
    ui->txtInput_1->setText(ui->txtInput_1->text().trimmed());
    const QString firstTime = ui->txtInput_0->text();
    const QString lastTime = ui->txtInput_1->text();

    if (onDays) {
        if (firstTime.isEmpty())
            AppendWithSeparator(
                messages,
                u"The first run time should be in the format HH:MM and cannot be blank"_s,
                LineBreak);
        else if (!IsValidTime(firstTime))
            AppendWithSeparator(
                messages, u"The first run time should be in the format HH:MM"_s, LineBreak);
        // The last time may stay blank when no interval is ticked; with one ticked it is the end
        // of the period and is required.
        if (lastTime.isEmpty()) {
            if (intervalsTicked > 0)
                AppendWithSeparator(
                    messages,
                    u"You must set an end time when you want to run ever 15, 30 or 60 minutes"_s,
                    LineBreak);
        } else if (!IsValidTime(lastTime)) {
            AppendWithSeparator(
                messages, u"The last run time should be in the format HH:MM"_s, LineBreak);
        }
        if (days == u"0000000"_s)
            AppendWithSeparator(messages, u"At least 1 day to run must be selected"_s, LineBreak);
    }

    if (!messages.isEmpty()) {
        TellUserWarning(u"Cannot save the scheduler properties because:"_s, messages);
        return false;
    }

    // Only a change of the run mode, or of an entry (each empties the next
    // run shown), is stored.
    const int runAtID = ChosenRunAtID();
    // With the mode unchanged and a next run still shown, nothing is stored and the method still
    // returns true. A schedule that had no next run when opened is stored even without a change.
    if ((ui->txtInput_3->text().trimmed().isEmpty() && m_scheduler->RunAtID() == runAtID)
        || m_scheduler->RunAtID() != runAtID) {
        m_scheduler->SetRunAtID(runAtID);
        m_scheduler->SetFirstTime(firstTime);
        m_scheduler->SetLastTime(lastTime);
        m_scheduler->SetEvery15Mins(ui->chkSchHours_0->isChecked());
        m_scheduler->SetEvery30Mins(ui->chkSchHours_1->isChecked());
        m_scheduler->SetEvery60Mins(ui->chkSchHours_2->isChecked());
        m_scheduler->SetDaysToRun(days);
        // Called after the new times, intervals and days are in place. No date is passed; the box
        // then shows the next run the schedule holds, if it has a valid one.
        m_scheduler->SetNextRunDate(std::nullopt, true);
        if (m_scheduler->NextRunDateTime().isValid())
            ui->txtInput_3->setText(ScheduleTimeText(m_scheduler->NextRunDateTime(), true));
    }
    return true;
}

int frmSchedulerProps::ChosenRunAtID() const
{
    // No selection is index -1 and gives 0, which is neither of the two modes.
    return ui->cboSchRunAt->currentIndex() + 1;
}

bool frmSchedulerProps::OnDaysAtTimesChosen() const
{
    return ui->cboSchRunAt->currentIndex() == OnDaysAtTimesEntry;
}

void frmSchedulerProps::ClearNextRun()
{
    // The empty box is what SaveProperties takes as the sign of a changed entry.
    ui->txtInput_3->clear();
}

void EditScheduleSettings(QWidget *owner, MiniScheduler &schedule, const QString &caption)
{
    // The pointer turns null if the form is destroyed while shown, so the last step does not
    // unload it twice. The caller is not told whether the user saved or cancelled.
    QPointer<QWidget> form = LoadForm(u"frmSchedulerProps"_s, owner);
    auto *dialog = qobject_cast<frmSchedulerProps *>(form.data());
    if (!dialog) {
        UnloadForm(form);
        throw AppError(AppErrorBase, u"Could not load frmSchedulerProps"_s);
    }
    dialog->CConstructor(schedule);
    dialog->SetOptionsCaption(caption);
    ShowFormModal(dialog);
    if (form)
        UnloadForm(form);
}

} // namespace Quarn
