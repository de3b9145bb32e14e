#pragma once

#include "foundation/FormRegistry.h"

#include <QDialog>
#include <QList>

#include <memory>

class QCheckBox;
class QLineEdit;

namespace Ui {
class frmSchedulerProps;
}

namespace Quarn {

class MiniScheduler;

// The schedule settings dialog: the run mode, run days, first and last run
// time and repeat interval of one schedule, with its last and next run. It
// changes the schedule in memory only; whoever opened it saves the schedule
// when it reports IsDirty afterwards. Cancel, Esc and the close box put the
// schedule back as it was saved.
//
// Control arrays: "lblInput(0)" to "lblInput(4)", "chkSchDays(0)" (Monday)
// to "chkSchDays(6)", "chkSchHours(0)" to "chkSchHours(2)" (15, 30, 60
// minutes), "txtInput(0)" (first time), "txtInput(1)" (last time),
// "txtInput(2)" (last ran) and "txtInput(3)" (next run).
class frmSchedulerProps : public QDialog, public NamedForm
{
    Q_OBJECT

public:
    explicit frmSchedulerProps(QWidget *owner = nullptr);
    ~frmSchedulerProps() override;

    void InitialiseForm() override {}
    // Fills the controls from the schedule, which the dialog edits and does
    // not own.
    void CConstructor(MiniScheduler &objScheduler);
    // The caption of the frame around the controls.
    void SetOptionsCaption(const QString &caption);

public slots:
    void reject() override;

private:
    void cboSchRunAt_Click();
    void chkSchDays_Click();
    void chkSchHours_Click();
    void txtInput_Change();
    void cmdOk_Click();
    void EnableOk();
    bool SaveProperties();
    // The run mode the list shows: its entry + 1, or 0 with no entry.
    int ChosenRunAtID() const;
    bool OnDaysAtTimesChosen() const;
    void ClearNextRun();

    std::unique_ptr<Ui::frmSchedulerProps> ui;
    QList<QCheckBox *> m_days;
    QList<QCheckBox *> m_hours;
    MiniScheduler *m_scheduler = nullptr;
    bool m_loading = false;
};

// Opens the settings dialog over the owner on the schedule, with the frame
// caption given, and returns when it has closed. The schedule is then
// changed (IsDirty) when the user saved a change; the caller saves it.
void EditScheduleSettings(QWidget *owner, MiniScheduler &schedule, const QString &caption);

} // namespace Quarn
