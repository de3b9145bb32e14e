#pragma once

#include "foundation/FormRegistry.h"
#include "records/VQ3Enquiries.h"
#include "records/VRMBlackList.h"
#include "screens/operator/VQ3ScreenRules.h"

#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace Ui {
class frmVQ3;
}

namespace Quarn {

class CommonDialog;
class LogLines;
class TransmissionResults;
class VQ3ListModel;

// The vehicle enquiries screen: the operator finds, views, raises, edits,
// deletes, imports and prints enquiries. The list on the left shows the
// enquiries of the chosen search; the panel on the right shows the selected
// one, or the one being added or edited.
class frmVQ3 : public QWidget, public NamedForm
{
    Q_OBJECT

public:
    explicit frmVQ3(QWidget *parent = nullptr);
    ~frmVQ3() override;

    // Prepares the screen before it is shown: the user's enquirers, the
    // blacklist and the list of all enquiries. Reloading the logged-on user
    // may raise to the opener; any later failure is reported and the screen
    // opens with what was done.
    void InitialiseForm() override;

    // The file dialog of the import (tests put in one that answers without
    // a window).
    void SetImportDialog(std::unique_ptr<CommonDialog> dialog);

    // The sort directions of a new program run: they otherwise carry over
    // from one opening of the screen to the next.
    static void ResetSortDirections();

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The list (search, sort, selection, details).
    void FillUpGrid(const QString &vrmPrefix, VQ3Enquiries::SortOrder order);
    void ClearGrid(VQ3Enquiries::SortOrder order);
    void SetGridHeadings(VQ3Enquiries::SortOrder order);
    // Both columns as wide as asked, or as their headings need.
    void SetColumnWidths(int width);
    void SetCounter();
    void FocusGrid();
    void ShowCurrentVQ3();
    std::shared_ptr<VQ3> GetSelectedVQ3();
    void ShowVQ3Details(VQ3EditMode mode, const std::shared_ptr<VQ3> &enquiry);
    void LoadEnquiryReasons(int enquirerPosition, const VQ3 *enquiry);
    void EnsureRowVisible(int row);
    // The grid row shown as selected, counted from 0.
    int CurrentRow() const;
    void SelectRow(int row);
    void SortByVRM();
    void SortByDateOfEvent();
    VQ3SearchOption SelectedSearchOption() const;
    void SelectSearchOption(VQ3SearchOption option);

    // Entry and editing.
    void SetEditMode(VQ3EditMode mode);
    void CopyFormToVQ3(VQ3 &enquiry);
    // What Save does after the entry's checks and the user's answers: store
    // the enquiry, stay on the entry to correct it, or drop the entry (the
    // user would not add a blacklisted mark).
    enum class EnquiryCheck { Save, Stay, Abandon };
    EnquiryCheck ValidateEnquiry(VQ3 &enquiry);
    void NormaliseDate(QLineEdit *box);
    void StartAdd();
    void CancelAddEdit();
    void CancelAndReset();
    void ReloadAfterConflict(const QString &operationWord);
    // The enquiry is prepared for sending: the operator is told, and the
    // panel shows it as it now stands.
    bool RefusedAsPrepared(const QString &message);

    // Import. Gives where the imported file was archived; empty when it
    // was not; nothing when the operator has been told already why no file
    // could be chosen. fileWarnings: why a file imported stays in its
    // folder, and lines of it stored before they were complete.
    std::optional<QString> ChooseAndImportFile(const QString &importFolder,
                                               const QString &enquirerId,
                                               LogLines &log,
                                               TransmissionResults &results,
                                               bool singleEnquirer,
                                               QStringList &fileWarnings);

    // The first activation shows the enquiry of row 1.
    void FirstActivation();
    // Why a user without an enquirer can add nothing, once the screen is in
    // front, so that the box stands over the screen and not behind it.
    void TellWhyNoEnquirer();

    // Handlers.
    void cmdSearch_Click();
    void cmdClearSearch_Click();
    void optSearch_Click(VQ3SearchOption option);
    void grdVQ3_HeadingClick(int x);
    void grdVQ3_SelChange();
    void cboEnquirer_Click();
    void cmdShowEnquirers_Click();
    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdSave_Click();
    void cmdDelete_Click();
    void cmdClearErrors_Click();
    void cmdImport_Click();
    void cmdPrint_Click();

    std::unique_ptr<Ui::frmVQ3> ui;
    std::array<QRadioButton *, 4> m_optSearch{};
    VQ3ListModel *m_model;
    std::unique_ptr<CommonDialog> m_dlgImport;
    // The enquiries of the current search as a list: the selection that
    // printing reloads, and every enquiry the screen has read, edited or
    // added since.
    VQ3Enquiries m_list;
    VRMBlackList m_blacklist;
    std::shared_ptr<VQ3> m_current;
    qint32 m_enquirerCount = 0;
    QPushButton *m_defaultButton = nullptr;
    bool m_firstActivationDone = false;
    QString m_noEnquirerGuidance; // until it is told
    bool m_enquirerListOperated = false;
    // Set while the screen itself rewrites the grid: such changes of the
    // selection are not the operator's.
    bool m_writingGrid = false;
};

} // namespace Quarn
