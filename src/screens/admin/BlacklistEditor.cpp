#include "screens/admin/BlacklistEditor.h"

#include "foundation/AskTellUser.h"
#include "records/BlackListedVRM.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

BlacklistEditor &InstalledEditor()
{
    static BlacklistEditor editor;
    return editor;
}

// The least editor of an entry: its mark and its reason.
void EditInDialog(QWidget *owner, BlackListedVRM &entry, bool lockVrm, bool /*allowDelete*/)
{
    QDialog dialog(owner);
    dialog.setObjectName(u"frmEditBlackListVrm"_s);
    dialog.setWindowTitle(u"VEHICLE BLACKLIST"_s);
    auto *vrm = new QLineEdit(entry.VRM(), &dialog);
    vrm->setObjectName(u"txtVRM"_s);
    vrm->setMaxLength(10);
    vrm->setReadOnly(lockVrm || !entry.IsNew());
    auto *reason = new QLineEdit(entry.Reason(), &dialog);
    reason->setObjectName(u"txtReason"_s);
    reason->setMinimumWidth(320);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    auto *layout = new QFormLayout(&dialog);
    layout->addRow(u"VRM"_s, vrm);
    layout->addRow(u"Reason"_s, reason);
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        if (vrm->text().trimmed().isEmpty()) {
            TellUser(u"Please enter a VRM."_s, QString(), MsgBoxStyle::Information);
            return;
        }
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) {
        entry.CancelEdit();
        return;
    }
    if (!vrm->isReadOnly())
        entry.SetVRM(vrm->text().trimmed().toUpper().remove(QLatin1Char(' ')));
    entry.SetReason(reason->text().trimmed());
    entry.EndEdit();
}

} // namespace

void SetBlacklistEditor(BlacklistEditor editor)
{
    InstalledEditor() = std::move(editor);
}

void EditBlacklistedVRM(QWidget *owner, BlackListedVRM &entry, bool lockVrm, bool allowDelete)
{
    if (InstalledEditor()) {
        InstalledEditor()(owner, entry, lockVrm, allowDelete);
        return;
    }
    EditInDialog(owner, entry, lockVrm, allowDelete);
}

} // namespace Quarn
