#pragma once

#include "foundation/FormRegistry.h"
#include "records/DebitStatements.h"

#include <QDialog>
#include <QStringList>

#include <memory>

namespace Ui {
class frmDEB;
}

namespace Quarn {

class CommonDialog;
class DebitStatement;
class LogLines;
class StatementListModel;
class TransmissionResults;

// The debit statements screen: the statements the server sent for the
// enquirers the logged-on user may deal with, listed by charge period; the
// selected statement in full, read afresh, with the number of enquiries sent
// in its charge period and the variance from the charges; printing; and the
// export of one enquirer's statements not yet exported into a file.
class frmDEB : public QDialog, public NamedForm
{
    Q_OBJECT

public:
    explicit frmDEB(QWidget *owner = nullptr);
    ~frmDEB() override;

    void InitialiseForm() override;
    // Refills the list in the order given: empty (period start ascending)
    // or one of DebitStatements::SortOrders().
    void FillUpGrid(const QString &sortOrder);
    // Shows the statement of the selected row.
    void ShowDEBDetails();

    // The screen's save dialog; tests give one that answers without a window.
    void SetFileDialog(std::unique_ptr<CommonDialog> dialog);

public slots:
    // Esc closes the screen as its Close button does.
    void reject() override { close(); }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FocusGrid();
    std::shared_ptr<DebitStatement> GetSelectedStatement();
    void ShowStatement(const DebitStatement &statement);
    void SortByPeriodStart();
    void SortByPeriodEnd();
    void UpdateExportButton();
    int SelectedRow() const;
    void ChooseAndExportFile(LogLines &log,
                             TransmissionResults &results,
                             const QString &exportFolder,
                             const QString &fileName,
                             const QString &enquirerId);

    void grdDEB_SelChange();
    void grdDEB_HeadingClick(int column);
    void cmdPrint_Click();
    void cmdExport_Click();

    std::unique_ptr<Ui::frmDEB> ui;
    StatementListModel *m_model;
    std::unique_ptr<CommonDialog> m_fileDialog;
    DebitStatements m_statements;
    QStringList m_permittedIds;
    std::shared_ptr<DebitStatement> m_shownStatement;
    bool m_sortStartAscending = false;
    bool m_sortEndAscending = false;
    bool m_activated = false;
    bool m_unloaded = false;
    // Set while a fill moves the current row, which shows no statement.
    bool m_filling = false;
};

} // namespace Quarn
