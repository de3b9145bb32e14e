/*
 * Shows a modal list of the logged-on user's enquirers and hands back the id of the one picked. A
 * caller reaches it through the function that InstallEnquirerPicker registers: that function
 * builds a picker, prepares it for import or export, runs it and reads the chosen id. Preparing
 * fills the list and a parallel list of ids, so a row number is all that is needed to find the id.
 * Ok and a double-click end in the same routine, while Cancel leaves the id empty. The ids already
 * chosen are kept in a done list, which the next fill leaves out.
 */
#include "screens/admin/frmSelectEnquirer.h"

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"
#include "reference/Enquirer.h"
#include "reference/Enquirers.h"
#include "reference/User.h"
#include "screens/operator/CentreOnOwner.h"
#include "screens/operator/EnquirerPicker.h"
#include "screens/operator/frmMenu.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace Quarn {

namespace {

// Every operation of the picker reports its own failure, named after the
// operation, and leaves the dialog as it stands so the operator can still
// choose or cancel.
template<class Operation>
void Trapped(const QString &operationName, Operation operation)
{
    // Calls may nest: LoadList traps its own failure inside SetForImport, so the box names
    // LoadList and the outer operation carries on as if it had succeeded.
    try {
        operation();
    } catch (...) {
        TellUser(operationName, CurrentAppError().Description(), MsgBoxStyle::Information);
    }
}

QLabel *ImportNote(QWidget *parent, int element, const QString &text)
{
    // The parent owns the label, so nothing here deletes it. Only the text colour of the label's
    // own palette copy is changed.
    auto *note = new QLabel(text, parent);
    note->setObjectName(u"lblImportNote(%1)"_s.arg(element));
    note->setWordWrap(true);
    QPalette red = note->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    note->setPalette(red);
    return note;
}

} // namespace

frmSelectEnquirer::frmSelectEnquirer(QWidget *owner)
    : QDialog(owner,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                  | Qt::MSWindowsFixedSizeDialogHint)
    , m_lblCaption(new QLabel(this))
    , m_lstEnquirers(new QListWidget(this))
    , m_lblImportNote0(ImportNote(this,
                                  0,
                                  u"Enquiries in the file that you are importing which HAVE "
                                  "Enquirers, will be imported for those Enquirers"_s))
    , m_lblImportNote1(ImportNote(this,
                                  1,
                                  u"Enquiries in the file that you are importing which DO NOT "
                                  "HAVE Enquirers, will be imported as the Enquirer you select "
                                  "now"_s))
    , m_cmdOk(new QPushButton(u"&Ok"_s, this))
    , m_cmdCancel(new QPushButton(u"&Cancel"_s, this))
    , m_owner(owner)
{
    setObjectName(u"frmSelectEnquirer"_s);
    setWindowTitle(u"SELECT ENQUIRER"_s);
    setWindowIcon(MainWindowIcon());
    setModal(true);

    m_lblCaption->setObjectName(u"lblCaption"_s);
    m_lblCaption->setWordWrap(true);
    m_lstEnquirers->setObjectName(u"lstEnquirers"_s);
    m_lstEnquirers->setSelectionMode(QAbstractItemView::SingleSelection);
    // A name longer than the list is wide goes on to a second line rather
    // than behind the list's edge.
    m_lstEnquirers->setWordWrap(true);
    m_lstEnquirers->setTextElideMode(Qt::ElideNone);
    m_lstEnquirers->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_cmdOk->setObjectName(u"cmdOk"_s);
    m_cmdOk->setDefault(true);
    m_cmdOk->setAutoDefault(true);
    m_cmdCancel->setObjectName(u"cmdCancel"_s);
    // With this off, Enter goes to Ok even while Cancel has the focus.
    m_cmdCancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cmdOk);
    buttons->addWidget(m_cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_lblCaption);
    layout->addWidget(m_lstEnquirers, 1);
    layout->addWidget(m_lblImportNote0);
    layout->addWidget(m_lblImportNote1);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The size of the import layout; the export layout gives the notes'
    // room to the list.
    setFixedSize(400, 340);

    connect(m_cmdOk, &QPushButton::clicked, this, &frmSelectEnquirer::cmdOk_Click);
    connect(m_cmdCancel, &QPushButton::clicked, this, &frmSelectEnquirer::cmdCancel_Click);
    connect(m_lstEnquirers,
            &QListWidget::itemDoubleClicked,
            this,
            &frmSelectEnquirer::lstEnquirers_DblClick);
}

frmSelectEnquirer::~frmSelectEnquirer() = default;

void frmSelectEnquirer::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    CentreOnOwner(this, m_owner);
    // Once more when the window system has taken the window: a window
    // manager may place a first window where it likes, whatever was asked.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            CentreOnOwner(this, m_owner);
    });
}

void frmSelectEnquirer::SetForImport()
{
    Trapped(u"SetForImport"_s, [&] {
        m_lblCaption->setText(u"Select the Enquirer you want to import data for"_s);
        LoadList();
    });
}

void frmSelectEnquirer::SetForExport()
{
    Trapped(u"SetForExport"_s, [&] {
        // A box layout gives hidden widgets no room, and the list is the only widget with a
        // stretch factor, so it grows into the space.
        m_lblImportNote0->hide();
        m_lblImportNote1->hide();
        m_lblCaption->setText(u"Select the Enquirer you want to export data for"_s);
        LoadList();
    });
}

bool frmSelectEnquirer::AllSelectionsMade() const
{
    // Only the counts are compared, which works as long as the done list holds nothing but ids of
    // permitted enquirers. A user with no enquirers gives 0 == 0 and so true; with nobody logged
    // on the answer is false.
    return CurrentUser && m_doneIds.size() == CurrentUser->Enquirers()->Count();
}

void frmSelectEnquirer::AddToDoneList(const QString &enquirerId)
{
    // Ids that differ only in case count as one, because a duplicate would upset the count in
    // AllSelectionsMade.
    if (!m_doneIds.contains(enquirerId, Qt::CaseInsensitive))
        m_doneIds.append(enquirerId);
}

void frmSelectEnquirer::LoadList()
{
    Trapped(u"LoadList"_s, [&] {
        // The rows, their ids and the last choice are cleared together, since ids left from an
        // earlier fill would no longer match the rows.
        m_lstEnquirers->clear();
        m_listedIds.clear();
        m_chosenId.clear();
        if (CurrentUser) {
            for (const auto &enquirer : *CurrentUser->Enquirers()) {
                // Skipped before either list is extended, which keeps row and id in step. With
                // enquirers A, B and C and B done, the rows are A and C, and row 1 gives the id of
                // C.
                if (m_doneIds.contains(enquirer->EnquirerId(), Qt::CaseInsensitive))
                    continue;
                m_lstEnquirers->addItem(enquirer->Name());
                m_lstEnquirers->item(m_lstEnquirers->count() - 1)->setToolTip(enquirer->Name());
                m_listedIds.append(enquirer->EnquirerId());
            }
        }
        // The first row is preselected, so Enter alone takes it. An empty list has no current row,
        // and Ok is disabled for it.
        if (m_lstEnquirers->count() > 0)
            m_lstEnquirers->setCurrentRow(0);
        m_cmdOk->setEnabled(m_lstEnquirers->count() > 0);
    });
}

void frmSelectEnquirer::ChooseSelected()
{
    // The current row is -1 when nothing is selected; the id then stays empty and the dialog ends
    // as rejected.
    const int selected = m_lstEnquirers->currentRow();
    if (selected >= 0 && selected < m_listedIds.size()) {
        m_chosenId = m_listedIds.at(selected);
        AddToDoneList(m_chosenId);
    }
    done(m_chosenId.isEmpty() ? QDialog::Rejected : QDialog::Accepted);
}

void frmSelectEnquirer::cmdOk_Click()
{
    Trapped(u"cmdOk_Click"_s, [&] { ChooseSelected(); });
}

void frmSelectEnquirer::lstEnquirers_DblClick()
{
    Trapped(u"lstEnquirers_DblClick"_s, [&] { ChooseSelected(); });
}

void frmSelectEnquirer::cmdCancel_Click()
{
    Trapped(u"cmdCancel_Click"_s, [&] { reject(); });
}

void InstallEnquirerPicker()
{
    // Each call makes a fresh picker, so its done list starts empty and the whole set of permitted
    // enquirers is offered again.
    SetEnquirerPicker([](QWidget *owner, EnquirerChoice choice) {
        const auto picker = std::make_unique<frmSelectEnquirer>(owner);
        if (choice == EnquirerChoice::Import)
            picker->SetForImport();
        else
            picker->SetForExport();
        // The result of exec is not needed: an empty id already says that nothing was chosen. The
        // id is returned by value before the picker is destroyed.
        picker->exec();
        return picker->GetSelectEnquirerId();
    });
}

} // namespace Quarn
