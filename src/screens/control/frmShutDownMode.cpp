/*
 * Records which way the user wants to leave the program and does none of the leaving itself. One
 * option table drives the radio buttons, the caption of the OK button and the recorded choice, all
 * by the same index. OK copies the checked option into m_choice, while Cancel, Esc and the close
 * box all go through cmdCancel_Click; either way the dialog is only hidden, so the caller can
 * still read ShutDownMode.
 */
#include "screens/control/frmShutDownMode.h"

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

struct Option
{
    QString caption;
    QString buttonCaption;
    ShutDownChoice choice;
};

// InitialiseForm addresses entries 1 and 2 by number, so a reordered table would hide the wrong
// option.
const QList<Option> &Options()
{
    static const QList<Option> options{
        {u"Shut Down"_s, u"&Shut Down"_s, ShutDownChoice::ShutDown},
        {u"Log Off"_s, u"&Log Off"_s, ShutDownChoice::LogOff},
        {u"Return to Automatic Execution "_s,
         u"&Auto Execute"_s,
         ShutDownChoice::ReturnToAutoExecute},
    };
    return options;
}

} // namespace

frmShutDownMode::frmShutDownMode(QWidget *owner)
    : QDialog(owner)
    , m_cmdOk(new QPushButton(u"Shut Down"_s, this))
    , m_cmdCancel(new QPushButton(u"Cancel"_s, this))
{
    setObjectName(u"frmShutDownMode"_s);
    MakeCloseDialogWindow(this, u"CLOSE"_s);
    auto *layout = new QVBoxLayout(this);
    QStringList captions;
    for (const Option &option : Options())
        captions.append(option.caption);
    m_optCloseDown = AddCloseOptions(this, u"optCloseDown"_s, captions);
    for (qsizetype index = 0; index < m_optCloseDown.size(); ++index) {
        connect(m_optCloseDown.at(index), &QRadioButton::clicked, this, [this, index] {
            optCloseDown_Click(index);
        });
    }

    m_cmdOk->setObjectName(u"cmdOk"_s);
    m_cmdOk->setDefault(true);
    m_cmdCancel->setObjectName(u"cmdCancel"_s);
    // Without this, Cancel would become the default button while it has the keyboard, and Enter
    // would press it instead of OK.
    m_cmdCancel->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdOk);
    buttons->addWidget(m_cmdCancel);
    layout->addLayout(buttons);
    // Keeps the dialog at its layout's size hint, so the window shrinks when InitialiseForm hides
    // an option.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_cmdOk, &QPushButton::clicked, this, &frmShutDownMode::cmdOk_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmShutDownMode::cmdCancel_Click);
}

frmShutDownMode::~frmShutDownMode() = default;

void frmShutDownMode::InitialiseForm(bool offerLogOff, bool offerReturnToAutoExecute)
{
    // A hidden option leaves no gap: the one below moves up.
    m_optCloseDown.at(1)->setVisible(offerLogOff);
    m_optCloseDown.at(2)->setVisible(offerReturnToAutoExecute);
}

void frmShutDownMode::optCloseDown_Click(qsizetype index)
{
    m_cmdOk->setText(Options().at(index).buttonCaption);
}

// With no option checked, m_choice keeps the value it had, which is Cancel on a new dialog.
void frmShutDownMode::cmdOk_Click()
{
    for (qsizetype index = 0; index < m_optCloseDown.size(); ++index) {
        if (m_optCloseDown.at(index)->isChecked())
            m_choice = Options().at(index).choice;
    }
    hide();
}

void frmShutDownMode::cmdCancel_Click()
{
    m_choice = ShutDownChoice::Cancel;
    hide();
}

// QDialog::reject is not called, so Esc ends in the same recorded Cancel as the button.
void frmShutDownMode::reject()
{
    cmdCancel_Click();
}

void frmShutDownMode::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    CentreOnOwner(this, parentWidget());
}

void frmShutDownMode::closeEvent(QCloseEvent *event)
{
    // The window's close control cancels, and the dialog stays to be read.
    event->ignore();
    cmdCancel_Click();
}

} // namespace Quarn
