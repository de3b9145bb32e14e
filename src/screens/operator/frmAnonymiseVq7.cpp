/*
 * Asks the operator for a reason and then makes the response it was given anonymous in memory,
 * noting that it did so. InitialiseForm hands over the response and centres the window, so it has
 * to run before the dialog is shown. Every way out hides the dialog, which ends the modal show but
 * keeps the object and its flag for the caller to read.
 */
#include "screens/operator/frmAnonymiseVq7.h"

#include "foundation/AskTellUser.h"
#include "foundation/TrimBlanks.h"
#include "platform/Clock.h"
#include "records/VQ7.h"
#include "reference/User.h"
#include "screens/operator/Anonymise.h"
#include "screens/operator/CentreOnOwner.h"
#include "ui_frmAnonymiseVq7.h"

#include <QCloseEvent>

using namespace Qt::StringLiterals;

namespace Quarn {

frmAnonymiseVq7::frmAnonymiseVq7(QWidget *owner)
    : QDialog(owner,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
    , ui(std::make_unique<Ui::frmAnonymiseVq7>())
{
    ui->setupUi(this);
    setObjectName(u"frmAnonymiseVq7"_s);
    setModal(true);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    for (QLabel *instruction : {ui->lblInst1, ui->Label1}) {
        QPalette blue = instruction->palette();
        blue.setColor(QPalette::WindowText, Qt::blue);
        instruction->setPalette(blue);
    }
    connect(ui->cmdOk, &QPushButton::clicked, this, &frmAnonymiseVq7::cmdOk_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &frmAnonymiseVq7::reject);
}

frmAnonymiseVq7::~frmAnonymiseVq7() = default;

void frmAnonymiseVq7::InitialiseForm(std::shared_ptr<VQ7> oVQ7)
{
    m_response = std::move(oVQ7);
    CentreOnOwner(this, parentWidget());
}

void frmAnonymiseVq7::cmdOk_Click()
{
    // Trimmed first, so blanks alone don't pass as a reason; the dialog then stays open for
    // another try.
    const QString reason = TrimBlanks(ui->txtReason->text());
    if (reason.isEmpty()) {
        TellUser(u"You must give a reason for making this response anonymous"_s,
                 QString(),
                 MsgBoxStyle::Information);
        return;
    }
    if (m_response) {
        AnonymiseResponse(
            *m_response, CurrentUser ? CurrentUser->UserName() : QString(), Clock::Today(), reason);
        // Set only when there was a response to change, and never set back, so each response needs
        // a fresh dialog.
        m_hasChanged = true;
    }
    hide();
}

void frmAnonymiseVq7::reject()
{
    hide();
}

void frmAnonymiseVq7::closeEvent(QCloseEvent *event)
{
    // The caller reads HasChanged after the modal show and unloads the
    // dialog itself.
    event->ignore();
    hide();
}

} // namespace Quarn
