#pragma once

#include "foundation/FormRegistry.h"
#include "records/VQ7Responses.h"
#include "records/VRMBlackList.h"

#include <QDialog>
#include <QStringList>

#include <memory>
#include <optional>

namespace Ui {
class frmVQ7;
}

namespace Quarn {

class CommonDialog;
class ResponseListModel;
class VQ7;

// The keeper responses screen: the stored responses of the current test
// mode that the logged-on user may see, found by a VRM prefix, the days
// since receipt and whether the server reported errors; the selected
// response in full, read afresh at each selection; its comment, saved when
// the operator leaves the box; and the actions on it: blacklist the vehicle,
// make the response anonymous, print, and export the user's responses not
// yet exported into a file.
//
// The list holds only each response's key and mark (ResponseListModel), so
// that it stays quick with a million responses.
class frmVQ7 : public QDialog, public NamedForm
{
    Q_OBJECT

public:
    explicit frmVQ7(QWidget *owner = nullptr);
    ~frmVQ7() override;

    // Loads the screen's data; reports its own failures (the screen is
    // shown all the same).
    void InitialiseForm() override;

    // The screen's save dialog; tests give one that answers without a window.
    void SetFileDialog(std::unique_ptr<CommonDialog> dialog);

public slots:
    // Esc closes the screen as its Close button does.
    void reject() override { close(); }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The search the list shows.
    struct Search
    {
        QString vrm;
        std::optional<bool> withErrors;
        QString days;
        VQ7Responses::SortOrder order = VQ7Responses::SortOrder::Vrm;
    };

    void FillUpGrid(const QString &vrm, VQ7Responses::SortOrder order);
    void SearchNow();
    void SortByVRM();
    void FocusGrid();
    void ShowCurrentVQ7();
    std::shared_ptr<VQ7> GetSelectedVQ7();
    void ShowVQ7Details(const std::shared_ptr<VQ7> &response);
    void ShowKeeperNames(const VQ7 &response);
    // The person's layout of the keeper's names, or the wide one of a
    // company or other name.
    void SetKeeperLayout(bool person);
    // Each display box at least as wide as the longest value it shows.
    void FitBoxesToTheirValues();
    void ShowTextsFromTheirStart();
    void ClearDetails();
    void SaveResponse(const std::shared_ptr<VQ7> &response);
    void SaveComment();
    void UpdateExportButton();
    QString SelectedKey() const;
    int SelectedRow() const;
    // Keeps the comment in hand and the days setting, releases the lists and,
    // on a close, shows the main menu again.
    void FormUnload(bool showMenu);

    void cmdSearch_Click();
    void cmdClearSearch_Click();
    void chkShowErrs_Click();
    void cmdShowEnquirers_Click();
    void cmdAddToBlacklist_Click();
    void cmdAnonymise_Click();
    void PrintResponses();
    // The list of the last search, whole, for the print options dialog.
    void LoadResponsesForPrinting();
    void ExportResponses();
    void grdVQ7_SelChange();
    void txtComments_GotFocus();
    void txtComments_LostFocus();
    void txtVRMSearch_GotFocus();
    void txtVRMSearch_LostFocus();
    void grdVQ7_GotFocus();

    std::unique_ptr<Ui::frmVQ7> ui;
    ResponseListModel *m_model;
    std::unique_ptr<CommonDialog> m_fileDialog;
    // Holds the responses of the last search whole only while the print
    // options dialog is open.
    VQ7Responses m_responses;
    VRMBlackList m_blacklist;
    QStringList m_permittedIds;
    Search m_search;
    std::shared_ptr<VQ7> m_shownResponse;
    QString m_commentKey;
    bool m_sortAscending = true;
    bool m_activated = false;
    bool m_unloaded = false;
    // Set while a fill moves the current row, which shows no response.
    bool m_filling = false;
};

} // namespace Quarn
