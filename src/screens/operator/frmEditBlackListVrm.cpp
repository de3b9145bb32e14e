/*
 * Lets an operator edit one blacklist entry in a modal dialog and reports whether the edit was
 * applied. EditBlacklistEntry builds the dialog, binds the caller's entry to it, shows it and then
 * reads the answer from the entry itself. Typing goes straight into the entry, so the buttons work
 * on the entry and not on the boxes. OK and Delete accept the edit with EndEdit, Cancel and the
 * close box undo it with CancelEdit.
 */
#include "screens/operator/frmEditBlackListVrm.h"

#include "foundation/AskTellUser.h"
#include "foundation/DateText.h"
#include "foundation/FormUtilities.h"
#include "foundation/TrimBlanks.h"
#include "records/BlackListedVRM.h"
#include "screens/operator/BlacklistEntryCheck.h"
#include "screens/operator/CentreOnOwner.h"
#include "ui_frmEditBlackListVrm.h"

#include <QCloseEvent>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace Quarn {

frmEditBlackListVrm::frmEditBlackListVrm(QWidget *owner)
    : QDialog(owner,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
    , ui(std::make_unique<Ui::frmEditBlackListVrm>())
{
    // Delete starts hidden and appears only if SetBlacklistedVRM allows it. SetFixedSize keeps the
    // dialog at the size its layout asks for, so it follows that change while the operator cannot
    // resize it.
    ui->setupUi(this);
    setObjectName(u"frmEditBlackListVrm"_s);
    setModal(true);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    ui->cmdDelete->hide();

    // A key the filter turns into 0 stays 0; a kept one is put in upper case, so a kept "b" goes
    // in as "B".
    InstallKeyPressFilter(ui->txtVRM, [](char16_t key) {
        const char16_t kept = FilterKeyAlphanumeric(key, QString());
        return kept == 0 ? kept : QChar(kept).toUpper().unicode();
    });
    InstallSelectTextOnFocus(ui->txtVRM);
    InstallSelectTextOnFocus(ui->txtReason);
    SetTextBoxEditable(false, ui->txtAddedBy);
    SetTextBoxEditable(false, ui->txtAddedOn);

    connect(ui->cmdOk, &QPushButton::clicked, this, &frmEditBlackListVrm::cmdOk_Click);
    connect(ui->cmdDelete, &QPushButton::clicked, this, &frmEditBlackListVrm::cmdDelete_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &frmEditBlackListVrm::cmdCancel_Click);
    // Only what the operator types goes into the entry: a mark longer than
    // the box holds is never cut short by filling the box.
    connect(ui->txtVRM, &QLineEdit::textEdited, this, &frmEditBlackListVrm::txtVRM_Change);
    connect(ui->txtReason, &QLineEdit::textEdited, this, &frmEditBlackListVrm::txtReason_Change);
}

frmEditBlackListVrm::~frmEditBlackListVrm() = default;

void frmEditBlackListVrm::SetBlacklistedVRM(BlackListedVRM &oBLVrm,
                                            bool DisableVrm,
                                            bool AllowDelete)
{
    m_entry = &oBLVrm;
    ui->txtAddedBy->setText(m_entry->BlacklistedBy());
    const QDateTime addedOn = m_entry->BlacklistedOn();
    ui->txtAddedOn->setText(addedOn.isValid() ? FormatDateText(addedOn, u"dd mmm yy"_s)
                                              : QString());
    ui->txtVRM->setText(m_entry->VRM());
    ui->txtReason->setText(m_entry->Reason());
    m_deleteOffered = AllowDelete;
    ui->cmdDelete->setVisible(AllowDelete);
    if (DisableVrm || !m_entry->IsNew())
        SetTextBoxEditable(false, ui->txtVRM);
    // Comes last because showing or hiding Delete may alter the size that is centred.
    CentreOnOwner(this, parentWidget());
}

void frmEditBlackListVrm::txtVRM_Change(const QString &text)
{
    if (m_entry)
        m_entry->SetVRM(text);
}

void frmEditBlackListVrm::txtReason_Change(const QString &text)
{
    if (m_entry)
        m_entry->SetReason(text);
}

void frmEditBlackListVrm::cmdOk_Click()
{
    if (!m_entry)
        return;
    // Trimmed again once the control characters are gone, so that blanks
    // that stood between them leave no reason of blanks.
    const QString reason = TrimBlanks(StripControlChars(m_entry->Reason()));
    m_entry->SetReason(reason);
    // An empty text means nothing stands in the way. Otherwise the dialog stays open with the edit
    // still under way.
    const QString problems = BlacklistSaveProblems(m_entry->VRM(), reason);
    if (!problems.isEmpty()) {
        TellUserWarning(u"Cannot save because:"_s, problems);
        return;
    }
    m_entry->EndEdit();
    UnloadForm(this);
}

void frmEditBlackListVrm::cmdDelete_Click()
{
    if (!m_entry)
        return;
    // No is the default, and any answer but Yes leaves the entry and the dialog as they are.
    if (AskUser(u"Remove this vehicle from the blacklist?"_s,
                QString(),
                MsgBoxStyle::YesNo,
                MsgBoxAnswer::No)
        != MsgBoxAnswer::Yes)
        return;
    // The save checks are not run here, so an entry with an empty reason can still be deleted.
    m_entry->SetIsDeleted(true);
    m_entry->EndEdit();
    UnloadForm(this);
}

void frmEditBlackListVrm::cmdCancel_Click()
{
    if (m_entry)
        m_entry->CancelEdit();
    UnloadForm(this);
}

void frmEditBlackListVrm::reject()
{
    if (m_deleteOffered)
        cmdDelete_Click();
}

// Does not pass the event to QDialog::closeEvent, which calls reject(): here that would ask about
// deleting, or do nothing and keep the window open.
void frmEditBlackListVrm::closeEvent(QCloseEvent *event)
{
    if (m_entry)
        m_entry->CancelEdit();
    event->accept();
}

bool EditBlacklistEntry(QWidget *owner, BlackListedVRM &oBLVrm, bool DisableVrm, bool AllowDelete)
{
    auto *dialog = new frmEditBlackListVrm(owner);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    TrackForm(dialog);
    // Becomes null if the dialog is destroyed while it is shown, so the unload below runs only for
    // one that still exists.
    QPointer<QWidget> form = dialog;
    dialog->SetBlacklistedVRM(oBLVrm, DisableVrm, AllowDelete);
    ShowFormModal(dialog);
    if (form)
        UnloadForm(form);
    return oBLVrm.BeenApplied();
}

} // namespace Quarn
