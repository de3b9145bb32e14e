/*
 * Waits for start-up by polling and then makes way for the log-on screen. The timer begins in the
 * constructor; tmrintro_Timer looks at the flags that start-up sets and, once told to go, opens
 * the log-on screen unless an error was marked, then closes and deletes the window. SetIsAboutBox
 * takes the same window out of that path by stopping the timer, after which closing merely hides
 * it. closeEvent tells the program's own close, the About box's and an unwanted one apart.
 */
#include "screens/operator/frmSplash.h"

#include "foundation/FormUtilities.h"
#include "screens/operator/frmLogon.h"
#include "store/StartUp.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace Quarn {

namespace {

// Held in a function so that it exists at first use, whatever the order of static initialisation.
// An empty function stands for the default opener.
frmSplash::LogonOpener &InstalledOpener()
{
    static frmSplash::LogonOpener opener;
    return opener;
}

QLabel *
MakeLabel(QWidget *parent, const QString &name, const QString &text, int pointSize, bool bold)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont font(QStringLiteral("Arial"), pointSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    // White, because the labels lie on the dark gradient that paintEvent draws.
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    return label;
}

} // namespace

frmSplash::frmSplash(QWidget *parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
    , m_lblVersion(MakeLabel(this, QStringLiteral("lblVersion"), VersionText(), 10, false))
    , m_cmdClose(new QPushButton(QStringLiteral("&Close"), this))
    , m_tmrintro(new QTimer(this))
{
    setObjectName(QStringLiteral("frmSplash"));
    setModal(false);
    setFixedSize(480, 300);

    m_cmdClose->setObjectName(QStringLiteral("cmdClose"));
    m_cmdClose->setAutoDefault(false);
    m_cmdClose->hide();
    m_tmrintro->setObjectName(QStringLiteral("tmrintro"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->addStretch(2);
    layout->addWidget(
        MakeLabel(this, QStringLiteral("lblProduct"), QStringLiteral("QUARN"), 36, true));
    layout->addWidget(MakeLabel(this,
                                QStringLiteral("lblNotice"),
                                QStringLiteral("Vehicle keeper enquiries to the Quarn service"),
                                12,
                                false));
    layout->addStretch(3);
    layout->addWidget(m_lblVersion);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdClose);
    layout->addLayout(buttons);

    connect(m_tmrintro, &QTimer::timeout, this, &frmSplash::tmrintro_Timer);
    connect(m_cmdClose, &QPushButton::clicked, this, &frmSplash::cmdClose_Click);

    CentreForm(this);
    m_tmrintro->start(FirstTickMilliseconds);
}

frmSplash::~frmSplash() = default;

// Only true alters the window. False clears the flag, but neither restarts the timer nor hides
// Close.
void frmSplash::SetIsAboutBox(bool isAboutBox)
{
    m_isAboutBox = isAboutBox;
    if (isAboutBox) {
        m_tmrintro->stop();
        m_cmdClose->show();
        m_cmdClose->setDefault(true);
    }
}

void frmSplash::SetLogonOpener(LogonOpener opener)
{
    InstalledOpener() = std::move(opener);
}

QString frmSplash::VersionText()
{
    return QStringLiteral("Version ") + ProgramVersion + QLatin1Char(' ') + ProgramReleaseDate;
}

// Start-up finished after 1200 ms is noticed at the 2000 ms tick; finished after 2100 ms, at the
// next tick, 2500 ms.
void frmSplash::tmrintro_Timer()
{
    if (!m_goAway) {
        m_tmrintro->setInterval(LaterTickMilliseconds);
        return;
    }
    // Stopped before the opener runs: should that process events, another tick would open a second
    // log-on screen.
    m_tmrintro->stop();
    if (!m_hasError) {
        try {
            if (InstalledOpener())
                InstalledOpener()();
            else
                OpenLogonScreen();
        } catch (...) {
            // The log-on screen reports its own failures; the splash goes
            // either way.
        }
    }
    // Set before close(), which calls closeEvent at once. The window deletes itself afterwards, so
    // it must have been created with new.
    m_closingByProgram = true;
    setAttribute(Qt::WA_DeleteOnClose);
    close();
}

void frmSplash::cmdClose_Click()
{
    hide();
}

void frmSplash::reject()
{
    // Esc is the About box's Close; during start-up it does nothing.
    if (m_isAboutBox)
        cmdClose_Click();
}

void frmSplash::closeEvent(QCloseEvent *event)
{
    if (m_closingByProgram) {
        // QDialog would turn the close into a reject, which the splash refuses.
        event->accept();
        return;
    }
    if (m_isAboutBox) {
        // QDialog answers a close with reject(), which hides the About box through cmdClose_Click.
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
}

void frmSplash::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    PaintSplashPicture(painter, rect());
    QDialog::paintEvent(event);
}

void PaintSplashPicture(QPainter &painter, const QRect &area)
{
    QLinearGradient background(area.topLeft(), area.bottomLeft());
    background.setColorAt(0, QColor(0x1f, 0x3c, 0x88));
    background.setColorAt(1, QColor(0x0b, 0x16, 0x3a));
    painter.fillRect(area, background);
    painter.setPen(QColor(0x8f, 0xa8, 0xe8));
    // A one-pixel pen draws one pixel beyond the rectangle's size: for 480 by 300 the outline is
    // given 479 by 299 and stays inside the window.
    painter.drawRect(area.adjusted(0, 0, -1, -1));
}

} // namespace Quarn
