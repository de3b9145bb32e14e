#pragma once

#include "ScreenFixture.h"
#include "ScriptedMessagePresenter.h"
#include "foundation/FormRegistry.h"
#include "foundation/GlobalDeclarations.h"
#include "printing/CompiledHelpFile.h"
#include "printing/HelpWindow.h"
#include "records/DebitStatement.h"
#include "records/VQ3.h"
#include "records/VQ7.h"
#include "reference/UserGroup.h"
#include "screens/admin/AdminForms.h"
#include "screens/admin/frmSelectEnquirer.h"
#include "screens/control/ControlForms.h"
#include "screens/operator/OperatorForms.h"
#include "screens/operator/frmInfo.h"
#include "screens/operator/frmMessage.h"
#include "screens/operator/frmProgress.h"
#include "screens/operator/frmWorkInProgress.h"
#include "store/LogLines.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QList>
#include <QSize>
#include <QString>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <functional>

namespace Quarn {

using namespace Qt::StringLiterals;

// The two screens every window is checked on.
inline const QSize SmallScreen(1024, 768);
inline const QSize WideScreen(1280, 800);

// The stored values that fill the screens, and many rows. The database's
// columns are texts of any length: each value is as long as the most its
// field stores, that is the most the program takes in for it (the enquiry
// import and the keyed enquiry, the enquirer download) or hands on for it
// (the response and statement export records), in capitals, the widest
// letters the server sends.
struct LongValues
{
    static inline const QString EnquirerId = QStringLiteral("ZZ999");
    // 40 characters, the most an enquirer's name holds.
    static inline const QString EnquirerName =
        QStringLiteral("NORTHAMPTONSHIRE COUNTY COUNCIL PARKING ");
    // The enquiry reference: 20 characters.
    static inline const QString Reference20 = QStringLiteral("PCN/WM2016/000123456");
    // The statement reference: 35 characters.
    static inline const QString Reference35 = QStringLiteral("DEBSTA/2016/05/NORTHAMPTON/00012345");
    // The bank accounts' names: 35 characters, with many of the widest
    // capitals, M and W, as real names have them.
    static inline const QString AccountName = QStringLiteral("WEMBWORTHY MEMORIAL WARDENS ACCOUNT");
    // A reason's description: 50 characters, as the enquirer download keeps.
    static inline const QString ReasonDescription =
        QStringLiteral("PENALTY CHARGE NOTICE FOR A CONTRAVENTION IN CPZS");
    // The vehicle: make 20, model 25, colour 14, taxation class 25, VIN 17,
    // engine capacity 5 and seating capacity 3 characters.
    static inline const QString Make = QStringLiteral("MERCEDES-BENZ TRUCKS");
    static inline const QString Model = QStringLiteral("SPRINTER 313 CDI LWB HIGH");
    static inline const QString Colour = QStringLiteral("MULTI-COLOURED");
    static inline const QString TaxationCategory = QStringLiteral("PRIVATE/LIGHT GOODS (PLG)");
    static inline const QString Vin = QStringLiteral("WDB9066331S123456");
    static inline const QString EngineCapacity = QStringLiteral("12000");
    static inline const QString SeatingCapacity = QStringLiteral("999");
    // A private keeper: title 10, surname and forename 30 characters each
    // (the name lines of the export record), with many of the widest
    // capitals, M and W, as real names have them: a box as wide as 30
    // average capitals cuts them.
    static inline const QString Title = QStringLiteral("WING CMDR.");
    static inline const QString Surname = QStringLiteral("MACKWORTH-WOMERSLEY-MONTGOMERY");
    static inline const QString Forename = QStringLiteral("MAXWELL WILLIAM MONTAGU MERWIN");
    // A company keeper: 70 characters, the export's full name.
    static inline const QString CompanyName =
        QStringLiteral("NORTHAMPTONSHIRE AND MILTON KEYNES VEHICLE LEASING AND CONTRACT HIRE L");
    // The address: four lines and the town of 30 characters each, M and W
    // heavy as the names, and a post code of 8.
    static inline const QStringList Address{QStringLiteral("WOMBWELL MEWS WARMWELL MEADOWS"),
                                            QStringLiteral("MAWGAN WAY, WEMBWORTHY MEADOWS"),
                                            QStringLiteral("MOWBRAY WAY, WOMBOURNE MEADOWS"),
                                            QStringLiteral("MUSWELL WOOD, WEMBLEY MIDDLESX")};
    static inline const QString Town = QStringLiteral("WEST MALLING, WOMBWELL MOWBRAY");
    static inline const QString PostCode = QStringLiteral("WM12 3MW");
    // A message of the server, as long as they come.
    static inline const QString ServerMessage = QStringLiteral(
        "The keeper's record is held under review by the registration office until the "
        "dispute about the date of the change of keeper is settled");
    // A log line that holds two errors, one a line, as the import logs them.
    static inline const QString TwoErrors =
        QStringLiteral("Line 123: WM12ABC: Date of Event cannot be later than today\r\n"
                       "Date of Enquiry cannot be earlier than the Date of Event");
    static constexpr int Rows = 60;
};

inline QString LongPath()
{
    return QStringLiteral("/srv/quarn/import/northamptonshire-county-council-parking/"
                          "enquiries-2016-05-20-morning-batch-000123.txt");
}

// A shipped database filled with long values, an administrator dealing with
// every enquirer logged on, every form of the program registered and every
// box answered from a script.
struct LongValueScreens : ScreenFixture
{
    ScriptedMessagePresenter boxes;
    // The program's folder, with the main menu's information file.
    QTemporaryDir programFolder;
    std::shared_ptr<User> administrator;

    LongValueScreens()
    {
        qputenv("QUARN_PROGRAM_FOLDER", QFile::encodeName(programFolder.path()));
        QFile information(programFolder.filePath(frmInfo::InformationFileName));
        if (information.open(QIODevice::WriteOnly))
            information.write("<html><body><h1>IMPORTANT INFORMATION</h1><p>Use the data only for "
                              "the purpose for which it was given.</p></body></html>");
        RegisterOperatorForms();
        RegisterControlForms();
        RegisterAdminForms();
        StoredEnquirer(
            LongValues::EnquirerId, LongValues::EnquirerName, {{QStringLiteral("01PK"), true}});
        LogOn({LongValues::EnquirerId}, QStringLiteral("ADMINISTRATOR1"));
        UserGroup administrators;
        administrators.SetDataSource(database);
        administrators.LoadByName(QStringLiteral("Administrators"));
        administrators.AddUser(*CurrentUser);
        CurrentUser->Load();
        administrator = CurrentUser;
        for (int row = 0; row < LongValues::Rows; ++row) {
            StoreEnquiry(row);
            StoreResponse(row);
            StoreStatement(row);
        }
        StoreImportRun();
    }
    // The log-on screen logs the user off when it opens.
    void LogOnAgain() { CurrentUser = administrator; }

    // Between checks: every window closed, the help window too (it is no
    // form and goes as its user closes it), no box left, the administrator
    // logged on again.
    void CloseEveryWindow()
    {
        UnloadAllForms();
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (qobject_cast<HelpWindow *>(window))
                window->close();
        }
        LetMessagesRun();
        boxes.Clear();
        LogOnAgain();
    }

    ~LongValueScreens()
    {
        UnloadAllForms();
        qunsetenv("QUARN_PROGRAM_FOLDER");
    }
    LongValueScreens(const LongValueScreens &) = delete;
    LongValueScreens &operator=(const LongValueScreens &) = delete;

    static QString Vrm(int row)
    {
        return QStringLiteral("WM%1ABC").arg(row % 100, 2, 10, QLatin1Char('0'));
    }

    void StoreEnquiry(int row)
    {
        VQ3 enquiry;
        enquiry.SetDataSource(database);
        enquiry.SetVRM(Vrm(row));
        enquiry.SetEnquirerId(LongValues::EnquirerId);
        enquiry.SetEnquirerName(LongValues::EnquirerName);
        enquiry.SetEnquiryCode(QStringLiteral("01PK"));
        enquiry.SetEnquiryCodeDesc(LongValues::ReasonDescription);
        enquiry.SetEnquiryReference(LongValues::Reference20);
        enquiry.AddError(QStringLiteral("E2200"), LongValues::ServerMessage);
        enquiry.SetDateOfEvent(QDate(2016, 4, 1));
        enquiry.SetWhenEntered(QDateTime(QDate(2016, 5, 20), QTime(9, 0)));
        enquiry.Apply();
    }

    void StoreResponse(int row)
    {
        VQ7 response;
        response.SetDataSource(database);
        response.SetVRM(Vrm(row));
        response.SetEnquirerId(LongValues::EnquirerId);
        response.SetEnquirerName(LongValues::EnquirerName);
        response.SetEnquiryReference(LongValues::Reference20);
        response.SetEnquiryCode(QStringLiteral("01PK"));
        response.SetEnquiryCodeDesc(LongValues::ReasonDescription);
        response.SetWhenReceived(QDateTime(QDate(2016, 5, 20), QTime(9, 0), Qt::UTC));
        response.SetDateOfResponse(QDate(2016, 5, 20));
        response.SetDateOfEvent(QDate(2016, 4, 1));
        response.SetMake(LongValues::Make);
        response.SetModel(LongValues::Model);
        response.SetColour(LongValues::Colour);
        response.SetTaxationCategory(LongValues::TaxationCategory);
        response.SetVIN(LongValues::Vin);
        response.SetEngineCapacity(LongValues::EngineCapacity);
        response.SetSeatingCapacity(LongValues::SeatingCapacity);
        response.SetNumberOfKeepers(12);
        // Private keepers and company keepers by turns, the first private.
        if (row % 2 == 0) {
            response.SetTitle(LongValues::Title);
            response.SetKeeperTitleCode(QStringLiteral("0"));
            response.SetKeeperName1(LongValues::Surname);
            response.SetKeeperName2(LongValues::Forename);
        } else {
            response.SetKeeperTitleCode(QStringLiteral("5"));
            response.SetCompanyName(LongValues::CompanyName);
        }
        response.SetKeeperAddress1(LongValues::Address.at(0));
        response.SetKeeperAddress2(LongValues::Address.at(1));
        response.SetKeeperAddress3(LongValues::Address.at(2));
        response.SetKeeperAddress4(LongValues::Address.at(3));
        response.SetKeeperPostTown(LongValues::Town);
        response.SetKeeperPostCode(LongValues::PostCode);
        response.SetComment(QStringLiteral("The vehicle was reported stolen and recovered twice."));
        response.SetTORVERRCode(QStringLiteral("X"));
        response.AddError(QStringLiteral("E2200"), LongValues::ServerMessage);
        response.SetControlReference(5000 + row);
        response.Apply();
    }

    // An import run whose lines hold line breaks and are wider than any list.
    void StoreImportRun()
    {
        LogLines run;
        run.SetDataSource(database);
        run.BeginLogging(QStringLiteral("VQ3IMP"),
                         QStringLiteral("Import enquiries"),
                         QStringLiteral("ADMINISTRATOR1"));
        run.AddToLog(LogLines::InformationLevel, QStringLiteral("Importing ") + LongPath());
        run.AddToLog(LogLines::DetailLevel, QStringLiteral("Format established as type: 1"));
        for (int line = 0; line < 3; ++line) {
            run.AddToLog(LogLines::ErrorLevel, LongValues::TwoErrors);
            run.AddToLog(LogLines::InformationLevel, LongValues::TwoErrors);
        }
        run.AddToLog(LogLines::WarningLevel, LongValues::ServerMessage);
        run.EndLogging();
    }

    void StoreStatement(int row)
    {
        DebitStatement statement;
        statement.SetDataSource(database);
        statement.SetEnquirerId(LongValues::EnquirerId);
        statement.SetEnquirerName(LongValues::EnquirerName);
        statement.SetDEBSTAReference(LongValues::Reference35);
        const QDate start = QDate(2011, 1, 1).addMonths(row);
        statement.SetChargePeriodStart(start);
        statement.SetChargePeriodEnd(start.addMonths(1).addDays(-1));
        statement.SetTransactionDate(start.addMonths(1).addDays(4));
        statement.SetIssueDate(start.addMonths(1).addDays(1));
        statement.SetWhenPrepared(QDateTime(start.addMonths(1), QTime(6, 30)));
        statement.SetWhenReceived(QDateTime(start.addMonths(1), QTime(7, 0)));
        statement.SetNumberOfCharges(9999999);
        statement.SetRateOfCharge(25000);
        statement.SetTotalAmountOfDebit(qint64(9999999) * 25000);
        statement.SetTotalAmountOfCharge(qint64(9999999) * 25000);
        statement.SetTPBankAccountNumber(QStringLiteral("12345678"));
        statement.SetTPBankAccountName(LongValues::AccountName);
        statement.SetTPBankSortCode(QStringLiteral("20-00-00"));
        statement.SetTORVBankAccountNumber(QStringLiteral("87654321"));
        statement.SetTORVBankAccountName(LongValues::AccountName);
        statement.SetTORVBankSortCode(QStringLiteral("30-00-00"));
        statement.Apply();
    }
};

// One window of the program and how it is opened for the checks; a window
// that does not pass yet names its fault for each screen size, and the check
// is an expected failure there until it is mended.
struct ScreenRow
{
    QString name;
    std::function<QWidget *()> open;
    QString faultAtSmall = {};
    QString faultAtWide = {};
};

// Loads a registered form and initialises it as its opener does; nothing
// when its initialisation unloaded it.
inline QWidget *OpenRegisteredForm(const QString &name)
{
    QWidget *form = LoadForm(name);
    InitialiseLoadedForm(form);
    return FindLoadedForm(name) == form ? form : nullptr;
}

// A dialog that a screen makes itself, as the loaded forms hold it.
template<class Dialog>
Dialog *OpenDialog()
{
    auto *dialog = new Dialog(nullptr);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    TrackForm(dialog);
    return dialog;
}

// Every window of the program: the registered forms and the dialogs that the
// screens make themselves.
inline QList<ScreenRow> ScreenTable()
{
    auto registered = [](const QString &name) {
        return [name] {
            return OpenRegisteredForm(name);
        };
    };
    return {
        {u"frmSplash"_s, registered(u"frmSplash"_s)},
        {u"frmLogon"_s, registered(u"frmLogon"_s)},
        {u"frmMenu"_s, registered(u"frmMenu"_s)},
        {u"frmInfo"_s, registered(u"frmInfo"_s)},
        {u"frmVQ3"_s, registered(u"frmVQ3"_s)},
        {u"frmVQ3 sorted by date"_s,
         [] {
             QWidget *form = OpenRegisteredForm(u"frmVQ3"_s);
             auto *grid = form ? form->findChild<QTableView *>(u"grdVQ3"_s) : nullptr;
             if (!grid)
                 return form;
             form->show();
             QApplication::processEvents();
             // The click right of the last column sorts by date.
             QWidget *headings = grid->horizontalHeader()->viewport();
             QTest::mouseClick(headings,
                               Qt::LeftButton,
                               {},
                               QPoint(headings->width() - 3, headings->height() / 2));
             return form;
         }},
        {u"frmVQ7"_s, registered(u"frmVQ7"_s)},
        {u"frmVQ7 with a company keeper"_s,
         [] {
             QWidget *form = OpenRegisteredForm(u"frmVQ7"_s);
             if (auto *grid = form ? form->findChild<QTableView *>(u"grdVQ7"_s) : nullptr)
                 grid->setCurrentIndex(grid->model()->index(1, 1));
             return form;
         }},
        {u"frmDEB"_s, registered(u"frmDEB"_s)},
        {u"frmEditBlackListVrm"_s, registered(u"frmEditBlackListVrm"_s)},
        {u"frmAnonymiseVq7"_s, registered(u"frmAnonymiseVq7"_s)},
        {u"frmProgress"_s,
         [] {
             auto *dialog = OpenDialog<frmProgress>();
             dialog->SetCaption(u"Importing enquiries"_s);
             dialog->SetInfo(LongPath());
             dialog->SetProgress(40);
             return dialog;
         }},
        {u"frmWorkInProgress"_s,
         [] {
             auto *dialog = OpenDialog<frmWorkInProgress>();
             dialog->SetCaption(u"Please wait"_s);
             dialog->SetMessage(u"Clearing the enquiries and responses older than 180 days"_s);
             return dialog;
         }},
        {u"frmMessage"_s,
         [] {
             auto *dialog = OpenDialog<frmMessage>();
             dialog->SetMessage(u"Line 123 of "_s + LongPath()
                                + u": the enquiry for WM12ABC has already been made for "_s
                                + LongValues::EnquirerName + u" today."_s);
             return dialog;
         }},
        {u"frmSchedulerProps"_s, registered(u"frmSchedulerProps"_s)},
        {u"frmTransmissionStatus"_s, registered(u"frmTransmissionStatus"_s)},
        {u"frmTransmissionControl"_s, registered(u"frmTransmissionControl"_s)},
        {u"frmTransmissionHistory"_s, registered(u"frmTransmissionHistory"_s)},
        {u"frmShutDownMode"_s, registered(u"frmShutDownMode"_s)},
        {u"frmCloseAutoExecute"_s, registered(u"frmCloseAutoExecute"_s)},
        {u"frmAutoExecute"_s, registered(u"frmAutoExecute"_s)},
        {u"frmParameters"_s, registered(u"frmParameters"_s)},
        {u"frmEditUser"_s, registered(u"frmEditUser"_s)},
        {u"frmOxaClient"_s, registered(u"frmOxaClient"_s)},
        {u"frmSetup"_s, registered(u"frmSetup"_s)},
        {u"frmSelectEnquirer"_s,
         [] {
             auto *dialog = OpenDialog<frmSelectEnquirer>();
             dialog->SetForImport();
             return dialog;
         }},
        {u"HelpWindow"_s,
         [] {
             auto *window = new HelpWindow(
                 std::make_shared<CompiledHelpFile>(QString::fromUtf8(QUARN_HELP_FILE)), nullptr);
             window->ShowSearch(u"enquiry"_s, false);
             window->ShowContents();
             return window;
         }},
    };
}

} // namespace Quarn
