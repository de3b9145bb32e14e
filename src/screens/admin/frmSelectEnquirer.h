#pragma once

#include <QDialog>
#include <QPointer>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

namespace Quarn {

// The enquirer picker: a small modal dialog listing the logged-on user's
// permitted enquirers by name, from which the operator chooses the one an
// import or an export is for. One picker serves one choice: the caller makes
// it, prepares it with SetForImport or SetForExport, shows it modal, reads
// GetSelectEnquirerId and drops it.
class frmSelectEnquirer : public QDialog
{
    Q_OBJECT

public:
    explicit frmSelectEnquirer(QWidget *owner = nullptr);
    ~frmSelectEnquirer() override;

    // The chosen enquirer's id; empty while nothing was chosen.
    QString GetSelectEnquirerId() const { return m_chosenId; }
    void SetForImport();
    // Without the import notes, the list taking their place.
    void SetForExport();
    // True once every permitted enquirer was chosen through this picker.
    bool AllSelectionsMade() const;
    // Leaves the enquirer out of the next fill of the list.
    void AddToDoneList(const QString &enquirerId);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void LoadList();
    void cmdOk_Click();
    void cmdCancel_Click();
    void lstEnquirers_DblClick();
    // Takes the selected entry and hides the dialog.
    void ChooseSelected();

    QLabel *m_lblCaption;
    QListWidget *m_lstEnquirers;
    QLabel *m_lblImportNote0;
    QLabel *m_lblImportNote1;
    QPushButton *m_cmdOk;
    QPushButton *m_cmdCancel;
    QPointer<QWidget> m_owner;
    // The id of each list entry, in list order.
    QStringList m_listedIds;
    QStringList m_doneIds;
    QString m_chosenId;
};

// Makes frmSelectEnquirer the picker of the operator screens (PickEnquirer).
void InstallEnquirerPicker();

} // namespace Quarn
