/*
 * Runs the screen that lists the vehicle responses of the user's permitted enquirers and shows the
 * selected one in full. A search fills the grid with keys and marks only; making a row current
 * loads that one response afresh from the database and hands it to ShowVQ7Details, which remembers
 * it as the shown response. The comment is the one field typed in directly here: it is saved when
 * its box loses the focus, or on unloading. Changes to a response go through SaveResponse, which
 * settles conflicts with other users. InitialiseForm must run before the first show, because the
 * first show focuses the grid and loads a row.
 */
#include "screens/operator/frmVQ7.h"

#include "batch/ExportFields.h"
#include "batch/ImportWindows.h"
#include "batch/VQ7Export.h"
#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/FormUtilities.h"
#include "foundation/PreservePointer.h"
#include "foundation/ScreenAtWork.h"
#include "foundation/TimeConversion.h"
#include "foundation/TrimBlanks.h"
#include "foundation/Utils.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/Clock.h"
#include "printing/HelpConstants.h"
#include "printing/PrintTypeChooser.h"
#include "records/BlackListedVRM.h"
#include "records/ListFilters.h"
#include "records/VQ7.h"
#include "reference/Enquirers.h"
#include "reference/User.h"
#include "screens/operator/Anonymise.h"
#include "screens/operator/EnquirerPicker.h"
#include "screens/operator/ExportToChosenFile.h"
#include "screens/operator/ResponseDisplay.h"
#include "screens/operator/ResponseListModel.h"
#include "screens/operator/ScreenWindow.h"
#include "screens/operator/StoredLengths.h"
#include "screens/operator/frmAnonymiseVq7.h"
#include "screens/operator/frmEditBlackListVrm.h"
#include "screens/operator/frmMenu.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/Transaction.h"
#include "store/TransmissionResults.h"
#include "ui_frmVQ7.h"

#include <QCloseEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QPointer>
#include <QScopeGuard>
#include <QTextCursor>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace Quarn {

namespace {

const QString DateForm = u"dd/mm/yyyy"_s;

QString DateBox(const QVariant &value)
{
    return FormatDateOrBlank(value, DateForm);
}

// The comment box shows line breaks as the box keeps them; the response
// keeps them as CR LF.
// The longest title a keeper's response holds.
constexpr int KeeperTitleLength = 10;

// The box works with a bare LF, so a stored "A", CR LF, "B" is handed over as "A", LF, "B".
// CommentFromBox is the way back, and the two must stay in step or an untouched comment would come
// back different.
QString CommentForBox(const QString &comment)
{
    QString text = comment;
    return text.replace(u"\r\n"_s, u"\n"_s);
}

// Expects text with bare LF breaks, as QPlainTextEdit gives it. Text that already held CR LF would
// come out as CR CR LF, so this must not be applied twice.
QString CommentFromBox(const QString &text)
{
    QString comment = TrimBlanks(text);
    return comment.replace(QLatin1Char('\n'), u"\r\n"_s);
}

} // namespace

// Builds the window with an empty list and empty details. No database is touched here; that waits
// for InitialiseForm. The order matters in places: the widgets must exist before they are styled,
// and the grid needs its model before its signals are connected.
frmVQ7::frmVQ7(QWidget *owner)
    : QDialog(owner, ScreenWindowFlags())
    , ui(std::make_unique<Ui::frmVQ7>())
    , m_model(new ResponseListModel(this))
    , m_fileDialog(std::make_unique<CommonDialog>(this))
{
    ui->setupUi(this);
    setObjectName(u"frmVQ7"_s);
    setModal(false);
    setWindowIcon(MainWindowIcon());
    StyleBanner(ui->imgBanner);
    ShowInRed(ui->lblBlackList);
    ShowInRed(ui->lblEnquirerFilters);
    ShowInRed(ui->lstErrors);
    // A message longer than the box goes on over further lines.
    ShowLinesWhole(ui->lstErrors);
    // These controls are hidden and shown as responses change. Keeping their space stops the rest
    // of the panel from moving when a keeper is not a person or a mark is not blacklisted.
    for (QWidget *keptInPlace : {static_cast<QWidget *>(ui->lblBlackList),
                                 static_cast<QWidget *>(ui->lblKeeperSurname),
                                 static_cast<QWidget *>(ui->txtKeeperName),
                                 static_cast<QWidget *>(ui->lblKeeperForename),
                                 static_cast<QWidget *>(ui->txtKeeperForename)})
        RetainSizeWhenHidden(keptInPlace);
    ui->lblBlackList->hide();
    ui->txtKeeperTitle->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    SetKeeperLayout(true);
    FitBoxesToTheirValues();

    // The key column travels with the rows so that a row can be loaded by its key, but the
    // operator sees only the mark. The empty Replace gives the list its heading before any search
    // has run.
    QTableView *grid = ui->grdVQ7;
    grid->setModel(m_model);
    ConfigureListGrid(grid);
    grid->setColumnHidden(ResponseListModel::KeyColumn, true);
    grid->horizontalHeader()->setStretchLastSection(true);
    m_model->Replace(ResponseListHeading(VQ7Responses::SortOrder::Vrm), {});

    InstallKeyPressFilter(ui->txtLastDays,
                          [](char16_t key) { return FilterKeyDigits(key, false); });
    // The focus handlers are reached through eventFilter, since these are plain widgets with no
    // focus signal of their own to connect to.
    for (QObject *watched : {static_cast<QObject *>(ui->txtVRMSearch),
                             static_cast<QObject *>(ui->txtComments),
                             static_cast<QObject *>(grid)})
        watched->installEventFilter(this);

    connect(ui->cmdSearch, &QPushButton::clicked, this, &frmVQ7::cmdSearch_Click);
    connect(ui->cmdClearSearch, &QPushButton::clicked, this, &frmVQ7::cmdClearSearch_Click);
    // The clicked signal comes only from the operator's action, so setting the box from code would
    // not start a search.
    connect(ui->chkShowErrs, &QCheckBox::clicked, this, &frmVQ7::chkShowErrs_Click);
    connect(ui->cmdShowEnquirers, &QPushButton::clicked, this, &frmVQ7::cmdShowEnquirers_Click);
    connect(ui->cmdAddToBlacklist, &QPushButton::clicked, this, &frmVQ7::cmdAddToBlacklist_Click);
    connect(ui->cmdAnonymise, &QPushButton::clicked, this, &frmVQ7::cmdAnonymise_Click);
    connect(ui->cmdPrint, &QPushButton::clicked, this, &frmVQ7::PrintResponses);
    connect(ui->cmdExport, &QPushButton::clicked, this, &frmVQ7::ExportResponses);
    connect(ui->cmdReturn, &QPushButton::clicked, this, &QWidget::close);
    connect(
        grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int) { SortByVRM(); });
    // Setting a model on a view gives the view a new selection model, so this connection must come
    // after setModel. A later setModel would silently leave the handler connected to the old one.
    connect(grid->selectionModel(),
            &QItemSelectionModel::currentRowChanged,
            this,
            &frmVQ7::grdVQ7_SelChange);
    // QPlainTextEdit has no maximum length of its own, so the limit is applied after each change,
    // which also catches pasted text.
    connect(ui->txtComments, &QPlainTextEdit::textChanged, this, [this] {
        LimitPlainTextLength(ui->txtComments, ResponseCommentLength);
    });

    ClearDetails();
}

// The body runs while the widgets and members still exist, so FormUnload can read the boxes. It is
// told not to show the menu, and anything it throws is swallowed because an exception must not
// leave a destructor.
frmVQ7::~frmVQ7()
{
    // Unloaded with the other forms, without a close: the comment in hand
    // and the days setting are kept all the same.
    if (!m_unloaded) {
        try {
            FormUnload(false);
        } catch (...) {
        }
    }
}

void frmVQ7::SetFileDialog(std::unique_ptr<CommonDialog> dialog)
{
    m_fileDialog = std::move(dialog);
}

// The reads run inside one transaction, which is committed only when all have succeeded. A failure
// is reported and the screen stays usable with whatever was set up before it.
void frmVQ7::InitialiseForm()
{
    PreservePointer pointer;
    pointer.SetGlobalHourGlass();
    FitToScreenHeight(this, ui->imgBanner);
    LockDisplayFields(this);
    try {
        Transaction transaction(*CurrentDatabase);
        CurrentUser->Load();
        Enquirers all;
        all.SetDataSource(CurrentDatabase);
        all.Load();
        const std::shared_ptr<Enquirers> permitted = CurrentUser->Enquirers();
        // Only the numbers are compared: with 3 permitted enquirers out of 5 the notice and the
        // button that lists them appear, with 5 out of 5 both stay hidden.
        const bool filtered = permitted->Count() != all.Count();
        ui->lblEnquirerFilters->setVisible(filtered);
        ui->cmdShowEnquirers->setVisible(filtered);
        // The permitted ids, the data source and the days box must be set before FillUpGrid, which
        // uses all three.
        m_permittedIds = EnquirerIdsFromText(permitted->GetEnquirerIdsAsString());
        m_responses.SetDataSource(CurrentDatabase, ApplicationSettings::Instance().RunInTestMode());
        m_blacklist.SetDataSource(CurrentDatabase);
        m_blacklist.Load();
        ui->txtLastDays->setText(ApplicationSettings::Instance().VQ7SearchRecievedInLastDays());
        FillUpGrid(QString(), VQ7Responses::SortOrder::Vrm);
        ShowCurrentVQ7();
        // The opening list has the plain Vrm order; the first click on the heading then sorts
        // ascending.
        m_sortAscending = true;
        transaction.Commit();
    } catch (...) {
        const AppError error = CurrentAppError();
        // The hourglass is taken off before the message, so that the user does not answer a box
        // under a busy pointer.
        pointer.Reset();
        TellUserError(u"Error reported loading VQ7 form"_s, error.Description());
    }
    SetFormHelpContext(this, HelpContext::VehicleResponses);
}

// Replaces the list with the result of a new search and remembers the search's terms. It does not
// touch the details panel; SearchNow does that through FocusGrid, while after a sort the panel
// follows when the grid is entered.
void frmVQ7::FillUpGrid(const QString &vrm, VQ7Responses::SortOrder order)
{
    PreservePointer pointer;
    pointer.SetHourGlass(this);
    const QString heading = ResponseListHeading(order);
    // Replacing the rows can move the current row, and grdVQ7_SelChange must not load a response
    // for that. The guard lowers the flag on an exception too; left raised, it would make the grid
    // ignore the operator's selections.
    m_filling = true;
    const auto filled = qScopeGuard([this] { m_filling = false; });
    // The old rows and the count go before the query runs, so a query that fails leaves an empty
    // list with a count of 0 and not the result of an earlier search.
    m_model->Replace(heading, {});
    ui->lblCounter->setText(CountText(u"Response"_s, 0));
    // Kept for printing, which must repeat this search even if the boxes have been changed since.
    // An unticked errors box gives no value at all, not false, so it does not ask for responses
    // without errors.
    m_search = {vrm,
                ui->chkShowErrs->isChecked() ? std::optional<bool>(true) : std::nullopt,
                ui->txtLastDays->text(),
                order};
    // The rows are gathered aside and handed to the model in one go, so the grid never shows a
    // half-filled list.
    ResponseRows rows;
    m_responses.ForEachKeyAndVrm(
        m_permittedIds,
        m_search.vrm,
        m_search.withErrors,
        m_search.days,
        order,
        [&rows](const QString &key, const QString &mark) { rows.Append(key, mark); });
    m_model->Replace(heading, std::move(rows));
    ui->lblCounter->setText(CountText(u"Response"_s, m_model->Count()));
}

// The mark is tidied here as well as on leaving its box, because pressing Enter in the box
// searches without the focus having left it. The box then shows exactly the text that was searched
// for.
void frmVQ7::SearchNow()
{
    ui->txtVRMSearch->setText(VrmSearchText(ui->txtVRMSearch->text()));
    FillUpGrid(ui->txtVRMSearch->text(), VQ7Responses::SortOrder::Vrm);
    FocusGrid();
}

void frmVQ7::cmdSearch_Click()
{
    Trapped(u"Error searching for responses"_s, [this] { SearchNow(); });
}

// Clears the mark and the days but leaves the errors box as it is, so a ticked box still narrows
// the search that follows.
void frmVQ7::cmdClearSearch_Click()
{
    ui->txtVRMSearch->clear();
    ui->txtLastDays->clear();
    cmdSearch_Click();
}

void frmVQ7::chkShowErrs_Click()
{
    cmdSearch_Click();
}

// Sorting is a fresh search in the other order, using the boxes as they now stand. The direction
// turns only after the list has been filled: clicks give ascending, descending, ascending, and a
// failed one leaves the direction for the next try.
void frmVQ7::SortByVRM()
{
    Trapped(u"Error searching for responses"_s, [this] {
        FillUpGrid(ui->txtVRMSearch->text(),
                   m_sortAscending ? VQ7Responses::SortOrder::VrmAscending
                                   : VQ7Responses::SortOrder::VrmDescending);
        m_sortAscending = !m_sortAscending;
    });
}

// With no current row the answer is 0, which stands for the first row but is also given for an
// empty list. Callers that need a real row must compare it with the model's count, as
// GetSelectedVQ7 does.
int frmVQ7::SelectedRow() const
{
    const QModelIndex current = ui->grdVQ7->currentIndex();
    return current.isValid() ? current.row() : 0;
}

QString frmVQ7::SelectedKey() const
{
    return m_model->KeyAt(SelectedRow());
}

// Makes the selected row current and shows its response. The flag silences grdVQ7_SelChange
// meanwhile, so that the response is loaded by the one explicit call at the end and not by the
// change of row as well. Any failure only lowers the flag again.
void frmVQ7::FocusGrid()
{
    try {
        const int row = SelectedRow();
        m_filling = true;
        ui->grdVQ7->setCurrentIndex(m_model->index(row, ResponseListModel::VrmColumn));
        ui->grdVQ7->selectRow(row);
        m_filling = false;
        ui->grdVQ7->setFocus();
        ShowCurrentVQ7();
    } catch (...) {
        m_filling = false;
    }
}

// An empty list is answered here with cleared details, before GetSelectedVQ7 would warn that it
// cannot find a row.
void frmVQ7::ShowCurrentVQ7()
{
    ShowVQ7Details(m_model->Count() > 0 ? GetSelectedVQ7() : nullptr);
}

// Reads the selected response anew at each call and gives a separate object, never the one being
// shown. The result is null, with the user already told, when there is no such row, when the
// record has gone, or when the database fails; callers need only stop.
std::shared_ptr<VQ7> frmVQ7::GetSelectedVQ7()
{
    PreservePointer pointer;
    pointer.SetHourGlass(this);
    const int row = SelectedRow();
    const QString key = m_model->KeyAt(row);
    if (row >= m_model->Count()) {
        TellUserWarning(u"Cannot find the selected VQ7 ("_s + key + u")"_s);
        return nullptr;
    }
    try {
        auto response = std::make_shared<VQ7>();
        response->SetDataSource(CurrentDatabase);
        response->SetID(key);
        response->Load();
        // Gone since the search (another computer's maintenance): there is
        // nothing to show or save.
        if (response->IsNew()) {
            pointer.Reset();
            TellUserWarning(u"Cannot find the selected VQ7 ("_s + key + u")"_s);
            return nullptr;
        }
        return response;
    } catch (...) {
        const AppError error = CurrentAppError();
        pointer.Reset();
        TellUserError(u"Could not connect to the database:"_s, error.Description());
        return nullptr;
    }
}

void frmVQ7::ClearDetails()
{
    ui->lstErrors->clear();
    // Sweeps up every single-line box apart from the two that hold search terms, so a new display
    // box is covered without being named. The title and the comment are multi-line boxes and have
    // to be cleared on their own.
    const QList<QLineEdit *> boxes = findChildren<QLineEdit *>();
    for (QLineEdit *box : boxes) {
        if (box != ui->txtVRMSearch && box != ui->txtLastDays)
            box->clear();
    }
    ui->txtKeeperTitle->clear();
    ui->txtComments->clear();
    ui->txtComments->setEnabled(false);
    ui->cmdAddToBlacklist->setEnabled(false);
    ui->cmdPrint->setEnabled(false);
    ui->cmdExport->setEnabled(false);
    ui->cmdAnonymise->setEnabled(false);
    ui->lblBlackList->hide();
}

// Depends on whether the permitted enquirers have anything to export, not on the response shown or
// on the search. ClearDetails still turns the button off when no response is shown.
void frmVQ7::UpdateExportButton()
{
    ui->cmdExport->setEnabled(m_responses.AnyExportable(m_permittedIds, false));
}

// Null clears the panel. A failure part way is reported, and the fields set up to then stay as
// they are.
void frmVQ7::ShowVQ7Details(const std::shared_ptr<VQ7> &response)
{
    try {
        // Set before anything else because SaveComment compares against it. When the panel is
        // cleared, disabling the comment box can take the focus from it; with no shown response
        // the emptied text is then not saved.
        m_shownResponse = response;
        if (!response) {
            ClearDetails();
            return;
        }
        // Looks in the blacklist as last loaded into memory, so whoever changes an entry must
        // reload the list before showing the response again.
        const bool listed = m_blacklist.Exists(response->VRM());
        ui->lblBlackList->setVisible(listed);
        ui->cmdAddToBlacklist->setEnabled(true);
        ui->cmdAddToBlacklist->setText(listed ? u"&Blacklist Entry"_s : u"Add to &Blacklist"_s);
        ui->cmdPrint->setEnabled(true);
        ui->cmdAnonymise->setEnabled(true);
        UpdateExportButton();
        ui->txtComments->setEnabled(true);

        ui->txtVRM->setText(response->VRM());
        ui->txtReference->setText(response->EnquiryReference());
        // The time of receipt is turned from UTC into local time before its day is taken. Where
        // local time is an hour ahead, a response received at 23:30 UTC belongs to the next day.
        // The other dates are shown as they are held.
        ui->txtWhenReceived->setText(DateBox(UtcToLocalDate(response->WhenReceived())));
        ui->txtDateOfResponse->setText(DateBox(response->DateOfResponse()));
        ui->txtDateOfEvent->setText(DateBox(response->DateOfEvent()));
        ui->txtEnquirerName->setText(response->EnquirerName());

        ui->txtMake->setText(response->Make());
        ui->txtModel->setText(response->Model());
        ui->txtColour->setText(response->Colour());
        ui->txtVIN->setText(response->VIN());
        ui->txtEngineCapacity->setText(response->EngineCapacity());
        ui->txtSeatingCapacity->setText(response->SeatingCapacity());
        ui->txtTaxCategory->setText(response->TaxationCategory());
        ui->txtFirstRegistered->setText(DateBox(response->DateFirstRegistered()));
        ui->txtLicenceExpiry->setText(DateBox(response->DateOfLicenseExpiry()));
        ui->txtDateOfRecovery->setText(DateBox(response->DateOfRecovery()));
        ui->txtDateOfExport->setText(DateBox(response->DateofExport()));
        ui->txtDateOfScrappage->setText(DateBox(response->DateofScrap()));
        ui->txtDateOfTheft->setText(DateBox(response->DateOfTheft()));
        ui->txtPreviousKeepers->setText(QString::number(response->NumberOfKeepers()));
        ui->txtLastKeeperChange->setText(DateBox(response->DateLastKeeperChange()));

        ui->lstErrors->clear();
        ui->lstErrors->addItems(ResponseMessageLines(*response));
        // A long message can still be read whole by pointing at its line.
        for (int line = 0; line < ui->lstErrors->count(); ++line)
            ui->lstErrors->item(line)->setToolTip(ui->lstErrors->item(line)->text());

        ShowKeeperNames(*response);
        ui->txtKeeperAddress1->setText(response->KeeperAddress1());
        ui->txtKeeperAddress2->setText(response->KeeperAddress2());
        ui->txtKeeperAddress3->setText(response->KeeperAddress3());
        ui->txtKeeperAddress4->setText(response->KeeperAddress4());
        ui->txtKeeperPostTown->setText(response->KeeperPostTown());
        ui->txtKeeperPostCode->setText(response->KeeperPostCode());
        ui->txtComments->setPlainText(CommentForBox(response->Comment()));
        ShowTextsFromTheirStart();
    } catch (...) {
        TellUserError(u"Error setting up VQ7 Response screen"_s, CurrentAppError().Description());
    }
}

void frmVQ7::ShowTextsFromTheirStart()
{
    // A text longer than its box shows its beginning, not its end.
    const QList<QLineEdit *> boxes = findChildren<QLineEdit *>();
    for (QLineEdit *box : boxes) {
        // Only read-only boxes are rewound; moving the cursor in a box the operator types in would
        // disturb the entry.
        if (box->isReadOnly())
            box->setCursorPosition(0);
    }
}

// Pairs each display box with the stored length of its field. A new box must be added to one of
// the two lists to be fitted.
void frmVQ7::FitBoxesToTheirValues()
{
    namespace Length = StoredLength;
    const std::initializer_list<std::pair<QLineEdit *, int>> boxes{
        {ui->txtVRM, Length::Vrm},
        {ui->txtReference, Length::EnquiryReference},
        {ui->txtEnquirerName, Length::EnquirerName},
        {ui->txtMake, Length::Make},
        {ui->txtModel, Length::Model},
        {ui->txtColour, Length::Colour},
        {ui->txtVIN, Length::Vin},
        {ui->txtTaxCategory, Length::TaxationCategory},
        {ui->txtEngineCapacity, Length::EngineCapacity},
        {ui->txtSeatingCapacity, Length::SeatingCapacity},
        {ui->txtPreviousKeepers, Length::NumberOfKeepers},
        {ui->txtKeeperName, Length::KeeperName},
        {ui->txtKeeperForename, Length::KeeperName},
        {ui->txtKeeperAddress1, Length::KeeperAddress},
        {ui->txtKeeperAddress2, Length::KeeperAddress},
        {ui->txtKeeperAddress3, Length::KeeperAddress},
        {ui->txtKeeperAddress4, Length::KeeperAddress},
        {ui->txtKeeperPostTown, Length::KeeperAddress},
        {ui->txtKeeperPostCode, Length::PostCode}};
    for (const auto &[box, length] : boxes)
        FitToStoredLength(box, length);
    for (QLineEdit *date : {ui->txtWhenReceived,
                            ui->txtDateOfResponse,
                            ui->txtDateOfEvent,
                            ui->txtFirstRegistered,
                            ui->txtLicenceExpiry,
                            ui->txtDateOfRecovery,
                            ui->txtDateOfExport,
                            ui->txtDateOfScrappage,
                            ui->txtDateOfTheft,
                            ui->txtLastKeeperChange})
        FitToStoredLength(date, Length::Date);
    // On a small screen the vehicle's captions go over two lines, so that
    // the keeper's name and address keep the room they need beside them.
    const QList<QLabel *> captions = ui->fraVehicle->findChildren<QLabel *>();
    for (QLabel *caption : captions)
        caption->setWordWrap(true);
}

// Can be called repeatedly, switching between the two layouts: each call first undoes the height
// fixed by the one before.
void frmVQ7::SetKeeperLayout(bool person)
{
    // A person's title is one short line; a company or other name, as long
    // as a surname and a forename together, takes their room as well and
    // wraps there.
    QPlainTextEdit *title = ui->txtKeeperTitle;
    title->document()->setDocumentMargin(1);
    // The taller of a neighbouring one-line box and one text line with its frame and margins. With
    // a line spacing of 15 and a frame of 1 the second is 15 + 2 + 3 = 20; a neighbour of 22 wins,
    // so the title lines up with the boxes below it.
    const int lineHeight =
        std::max(ui->txtKeeperName->sizeHint().height(),
                 title->fontMetrics().lineSpacing() + 2 * title->frameWidth() + 3);
    // A fixed height sets both minimum and maximum. For a name that is not a person's only the
    // minimum is then lowered to one line, leaving the box free to grow over its rows.
    title->setFixedHeight(QWIDGETSIZE_MAX);
    if (person) {
        title->setFixedHeight(lineHeight);
        // Room for the longest title in the widest capital, inside the
        // box's frame: a title of ten capitals never wraps onto a line the
        // box has no room for.
        title->setMaximumWidth(
            title->fontMetrics().horizontalAdvance(QString(KeeperTitleLength, u'W'))
            + static_cast<int>(std::ceil(2 * title->document()->documentMargin()))
            + 2 * title->frameWidth() + 1);
    } else {
        title->setMinimumHeight(lineHeight);
        title->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // The title is taken out before it is put back, since its span in the grid layout is given
    // when it is added: one row for a person, three for another name.
    ui->keeperLayout->removeWidget(title);
    ui->keeperLayout->addWidget(title, 0, 1, person ? 1 : 3, 1);
}

// The three boxes are emptied first, so when the layout is Unchanged the early return leaves them
// blank, with the label and arrangement of the previous response still in place.
void frmVQ7::ShowKeeperNames(const VQ7 &response)
{
    ui->txtKeeperTitle->clear();
    ui->txtKeeperName->clear();
    ui->txtKeeperForename->clear();
    const KeeperNames names = KeeperNamesOf(response);
    if (names.layout == KeeperLayout::Unchanged)
        return;
    const bool person = names.layout == KeeperLayout::Person;
    ui->lblKeeperTitle->setText(names.titleLabel);
    SetKeeperLayout(person);
    for (QWidget *nameControl : {static_cast<QWidget *>(ui->lblKeeperSurname),
                                 static_cast<QWidget *>(ui->txtKeeperName),
                                 static_cast<QWidget *>(ui->lblKeeperForename),
                                 static_cast<QWidget *>(ui->txtKeeperForename)})
        nameControl->setVisible(person);
    ui->txtKeeperTitle->setPlainText(names.title);
    ui->txtKeeperName->setText(names.surname);
    ui->txtKeeperForename->setText(names.forename);
}

// Writes the response if it has changed, then shows it. A response without a stored row raises the
// same concurrency error that a conflicting update would, so both end in the same message and
// reload. Other errors are reported and leave the panel, with the user's text, untouched.
void frmVQ7::SaveResponse(const std::shared_ptr<VQ7> &response)
{
    try {
        // A response whose row has gone is never written again as a new one.
        if (response->IsNew())
            throw AppError(
                AppErrorOffset::Concurrency, u"Concurrency prevented update."_s, u"VQ7"_s);
        response->SetDataSource(CurrentDatabase);
        if (response->IsDirty())
            response->Apply();
        ShowVQ7Details(response);
    } catch (...) {
        const AppError error = CurrentAppError();
        if (error.Number() != AppErrorNumber(AppErrorOffset::Concurrency)) {
            TellUserWarning(u"Unable to save this response because:"_s, error.Description());
            return;
        }
        TellUser(u"Unable to save the response because it has been modified by another user "
                 "since you loaded it."_s,
                 u"The values changed by that user will be loaded."_s,
                 MsgBoxStyle::Information);
        // Reloading replaces the user's own changes with the stored values. If the record no
        // longer exists the response is new after the load, and the panel is cleared.
        try {
            response->Load();
        } catch (...) {
            TellUserError(u"Could not connect to the database:"_s, CurrentAppError().Description());
        }
        ShowVQ7Details(response->IsNew() ? nullptr : response);
    }
}

// Saves the comment only if the response whose key was noted on entering the box is still the one
// shown and still in the list. Otherwise the text in the box could be written to a different
// response.
void frmVQ7::SaveComment()
{
    // The key is cleared before the save, because a message box shown during it can move the focus
    // and lead back here; the second call then finds nothing to do.
    const QString key = m_commentKey;
    m_commentKey.clear();
    if (key.isEmpty() || !m_shownResponse || m_shownResponse->ID() != key
        || !m_model->HoldsKey(key))
        return;
    m_shownResponse->SetComment(CommentFromBox(ui->txtComments->toPlainText()));
    SaveResponse(m_shownResponse);
}

// Ignores changes made while the screen fills or focuses the grid itself; the operator's own are
// followed by loading the newly current response.
void frmVQ7::grdVQ7_SelChange()
{
    if (m_filling)
        return;
    ui->grdVQ7->selectRow(SelectedRow());
    ShowCurrentVQ7();
}

// The flag is not raised here, so a real change of row goes through grdVQ7_SelChange and shows the
// response. If the row is already current there is no change and nothing is loaded again.
void frmVQ7::grdVQ7_GotFocus()
{
    // Entering a list that a search or a sort has just filled makes its
    // first row current, which shows that row's response.
    const int row = SelectedRow();
    ui->grdVQ7->setCurrentIndex(m_model->index(row, ResponseListModel::VrmColumn));
    ui->grdVQ7->selectRow(row);
}

// While the mark is being typed, Enter presses Search.
void frmVQ7::txtVRMSearch_GotFocus()
{
    ui->cmdSearch->setDefault(true);
}

void frmVQ7::txtVRMSearch_LostFocus()
{
    ui->txtVRMSearch->setText(VrmSearchText(ui->txtVRMSearch->text()));
}

// Notes which response the text belongs to. SaveComment needs this key, so without it leaving the
// box would save nothing.
void frmVQ7::txtComments_GotFocus()
{
    ui->cmdSearch->setDefault(false);
    SelectText(ui->txtComments, false, true);
    m_commentKey = SelectedKey();
}

void frmVQ7::txtComments_LostFocus()
{
    SaveComment();
}

// The handlers run before the widget deals with the event itself, and the event is then passed on
// so that the widget still draws and moves its focus as usual. Focus also leaves when another
// window comes to the front, so a comment is saved then too.
bool frmVQ7::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::FocusIn || type == QEvent::FocusOut) {
        const bool in = type == QEvent::FocusIn;
        if (watched == ui->txtVRMSearch)
            in ? txtVRMSearch_GotFocus() : txtVRMSearch_LostFocus();
        else if (watched == ui->txtComments)
            in ? txtComments_GotFocus() : txtComments_LostFocus();
        else if (watched == ui->grdVQ7 && in)
            grdVQ7_GotFocus();
    }
    return QDialog::eventFilter(watched, event);
}

// A window can be shown more than once, for instance after being hidden; only the first showing
// moves the focus to the list and loads its row.
void frmVQ7::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_activated)
        return;
    m_activated = true;
    FocusGrid();
}

void frmVQ7::cmdShowEnquirers_Click()
{
    Trapped(u"Error listing your enquirers"_s, [] {
        QString names;
        for (const auto &enquirer : *CurrentUser->Enquirers())
            AppendWithSeparator(names, enquirer->Name(), u"\r\n"_s);
        if (names.isEmpty())
            TellUser(
                u"You have not been allocated an enquirer."_s, QString(), MsgBoxStyle::Information);
        else
            TellUser(u"Your user name allows you to raise and import Enquiries for the following "
                     "Enquirers"_s,
                     names,
                     MsgBoxStyle::Information);
    });
}

void frmVQ7::cmdAddToBlacklist_Click()
{
    try {
        const QString vrm = ui->txtVRM->text();
        QString reason;
        // The suggested reason is the message line the operator has selected, or else the first
        // one. With no messages it stays empty.
        if (QListWidgetItem *line = ui->lstErrors->currentItem(); line && line->isSelected())
            reason = line->text();
        else if (ui->lstErrors->count() > 0)
            reason = ui->lstErrors->item(0)->text();

        // The entry is read again from the database even when the list in memory has it, so
        // whether it is new is decided by the stored state and not by a list that may be out of
        // date.
        std::shared_ptr<BlackListedVRM> entry = m_blacklist.Find(vrm);
        if (!entry)
            entry = std::make_shared<BlackListedVRM>();
        entry->SetDataSource(CurrentDatabase);
        entry->Load(vrm);
        if (entry->IsNew()) {
            entry->SetBlacklistedBy(CurrentUser->UserName());
            entry->SetBlacklistedOn(Clock::Now());
            entry->SetVRM(vrm);
            entry->EndSetDefaultsEdit();
            entry->SetReason(reason);
        }
        // Declining the dialog leaves before Apply, so nothing is stored.
        if (!EditBlacklistEntry(this, *entry, true, !entry->IsNew()))
            return;
        entry->Apply();
        // The list is reloaded before the response is shown, because the blacklist label and the
        // button's caption are taken from it.
        m_blacklist.Load();
        ShowVQ7Details(GetSelectedVQ7());
    } catch (...) {
        TellUserWarning(u"Unable to change the blacklist because:"_s,
                        CurrentAppError().Description());
        // After a failure both are read again, so that the screen shows what is really stored.
        // This has its own error handling, as the database may be what failed.
        Trapped(u"Could not connect to the database:"_s, [this] {
            m_blacklist.Load();
            ShowVQ7Details(GetSelectedVQ7());
        });
    }
}

// Works on a freshly loaded copy, which the dialog changes and SaveResponse then stores and shows.
// Without a change nothing is written.
void frmVQ7::cmdAnonymise_Click()
{
    Trapped(u"Error making the response anonymous"_s, [this] {
        const std::shared_ptr<VQ7> response = GetSelectedVQ7();
        if (!response)
            return;
        // Not deleted on close: the modal show would delete it before its
        // answer is read. It is unloaded below.
        auto *dialog = new frmAnonymiseVq7(this);
        TrackForm(dialog);
        // The pointer turns null if the dialog is destroyed while it is open. The answer is then
        // taken as unchanged; otherwise it must be read before the dialog is unloaded.
        QPointer<frmAnonymiseVq7> anonymise = dialog;
        dialog->InitialiseForm(response);
        ShowFormModal(dialog);
        const bool changed = anonymise && anonymise->HasChanged();
        if (anonymise)
            UnloadForm(anonymise);
        if (changed)
            SaveResponse(response);
    });
}

// Loads the full responses of the listed search, which the grid does not hold, and offers them for
// printing together with the selected one.
void frmVQ7::PrintResponses()
{
    const ScreenAtWork atWork(this);
    if (m_model->Count() == 0) {
        TellUser(u"There are no responses to be printed."_s, QString(), MsgBoxStyle::Information);
        return;
    }
    try {
        PreservePointer pointer;
        pointer.SetHourGlass(this);
        const std::shared_ptr<VQ7> selected = GetSelectedVQ7();
        LoadResponsesForPrinting();
        // The hourglass covers only the loading and is gone before the print choice waits for the
        // user.
        pointer.Reset();
        ChoosePrintForVQ7(this, selected, m_responses);
        // The screen can be destroyed while the print choice is open. Its members may be touched
        // only after this check; the loaded responses are then dropped to free their memory.
        if (atWork.ScreenStillThere())
            m_responses.Clear();
    } catch (...) {
        TellUserWarning(u"Could not setup printing:"_s, CurrentAppError().Description());
    }
}

// Uses the terms FillUpGrid stored, in the listed order, and not the present contents of the
// boxes.
void frmVQ7::LoadResponsesForPrinting()
{
    m_responses.Load(
        m_permittedIds, m_search.vrm, m_search.withErrors, m_search.days, m_search.order);
}

// Exports the responses of one chosen enquirer to a file. Each step can end it early: nothing to
// export, no enquirer chosen, or no free file name. Once a name is found, the outcome is reported
// even if no file was chosen.
void frmVQ7::ExportResponses()
{
    const ScreenAtWork atWork(this);
    // Declared outside the try block so that the error path can close a log that was already
    // begun.
    LogLines log;
    try {
        // Asked again although the button was enabled on the same question, since the answer may
        // have changed since the button was set.
        if (m_responses.CountExportable(m_permittedIds, false) == 0) {
            TellUser(
                u"There are no Responses to be exported"_s, QString(), MsgBoxStyle::Information);
            return;
        }
        const std::shared_ptr<Enquirer> enquirer = ChooseExportEnquirer(this);
        if (!enquirer)
            return;

        TransmissionResults results;
        log.SetDataSource(CurrentDatabase);
        qint32 sequence = 0;
        const QString fileName = MakeExportFileName(enquirer->ExportFolder(), u"VQ7"_s, sequence);
        if (fileName.isEmpty()) {
            TellUserWarning(NoFreeExportFileNameText(enquirer->ExportFolder()));
            return;
        }
        const QString path = ChooseExportFile(
            *m_fileDialog,
            u"Export enquiry responses"_s,
            enquirer->ExportFolder(),
            fileName,
            results,
            [&results](const QString &text) { results.AppendFatalVQ7ExportErrorMessage(text); });
        if (!path.isEmpty() && !results.HaveFatalErrors())
            ExportVQ7sToFile(path, MakeProgressWindow(), log, results, enquirer->EnquirerId());
        // A log header exists only if logging got as far as starting, so there may be nothing to
        // end.
        if (log.GetLogHeader())
            log.EndLogging();
        ReportFileExport(results.FatalVQ7ExportErrorMessage(),
                         results.VQ7sExported(),
                         results.UserCancelled(),
                         u"No responses were exported."_s,
                         u" Responses exported successfuly."_s);
        // The export may have used up what there was to export, so the button is set anew,
        // provided the screen has outlived the dialogs.
        if (atWork.ScreenStillThere())
            UpdateExportButton();
    } catch (...) {
        // The error is taken first, and a failure to close the log is swallowed, so the user hears
        // about the original cause.
        const AppError error = CurrentAppError();
        try {
            if (log.GetLogHeader())
                log.EndLogging();
        } catch (...) {
        }
        TellUserError(u"Error doing export:"_s, error.Description());
    }
}

// Shared by closing and by destruction. The flag is raised at the start so that the work is done
// once, whichever comes first.
void frmVQ7::FormUnload(bool showMenu)
{
    m_unloaded = true;
    PreservePointer pointer;
    pointer.SetGlobalHourGlass();
    // A key is still held when the window goes while the comment box has the focus. Saving comes
    // before the collections are cleared.
    if (!m_commentKey.isEmpty())
        SaveComment();
    m_responses.Clear();
    m_blacklist.Clear();
    // Failing to store the days setting is reported but does not keep the screen open, and the
    // menu is still shown if asked for.
    try {
        ApplicationSettings &settings = ApplicationSettings::Instance();
        settings.SetVQ7SearchRecievedInLastDays(ui->txtLastDays->text());
        settings.Apply();
    } catch (...) {
        const AppError error = CurrentAppError();
        pointer.Reset();
        TellUserWarning(u"Unable to save the settings because:"_s, error.Description());
    }
    if (showMenu)
        ShowMainMenu();
}

// The close is accepted whatever happened in FormUnload; a screen already unloaded just goes,
// without bringing up the menu again.
void frmVQ7::closeEvent(QCloseEvent *event)
{
    if (!m_unloaded)
        FormUnload(true);
    event->accept();
}

} // namespace Quarn
