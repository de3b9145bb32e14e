#pragma once

#include "batch/ImportWindows.h"
#include "foundation/PreservePointer.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace Quarn {

// The import-warning dialog: for one enquiry of an import file that failed
// its validation or may be a duplicate, the operator includes it, skips it
// or cancels the whole import, optionally for every further warning of that
// kind in the file. Continue records the answer (GetAction) and hides the
// dialog, which keeps its choices for the next warning of the same file.
// The choices are the control array optAction: elements "optAction(0)"
// (cancel), "optAction(1)" (include) and "optAction(2)" (skip). The close
// box and Alt+F4 answer "cancel".
class frmMessage : public QDialog, public IImportWarningDialog
{
    Q_OBJECT

public:
    explicit frmMessage(QWidget *owner = nullptr);
    ~frmMessage() override;

    void SetMessage(const QString &message) override;
    void ShowModal() override;
    ImportAction GetAction() const override { return m_action; }

public slots:
    void reject() override;

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void Form_Activate();
    void cmdContinue_Click();

    QLabel *m_lblHeader;
    QPlainTextEdit *m_txtMessage;
    QRadioButton *m_optInclude;
    QRadioButton *m_optSkip;
    QRadioButton *m_optCancel;
    QCheckBox *m_chkApply;
    QPushButton *m_cmdContinue;
    QPointer<QWidget> m_owner;
    // The operator has the arrow while the dialog is in front, whatever
    // pointer the import shows.
    std::optional<PreservePointer> m_pointer;
    ImportAction m_action = ImportAction::Cancel;
};

// Makes frmMessage the dialog in which imports ask the operator.
void InstallImportWarningDialog();

} // namespace Quarn
