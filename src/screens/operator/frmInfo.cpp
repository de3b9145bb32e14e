/*
 * Shows an HTML notice in a resizable window with a Close button under the text. The constructor
 * makes the controls, InitialiseForm fills the text from a UTF-8 file, and PlaceControls lays both
 * out again on each resize. Close, Esc and the close box all end in closeEvent, which brings the
 * menu back.
 */
#include "screens/operator/frmInfo.h"

#include "foundation/AppError.h"
#include "platform/ProgramFolder.h"
#include "screens/operator/frmMenu.h"

#include <QCloseEvent>
#include <QFile>
#include <QPushButton>
#include <QTextBrowser>

namespace Quarn {

using namespace Qt::StringLiterals;

frmInfo::frmInfo(QWidget *owner)
    : QDialog(owner,
              Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
    , m_rtfMoreInfo(new QTextBrowser(this))
    , m_cmdReturn(new QPushButton(u"&Close"_s, this))
{
    setObjectName(u"frmInfo"_s);
    setWindowTitle(u"IMPORTANT USE OF DATA INFORMATION"_s);
    setWindowIcon(MainWindowIcon());
    setSizeGripEnabled(true);
    m_rtfMoreInfo->setObjectName(u"rtfMoreInfo"_s);
    // A click on a link does not take the browser away from the notice.
    m_rtfMoreInfo->setOpenLinks(false);
    m_rtfMoreInfo->move(Margin, Margin);
    m_cmdReturn->setObjectName(u"cmdReturn"_s);
    m_cmdReturn->setDefault(true);
    m_cmdReturn->resize(m_cmdReturn->sizeHint().expandedTo(QSize(90, 0)));
    connect(m_cmdReturn, &QPushButton::clicked, this, &QWidget::close);
    resize(640, 480);
    // Qt holds back the resize event of a window not yet shown, so the first layout is done here.
    PlaceControls();
}

frmInfo::~frmInfo() = default;

void frmInfo::InitialiseForm()
{
    QFile file(ProgramFolderFile(InformationFileName));
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(AppErrorBase,
                       u"Could not read "_s + file.fileName() + u": "_s + file.errorString());
    m_rtfMoreInfo->setHtml(QString::fromUtf8(file.readAll()));
}

void frmInfo::PlaceControls()
{
    const QSize button = m_cmdReturn->size();
    const QPoint buttonAt(width() - button.width() - Margin, height() - button.height() - Margin);
    const QPoint textAt = m_rtfMoreInfo->pos();
    // At 640 by 480 with a button of 90 by 24, the button goes to 543, 449 and the text gets 626
    // by 435.
    const QSize text(width() - 2 * textAt.x(), buttonAt.y() - Margin - textAt.y());
    // A window made too small leaves the controls where they were.
    if (buttonAt.x() < 0 || buttonAt.y() < 0 || text.width() <= 0 || text.height() <= 0)
        return;
    m_cmdReturn->move(buttonAt);
    m_rtfMoreInfo->resize(text);
}

void frmInfo::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    PlaceControls();
}

// QDialog::reject would hide the window without a close event, and the menu would not come back.
void frmInfo::reject()
{
    close();
}

void frmInfo::closeEvent(QCloseEvent *event)
{
    event->accept();
    ShowMainMenu();
}

} // namespace Quarn
