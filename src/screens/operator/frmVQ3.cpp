/*
 * Lists the vehicle enquiries of the user's enquirers and lets the operator search, sort, add,
 * edit, delete, import and print them. FillUpGrid reads the list into the model; a change of row
 * makes ShowCurrentVQ3 load a fresh copy of that enquiry into m_current, which the form shows. An
 * add or edit works on m_current: CopyFormToVQ3 takes the form over, ValidateEnquiry judges it,
 * and Apply stores it. SetEditMode derives the state of the controls from m_current, so m_current
 * must be set first. While the program itself moves the selection, m_writingGrid keeps the row
 * handler quiet.
 */
#include "screens/operator/frmVQ3.h"

#include "batch/DuplicateEnquirySearch.h"
#include "batch/EnquiryImport.h"
#include "batch/EnquiryImportRun.h"
#include "batch/EnquiryValidation.h"
#include "batch/ImportAccess.h"
#include "batch/ImportWindows.h"
#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/DateText.h"
#include "foundation/FormUtilities.h"
#include "foundation/LoggingGlobals.h"
#include "foundation/PreservePointer.h"
#include "foundation/ScreenAtWork.h"
#include "foundation/Utils.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/Clock.h"
#include "platform/FolderEntries.h"
#include "printing/HelpConstants.h"
#include "printing/PrintTypeChooser.h"
#include "records/ListFilters.h"
#include "reference/Enquirer.h"
#include "reference/Enquirers.h"
#include "reference/EnquiryReasons.h"
#include "reference/User.h"
#include "screens/operator/CentreOnOwner.h"
#include "screens/operator/EnquirerPicker.h"
#include "screens/operator/ScreenWindow.h"
#include "screens/operator/StoredLengths.h"
#include "screens/operator/VQ3ListModel.h"
#include "screens/operator/frmMenu.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/SysParameters.h"
#include "store/TransmissionResults.h"
#include "ui_frmVQ3.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace Quarn {

namespace {

// Column widths of the grid: 1600 twips, and 1470 twips when a scroll bar
// takes its room; wider where a heading with its sort marker needs more.
constexpr int WideColumn = 107;
// At 15 twips to the pixel, 1600 twips make 107 pixels and 1470 make 98.
constexpr int NarrowColumn = 98;

// The width of a column that shows each of the grid's headings whole.
int HeadingWidth(const QHeaderView *header)
{
    // Measures both headings in all five sort orders, not just the current one, so that the
    // columns keep their width when the sort marker changes. A widest text of 90 pixels with a
    // margin of 4 gives 90 + 8 + 2 = 100.
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    int widest = 0;
    for (const auto order : {VQ3Enquiries::SortOrder::DateOfEventThenVrm,
                             VQ3Enquiries::SortOrder::VrmAscending,
                             VQ3Enquiries::SortOrder::VrmDescending,
                             VQ3Enquiries::SortOrder::DateOfEventAscending,
                             VQ3Enquiries::SortOrder::DateOfEventDescending}) {
        const VQ3GridHeadings headings = GridHeadings(order);
        for (const QString &heading : {headings.vrm, headings.dateOfEvent})
            widest = std::max(widest, header->fontMetrics().horizontalAdvance(heading));
    }
    return widest + 2 * margin + 2;
}
// What a user without an enquirer asks for, and of whom. Enquirers come only
// from the Quarn service: an installation that has none has not downloaded
// them yet.
QString NoEnquirerGuidance(bool installationHasNone)
{
    // The two texts send the user to different places: with no enquirers installed there is
    // nothing an administrator could allocate until they have been downloaded.
    if (installationHasNone)
        return u"This installation has no Enquirers yet: they come from the QUARN service. An "
               "administrator downloads them in Admin Functions, tab Enquirers, with Refresh "
               "Enquirers From QUARN Service, and then gives you yours on the Users tab."_s;
    return u"An administrator gives you the Enquirers you deal with in Admin Functions, tab "
           "Users."_s;
}

// How long a shown screen waits to be activated before it tells why its user
// has no enquirer all the same.
constexpr int NoActivationWait = 2000; // milliseconds

// Below this screen height the banner goes and the window is 9525 twips high.
constexpr int CompactScreenHeight = 730;
constexpr int FullWindowHeight = 687;
// 9525 twips at 15 to the pixel, 52 pixels less than the full height.
constexpr int CompactWindowHeight = 635;
constexpr int WindowWidth = 1000;

const QString EnquiriesNotListed = QStringLiteral("The enquiries could not be listed.");

// The sort directions outlive the screen: they carry over from one opening
// to the next for as long as the program runs.
VQ3SortDirections &SortDirections()
{
    static VQ3SortDirections directions;
    return directions;
}

// Null gives an empty text, and a value that does not read as a date is shown as it stands, so
// that a wrong entry stays visible to the operator.
QString DayMonthYear(const QVariant &value)
{
    if (value.isNull())
        return QString();
    if (const auto date = DateFromValue(value))
        return FormatDateText(*date, u"dd/mm/yyyy"_s);
    return value.toString();
}

// Gives an invalid QDate for a value that is no date; the grid's rows take a plain date without a
// time.
QDate DateOf(const QVariant &value)
{
    const auto date = DateFromValue(value);
    return date ? date->date() : QDate();
}

// A date box's text as the enquiry takes it: the date when the text reads
// as one, else the text, which the validation judges.
QVariant DateOrText(const QString &text, bool withTime)
{
    if (const auto date = DateFromValue(QVariant(text)))
        return withTime ? QVariant(*date) : QVariant(date->date());
    return text;
}

// A failure inside an event handler is reported and goes no further. The
// screen holds still while the handler runs (it may wait for the database
// or ask a question): what the operator types or clicks on it meanwhile,
// and a close of it, reach it once the handler has ended.
template<class Handler>
void Handled(QWidget *screen, Handler handler)
{
    // Made outside the try, so that the screen is still held while the error box is open.
    const ScreenAtWork atWork(screen);
    try {
        handler();
    } catch (...) {
        TellUserError(u"Error reported by the Vehicle Enquiries screen:"_s,
                      CurrentAppError().Description());
    }
}

// Marks a record that another user changed after it was loaded. Save and Delete answer it by
// reloading instead of reporting a plain failure.
bool IsConcurrencyError(const AppError &error)
{
    return error.Number() == AppErrorNumber(AppErrorOffset::Concurrency);
}

// Throws when nobody is logged on, because the callers use the result without testing it. A caller
// must therefore run inside Handled or a try of its own.
std::shared_ptr<Enquirers> PermittedEnquirers()
{
    if (!CurrentUser)
        throw AppError(AppErrorBase, u"Nobody is logged on."_s, u"frmVQ3"_s);
    return CurrentUser->Enquirers();
}

char16_t UpperCased(char16_t key)
{
    return key == 0 ? key : QChar(key).toUpper().unicode();
}

} // namespace

// Wires the controls and leaves the screen in view mode without data; InitialiseForm reads the
// database later. Handlers are connected through Handled, since an exception must not escape into
// Qt's event loop.
frmVQ3::frmVQ3(QWidget *parent)
    : QWidget(parent, ScreenWindowFlags())
    , ui(std::make_unique<Ui::frmVQ3>())
    , m_model(new VQ3ListModel(this))
    , m_dlgImport(std::make_unique<CommonDialog>(this))
{
    ui->setupUi(this);
    setObjectName(u"frmVQ3"_s);
    setWindowIcon(MainWindowIcon());

    // The option buttons are one control array, numbered as the options.
    m_optSearch = {ui->optSearch_0, ui->optSearch_1, ui->optSearch_2, ui->optSearch_3};
    // The index is cast to VQ3SearchOption, so the buttons must stand in the order of that
    // enumeration. The signal is clicked, which setChecked does not emit; SelectSearchOption
    // therefore calls the handler itself.
    for (int element = 0; element < static_cast<int>(m_optSearch.size()); ++element) {
        QRadioButton *option = m_optSearch[static_cast<std::size_t>(element)];
        option->setObjectName(u"optSearch(%1)"_s.arg(element));
        connect(option, &QRadioButton::clicked, this, [this, element] {
            Handled(this, [&] { optSearch_Click(static_cast<VQ3SearchOption>(element)); });
        });
    }

    QTableView *grid = ui->grdVQ3;
    grid->setModel(m_model);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setTabKeyNavigation(false);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    // The header's own click handling is off; eventFilter watches mouse releases instead and
    // decides by their position which column is meant.
    grid->horizontalHeader()->setSectionsClickable(false);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setStretchLastSection(false);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Mouse events of a header go to its viewport, so a filter on the header itself would miss
    // them.
    grid->horizontalHeader()->viewport()->installEventFilter(this);
    grid->setColumnHidden(VQ3ListModel::KeyColumn, true);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setModel gives the view a new selection model, so this connection has to follow it. A later
    // setModel would silently lose it.
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        Handled(this, [&] { grdVQ3_SelChange(); });
    });
    // A page read as the grid scrolls fails inside the grid's own events:
    // the box comes after them.
    m_model->SetReadFailureHandler([this] {
        // The text is fetched while the error is still current and travels in the lambda by value;
        // by the time the timer fires, the failure is over.
        const QString detail = CurrentAppError().Description();
        QTimer::singleShot(0, this, [detail] { TellUserWarning(EnquiriesNotListed, detail); });
    });

    const auto connectClick = [this](QPushButton *button, void (frmVQ3::*handler)()) {
        button->setAutoDefault(true);
        connect(button, &QPushButton::clicked, this, [this, handler] {
            Handled(this, [&] { (this->*handler)(); });
        });
    };
    connectClick(ui->cmdSearch, &frmVQ3::cmdSearch_Click);
    connectClick(ui->cmdClearSearch, &frmVQ3::cmdClearSearch_Click);
    connectClick(ui->cmdShowEnquirers, &frmVQ3::cmdShowEnquirers_Click);
    ui->cmdReturn->setAutoDefault(true);
    // Connected without Handled because closeEvent catches and reports its own errors.
    connect(ui->cmdReturn, &QPushButton::clicked, this, &frmVQ3::close);
    connectClick(ui->cmdAdd, &frmVQ3::cmdAdd_Click);
    connectClick(ui->cmdEdit, &frmVQ3::cmdEdit_Click);
    connectClick(ui->cmdSave, &frmVQ3::cmdSave_Click);
    connectClick(ui->cmdDelete, &frmVQ3::cmdDelete_Click);
    connectClick(ui->cmdClearErrors, &frmVQ3::cmdClearErrors_Click);
    connectClick(ui->cmdImport, &frmVQ3::cmdImport_Click);
    connectClick(ui->cmdPrint, &frmVQ3::cmdPrint_Click);
    // The activated signal comes only from the operator's choice, not from setCurrentIndex.
    // ShowVQ3Details can thus preset the entry without a second load of the reasons.
    connect(ui->cboEnquirer, &QComboBox::activated, this, [this] {
        Handled(this, [&] { cboEnquirer_Click(); });
    });
    // The search text keeps the case in which it is typed; the entry boxes for VRM and reference
    // below turn letters into capitals.
    InstallKeyPressFilter(ui->txtVRMSearch,
                          [](char16_t key) { return FilterKeyAlphanumeric(key, QString()); });
    InstallKeyPressFilter(
        ui->txtVRM, [](char16_t key) { return UpperCased(FilterKeyAlphanumeric(key, QString())); });
    InstallKeyPressFilter(ui->txtReference, [](char16_t key) {
        return UpperCased(FilterKeyAlphanumeric(key, u": -._#@/*;"_s));
    });
    // The date boxes take only digits and slashes from the keyboard. Text that forms no date is
    // still possible, such as 99/99, and is left to the validation.
    for (QLineEdit *dateBox : {ui->txtDateOfEvent, ui->txtDateOfEnquiry, ui->txtWhenEntered})
        InstallKeyPressFilter(dateBox, [](char16_t key) {
            return FilterKeyInSet(key, u"0123456789/"_s, Qt::CaseSensitive);
        });
    for (QLineEdit *box : {ui->txtVRMSearch,
                           ui->txtDaysSinceEnterd,
                           ui->txtVRM,
                           ui->txtDateOfEvent,
                           ui->txtReference,
                           ui->txtDateOfEnquiry,
                           ui->txtWhenEntered})
        InstallSelectTextOnFocus(box);
    // Watched for three purposes in eventFilter: the search boxes change the default button, the
    // date boxes are normalised on leaving, and the labels pass a click on to their box.
    for (QWidget *watched : std::initializer_list<QWidget *>{ui->txtVRMSearch,
                                                             ui->txtDaysSinceEnterd,
                                                             ui->txtDateOfEvent,
                                                             ui->txtDateOfEnquiry,
                                                             ui->lblVRM,
                                                             ui->lblDateOfEvent,
                                                             ui->lblReference})
        watched->installEventFilter(this);

    // These boxes show derived values and stay read-only in every mode; SetEditMode locks them
    // again each time.
    for (QLineEdit *box :
         {ui->txtEnquirerName, ui->txtReasonDesc, ui->txtWhenPrepared, ui->txtWhenSent})
        SetTextBoxEditable(false, box);
    ui->chkMatched->setEnabled(false);
    ShowLinesWhole(ui->lstErrors);
    for (QLineEdit *box : {ui->txtEnquirerName, ui->txtReasonDesc, ui->txtReference})
        box->setMinimumWidth(0);
    FitToStoredLength(ui->txtEnquirerName, StoredLength::EnquirerName);
    FitToStoredLength(ui->txtReasonDesc, StoredLength::ReasonWithCode);
    FitToStoredLength(ui->txtReference, StoredLength::EnquiryReference);
    // Each list takes turns with a text box in the same place. Giving it that box's width, after
    // the box has been fitted, keeps the form from shifting between view and edit.
    ui->cboEnquirer->setMinimumWidth(ui->txtEnquirerName->minimumWidth());
    ui->cboReasonForEnquiry->setMinimumWidth(ui->txtReasonDesc->minimumWidth());
    ui->cmdSave->hide();
    ui->cboEnquirer->hide();
    ui->cboReasonForEnquiry->hide();
    ui->lblBlackList->hide();
    // m_defaultButton is the button that keyPressEvent clicks, MakeDefaultButton the call that
    // marks it on the screen. Both must change together, or Enter would press a button other than
    // the one marked.
    m_defaultButton = ui->cmdAdd;
    MakeDefaultButton(this, ui->cmdAdd);

    StartAtSize(this, {WindowWidth, FullWindowHeight});
    SetGridHeadings(VQ3Enquiries::SortOrder::DateOfEventThenVrm);
}

frmVQ3::~frmVQ3() = default;

// Takes ownership and puts another file dialog in place of the one from the constructor. It must
// not be null, since the import dereferences it without a test.
void frmVQ3::SetImportDialog(std::unique_ptr<CommonDialog> dialog)
{
    m_dlgImport = std::move(dialog);
}

void frmVQ3::ResetSortDirections()
{
    SortDirections() = VQ3SortDirections();
}

// ------------------------------------------------------------ opening

void frmVQ3::InitialiseForm()
{
    // Connects the lists to the database, fills the grid and the enquirer list, and ends in view
    // mode. The user is reloaded outside the try: a failure there reaches the caller, while later
    // ones are told in a box here.
    PreservePointer hourglass;
    hourglass.SetGlobalHourGlass();
    if (CurrentUser)
        CurrentUser->Load();
    try {
        const QScreen *shownOn = screen();
        // On a screen 720 pixels high the banner is hidden and the window starts at 1000 by 635;
        // at 1080 it keeps the banner and 687.
        if (shownOn && shownOn->geometry().height() < CompactScreenHeight)
            ui->picBanner->hide();
        if (ui->picBanner->isHidden())
            StartAtSize(this, {WindowWidth, CompactWindowHeight});

        m_list.SetDataSource(CurrentDatabase, ApplicationSettings::Instance().RunInTestMode());
        // Loaded once per opening. Both the blacklist label and the check before saving use this
        // copy, so later changes to the stored blacklist show only when the screen is initialised
        // again.
        m_blacklist.SetDataSource(CurrentDatabase);
        m_blacklist.Load();

        SetGridHeadings(VQ3Enquiries::SortOrder::DateOfEventThenVrm);
        // Needs the data source set above. It reports a failed read itself and returns, so the
        // enquirers below are loaded even when the enquiries could not be listed.
        FillUpGrid(QString(), VQ3Enquiries::SortOrder::DateOfEventThenVrm);

        Enquirers all;
        all.SetDataSource(CurrentDatabase);
        all.Load();
        m_enquirerCount = static_cast<qint32>(all.Count());
        const auto permitted = PermittedEnquirers();
        // Entries stand in the order of the permitted enquirers: position p in the list is Item(p
        // + 1) there, as that collection counts from 1. CopyFormToVQ3 and LoadEnquiryReasons rely
        // on this, so the list must not be sorted or filtered on its own.
        ui->cboEnquirer->clear();
        for (const auto &enquirer : *permitted)
            ui->cboEnquirer->addItem(enquirer->Name());
        // Only kept here. The box is shown once the screen is in front, by TellWhyNoEnquirer.
        if (ui->cboEnquirer->count() == 0)
            m_noEnquirerGuidance = NoEnquirerGuidance(all.Count() == 0);
        // Equal counts mean equal sets as long as a user's enquirers are a subset of all. The hint
        // and its button appear only for a user who sees part of the list.
        const bool seesEvery = permitted->Count() == all.Count();
        ui->lblEnquirerFilters->setVisible(!seesEvery);
        ui->cmdShowEnquirers->setVisible(!seesEvery);

        SetFormHelpContext(this, HelpContext::VehicleEnquiries);
        // Until the first activation shows row 1, the screen is in view
        // mode with nothing shown.
        SetEditMode(VQ3EditMode::View);
    } catch (...) {
        TellUserWarning(u"Error reported loading VQ3 Form"_s, CurrentAppError().Description());
    }
}

// ActivationChange comes for losing the front as well as for gaining it, hence the test of
// isActiveWindow.
void frmVQ3::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        FirstActivation();
        // Once the activation has been handled: the box waits for an answer.
        if (!m_noEnquirerGuidance.isEmpty())
            QTimer::singleShot(0, this, [this] { TellWhyNoEnquirer(); });
    }
}

// A spontaneous show event comes from the window system, for instance after minimising. The window
// is centred only when the program shows it, so a place chosen by the operator survives.
void frmVQ3::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The screen opens over the main menu that opened it, as its dialogs
    // do; a window manager places a window of its own where it likes.
    if (!event->spontaneous())
        CentreOnOwner(this, parentWidget());
    // Where no window manager activates a new window, showing it counts as
    // its first activation.
    QTimer::singleShot(0, this, [this] { FirstActivation(); });
    // Nor, then, does the box wait for an activation that never comes.
    if (!m_noEnquirerGuidance.isEmpty())
        QTimer::singleShot(NoActivationWait, this, [this] { TellWhyNoEnquirer(); });
}

// Both changeEvent and showEvent schedule this, so several calls may be pending. The first takes
// the text out before opening the box; the box runs its own event loop, and a call arriving
// meanwhile finds the text empty and returns.
void frmVQ3::TellWhyNoEnquirer()
{
    if (m_noEnquirerGuidance.isEmpty() || !isVisible())
        return;
    const QString guidance = std::exchange(m_noEnquirerGuidance, QString());
    TellUser(u"You have not been allocated an Enquirer"_s, guidance, MsgBoxStyle::Information);
}

// Reached from changeEvent and from the timer in showEvent, whichever comes first. The flag is set
// before FocusGrid, because loading the enquiry may open a box whose closing activates the window
// again. closeEvent resets the flag for the next opening.
void frmVQ3::FirstActivation()
{
    if (m_firstActivationDone || !isVisible())
        return;
    m_firstActivationDone = true;
    Handled(this, [&] { FocusGrid(); });
}

// ------------------------------------------------------------ the list

void frmVQ3::FillUpGrid(const QString &vrmPrefix, VQ3Enquiries::SortOrder order)
{
    // Empties the grid, reads the list for the search option, VRM prefix, age and sort order, and
    // selects the first row without showing its enquiry. Callers must follow with FocusGrid or
    // ShowCurrentVQ3, or m_current and the form keep the enquiry from before.
    PreservePointer hourglass;
    hourglass.SetGlobalHourGlass();
    ClearGrid(order);
    try {
        // The option comes from the radio buttons themselves, so a button must be checked before
        // the fill starts.
        const VQ3SearchFilter filter = SearchFilter(SelectedSearchOption());
        const auto permitted = PermittedEnquirers();
        const QString days = ui->txtDaysSinceEnterd->text();
        {
            // Without this guard the refill and the selection would each run grdVQ3_SelChange and
            // load an enquiry from the database. The rollback restores the value found, not simply
            // false, so that guards can nest, as the one in SelectRow does here.
            const QScopedValueRollback writing(m_writingGrid, true);
            m_model->Refill([&](VQ3Listing &listing) {
                // The listing is limited to the ids of the user's own enquirers; this is where
                // enquiries of other enquirers are kept off the screen.
                m_list.LoadListing(listing,
                                   EnquirerIdsFromText(permitted->GetEnquirerIdsAsString()),
                                   vrmPrefix,
                                   filter.waitingToBeSent,
                                   filter.withErrors,
                                   filter.waitingResponse,
                                   order,
                                   days);
            });
            SelectRow(0);
        }
        QTableView *grid = ui->grdVQ3;
        // Works out whether a vertical scroll bar will take room: a viewport of 400 pixels with
        // rows of 20 holds 20 rows, so a total of 21 narrows the columns. ClearGrid has set them
        // wide before, so there is no need to widen them here.
        const int shownRows =
            (grid->viewport()->height()) / grid->verticalHeader()->defaultSectionSize();
        if (m_model->Listing().Total() > shownRows)
            SetColumnWidths(NarrowColumn);
    } catch (...) {
        // After a failure the list and the model are both emptied, so that neither the grid nor
        // printing, which uses m_list, works with half a result. The counter then shows the empty
        // list.
        const AppError error = CurrentAppError();
        m_list.Clear();
        const QScopedValueRollback writing(m_writingGrid, true);
        m_model->Refill([](VQ3Listing &listing) { listing.Clear(); });
        TellUserWarning(EnquiriesNotListed, error.Description());
    }
    SetCounter();
}

// SetGridHeadings also puts the columns back to their wide setting, which suits an empty grid
// without a scroll bar.
void frmVQ3::ClearGrid(VQ3Enquiries::SortOrder order)
{
    const QScopedValueRollback writing(m_writingGrid, true);
    m_model->Refill([](VQ3Listing &listing) { listing.Clear(); });
    SetGridHeadings(order);
    SelectRow(0);
    ui->grdVQ3->viewport()->update();
}

// Resets the widths along with the texts, so a narrowing for the scroll bar has to come after this
// call.
void frmVQ3::SetGridHeadings(VQ3Enquiries::SortOrder order)
{
    const VQ3GridHeadings headings = GridHeadings(order);
    m_model->SetHeadings(headings.vrm, headings.dateOfEvent);
    SetColumnWidths(WideColumn);
}

// The wanted width gives way to the headings: if they need 100 pixels, a request for 98 becomes
// 100, while one for 107 stays.
void frmVQ3::SetColumnWidths(int width)
{
    QTableView *grid = ui->grdVQ3;
    const int readable = HeadingWidth(grid->horizontalHeader());
    grid->setColumnWidth(VQ3ListModel::VrmColumn, std::max(width, readable));
    grid->setColumnWidth(VQ3ListModel::DateOfEventColumn, std::max(width, readable));
}

void frmVQ3::SetCounter()
{
    ui->lblCounter->setText(CountText(u"Enquiry"_s, m_model->Listing().Total()));
}

// Answers 0 when no row is current, also in an empty grid. Callers that need a real row must check
// the list first, as ShowCurrentVQ3 does.
int frmVQ3::CurrentRow() const
{
    const int row = ui->grdVQ3->currentIndex().row();
    return row < 0 ? 0 : row;
}

// Selects for the program, not for the operator: the guard stops the row handler, so the form does
// not follow. The caller shows the enquiry if it is wanted.
void frmVQ3::SelectRow(int row)
{
    const QScopedValueRollback writing(m_writingGrid, true);
    const QModelIndex index = m_model->index(row, VQ3ListModel::VrmColumn);
    ui->grdVQ3->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The model reads its rows in pages, so the row may not be there yet and is fetched first. A row
// outside the list leaves the selection alone, and the grid scrolls to the current one.
void frmVQ3::EnsureRowVisible(int row)
{
    m_model->FetchThrough(row);
    if (row >= 0 && row < m_model->rowCount())
        SelectRow(row);
    ui->grdVQ3->scrollTo(m_model->index(CurrentRow(), VQ3ListModel::VrmColumn));
}

// Does nothing while the grid is disabled or hidden, so an add or edit in progress is not replaced
// by the list's enquiry.
void frmVQ3::FocusGrid()
{
    QTableView *grid = ui->grdVQ3;
    if (!grid->isEnabled() || !grid->isVisible())
        return;
    SelectRow(CurrentRow());
    grid->setFocus();
    ShowCurrentVQ3();
}

// Drops m_current with whatever was changed on it and loads the selected enquiry anew. Questions
// about unsaved changes must be asked before the call. The mode is set last because its control
// states depend on the new m_current.
void frmVQ3::ShowCurrentVQ3()
{
    m_current.reset();
    if (m_model->Listing().Count() > 0)
        m_current = GetSelectedVQ3();
    ShowVQ3Details(VQ3EditMode::View, m_current);
    SetEditMode(VQ3EditMode::View);
}

// Gives null when the row has no key or the load fails, and has told the user by then; callers
// simply stop or show an empty form.
std::shared_ptr<VQ3> frmVQ3::GetSelectedVQ3()
{
    PreservePointer hourglass;
    hourglass.SetGlobalHourGlass();
    try {
        const QString key = m_model->KeyAt(CurrentRow());
        if (key.isEmpty()) {
            TellUserWarning(u"Cannot find the selected VQ3 ("_s + key + u")"_s);
            return nullptr;
        }
        // A fresh copy each time: the row may have changed since the fill.
        auto enquiry = std::make_shared<VQ3>();
        enquiry->SetDataSource(CurrentDatabase);
        enquiry->SetID(key);
        enquiry->Load();
        return enquiry;
    } catch (...) {
        TellUserError(u"Could not connect to the database:"_s, CurrentAppError().Description());
        return nullptr;
    }
}

// Fills the form from an enquiry, or empties it for null. View mode shows enquirer and reason as
// text; add and edit offer lists instead where there is a choice. Buttons and read-only states are
// not touched here; SetEditMode sees to them.
void frmVQ3::ShowVQ3Details(VQ3EditMode mode, const std::shared_ptr<VQ3> &enquiry)
{
    if (!enquiry) {
        for (QLineEdit *box : {ui->txtVRM,
                               ui->txtDateOfEvent,
                               ui->txtReference,
                               ui->txtDateOfEnquiry,
                               ui->txtWhenEntered,
                               ui->txtWhenPrepared,
                               ui->txtWhenSent,
                               ui->txtEnquirerName,
                               ui->txtReasonDesc})
            box->clear();
        ui->chkMatched->setChecked(false);
        // With no enquiry to ask, the box shows the program-wide setting, which is also what
        // StartAdd gives a new enquiry.
        ui->chkSkipVRMValidation->setChecked(
            ApplicationSettings::Instance().SkipVRMFormatValidation());
        ui->cboEnquirer->setCurrentIndex(-1);
        ui->cboReasonForEnquiry->setCurrentIndex(-1);
        ui->lstErrors->clear();
        ui->lblBlackList->hide();
        ui->cboEnquirer->hide();
        ui->cboReasonForEnquiry->hide();
        ui->txtEnquirerName->show();
        ui->txtReasonDesc->show();
        return;
    }

    ui->txtVRM->setText(enquiry->VRM());
    ui->txtDateOfEvent->setText(DayMonthYear(enquiry->DateOfEvent()));
    ui->txtReference->setText(enquiry->EnquiryReference());
    ui->txtDateOfEnquiry->setText(DayMonthYear(enquiry->DateOfEnquiry()));
    ui->txtWhenEntered->setText(DayMonthYear(enquiry->WhenEntered()));
    ui->txtWhenPrepared->setText(DayMonthYear(enquiry->WhenPrepared()));
    const auto sent = DateFromValue(enquiry->WhenSent());
    ui->txtWhenSent->setText(sent ? GeneralDateText(*sent) : QString());
    ui->chkMatched->setChecked(enquiry->ResponseReceived() != 0);
    ui->chkSkipVRMValidation->setChecked(enquiry->SkipVRMValidation());
    ui->lstErrors->clear();
    for (const auto &error : enquiry->Errors())
        ui->lstErrors->addItem(error->Description());
    ui->txtEnquirerName->setText(enquiry->EnquirerName());
    ui->txtReasonDesc->setText(enquiry->EnquiryCode() + u", "_s + enquiry->EnquiryCodeDesc());
    ui->lblBlackList->setVisible(m_blacklist.Exists(enquiry->VRM()));

    if (mode == VQ3EditMode::View) {
        ui->cboEnquirer->hide();
        ui->cboReasonForEnquiry->hide();
        ui->txtEnquirerName->show();
        ui->txtReasonDesc->show();
        return;
    }

    const auto permitted = PermittedEnquirers();
    // A sole permitted enquirer is shown as plain text, but only if the enquiry already has an
    // enquirer. One without an id still gets the list, even when that has a single entry.
    const bool onlyOne = !enquiry->EnquirerId().isEmpty() && permitted->Count() == 1;
    ui->txtEnquirerName->setVisible(onlyOne);
    ui->cboEnquirer->setVisible(!onlyOne);
    int position = -1;
    // Items count from 1 and list positions from 0: a match at item 3 selects position 2. If the
    // enquiry's enquirer is not among the user's, the position stays -1, which leaves the list
    // blank and hides the reasons.
    for (qsizetype index = 1; index <= permitted->Count(); ++index) {
        if (permitted->Item(index)->EnquirerId() == enquiry->EnquirerId()) {
            position = static_cast<int>(index - 1);
            break;
        }
    }
    ui->cboEnquirer->setCurrentIndex(position);
    LoadEnquiryReasons(position, enquiry.get());
}

// Offers the reasons of the enquirer at this list position and preselects one. The choice only
// reaches the enquiry later, through CopyFormToVQ3.
void frmVQ3::LoadEnquiryReasons(int enquirerPosition, const VQ3 *enquiry)
{
    if (enquirerPosition == -1) {
        ui->txtReasonDesc->hide();
        ui->cboReasonForEnquiry->hide();
        return;
    }
    try {
        const auto reasons = PermittedEnquirers()->Item(enquirerPosition + 1)->EnquiryReasons();
        QComboBox *list = ui->cboReasonForEnquiry;
        list->clear();
        int matching = -1;
        int preset = -1;
        int entry = 0;
        for (const auto &reason : *reasons) {
            list->addItem(reason->DescriptionWithCode());
            if (enquiry && reason->EnquiryCode() == enquiry->EnquiryCode())
                matching = entry;
            if (reason->IsDefault())
                preset = entry;
            ++entry;
        }
        // The enquiry's own code wins over the enquirer's default. With codes A, B and C, B being
        // the default, an enquiry with C selects position 2, one with an unlisted code position 1;
        // without a default nothing would be selected.
        const int selected = matching >= 0 ? matching : preset;
        list->setCurrentIndex(selected);
        // A list with one entry or none offers no choice, so the text box takes its place. The
        // hidden list is still filled, and its current position remains usable.
        if (list->count() > 1) {
            ui->txtReasonDesc->hide();
            list->show();
        } else {
            ui->txtReasonDesc->setText(selected >= 0 ? list->itemText(selected) : QString());
            ui->txtReasonDesc->show();
            list->hide();
        }
    } catch (...) {
        const AppError error = CurrentAppError();
        ui->cboReasonForEnquiry->clear();
        TellUserWarning(u"Error loading Enquiry Reasons"_s, error.Description());
    }
}

// Falls back to all enquiries when no button is checked, so a fill has a filter in any case.
VQ3SearchOption frmVQ3::SelectedSearchOption() const
{
    for (std::size_t element = 0; element < m_optSearch.size(); ++element) {
        if (m_optSearch[element]->isChecked())
            return static_cast<VQ3SearchOption>(element);
    }
    return VQ3SearchOption::AllEnquiries;
}

// Selecting an option that is not yet selected is a click on it.
void frmVQ3::SelectSearchOption(VQ3SearchOption option)
{
    // An option that is already checked causes no refill. StartAdd depends on that: while several
    // enquiries are entered in a row, the list is not read again, and the rows just appended stay
    // in place.
    QRadioButton *button = m_optSearch[static_cast<std::size_t>(option)];
    if (button->isChecked())
        return;
    button->setChecked(true);
    optSearch_Click(option);
}

// Each call takes the next direction from the shared sort directions, so repeated clicks alternate
// the order. The search text still applies, and the form has to be refreshed because the fill does
// not do it.
void frmVQ3::SortByVRM()
{
    FillUpGrid(ui->txtVRMSearch->text(), SortDirections().NextVrmSort());
    ShowCurrentVQ3();
}

void frmVQ3::SortByDateOfEvent()
{
    FillUpGrid(ui->txtVRMSearch->text(), SortDirections().NextDateOfEventSort());
    ShowCurrentVQ3();
}

// Searching goes back to the standard order by date of event, whatever heading was clicked before.
void frmVQ3::cmdSearch_Click()
{
    FillUpGrid(ui->txtVRMSearch->text(), VQ3Enquiries::SortOrder::DateOfEventThenVrm);
    if (ui->grdVQ3->isEnabled())
        FocusGrid();
}

void frmVQ3::cmdClearSearch_Click()
{
    ui->txtVRMSearch->clear();
    ui->txtDaysSinceEnterd->clear();
    // Selecting another option already runs a search through optSearch_Click. With all enquiries
    // selected that call would do nothing, so the search is started and the title set directly.
    if (SelectedSearchOption() != VQ3SearchOption::AllEnquiries) {
        SelectSearchOption(VQ3SearchOption::AllEnquiries);
    } else {
        cmdSearch_Click();
        ui->fraSearch->setTitle(SearchOptionCaption(VQ3SearchOption::AllEnquiries));
    }
    // Comes last because the search has moved the focus to the grid.
    ui->txtVRMSearch->setFocus();
}

// The option serves only for the frame's title; the filter is read from the checked button during
// the search.
void frmVQ3::optSearch_Click(VQ3SearchOption option)
{
    cmdSearch_Click();
    ui->fraSearch->setTitle(SearchOptionCaption(option));
}

// The position is relative to the header's viewport. With the VRM column starting at 0 and 107
// wide, x = 107 still sorts by VRM and x = 108 by date; the empty space to the right of the
// columns counts as the date heading too.
void frmVQ3::grdVQ3_HeadingClick(int x)
{
    const QHeaderView *header = ui->grdVQ3->horizontalHeader();
    const int vrmRight = header->sectionViewportPosition(VQ3ListModel::VrmColumn)
                         + header->sectionSize(VQ3ListModel::VrmColumn);
    if (x <= vrmRight)
        SortByVRM();
    else
        SortByDateOfEvent();
}

// Runs for the operator's moves. Changes made by the program set m_writingGrid and show the
// enquiry themselves where needed.
void frmVQ3::grdVQ3_SelChange()
{
    if (m_writingGrid)
        return;
    ShowCurrentVQ3();
}

// The reasons belong to the enquirer, so a new choice reloads them. m_current is passed along so
// that a code which the new enquirer also knows stays selected.
void frmVQ3::cboEnquirer_Click()
{
    LoadEnquiryReasons(ui->cboEnquirer->currentIndex(), m_current.get());
}

void frmVQ3::cmdShowEnquirers_Click()
{
    const auto permitted = PermittedEnquirers();
    if (permitted->Count() == 0) {
        TellUser(
            u"You have not been allocated an enquirer."_s, QString(), MsgBoxStyle::Information);
        return;
    }
    QString names;
    for (const auto &enquirer : *permitted)
        AppendWithSeparator(names, enquirer->Name(), u"\r\n"_s);
    TellUser(u"Your user name allows you to raise and import Enquiries for the following "
             "Enquirers"_s,
             names,
             MsgBoxStyle::Information);
}

// Only observes: it returns false for the header and leaves the rest to the base class, so the
// watched widgets still receive their events.
bool frmVQ3::eventFilter(QObject *watched, QEvent *event)
{
    try {
        if (watched == ui->grdVQ3->horizontalHeader()->viewport()) {
            if (event->type() == QEvent::MouseButtonRelease && ui->grdVQ3->isEnabled()) {
                const auto *click = static_cast<QMouseEvent *>(event);
                if (click->button() == Qt::LeftButton)
                    Handled(this, [&] { grdVQ3_HeadingClick(click->position().toPoint().x()); });
            }
            return false;
        }
        if (event->type() == QEvent::FocusIn
            && (watched == ui->txtVRMSearch || watched == ui->txtDaysSinceEnterd)) {
            // Inside the search boxes Enter starts the search. Leaving them makes Add the default
            // again, so Enter there does not search by accident.
            m_defaultButton = ui->cmdSearch;
            MakeDefaultButton(this, ui->cmdSearch);
        } else if (event->type() == QEvent::FocusOut
                   && (watched == ui->txtVRMSearch || watched == ui->txtDaysSinceEnterd)) {
            m_defaultButton = ui->cmdAdd;
            MakeDefaultButton(this, ui->cmdAdd);
        } else if (event->type() == QEvent::FocusOut
                   && (watched == ui->txtDateOfEvent || watched == ui->txtDateOfEnquiry)) {
            auto *box = static_cast<QLineEdit *>(watched);
            // A read-only date box is left as it is: it shows a stored value, not an entry to be
            // completed.
            if (!box->isReadOnly())
                Handled(this, [&] { NormaliseDate(box); });
        } else if (event->type() == QEvent::MouseButtonRelease) {
            // A click on one of these labels puts the cursor into the box beside it, but only
            // where the box can be edited at the moment.
            QLineEdit *target = watched == ui->lblVRM           ? ui->txtVRM
                                : watched == ui->lblDateOfEvent ? ui->txtDateOfEvent
                                : watched == ui->lblReference   ? ui->txtReference
                                                                : nullptr;
            if (target && target->isEnabled() && !target->isReadOnly())
                target->setFocus();
        }
    } catch (...) {
        // Nothing above raises past its own handling.
    }
    return QWidget::eventFilter(watched, event);
}

// The screen is a QWidget, and Qt serves default buttons only in a QDialog, so Enter is handled
// here. It arrives when the focused control has not used it; a hidden or disabled default button
// is passed over.
void frmVQ3::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_defaultButton
        && m_defaultButton->isVisible() && m_defaultButton->isEnabled()) {
        m_defaultButton->click();
        return;
    }
    // Esc cancels an add or edit (the Add button is then its Cancel), or
    // else closes the screen.
    if (HandleEscape(this, event, ui->cmdSave->isVisible() ? ui->cmdAdd : nullptr))
        return;
    QWidget::keyPressEvent(event);
}

// ------------------------------------------------------------ entry

void frmVQ3::SetEditMode(VQ3EditMode mode)
{
    // Collects the facts about m_current, the list and the user, lets EditModeStates decide, and
    // applies the result. A rule about which control is available belongs in that function, not in
    // the handlers.
    VQ3EditFacts facts;
    facts.hasCurrent = m_current != nullptr;
    if (m_current) {
        facts.currentIsNew = m_current->IsNew();
        // Unsent means that neither date is set; an enquiry that was prepared but not yet sent
        // already counts as gone.
        facts.currentUnsent = m_current->WhenPrepared().isNull() && m_current->WhenSent().isNull();
        facts.currentHasErrors = m_current->Errors().Count() > 0;
    }
    facts.listHasEnquiries = m_model->Listing().Count() > 0;
    facts.userHasEnquirers = CurrentUser && CurrentUser->Enquirers()->Count() > 0;
    const VQ3ControlStates states = EditModeStates(mode, facts);

    // The caption is more than a label: cmdAdd_Click looks for the word "cancel" in it to tell
    // whether to cancel or to start an add. A changed wording has to keep that word.
    ui->cmdAdd->setText(states.addCaption);
    ui->cmdAdd->setEnabled(states.addEnabled);
    ui->cmdEdit->setVisible(states.editVisible);
    ui->cmdEdit->setEnabled(states.editEnabled);
    ui->cmdDelete->setEnabled(states.deleteEnabled);
    // Save is visible exactly while entry is open. closeEvent and keyPressEvent use this
    // visibility as their test for an add or edit in progress.
    ui->cmdSave->setVisible(states.saveVisible);
    ui->cmdSave->setEnabled(states.saveVisible);
    if (states.saveCaption)
        ui->cmdSave->setText(*states.saveCaption);
    ui->cmdClearErrors->setEnabled(states.clearErrorsEnabled);
    ui->cmdPrint->setEnabled(states.printEnabled);
    ui->cmdImport->setEnabled(states.importEnabled);
    // A disabled grid keeps its current row, so that after an edit cmdSave_Click can write the
    // result back into the row it came from.
    ui->grdVQ3->setEnabled(states.listEnabled);
    ui->fraSearch->setEnabled(states.listEnabled);
    ui->fraSearchParams->setEnabled(states.listEnabled);
    for (QLineEdit *box : {ui->txtVRM,
                           ui->txtDateOfEvent,
                           ui->txtReference,
                           ui->txtDateOfEnquiry,
                           ui->txtWhenEntered})
        SetTextBoxEditable(states.entryEditable, box);
    ui->chkSkipVRMValidation->setEnabled(states.skipVRMValidationEnabled);
    for (QLineEdit *box :
         {ui->txtEnquirerName, ui->txtReasonDesc, ui->txtWhenPrepared, ui->txtWhenSent})
        SetTextBoxEditable(false, box);
    ui->chkMatched->setEnabled(false);
    LetMessagesRun();

    QPushButton *defaultButton =
        states.defaultButton == VQ3DefaultButton::Save ? ui->cmdSave : ui->cmdAdd;
    m_defaultButton = defaultButton;
    MakeDefaultButton(this, defaultButton);
}

void frmVQ3::NormaliseDate(QLineEdit *box)
{
    box->setText(NormaliseDateText(box->text(), Clock::Today()));
}

// Moves the form into the enquiry without judging it. Save uses it, and so do cancel and close,
// which need the entries in the enquiry before they can ask whether anything changed.
void frmVQ3::CopyFormToVQ3(VQ3 &enquiry)
{
    // The dates are normally completed when their box loses the focus. A key such as Enter or Esc
    // can lead here with the cursor still in the box, so it is done again.
    NormaliseDate(ui->txtDateOfEvent);
    NormaliseDate(ui->txtDateOfEnquiry);
    enquiry.SetWhenEntered(DateOrText(ui->txtWhenEntered->text(), true));
    enquiry.SetDateOfEnquiry(DateOrText(ui->txtDateOfEnquiry->text(), false));
    enquiry.SetDateOfEvent(DateOrText(ui->txtDateOfEvent->text(), false));
    enquiry.SetVRM(ui->txtVRM->text());

    // With one permitted enquirer the list may be hidden, so that enquirer is taken directly.
    // Otherwise position p means item p + 1; with nothing chosen, -1 asks for item 0, which a
    // collection counting from 1 does not have, and the ids are emptied below.
    const auto permitted = PermittedEnquirers();
    std::shared_ptr<Enquirer> enquirer;
    if (permitted->Count() == 1)
        enquirer = permitted->Item(1);
    else if (permitted->Exists(ui->cboEnquirer->currentIndex() + 1))
        enquirer = permitted->Item(ui->cboEnquirer->currentIndex() + 1);
    if (!enquirer) {
        enquiry.SetEnquirerId(QString());
        enquiry.SetIntermediaryId(QString());
        enquiry.SetEnquiryCode(QString());
    } else {
        enquiry.SetEnquirerId(enquirer->EnquirerId());
        enquiry.SetIntermediaryId(enquirer->IntermediaryId());
        enquiry.SetEnquirerName(enquirer->Name());
        // The same rule as for the enquirer: a sole reason is taken without a choice, and no
        // selection empties the code, which leaves the gap for the validation to find.
        const auto reasons = enquirer->EnquiryReasons();
        std::shared_ptr<EnquiryReason> reason;
        if (reasons->Count() == 1)
            reason = reasons->Item(1);
        else if (reasons->Exists(ui->cboReasonForEnquiry->currentIndex() + 1))
            reason = reasons->Item(ui->cboReasonForEnquiry->currentIndex() + 1);
        if (reason) {
            enquiry.SetEnquiryCode(reason->EnquiryCode());
            enquiry.SetEnquiryCodeDesc(reason->Description());
        } else {
            enquiry.SetEnquiryCode(QString());
        }
    }

    const QString reference = ui->txtReference->text();
    // A text that is merely the enquiry's own ID, where no reference has been given, is stored as
    // empty, so the ID does not turn into a reference by being copied back from the form.
    if (reference.isEmpty() || (reference == enquiry.ID() && enquiry.EnquiryReference().isEmpty()))
        enquiry.SetEnquiryReference(QString());
    else
        enquiry.SetEnquiryReference(reference);
    enquiry.SetSkipVRMValidation(ui->chkSkipVRMValidation->isChecked());
}

// Decides what the save does next: Save when the entries pass and duplicates are accepted, Stay to
// leave the operator on the form, Abandon when a blacklisted VRM is turned down.
frmVQ3::EnquiryCheck frmVQ3::ValidateEnquiry(VQ3 &enquiry)
{
    try {
        const auto permitted = PermittedEnquirers();
        OxaMessageErrors errors;
        QString fieldName;
        // The operator answers for a blacklisted VRM here, with No as the preset. After a Yes the
        // validation is run without the blacklist, so that the VRM just accepted is not raised
        // again.
        if (m_blacklist.Exists(enquiry.VRM())) {
            const QString reason = m_blacklist.Item(enquiry.VRM())->Reason();
            if (AskUser(enquiry.VRM() + u" is on the blacklist because of "_s + reason,
                        u"Do you still want to add the enquiry?"_s,
                        MsgBoxStyle::YesNo,
                        MsgBoxAnswer::No)
                != MsgBoxAnswer::Yes)
                return EnquiryCheck::Abandon;
            fieldName = ValidateVQ3(enquiry, *permitted, nullptr, errors, nullptr);
        } else {
            fieldName = ValidateVQ3(enquiry, *permitted, &m_blacklist, errors, nullptr);
        }
        if (errors.Count() > 0)
            TellUserWarning(errors.ToString(false));

        // The cursor goes to the field that the validation named, after the message box has closed
        // and given the focus back.
        switch (FieldInError(fieldName)) {
        case VQ3EntryField::VRM:
            ui->txtVRM->setFocus();
            break;
        case VQ3EntryField::Reference:
            ui->txtReference->setFocus();
            break;
        case VQ3EntryField::DateOfEvent:
            ui->txtDateOfEvent->setFocus();
            break;
        case VQ3EntryField::DateOfEnquiry:
            ui->txtDateOfEnquiry->setFocus();
            break;
        case VQ3EntryField::Enquirer:
            ui->cboEnquirer->setFocus();
            break;
        case VQ3EntryField::Reason:
            ui->cboReasonForEnquiry->setFocus();
            break;
        case VQ3EntryField::WhenEntered:
            ui->txtWhenEntered->setFocus();
            break;
        case VQ3EntryField::None:
            break;
        }
        // Where the enquiry holds no date after the validation, the box is emptied too, so that
        // form and enquiry agree before the next attempt.
        if (enquiry.DateOfEvent().isNull())
            ui->txtDateOfEvent->clear();
        if (enquiry.DateOfEnquiry().isNull())
            ui->txtDateOfEnquiry->clear();
        if (enquiry.WhenEntered().isNull())
            ui->txtWhenEntered->clear();

        bool keep = true;
        // Duplicates are searched only once the fields have passed, as the search works with their
        // values. The period is read afresh from the stored parameters, so a changed setting
        // counts at once.
        if (fieldName.isEmpty()) {
            SysParameters parameters;
            parameters.SetDataSource(CurrentDatabase);
            parameters.Load();
            const auto duplicates =
                LoadDuplicateEnquiries(enquiry, nullptr, parameters.DuplicateNumberOfDays());
            // No is the preset answer, and it keeps the enquiry on the form unsaved rather than
            // throwing it away.
            if (duplicates->Count() > 0)
                keep = AskUser(QString::number(duplicates->Count()) + u" possible duplicates for "_s
                                   + enquiry.VRM() + u" found."_s,
                               u"Do you want to keep this new enquiry?"_s,
                               MsgBoxStyle::YesNo,
                               MsgBoxAnswer::No)
                       != MsgBoxAnswer::No;
        }
        // The field name decides, not the error count: messages that come without a field are
        // shown but do not hold up the save.
        return fieldName.isEmpty() && keep ? EnquiryCheck::Save : EnquiryCheck::Stay;
    } catch (...) {
        // A check that could not be made (a duplicate search the database
        // refused) is no pass: the enquiry stays on the form, unsaved.
        TellUserWarning(u"This enquiry could not be checked, and has not been saved."_s,
                        CurrentAppError().Description());
        return EnquiryCheck::Stay;
    }
}

void frmVQ3::cmdAdd_Click()
{
    if (ui->cmdAdd->text().contains(u"cancel"_s, Qt::CaseInsensitive)) {
        CancelAddEdit();
        return;
    }
    StartAdd();
}

// Begins a new enquiry with today's dates and the user's default enquirer and reason. It is also
// called after each saved add, so that enquiries can be entered one after another.
void frmVQ3::StartAdd()
{
    ui->txtVRMSearch->clear();
    // Precedes the new enquiry because a change of option refills the list and puts the selected
    // row into m_current, which would overwrite it.
    SelectSearchOption(VQ3SearchOption::WaitingToBeSent);

    ApplicationSettings &settings = ApplicationSettings::Instance();
    auto enquiry = std::make_shared<VQ3>();
    enquiry->SetDataSource(CurrentDatabase);
    enquiry->SetSkipVRMValidation(settings.SkipVRMFormatValidation());
    enquiry->SetDateOfEnquiry(Clock::Today());
    enquiry->SetDateOfEvent(Clock::Today());
    enquiry->SetWhenEntered(Clock::Now());
    enquiry->SetIsTest(settings.RunInTestMode());
    // Without a default enquirer or reason the fields stay empty, and the operator has to choose.
    if (const auto enquirer = PermittedEnquirers()->DefaultEnquirer()) {
        enquiry->SetEnquirerId(enquirer->EnquirerId());
        enquiry->SetEnquirerName(enquirer->Name());
        enquiry->SetIntermediaryId(enquirer->IntermediaryId());
        if (const auto reason = enquirer->EnquiryReasons()->DefaultReason()) {
            enquiry->SetEnquiryCodeDesc(reason->Description());
            enquiry->SetEnquiryCode(reason->EnquiryCode());
        }
    }
    m_current = enquiry;

    ShowVQ3Details(VQ3EditMode::Add, m_current);
    // The defaults go through the form and back before EndSetDefaultsEdit closes their setting.
    // CancelAddEdit makes the same copy before it asks for changes, so an untouched enquiry should
    // compare equal. The second showing displays what the copy added, such as a sole enquirer.
    CopyFormToVQ3(*m_current);
    m_current->EndSetDefaultsEdit();
    ShowVQ3Details(VQ3EditMode::Add, m_current);
    SetEditMode(VQ3EditMode::Add);
    ui->txtVRM->setFocus();
}

// True means that the user has been told and the form is back in view mode, so the caller must
// stop. Without a current enquiry it gives false, and callers test for that themselves.
bool frmVQ3::RefusedAsPrepared(const QString &message)
{
    if (!m_current || m_current->WhenPrepared().isNull())
        return false;
    TellUser(message, QString(), MsgBoxStyle::Information);
    ShowVQ3Details(VQ3EditMode::View, m_current);
    SetEditMode(VQ3EditMode::View);
    return true;
}

// Tested twice: the copy on the screen gives a quick refusal without the database, and after Load
// the stored state decides. The reload also brings in changes other users have made before the
// operator starts editing.
void frmVQ3::cmdEdit_Click()
{
    if (m_model->Listing().Count() == 0 || !m_current)
        return;
    const QString refused = u"As this enquiry has already been prepared, you cannot change its "
                            "details."_s;
    if (RefusedAsPrepared(refused))
        return;
    m_current->Load();
    // A transmission run may have prepared it since it was shown.
    if (RefusedAsPrepared(refused))
        return;
    ShowVQ3Details(VQ3EditMode::Edit, m_current);
    SetEditMode(VQ3EditMode::Edit);
    ui->txtVRM->setFocus();
}

void frmVQ3::cmdSave_Click()
{
    // The save may search the stored enquiries for duplicates and ask about
    // them.
    const ScreenAtWork atWork(this);
    // Moving the focus takes it off a date box, whose text is then completed by eventFilter before
    // the form is read.
    ui->cmdSave->setFocus();
    LetMessagesRun();
    if (!m_current)
        return;
    // Noted before Apply stores the enquiry, as the Abandon branch and the steps after the save
    // both depend on it.
    const bool wasNew = m_current->IsNew();
    CopyFormToVQ3(*m_current);
    switch (ValidateEnquiry(*m_current)) {
    case EnquiryCheck::Save:
        break;
    case EnquiryCheck::Abandon:
        // A new enquiry that was turned down is followed by a fresh one, so entry continues; an
        // edited one returns to its stored state in view mode.
        CancelAndReset();
        if (wasNew)
            StartAdd();
        return;
    case EnquiryCheck::Stay:
        return;
    }

    try {
        // The entries have just passed these very checks, so old errors of that kind no longer
        // hold. Errors with other codes stay on the enquiry.
        m_current->ClearValidatableErrors(ClientValidationErrorCodes());
        m_current->Apply();
        const QDate dateOfEvent = DateOf(m_current->DateOfEvent());
        if (!wasNew) {
            const int row = CurrentRow();
            // The row is rewritten in place, without a new read of the list. It keeps its position
            // even if the new VRM or date would sort elsewhere.
            m_model->UpdateRow(row, m_current->VRM(), dateOfEvent);
            SelectRow(row);
            ShowVQ3Details(VQ3EditMode::View, m_current);
            SetEditMode(VQ3EditMode::View);
            return;
        }
        // Added to the end whatever the sort order, and scrolled into view so that the operator
        // sees it arrive. StartAdd then replaces m_current, so the ID and VRM must be taken
        // before.
        const int row = m_model->AppendRow(m_current->ID(), m_current->VRM(), dateOfEvent);
        EnsureRowVisible(row);
        SetCounter();
        StartAdd();
    } catch (const AppError &error) {
        // The reload replaces the operator's entries with the stored ones; for other failures the
        // form stays as it was, and the save can be tried again.
        if (IsConcurrencyError(error))
            ReloadAfterConflict(u"Save"_s);
        else
            TellUserWarning(u"Unable to save this enquiry because:"_s, error.Description());
    } catch (...) {
        TellUserWarning(u"Unable to save this enquiry because:"_s, CurrentAppError().Description());
    }
}

// Asks only when something has changed. Any answer but Yes leaves the add or edit open with the
// entries intact; otherwise the enquiry selected in the list takes the form.
void frmVQ3::CancelAddEdit()
{
    if (!m_current) {
        ShowCurrentVQ3();
        return;
    }
    CopyFormToVQ3(*m_current);
    if (m_current->IsDirty()
        && AskUser(u"Do you want to discard these changes?"_s,
                   QString(),
                   MsgBoxStyle::YesNo,
                   MsgBoxAnswer::No)
               != MsgBoxAnswer::Yes)
        return;
    m_current->CancelEdit();
    ShowCurrentVQ3();
}

// Cancels without a question, because the operator has just refused the enquiry in the blacklist
// box.
void frmVQ3::CancelAndReset()
{
    if (m_current)
        m_current->CancelEdit();
    ShowCurrentVQ3();
    SetEditMode(VQ3EditMode::View);
}

void frmVQ3::cmdDelete_Click()
{
    const QString refused =
        u"You cannot delete this enquiry as it has already been prepared for sending."_s;
    // The date on the form saves a pointless question. The stored state is checked again below,
    // once the operator has confirmed.
    if (!ui->txtWhenPrepared->text().isEmpty()) {
        TellUser(refused, QString(), MsgBoxStyle::Information);
        return;
    }
    if (AskUser(u"Delete this Enquiry?"_s, QString(), MsgBoxStyle::YesNo, MsgBoxAnswer::No)
        != MsgBoxAnswer::Yes)
        return;
    try {
        // Deletes through a fresh copy instead of the one shown, which may be long out of date.
        // Null means that the failure has been told already.
        m_current = GetSelectedVQ3();
        if (!m_current)
            return;
        // A transmission run may have prepared it since it was shown.
        if (RefusedAsPrepared(refused))
            return;
        m_current->SetIsDeleted(true);
        {
            // A deletion that failed is not left marked.
            auto cancel = qScopeGuard([this] { m_current->CancelEdit(); });
            m_current->Apply();
            // Once the deletion is stored there is nothing to take back, so the guard is released.
            cancel.dismiss();
        }

        const int row = CurrentRow();
        {
            const QScopedValueRollback writing(m_writingGrid, true);
            // Removing the current row makes Qt move the selection on its own; the guard keeps
            // that from loading an enquiry halfway through.
            m_model->RemoveRow(row);
            // The next row moves up into the gap. With five rows and the last one (4) deleted,
            // min(4, 3) selects row 3. Deleting the only row gives -1, which selects nothing, and
            // the form is then emptied.
            SelectRow(std::min(row, m_model->rowCount() - 1));
        }
        SetCounter();
        if (ui->grdVQ3->isEnabled())
            ui->grdVQ3->setFocus();
        ShowCurrentVQ3();
    } catch (const AppError &error) {
        if (IsConcurrencyError(error))
            ReloadAfterConflict(u"Delete"_s);
        else
            TellUserWarning(u"Unable to delete this enquiry because:"_s, error.Description());
    } catch (...) {
        TellUserWarning(u"Unable to delete this enquiry because:"_s,
                        CurrentAppError().Description());
    }
}

// Changes only the copy in memory and the form; Save stores it. With both dates taken away the
// enquiry counts as unsent again.
void frmVQ3::cmdClearErrors_Click()
{
    if (!m_current || m_current->Errors().Count() == 0)
        return;
    if (AskUser(u"Do you want to clear the errors on this Enquiry?"_s,
                u"Note that you must save the Enquiry for the change to take effect."_s,
                MsgBoxStyle::YesNo,
                MsgBoxAnswer::No)
        != MsgBoxAnswer::Yes)
        return;
    m_current->SetToDeleteErrors();
    m_current->SetWhenPrepared(QVariant());
    m_current->SetWhenSent(QVariant());
    ui->lstErrors->clear();
}

// The word is set into the message, as in "Unable to Save the Enquiry". Needs a current enquiry;
// its entries are replaced by the stored values, the grid row is brought up to date, and the
// screen returns to view mode.
void frmVQ3::ReloadAfterConflict(const QString &operationWord)
{
    TellUser(u"Unable to "_s + operationWord
                 + u" the Enquiry because it has been modified by another user since you loaded "
                   "it."_s,
             u"The values changed by that user will be loaded."_s,
             MsgBoxStyle::Information);
    try {
        m_current->Load();
        m_model->UpdateRow(CurrentRow(), m_current->VRM(), DateOf(m_current->DateOfEvent()));
        ShowVQ3Details(VQ3EditMode::View, m_current);
        SetEditMode(VQ3EditMode::View);
    } catch (...) {
        TellUserWarning(u"Counld not get latest enquiry data because:"_s,
                        CurrentAppError().Description());
    }
}

// Refuses the close while the operator wants to keep unsaved changes; otherwise it releases the
// data and brings the main menu back. An error during the check is reported, and the screen closes
// all the same.
void frmVQ3::closeEvent(QCloseEvent *event)
{
    try {
        if (m_current) {
            // Only an open add or edit has entries in the form worth copying. In view mode the
            // form merely mirrors the enquiry, and copying it back could make it look changed.
            if (ui->cmdSave->isVisible())
                CopyFormToVQ3(*m_current);
            if (m_current->IsDirty()
                && AskUser(u"Discard the outstanding changes?"_s,
                           QString(),
                           MsgBoxStyle::YesNo,
                           MsgBoxAnswer::No)
                       == MsgBoxAnswer::No) {
                event->ignore();
                if (ui->cmdSave->isVisible())
                    ui->cmdSave->setFocus();
                return;
            }
        }
    } catch (...) {
        TellUserError(u"Error reported by the Vehicle Enquiries screen:"_s,
                      CurrentAppError().Description());
    }
    PreservePointer hourglass;
    hourglass.SetGlobalHourGlass();
    m_current.reset();
    m_list.Clear();
    m_blacklist.Clear();
    // The same window may be shown again; its first activation should then select a row and load
    // the enquiry as before.
    m_firstActivationDone = false;
    event->accept();
    ShowMainMenu();
}

// ------------------------------------------------------------ import and print

void frmVQ3::cmdImport_Click()
{
    const ScreenAtWork atWork(this);
    try {
        Enquirers all;
        all.SetDataSource(CurrentDatabase);
        all.Load();
        const bool singleEnquirer = all.Count() == 1;
        std::shared_ptr<Enquirer> enquirer;
        // An installation with a single enquirer needs no question. This is counted over all
        // enquirers, not over the user's own, and also decides whether the import uses a folder
        // marker.
        if (singleEnquirer) {
            enquirer = all.Item(1);
        } else {
            const QString chosen = PickEnquirer(this, EnquirerChoice::Import);
            // Nothing was picked, so the import ends quietly, before any logging begins.
            if (chosen.isEmpty())
                return;
            enquirer = PermittedEnquirers()->Find(chosen);
            if (!enquirer)
                throw AppError(AppErrorBase,
                               u"The Enquirer "_s + chosen + u" is not one of yours."_s,
                               u"frmVQ3.cmdImport_Click"_s);
        }
        if (enquirer->ImportFolder().isEmpty()) {
            TellUserWarning(u"There is no import folder defined for "_s + enquirer->Name());
            return;
        }

        TransmissionResults results;
        LogLines log;
        log.SetDataSource(CurrentDatabase);
        const QString processCode = u"VQ3IMP"_s;
        log.BeginLogging(processCode,
                         ProcessDescription(processCode),
                         CurrentUser ? CurrentUser->UserName() : QString());
        QStringList fileWarnings;
        const std::optional<QString> archived = ChooseAndImportFile(enquirer->ImportFolder(),
                                                                    enquirer->EnquirerId(),
                                                                    log,
                                                                    results,
                                                                    singleEnquirer,
                                                                    fileWarnings);
        // Closed before the report box opens, so the logged run does not include the time the
        // operator takes to read it.
        log.EndLogging();
        // The operator has been told why nothing could be chosen.
        if (!archived)
            return;

        const VQ3ImportReport report = ImportReport(results, *archived, fileWarnings);
        if (report.kind == VQ3ReportKind::Warning)
            TellUserWarning(report.prompt, report.detail);
        else
            TellUser(report.prompt, report.detail, MsgBoxStyle::Information);

        // The import shows windows and can take long, so the screen may have been destroyed
        // meanwhile; its members are touched only after this test. Without imported enquiries the
        // list has not changed and is left alone.
        if (results.VQ3sImported() > 0 && atWork.ScreenStillThere()) {
            FillUpGrid(QString(), VQ3Enquiries::SortOrder::DateOfEventThenVrm);
            FocusGrid();
        }
    } catch (...) {
        TellUserWarning(u"Error attempting import."_s, CurrentAppError().Description());
    }
}

// Lets the operator choose a file, imports it and moves it to the archive. It gives no value when
// the folder could not be used, an empty text when nothing was archived (cancelled, failed or
// incomplete), and otherwise the archived file. Details of the empty case are in results and
// fileWarnings.
std::optional<QString> frmVQ3::ChooseAndImportFile(const QString &importFolder,
                                                   const QString &enquirerId,
                                                   LogLines &log,
                                                   TransmissionResults &results,
                                                   bool singleEnquirer,
                                                   QStringList &fileWarnings)
{
    const QString folder = ResolveAppPath(importFolder);
    const QString folderRefusal = CheckFolderAccess(folder, true);
    if (!folderRefusal.isEmpty()) {
        TellUserWarning(u"Cannot access Enquirer import folder: "_s + folder,
                        folderRefusal + u"; no file of it can be imported until "_s
                            + FolderAccessToGive(folder));
        return std::nullopt;
    }
    // Nothing of the folder moves before the operator has chosen: a file
    // whose earlier import stored it all but left it there is offered like
    // any other, and its import, which knows it by its bytes, stores none
    // of it again and puts it away.

    // The marker proves that the chosen file lies in the enquirer's folder,
    // whatever path the operator took to it; it goes again however the
    // choice ends.
    QString markerName;
    // With one enquirer in the whole installation there is no other enquirer's folder to confuse,
    // so no marker is written and the check below is skipped.
    if (!singleEnquirer) {
        markerName = MarkerFileName(Clock::Now());
        WriteMarkerFile(AddTrailingBackslash(folder) + markerName);
    }
    // Runs on each way out of the function, before the caller reads results, so a marker that
    // could not be deleted still appears in the report.
    const auto removeMarker = qScopeGuard([&] {
        if (markerName.isEmpty())
            return;
        const QString failure = DeleteFileChecked(AddTrailingBackslash(folder) + markerName);
        if (!failure.isEmpty())
            results.AppendFatalVQ3ImportErrorMessage(u"Could not delete folder marker:"_s
                                                     + AddTrailingBackslash(folder) + failure);
    });

    const QString pattern = ImportFilePattern(ApplicationSettings::Instance().ImportFileType());
    // The dialog starts in the import folder with names beginning with VQ3: with *.csv as the
    // pattern, folder/VQ3*.csv. The filter uses the pattern alone, so files named otherwise can be
    // chosen too.
    const QString initialFile = StripTrailingBackslash(folder) + u"/VQ3"_s + pattern;
    const QString filter = u"Import files ("_s + pattern + u")|"_s + pattern;
    // A file that cannot be used leads to a message and back to the dialog. Only a cancelled
    // choice or an import that was attempted leaves the loop.
    for (;;) {
        // A name not valid UTF-8 comes back from the dialog as it showed it.
        const QString path = FileAsListed(
            ShowFileDialog(*m_dlgImport, 1, u"Import vehicle enquiries"_s, initialFile, filter));
        if (path.isEmpty()) {
            // Recorded in results because an empty text alone would not tell the caller a
            // cancelled choice from a failed import.
            results.SetUserCancelled(true);
            return QString();
        }
        if (!NamedFileExists(path)) {
            TellUserWarning(path + u" does not exist."_s);
            continue;
        }
        // Looks for the marker beside the chosen file. Comparing paths instead would refuse the
        // right folder when it is reached by another name, such as a mapped drive.
        if (!markerName.isEmpty() && !FileExists(ParentFolder(path) + markerName, false)) {
            TellUser(u"You cannot browse to a folder other than the one for the Enquirer."_s,
                     u"Its import folder is "_s
                         + QDir::toNativeSeparators(StripTrailingBackslash(folder))
                         + u". To import a file again that an earlier import moved to the "_s
                         + ArchiveFolderName
                         + u" folder, first move it back into the import folder."_s,
                     MsgBoxStyle::Information);
            continue;
        }
        // Opened once, for the import and the move into the archive alike: a
        // link or a pipe put at the name is refused, never followed or waited
        // on.
        const std::unique_ptr<ReadOnceFile> file = ReadOnceFile::AtPath(path);
        if (file->AccessDenied()) {
            TellUserWarning(file->Refusal() + u"; it has not been imported, and can be once "_s
                            + FileAccessToGive(file->Path()));
            continue;
        }
        if (!file->IsOpen()) {
            TellUserWarning(ImportFileRefusal(*file));
            continue;
        }
        // Works on the file opened above, not on its name, so what is imported is also what is put
        // away.
        ImportedFileOutcome outcome =
            ImportVQ3FromFile(*file, MakeProgressWindow(), log, false, results, enquirerId);
        // The unattended runs import every file of the folder: one left there
        // would be imported, and its enquiries sent, a second time. A file
        // still being written stays, for the next import to read on.
        if (!results.FatalVQ3ImportErrorMessage().isEmpty() || results.UserCancelled()
            || outcome.state != ImportedFileOutcome::State::Whole) {
            fileWarnings = outcome.warnings;
            return QString();
        }
        // Archiving reports into results of its own, so that its failure can be worded below
        // together with the number of enquiries already stored.
        TransmissionResults archiving;
        const QString archived = PutImportedFileAway(*file, outcome, log, archiving);
        // Read again after the archiving, which is handed the outcome and may have changed its
        // warnings.
        fileWarnings = outcome.warnings;
        // The enquiries are stored by now, so the message gives their number: with 12 imported it
        // begins "12 Enquiries were imported, but the file could not be moved".
        if (archived.isEmpty() && outcome.state == ImportedFileOutcome::State::Whole)
            results.AppendFatalVQ3ImportErrorMessage(
                QString::number(results.VQ3sImported())
                + u" Enquiries were imported, but the file could not be moved to the archive: "_s
                + archiving.FatalVQ3ImportErrorMessage());
        return archived;
    }
}

void frmVQ3::cmdPrint_Click()
{
    const ScreenAtWork atWork(this);
    try {
        if (m_model->Listing().Count() == 0) {
            TellUser(
                u"There are no enquiries to be printed."_s, QString(), MsgBoxStyle::Information);
            return;
        }
        // The chooser gets the shown enquiry as well as the list. m_current can be null here, for
        // example after a failed load.
        ChoosePrintForVQ3(this, m_current, m_list);
        // Printing may have put m_list into another order than the grid's. A new search brings
        // both together again, provided the screen has outlived the print dialog.
        if (atWork.ScreenStillThere() && m_list.Resorted())
            cmdSearch_Click();
    } catch (...) {
        TellUserWarning(u"Could not setup printing:"_s, CurrentAppError().Description());
    }
}

} // namespace Quarn
