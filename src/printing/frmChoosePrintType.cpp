/*
 * Asks the user which records to print, prints them through a PrinterOfData and tells where they
 * went. One of the SetFor methods has to name the kind of record, the current record and the list
 * before Print. Print turns the radio buttons into a choice, and PrintChosenDocuments gathers the
 * records, checks the output files, logs responses and statements, and prints. Printing runs
 * inside the button click: the printer reports back through OnPrintingProgress, which lets waiting
 * events run. That is how Cancel, Esc or the close box can set m_choice to Cancelled, which stops
 * the print.
 */
#include "printing/frmChoosePrintType.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/LoggingGlobals.h"
#include "platform/ApplicationPrinter.h"
#include "platform/Clock.h"
#include "printing/HelpConstants.h"
#include "printing/PrinterOfData.h"
#include "printing/ReportFormat.h"
#include "printing/ReportLogo.h"
#include "printing/ReportSurface.h"
#include "printing/ShowPrinters.h"
#include "records/DebitStatements.h"
#include "records/ListFilters.h"
#include "records/VQ3Enquiries.h"
#include "records/VQ7Responses.h"
#include "reference/Enquirers.h"
#include "reference/User.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/SysParameters.h"
#include "ui_frmChoosePrintType.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QResizeEvent>

using namespace Qt::StringLiterals;

namespace Quarn {

namespace {

// The longest list whose option keeps its plain look: 20 records are not marked, 21 are.
constexpr qsizetype LongList = 20;

// The enquirers whose records the logged-on user may see, besides those
// without an enquirer.
QStringList PermittedEnquirerIds()
{
    // With no user logged on the list is empty, and IsPermitted then lets through only records
    // without an enquirer.
    if (!CurrentUser)
        return {};
    return EnquirerIdsFromText(CurrentUser->Enquirers()->GetEnquirerIdsAsString());
}

// Ids are compared without regard to case, so an id written in other capitals still counts as the
// user's.
bool IsPermitted(const QString &enquirerId, const QStringList &permitted)
{
    return enquirerId.isEmpty() || permitted.contains(enquirerId, Qt::CaseInsensitive);
}

// "stopped after 5 of 25".
QString StoppedText(const PrinterOfData::Output &output)
{
    return u"stopped after "_s + QString::number(output.recordsPrinted) + u" of "_s
           + QString::number(output.recordsToPrint);
}

// Where a line may be broken: after a blank or a mark that ends a part of a
// file name or a folder.
bool IsBreakAfter(QChar character)
{
    return character.isSpace() || character == u'/' || character == u'\\' || character == u'-'
           || character == u'_' || character == u'.' || character == u',';
}

// The line broken into lines no wider than the width, so that nothing of it
// is cut: at a blank or a mark where one lies in the second half of a line,
// else where the width is reached. The lines put together are the line.
QStringList WrapToWidth(const QString &line, const QFontMetrics &metrics, int width)
{
    // Each round takes at least one character off, so the loop ends even where a single character
    // is wider than the width. An empty line comes back as one empty line, which keeps blank lines
    // in the text.
    QStringList lines;
    QString rest = line;
    while (metrics.horizontalAdvance(rest) > width && rest.size() > 1) {
        qsizetype fits = 1;
        while (fits < rest.size() && metrics.horizontalAdvance(rest.left(fits + 1)) <= width)
            ++fits;
        qsizetype cut = fits;
        // Looks back from the longest beginning that fits. With fits at 20, the cuts tried are 20
        // down to 11: a mark as the 15th character gives a cut of 15, while a mark as the 8th is
        // passed over and the line is cut at 20, so that no line ends up very short.
        for (qsizetype at = fits; at > fits / 2; --at)
            if (IsBreakAfter(rest.at(at - 1))) {
                cut = at;
                break;
            }
        // A blank a line breaks at stays at its end, unseen.
        lines.append(rest.left(cut));
        rest = rest.mid(cut);
    }
    lines.append(rest);
    return lines;
}

} // namespace

frmChoosePrintType::frmChoosePrintType(QWidget *owner)
    : QDialog(owner)
    , ui(std::make_unique<Ui::frmChoosePrintType>())
{
    ui->setupUi(this);
    // CustomizeWindowHint turns off the default window decorations, so the dialog has just the
    // title and the close box named here.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor(246, 246, 244));
    setPalette(background);
    setAutoFillBackground(true);

    // The order of these entries has to stay in step with PeriodIndex: Print casts the row number
    // straight to that type, and the click handler casts ThisWeek back to a row.
    ui->cboVq7Selection->addItems(
        {u"this week"_s, u"last week"_s, u"this month"_s, u"last month"_s});
    // No row is current until a period option is clicked, so the index Print reads before that is
    // -1.
    ui->cboVq7Selection->setCurrentIndex(-1);
    ui->picLogo->setPixmap(QPixmap::fromImage(ReportLogo()));
    ShowPrinterName();
    SetFormHelpContext(this, HelpContext::PrintOptions);

    connect(ui->cmdOk, &QPushButton::clicked, this, &frmChoosePrintType::cmdOk_Click);
    connect(ui->cmdChangePrinter,
            &QPushButton::clicked,
            this,
            &frmChoosePrintType::cmdChangePrinter_Click);
    connect(ui->cmdCancel, &QPushButton::clicked, this, &frmChoosePrintType::cmdCancel_Click);
    // All five options are connected, not just the two with a period, because leaving a period
    // option has to hide the box again. The clicked signal comes from the user's clicks and not
    // from setChecked, so the SetFor methods do not run the handler.
    for (QRadioButton *option : {ui->optWhatToPrintVq7_0,
                                 ui->optWhatToPrintVq7_1,
                                 ui->optWhatToPrintVq7_2,
                                 ui->optWhatToPrintVq7_3,
                                 ui->optWhatToPrintVq7_4})
        connect(option, &QRadioButton::clicked, this, &frmChoosePrintType::optWhatToPrintVq7_Click);
}

frmChoosePrintType::~frmChoosePrintType()
{
    // A file chosen here was for the prints of this dialog.
    ForgetChosenPrintFile();
}

// The dialog keeps a pointer to the list, not a copy, so the list has to outlive every print made
// from here. The same holds for SetForVQ7 and SetForDebs.
void frmChoosePrintType::SetForVQ3(const std::shared_ptr<VQ3> &current, VQ3Enquiries &list)
{
    m_currentEnquiry = current;
    m_enquiries = &list;
    m_recordKind = RecordKind::Enquiries;
    // Without a current enquiry there is nothing selected to print.
    if (!current) {
        ui->optWhatToPrintVq3_0->setEnabled(false);
        ui->optWhatToPrintVq3_1->setChecked(true);
    }
    ui->fraPrintWhat_1->show();
}

void frmChoosePrintType::SetForVQ7(const std::shared_ptr<VQ7> &current, VQ7Responses &list)
{
    m_currentResponse = current;
    m_responses = &list;
    m_recordKind = RecordKind::Responses;
    if (!current) {
        ui->optWhatToPrintVq7_0->setEnabled(false);
        ui->optWhatToPrintVq7_1->setChecked(true);
    }
    // Each response prints as its own document, so a long list is marked before the user picks it.
    // SetForVQ3 has no such mark: its whole list goes out as one document.
    MarkLongList(ui->optWhatToPrintVq7_1, list.Count());
    ui->fraPrintWhat_2->show();
}

void frmChoosePrintType::SetForDebs(const std::shared_ptr<DebitStatement> &current,
                                    DebitStatements &list)
{
    m_currentStatement = current;
    m_statements = &list;
    m_recordKind = RecordKind::Statements;
    if (!current) {
        ui->optWhatToPrintDeb_0->setEnabled(false);
        ui->optWhatToPrintDeb_1->setChecked(true);
    }
    MarkLongList(ui->optWhatToPrintDeb_1, list.Count());
    ui->fraPrintWhat_3->show();
}

// Turns the option red and adds the count to its text. The count is appended to whatever the text
// is, so this is meant to run once for an option.
void frmChoosePrintType::MarkLongList(QRadioButton *option, qsizetype count)
{
    if (count <= LongList)
        return;
    option->setStyleSheet(u"color: rgb(255, 0, 0);"_s);
    option->setText(option->text() + u" ("_s + FormatNumberText(count, 0, u"#,##0"_s)
                    + u" pages)"_s);
}

// The two period options share one combo box, which is moved to the row of the option that is
// checked. For the other three it is hidden.
void frmChoosePrintType::optWhatToPrintVq7_Click()
{
    // Choosing a period option always starts again from "this week".
    QWidget *beside = nullptr;
    if (ui->optWhatToPrintVq7_3->isChecked())
        beside = ui->optWhatToPrintVq7_3;
    else if (ui->optWhatToPrintVq7_4->isChecked())
        beside = ui->optWhatToPrintVq7_4;
    if (!beside) {
        ui->cboVq7Selection->hide();
        return;
    }
    ui->cboVq7Selection->setCurrentIndex(static_cast<int>(PeriodIndex::ThisWeek));
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    // Only the row is used; the other three values are there because getItemPosition fills all
    // four. The position has to be read from the option, since the box may still sit beside the
    // other one.
    ui->layoutVq7->getItemPosition(
        ui->layoutVq7->indexOf(beside), &row, &column, &rowSpan, &columnSpan);
    // Taking the box out of the layout neither deletes nor hides it; it stays a child of its
    // parent and can be added again at once.
    ui->layoutVq7->removeWidget(ui->cboVq7Selection);
    ui->layoutVq7->addWidget(ui->cboVq7Selection, row, 1);
    ui->cboVq7Selection->show();
}

// Reads the radio buttons of the kind set by a SetFor method. The last option of responses and of
// statements is not tested: when none of those before it is checked, the answer is Summary.
PrintChoice frmChoosePrintType::ChoiceOfKind() const
{
    switch (m_recordKind) {
    case RecordKind::Enquiries:
        return ui->optWhatToPrintVq3_0->isChecked() ? PrintChoice::Selected
                                                    : PrintChoice::WholeList;
    case RecordKind::Responses:
        if (ui->optWhatToPrintVq7_0->isChecked())
            return PrintChoice::Selected;
        if (ui->optWhatToPrintVq7_1->isChecked())
            return PrintChoice::WholeList;
        if (ui->optWhatToPrintVq7_2->isChecked())
            return PrintChoice::Today;
        if (ui->optWhatToPrintVq7_3->isChecked())
            return PrintChoice::Received;
        return PrintChoice::Summary;
    case RecordKind::Statements:
        if (ui->optWhatToPrintDeb_0->isChecked())
            return PrintChoice::Selected;
        if (ui->optWhatToPrintDeb_1->isChecked())
            return PrintChoice::WholeList;
        return PrintChoice::Summary;
    // No SetFor method was called, so the switch is left for the throw below, which cmdOk_Click
    // shows to the user.
    case RecordKind::None:
        break;
    }
    throw AppError(AppErrorOffset::General, u"No document printer selection defined"_s);
}

// Catches what is thrown outside the try block of PrintChosenDocuments, such as the error of
// ChoiceOfKind. Qt does not support exceptions passing from a slot through its event loop, so
// nothing may leave here.
void frmChoosePrintType::cmdOk_Click()
{
    try {
        Print();
    } catch (...) {
        TellUserError(CurrentAppError().Description());
    }
}

void frmChoosePrintType::cmdChangePrinter_Click()
{
    // Choosing a printer prints nothing: Print does, once.
    if (ShowPrinter(this))
        ShowPrinterName();
}

// During a print this only leaves a request, which OnPrintingProgress hands to the printer at its
// next report; the dialog stays open, because the print is still running in it. Otherwise the
// dialog closes.
void frmChoosePrintType::cmdCancel_Click()
{
    m_choice = PrintChoice::Cancelled;
    if (!m_printing)
        QDialog::reject();
}

void frmChoosePrintType::reject()
{
    // Escape while printing asks the print to stop, as Cancel does.
    cmdCancel_Click();
}

void frmChoosePrintType::closeEvent(QCloseEvent *event)
{
    // The close box is refused while printing, since Print has yet to return into this object, but
    // it counts as a request to stop. When idle, QDialog::closeEvent goes on to reject and so to
    // cmdCancel_Click.
    if (m_printing) {
        m_choice = PrintChoice::Cancelled;
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void frmChoosePrintType::Print()
{
    // Setting m_choice anew also wipes a Cancelled left by an earlier stopped print, which would
    // otherwise stop this one at its first report.
    m_choice = ChoiceOfKind();
    const PeriodIndex index = m_recordKind == RecordKind::Responses
                                  ? static_cast<PeriodIndex>(ui->cboVq7Selection->currentIndex())
                                  : PeriodIndex::NoPeriod;
    PrintChosenDocuments(m_choice, index);
}

// Works from its own copy of the choice, so a Cancel that overwrites m_choice halfway does not
// change which records are gathered or how they are printed.
void frmChoosePrintType::PrintChosenDocuments(PrintChoice choice, PeriodIndex index)
{
    // The printer is made at the first print and kept for later ones. Its listener holds this
    // dialog's address, and the cancel reference it passes on is how the answer gets back to the
    // printer.
    if (!m_printer) {
        m_printer = std::make_unique<PrinterOfData>();
        m_printer->SetPrintingProgressListener(
            [this](qint32 &progress, QString &title, qint32 &rows, qint32 &row, bool &cancel) {
                OnPrintingProgress(progress, title, rows, row, cancel);
            });
    }
    m_printer->SetLogo(ui->picLogo->pixmap().toImage());
    // Checked before anything is gathered or logged: a printer that cannot
    // print is said once, and nothing is printed.
    const QString unusable = m_printer->UnusablePrinterReason();
    // This return comes before SetPrinting(true), so there are no controls to give back.
    if (!unusable.isEmpty()) {
        // What an earlier print wrote is not what this one did.
        ForgetWherePrinted();
        SetStatus(unusable);
        TellUserWarning(unusable,
                        u"Choose a printer with Another Printer, or there the printer \"Print to "
                        "File (PDF)\" and an output file, then Print again."_s);
        return;
    }
    // Has to come before UpdateControls, which reads m_printing and also lets events run: a Cancel
    // or close arriving there must already count as a request to stop and not close the dialog.
    SetPrinting(true);
    UpdateControls();
    try {
        SysParameters parameters;
        parameters.SetDataSource(CurrentDatabase);
        parameters.Load();
        const PrintPeriod period = PeriodOfChoice(choice, index, Clock::Today());
        // The party name and the date range have to be set before BeginPrintLog, which reads both
        // back from the printer for its first line.
        m_printer->SetPartyName(parameters.PartyName());
        m_printer->SetDateRange(DateRangeText(period));
        switch (m_recordKind) {
        case RecordKind::Enquiries: {
            VQ3Enquiries *list = nullptr;
            // The variable own looks unused but keeps a list built for this print alive until the
            // print is over; list is a bare pointer into it, or to the window's list when own is
            // null.
            const auto own = EnquiriesToPrint(choice, list);
            // Any other choice prints nothing, and the dialog goes back to
            // waiting as the printer would have sent it.
            if (!list)
                throw AppError(AppErrorOffset::General, u"Nothing to print"_s);
            if (!MayWriteFiles(1)) {
                StopBeforePrinting();
                return;
            }
            m_printer->PrintVehicleEnquiries(*list);
            break;
        }
        case RecordKind::Responses: {
            VQ7Responses *list = nullptr;
            const auto own = ResponsesToPrint(choice, period, list);
            // Asked before the log is begun, so a print the user turns down here leaves no log
            // entry.
            if (!MayWriteFiles(DocumentsOf(choice, list->Count()))) {
                StopBeforePrinting();
                return;
            }
            const auto log = BeginPrintLog(u"VQ7PRN"_s, list->Count(), choice);
            if (choice == PrintChoice::Summary)
                m_printer->PrintVehicleResponseSummary(*list);
            else
                m_printer->PrintVehicleResponses(*list);
            EndPrintLog(*log);
            break;
        }
        case RecordKind::Statements: {
            DebitStatements *list = nullptr;
            const auto own = StatementsToPrint(choice, period, list);
            if (!MayWriteFiles(DocumentsOf(choice, list->Count()))) {
                StopBeforePrinting();
                return;
            }
            const auto log = BeginPrintLog(u"DEBPRN"_s, list->Count(), choice);
            if (choice == PrintChoice::Summary)
                m_printer->PrintDebitStatementSummary(*list);
            else
                m_printer->PrintDebitStatements(*list);
            EndPrintLog(*log);
            break;
        }
        case RecordKind::None:
            break;
        }
    } catch (...) {
        // After a print that ends normally the controls come back through the Finished report. An
        // exception can skip that report, so they are given back here.
        TellUserError(u"Error getting and printing"_s, CurrentAppError().Description());
        SetPrinting(false);
        UpdateControls();
    }
}

// Sets list to what is to be printed and returns the owner of a list made for it, or null when the
// window's own list is used. A choice other than these two leaves list as it was, null, which the
// caller turns into an error.
std::unique_ptr<VQ3Enquiries> frmChoosePrintType::EnquiriesToPrint(PrintChoice choice,
                                                                   VQ3Enquiries *&list)
{
    std::unique_ptr<VQ3Enquiries> own;
    if (choice == PrintChoice::Selected) {
        own = std::make_unique<VQ3Enquiries>();
        own->Add(m_currentEnquiry);
        list = own.get();
    } else if (choice == PrintChoice::WholeList) {
        // This works on the window's own list, not on a copy.
        m_enquiries->ReloadAndSortForPrinting();
        list = m_enquiries;
    }
    return own;
}

std::unique_ptr<VQ7Responses> frmChoosePrintType::ResponsesToPrint(PrintChoice choice,
                                                                   const PrintPeriod &period,
                                                                   VQ7Responses *&list)
{
    auto own = std::make_unique<VQ7Responses>();
    if (choice == PrintChoice::Selected) {
        own->Add(m_currentResponse);
    } else if (choice == PrintChoice::WholeList) {
        // The window's list is lent, so null is returned as its owner and the empty list made
        // above is dropped.
        list = m_responses;
        return nullptr;
    } else {
        // Today, Received and Summary all come here and differ only in the period. Everything
        // received in the period is loaded first, and only the responses this user may see are
        // carried over.
        VQ7Responses received;
        received.SetDataSource(CurrentDatabase, ApplicationSettings::Instance().RunInTestMode());
        received.LoadByWhenReceived(period.from, period.to);
        const QStringList permitted = PermittedEnquirerIds();
        for (const auto &response : received)
            if (IsPermitted(response->EnquirerId(), permitted))
                own->Add(response);
        // The user is told, but the empty list is still returned and the print goes on with no
        // records.
        if (own->Count() == 0)
            TellUser(u"There were no Responses received between "_s + PeriodDayText(period.from)
                         + u" and "_s + PeriodDayText(period.to),
                     QString(),
                     MsgBoxStyle::Information);
    }
    // The address stays good after the return: moving the unique_ptr to the caller does not move
    // the list it owns.
    list = own.get();
    return own;
}

// Works as ResponsesToPrint does, except that the permitted enquirers are handed to the load
// itself, so there is no filtering afterwards.
std::unique_ptr<DebitStatements> frmChoosePrintType::StatementsToPrint(PrintChoice choice,
                                                                       const PrintPeriod &period,
                                                                       DebitStatements *&list)
{
    auto own = std::make_unique<DebitStatements>();
    if (choice == PrintChoice::Selected) {
        own->Add(m_currentStatement);
    } else if (choice == PrintChoice::WholeList) {
        list = m_statements;
        return nullptr;
    } else {
        own->SetDataSource(CurrentDatabase, ApplicationSettings::Instance().RunInTestMode());
        own->LoadByChargePeriodStart(period.from, period.to, PermittedEnquirerIds());
        if (own->Count() == 0)
            TellUser(u"There were no statements received between "_s + PeriodDayText(period.from)
                         + u" and "_s + PeriodDayText(period.to),
                     QString(),
                     MsgBoxStyle::Information);
    }
    list = own.get();
    return own;
}

// Returns the open log, which the caller keeps through the print and then gives to EndPrintLog.
// The count is of records, not of documents or pages: a summary of 25 responses is logged as 25
// and as a summary.
std::unique_ptr<LogLines>
frmChoosePrintType::BeginPrintLog(const QString &processCode, qsizetype count, PrintChoice choice)
{
    auto log = std::make_unique<LogLines>();
    log->SetDataSource(CurrentDatabase);
    log->BeginLogging(processCode,
                      ProcessDescription(processCode),
                      CurrentUser ? CurrentUser->UserName() : QString());
    log->AddToLog(LogLines::InformationLevel,
                  u"Printing "_s + QString::number(count) + u" in range "_s + m_printer->DateRange()
                      + u" for "_s + m_printer->PartyName());
    log->AddToLog(LogLines::InformationLevel,
                  u"Printing "_s
                      + (choice == PrintChoice::Summary ? u"summary"_s : u"individually"_s));
    return log;
}

// Has to run after the print, as it reads the printer's last output. A stopped print gets one more
// line, such as "Printing stopped after 5 of 25", before the log is ended.
void frmChoosePrintType::EndPrintLog(LogLines &log)
{
    const PrinterOfData::Output &output = m_printer->LastOutput();
    if (output.stopped)
        log.AddToLog(LogLines::InformationLevel, u"Printing "_s + StoppedText(output));
    log.EndLogging();
}

// Called by the printer in the middle of its work, so what is done here holds up the print until
// it returns.
void frmChoosePrintType::OnPrintingProgress(qint32 progress,
                                            const QString &reportTitle,
                                            qint32 rowsToPrint,
                                            qint32 rowBeingPrinted,
                                            bool &cancelPrinting)
{
    switch (progress) {
    case PrinterOfData::Preparing:
        SetStatus(u"Preparing to print "_s + reportTitle);
        break;
    case PrinterOfData::Printing:
        SetStatus(u"Printing "_s + reportTitle + u" - "_s + QString::number(rowBeingPrinted)
                  + u" of "_s + QString::number(rowsToPrint));
        break;
    case PrinterOfData::Finished:
        // The order matters: m_printing is cleared before UpdateControls reads it, and
        // ShowWherePrinted comes before ShowPrinterName because it may forget the chosen file,
        // which puts the application printer back to the one whose name is then shown.
        SetPrinting(false);
        UpdateControls();
        ShowWherePrinted(reportTitle);
        ShowPrinterName();
        break;
    default:
        break;
    }
    // Lets a click on Cancel, Esc or the close box through while printing;
    // one that came meanwhile stops the print after the record in hand.
    QCoreApplication::processEvents();
    // Read after the events have run, so that a click handled just now takes effect with this
    // report and not the next.
    cancelPrinting = m_choice == PrintChoice::Cancelled;
}

// Calling it again with the same value changes nothing: m_stopControls is made only when there is
// none yet, and resetting an empty one does nothing.
void frmChoosePrintType::SetPrinting(bool printing)
{
    m_printing = printing;
    if (!printing)
        m_stopControls.reset();
    else if (!m_stopControls)
        m_stopControls.emplace(this, std::initializer_list<QAbstractButton *>{ui->cmdCancel});
}

void frmChoosePrintType::UpdateControls()
{
    QWidget *frames[] = {ui->fraPrintWhat_1, ui->fraPrintWhat_2, ui->fraPrintWhat_3};
    const auto kind = static_cast<int>(m_recordKind);
    // The number of the kind picks its frame, so the values of RecordKind have to follow the order
    // of the frames: 1 enquiries, 2 responses, 3 statements. A kind outside that range touches no
    // frame.
    if (kind >= 1 && kind <= 3)
        frames[kind - 1]->setEnabled(!m_printing);
    ui->cmdOk->setEnabled(!m_printing);
    ui->cmdChangePrinter->setEnabled(!m_printing);
    // Lets the changed controls be painted before the work goes on. Clicks already waiting are
    // handled here too, so callers set m_printing first.
    QCoreApplication::processEvents();
}

qsizetype frmChoosePrintType::DocumentsOf(PrintChoice choice, qsizetype records)
{
    // Each response or statement is a document of its own; a summary is one.
    return choice == PrintChoice::Summary ? 1 : records;
}

// Answers whether the print may go ahead. Without a chosen file there is nothing to check. One
// document goes to the file itself, while 25 documents are checked under 25 names, numbered 1 to
// 25 by DocumentFileName.
bool frmChoosePrintType::MayWriteFiles(qsizetype documents)
{
    const QString file = ChosenPrintFile();
    if (file.isEmpty())
        return true;
    QStringList targets;
    if (documents <= 1)
        targets.append(file);
    else
        for (qsizetype number = 1; number <= documents; ++number)
            targets.append(DocumentFileName(file, static_cast<int>(number)));
    // A file that cannot be written is said once, before anything prints:
    // printing would fail on every step of its pages.
    QStringList existing;
    // The first file that cannot be written ends the check, so the question about printing over
    // files is put only when every target can be written.
    for (const QString &target : std::as_const(targets)) {
        const QFileInfo entry(target);
        if (const QString why = WhyFileCannotBeWritten(entry); !why.isEmpty()) {
            TellUserWarning(u"The file "_s + QDir::toNativeSeparators(target)
                                + u" cannot be printed to: "_s + why + u"."_s,
                            u"Nothing was printed. Move it away, or choose another file with "
                            "Another Printer, then Print again."_s);
            return false;
        }
        if (entry.exists())
            existing.append(target);
    }
    if (existing.isEmpty())
        return true;
    const QString prompt = existing.size() == 1
                               ? u"The file "_s + existing.constFirst() + u" already exists."_s
                               : QString::number(existing.size())
                                     + u" of the files to be printed already exist, the first "_s
                                     + existing.constFirst() + u"."_s;
    // One question covers all the existing files, and anything but Yes stops the print.
    return AskUser(prompt,
                   u"Print over them? No prints nothing: choose another file with Another "
                   "Printer."_s,
                   MsgBoxStyle::YesNo,
                   MsgBoxAnswer::No)
           == MsgBoxAnswer::Yes;
}

// Takes back SetPrinting(true) when the print is given up before the printer has started, as no
// Finished report will come to do it.
void frmChoosePrintType::StopBeforePrinting()
{
    SetPrinting(false);
    UpdateControls();
}

// Builds the text from the printer's last output: files first, else the printer's name if any
// document went out, else that nothing was printed. Five files after a stop read as the title,
// "stopped after 5 of 25:", then the first and last file name with "(5 files)", then the folder.
void frmChoosePrintType::ShowWherePrinted(const QString &reportTitle)
{
    const PrinterOfData::Output &output = m_printer->LastOutput();
    // A print the user stopped says so first: what it printed is only part.
    QString text = output.stopped ? reportTitle + u" "_s + StoppedText(output) + u":\n"_s
                                  : reportTitle + u" "_s;
    if (!output.files.isEmpty()) {
        // A file chosen for this print has had its print.
        ForgetChosenPrintFile();
        const QFileInfo first(output.files.constFirst());
        text += u"printed to "_s + first.fileName();
        if (output.files.size() > 1)
            text += u" to "_s + QFileInfo(output.files.constLast()).fileName() + u" ("_s
                    + QString::number(output.files.size()) + u" files)"_s;
        text += u"\nin "_s + QDir::toNativeSeparators(first.absolutePath());
    } else if (output.documents > 0) {
        text += u"printed on "_s + output.printerName;
    } else {
        // A stopped print keeps its title and count in front; otherwise the title is dropped and
        // the sentence stands alone.
        text = output.stopped ? text + u"nothing was printed"_s : u"Nothing was printed"_s;
    }
    // The unbroken text is kept, because ShowStatus has to wrap it afresh for each new width; the
    // tooltip shows it whole.
    m_printed = text;
    ui->lblPrinted->setToolTip(text);
    ui->lblPrinted->show();
    ShowStatus();
}

void frmChoosePrintType::ForgetWherePrinted()
{
    m_printed.clear();
    ui->lblPrinted->setToolTip(QString());
    ui->lblPrinted->hide();
    ShowStatus();
}

// Also replaces the last "Printing 5 of 25" on the status line once a print has finished.
void frmChoosePrintType::ShowPrinterName()
{
    const QString name = ApplicationPrinterName();
    SetStatus(name.isEmpty() ? u"No printer is installed"_s : u"Using printer: "_s + name);
}

void frmChoosePrintType::SetStatus(const QString &text)
{
    m_status = text;
    ui->lblPrinterName->setToolTip(text);
    ShowStatus();
}

// Wraps from m_status and m_printed, never from the labels' own text, so breaks made for an
// earlier width do not pile up.
void frmChoosePrintType::ShowStatus()
{
    // Both lines span the dialog; the printer's line is never hidden, so its
    // width is the one both wrap to even while the other is still hidden.
    const int width = ui->lblPrinterName->width();
    for (const auto &[label, text] :
         {std::pair{ui->lblPrinterName, m_status}, std::pair{ui->lblPrinted, m_printed}}) {
        // With no width to wrap to, WrapToWidth would put each character on its own line, so the
        // text is set as it is.
        if (width <= 0) {
            label->setText(text);
            continue;
        }
        QStringList lines;
        // Split at its own line breaks first, so that the folder keeps its separate line and each
        // part is wrapped by itself.
        for (const QString &line : text.split(u'\n'))
            lines += WrapToWidth(line, label->fontMetrics(), width);
        label->setText(lines.join(u'\n'));
    }
}

void frmChoosePrintType::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // How much fits on a line depends on the width, so both texts are wrapped again after each
    // change of size.
    ShowStatus();
}

} // namespace Quarn
