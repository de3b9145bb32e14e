#include "screens/operator/frmProgress.h"

#include "foundation/FormRegistry.h"
#include "foundation/HeldInput.h"
#include "screens/operator/CentreOnOwner.h"
#include "screens/operator/DatabaseWaitNotice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Quarn {

frmProgress::frmProgress(QWidget *owner)
    : QDialog(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
    , m_infoLbl(new QLabel(QStringLiteral("InfoLbl"), this))
    , m_statusPnl(new QProgressBar(this))
    , m_statusLbl(new QLabel(this))
    , m_cancelBtn(new QPushButton(QStringLiteral("&Cancel"), this))
    , m_owner(owner)
{
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(QStringLiteral("PROGRESS"));
    // Shown without waiting, since the run goes on, but holding the input
    // of every other window: a click elsewhere could close the screen the
    // run reports to, or start other work beneath it. Its Cancel stays
    // usable.
    setWindowModality(Qt::ApplicationModal);
    m_infoLbl->setObjectName(QStringLiteral("InfoLbl"));
    m_infoLbl->setMinimumWidth(360);
    m_infoLbl->setWordWrap(true);
    m_statusPnl->setObjectName(QStringLiteral("StatusPnl"));
    m_statusPnl->setValue(0);
    m_statusLbl->setObjectName(QStringLiteral("StatusLbl"));
    m_statusLbl->setVisible(false);
    m_cancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    m_cancelBtn->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_infoLbl);
    layout->addWidget(m_statusPnl);
    layout->addWidget(m_statusLbl);
    layout->addLayout(buttons);

    connect(m_cancelBtn, &QPushButton::clicked, this, &frmProgress::CancelBtn_Click);
    // Its Cancel only marks the run, which reads the mark once a wait for
    // the database is over: it is taken during the wait as well.
    TakeInputDuringWaits(this);
    ShowDatabaseWaitsOn(m_infoLbl);
}

frmProgress::~frmProgress() = default;

void frmProgress::SetCaption(const QString &caption)
{
    setWindowTitle(caption);
}

void frmProgress::SetInfo(const QString &information)
{
    m_infoLbl->setText(information);
}

QString frmProgress::Status() const
{
    return m_statusLbl->text();
}

void frmProgress::SetStatus(const QString &status)
{
    m_statusLbl->setText(status);
}

void frmProgress::SetProgress(double percent)
{
    const double bounded = std::clamp(percent, 0.0, 100.0);
    m_statusPnl->setValue(static_cast<int>(std::lround(bounded)));
}

void frmProgress::ShowModeless()
{
    // An unattended run works off the screen: nobody could watch it.
    if (NobodyAtTheScreen())
        return;
    adjustSize();
    CentreOnOwner(this, m_owner);
    show();
    raise();
}

void frmProgress::reject()
{
    // Escape would hide the window while the run goes on.
}

void frmProgress::closeEvent(QCloseEvent *event)
{
    // Only the Cancel button stops a run; the run itself takes the window down.
    event->ignore();
}

void frmProgress::CancelBtn_Click()
{
    m_statusLbl->setText(QStringLiteral("CANCEL"));
}

void InstallProgressWindow()
{
    SetProgressWindowFactory([] {
        QWidget *owner = QApplication::activeWindow();
        return std::make_unique<frmProgress>(owner);
    });
}

} // namespace Quarn
