/*
 * Asks how to leave the unattended mode and keeps the answer in its radio buttons. A click on an
 * option only changes the button's caption; pressing the button hides the dialog, after which
 * CloseAction can still be read. The captions, the options and the values of
 * CloseAutoExecuteAction share one order, and an index is cast straight to the enum.
 */
#include "screens/control/frmCloseAutoExecute.h"

#include "screens/control/CloseOptions.h"
#include "screens/operator/CentreOnOwner.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

const QStringList &ButtonCaptions()
{
    static const QStringList captions{u"&Shut Down"_s, u"&Manual Mode"_s, u"&Cancel"_s};
    return captions;
}

} // namespace

frmCloseAutoExecute::frmCloseAutoExecute(QWidget *owner)
    : QDialog(owner)
    , m_cmdClose(new QPushButton(ButtonCaptions().constFirst(), this))
{
    setObjectName(u"frmCloseAutoExecute"_s);
    MakeCloseDialogWindow(this, u"CLOSE AUTOEXECUTE"_s);
    auto *layout = new QVBoxLayout(this);
    m_optClose = AddCloseOptions(this,
                                 u"optClose"_s,
                                 {u"Shut down"_s,
                                  u"Stop scheduled connections and go to manual mode"_s,
                                  u"Cancel close and go back to scheduled connections"_s});
    for (qsizetype index = 0; index < m_optClose.size(); ++index) {
        connect(m_optClose.at(index), &QRadioButton::clicked, this, [this, index] {
            optClose_Click(index);
        });
    }
    m_cmdClose->setObjectName(u"cmdClose"_s);
    m_cmdClose->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdClose);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_cmdClose, &QPushButton::clicked, this, &frmCloseAutoExecute::cmdClose_Click);
}

frmCloseAutoExecute::~frmCloseAutoExecute() = default;

// With no option selected the answer is ShutDown, which matches the caption the button starts
// with. Otherwise the index is the answer: the second option, index 1, gives ManualMode.
CloseAutoExecuteAction frmCloseAutoExecute::CloseAction() const
{
    for (qsizetype index = 0; index < m_optClose.size(); ++index) {
        if (m_optClose.at(index)->isChecked())
            return static_cast<CloseAutoExecuteAction>(index);
    }
    return CloseAutoExecuteAction::ShutDown;
}

void frmCloseAutoExecute::optClose_Click(qsizetype index)
{
    m_cmdClose->setText(ButtonCaptions().at(index));
}

void frmCloseAutoExecute::cmdClose_Click()
{
    // Hidden and not destroyed, so the caller can still read the selected option.
    hide();
}

void frmCloseAutoExecute::reject()
{
    // There is no cancel button: Esc does nothing.
}

void frmCloseAutoExecute::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    CentreOnOwner(this, parentWidget());
}

void frmCloseAutoExecute::closeEvent(QCloseEvent *event)
{
    // Closing the window goes back to the scheduled connections.
    event->ignore();
    // setChecked does not emit clicked, so the caption has to be brought into line by hand: index
    // 2 gives "&Cancel".
    m_optClose.at(static_cast<qsizetype>(CloseAutoExecuteAction::Cancel))->setChecked(true);
    optClose_Click(static_cast<qsizetype>(CloseAutoExecuteAction::Cancel));
    cmdClose_Click();
}

} // namespace Quarn
