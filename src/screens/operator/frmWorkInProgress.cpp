/*
 * Builds a small tool window with two centred labels and hands it out through a factory. The
 * factory makes a window each time it is called; the texts can then be set, the window shown
 * without blocking, and the first label repainted on demand. Closing and Escape are both
 * swallowed, so the window stays up until its holder destroys it.
 */
#include "screens/operator/frmWorkInProgress.h"

#include "screens/operator/CentreOnOwner.h"
#include "screens/operator/DatabaseWaitNotice.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace Quarn {

namespace {

QLabel *MakeLabel(QWidget *parent, const QString &name, const QString &text)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    return label;
}

} // namespace

// The dialog gets no Qt parent, so the owner never deletes it. The owner is kept in a QPointer,
// which turns null if that widget is destroyed first.
frmWorkInProgress::frmWorkInProgress(QWidget *owner)
    : QDialog(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                  | Qt::MSWindowsFixedSizeDialogHint)
    , m_lblWIP(
          MakeLabel(this, QStringLiteral("lblWIP"), QStringLiteral("Database Work in Progress")))
    , m_lblWait(MakeLabel(this, QStringLiteral("lblWait"), QStringLiteral("Please wait")))
    , m_owner(owner)
{
    setObjectName(QStringLiteral("frmWorkInProgress"));
    setModal(false);
    setWindowTitle(QString());

    auto *layout = new QVBoxLayout(this);
    // Ties the window to its size hint: a longer message widens it, while a short one still gets
    // 320 pixels for the label plus 24 at each side.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(12);
    layout->addWidget(m_lblWIP);
    layout->addWidget(m_lblWait);
    m_lblWIP->setMinimumWidth(320);

    ShowDatabaseWaitsOn(m_lblWait);
    m_pointer.SetGlobalHourGlass();
}

frmWorkInProgress::~frmWorkInProgress() = default;

void frmWorkInProgress::SetMessage(const QString &message)
{
    m_lblWIP->setText(message);
}

void frmWorkInProgress::SetCaption(const QString &caption)
{
    setWindowTitle(caption);
}

// setText only schedules a paint for the event loop, which blocking work holds up; repaint draws
// at once.
void frmWorkInProgress::RepaintMessage()
{
    m_lblWIP->repaint();
}

void frmWorkInProgress::ShowModeless()
{
    // Sized to the current texts first, so that the centring works from the final size.
    adjustSize();
    CentreOnOwner(this, m_owner);
    show();
    raise();
}

bool frmWorkInProgress::IsShown() const
{
    return isVisible();
}

void frmWorkInProgress::reject()
{
    // Escape would hide the window while the work goes on.
}

void frmWorkInProgress::closeEvent(QCloseEvent *event)
{
    // The title bar and Alt+F4 cannot close it; the counter destroys it.
    event->ignore();
}

void InstallWorkInProgressWindow()
{
    SetWorkInProgressWindowFactory([] {
        // Looked up at each call, not at installation; null when no window of the application is
        // active.
        QWidget *owner = QApplication::activeWindow();
        return std::make_unique<frmWorkInProgress>(owner);
    });
}

} // namespace Quarn
