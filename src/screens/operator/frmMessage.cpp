/*
 * Puts one import warning to the operator and turns the radio buttons and the check box into a
 * single ImportAction. The import sets the text, then blocks in ShowModal until Continue or the
 * close box runs cmdContinue_Click, which stores m_action before accept() ends the modal loop;
 * GetAction is meaningful only after that. One dialog can be shown repeatedly, with its choices
 * standing from the showing before. The import obtains it through a factory and so depends on the
 * interface alone.
 */
#include "screens/operator/frmMessage.h"

#include "foundation/FormUtilities.h"
#include "screens/operator/CentreOnOwner.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace Quarn {

namespace {

// The buttons exclude one another only because they share this parent; an option made with another
// parent could be checked beside them.
QRadioButton *MakeOption(QWidget *parent, int element, const QString &text)
{
    auto *option = new QRadioButton(text, parent);
    option->setObjectName(QStringLiteral("optAction(%1)").arg(element));
    return option;
}

} // namespace

// The owner is not passed on as the Qt parent. It is held in a QPointer and used for placing the
// dialog, so its end neither deletes the dialog, which a unique_ptr owns, nor leaves a stale
// pointer.
frmMessage::frmMessage(QWidget *owner)
    : QDialog(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
    , m_lblHeader(new QLabel(QStringLiteral("Import Warning"), this))
    , m_txtMessage(new QPlainTextEdit(this))
    , m_optInclude(nullptr)
    , m_optSkip(nullptr)
    , m_optCancel(nullptr)
    , m_chkApply(new QCheckBox(QStringLiteral("&Apply this answer to any further warnings"), this))
    , m_cmdContinue(new QPushButton(QStringLiteral("&Continue"), this))
    , m_owner(owner)
{
    setObjectName(QStringLiteral("frmMessage"));
    setWindowTitle(QStringLiteral("IMPORT WARNING"));
    setModal(true);

    m_lblHeader->setObjectName(QStringLiteral("lblHeader"));
    QFont heading = m_lblHeader->font();
    heading.setPointSize(14);
    heading.setBold(true);
    m_lblHeader->setFont(heading);

    m_txtMessage->setObjectName(QStringLiteral("txtMessage"));
    m_txtMessage->setReadOnly(true);
    m_txtMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Several lines with a vertical scroll bar only: a long warning wraps at
    // the box's edge instead of running out of sight.
    m_txtMessage->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_txtMessage->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont bold = m_txtMessage->font();
    bold.setBold(true);
    m_txtMessage->setFont(bold);
    m_txtMessage->setMinimumSize(520, 180);

    auto *frame = new QGroupBox(QStringLiteral("What would you like to do?"), this);
    m_optInclude =
        MakeOption(frame, 1, QStringLiteral("Continue with the import and INCLUDE this one"));
    m_optSkip = MakeOption(frame, 2, QStringLiteral("Continue with the import but SKIP this one"));
    m_optCancel = MakeOption(frame, 0, QStringLiteral("CANCEL the whole import"));
    // With Continue as the default button, pressing Enter on an untouched dialog cancels the
    // import instead of letting a doubtful enquiry in.
    m_optCancel->setChecked(true);
    auto *choices = new QVBoxLayout(frame);
    choices->addWidget(m_optInclude);
    choices->addWidget(m_optSkip);
    choices->addWidget(m_optCancel);
    choices->addWidget(m_chkApply);
    m_chkApply->setObjectName(QStringLiteral("chkApply"));

    m_cmdContinue->setObjectName(QStringLiteral("cmdContinue"));
    m_cmdContinue->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdContinue);

    // The message is read by the keyboard too; Tab then goes through the
    // choices before it reaches Continue.
    ShowAsDetailBox(m_txtMessage);
    const QList<QWidget *> order{
        m_txtMessage, m_optInclude, m_optSkip, m_optCancel, m_chkApply, m_cmdContinue};
    for (qsizetype next = 1; next < order.size(); ++next)
        setTabOrder(order.at(next - 1), order.at(next));

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_lblHeader);
    layout->addWidget(m_txtMessage);
    layout->addWidget(frame);
    layout->addLayout(buttons);

    connect(m_cmdContinue, &QPushButton::clicked, this, &frmMessage::cmdContinue_Click);
}

frmMessage::~frmMessage() = default;

void frmMessage::SetMessage(const QString &message)
{
    m_txtMessage->setPlainText(message);
}

// The size is settled before the centring, which depends on it. The result of exec() is not
// needed, as the answer lies in m_action.
void frmMessage::ShowModal()
{
    adjustSize();
    CentreOnOwner(this, m_owner);
    m_cmdContinue->setFocus();
    exec();
}

bool frmMessage::event(QEvent *event)
{
    // An activation can arrive after the answer has hidden the dialog.
    if ((event->type() == QEvent::Show || event->type() == QEvent::WindowActivate) && isVisible())
        Form_Activate();
    else if (event->type() == QEvent::Hide)
        m_pointer.reset();
    return QDialog::event(event);
}

// Show and WindowActivate both lead here, so one opening can pass twice. The old guard goes before
// the new one is made, and at most one is held.
void frmMessage::Form_Activate()
{
    m_pointer.reset();
    m_pointer.emplace();
    m_pointer->SetNormalCursor();
}

// Skip with the check box ticked gives SkipAll, without it Skip. Cancel ends the whole import, so
// the check box has no say there.
void frmMessage::cmdContinue_Click()
{
    const bool toAll = m_chkApply->isChecked();
    if (m_optInclude->isChecked())
        m_action = toAll ? ImportAction::IncludeAll : ImportAction::Include;
    else if (m_optSkip->isChecked())
        m_action = toAll ? ImportAction::SkipAll : ImportAction::Skip;
    else
        m_action = ImportAction::Cancel;
    m_pointer.reset();
    accept();
}

void frmMessage::reject()
{
    // No Cancel button: Escape leaves the choice to the operator.
}

// A close that arrives while the dialog is hidden must not turn an answer already given into
// Cancel, hence the return.
void frmMessage::closeEvent(QCloseEvent *event)
{
    // The close box and Alt+F4 cancel the import; the dialog goes only when
    // the import destroys it.
    event->ignore();
    if (!isVisible())
        return;
    m_optCancel->setChecked(true);
    cmdContinue_Click();
}

// The owner is looked up when an import asks for a dialog, not at installation, when another
// window or none may be active.
void InstallImportWarningDialog()
{
    SetImportWarningDialogFactory([] {
        QWidget *owner = QApplication::activeWindow();
        return std::make_unique<frmMessage>(owner);
    });
}

} // namespace Quarn
