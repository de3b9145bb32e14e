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

#include <QApplication>
#include <QFile>
#include <QList>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>

namespace Quarn {

using namespace Qt::StringLiterals;

// The two screens every window is checked on.
inline const QSize SmallScreen(1024, 768);
inline const QSize WideScreen(1280, 800);

// The stored values that fill the screens: the longest that their fields
// hold, and many rows.
struct LongValues
{
    static inline const QString EnquirerId = QStringLiteral("ZZ999");
    // 40 characters, the most an enquirer's name holds.
    static inline const QString EnquirerName =
        QStringLiteral("NORTHAMPTONSHIRE COUNTY COUNCIL PARKING ");
    static inline const QString Reference20 = QStringLiteral("PCN/WM2016/000123456");
    static inline const QString Reference35 = QStringLiteral("DEBSTA/2016/05/NORTHAMPTON/00012345");
    static inline const QString AccountName =
        QStringLiteral("NORTHAMPTONSHIRE CC PARKING SERVICES");
    static inline const QString Make = QStringLiteral("MERCEDES-BENZ COMMERCIAL");
    static inline const QString Model = QStringLiteral("SPRINTER 313 CDI LWB HIGH ROOF");
    static inline const QString Colour = QStringLiteral("MULTI-COLOURED");
    static inline const QString TaxationCategory = QStringLiteral("PRIVATE/LIGHT GOODS (PLG)");
    static inline const QString Surname = QStringLiteral("MONTGOMERY-WORTHINGTON-SMYTHE");
    static inline const QString CompanyName =
        QStringLiteral("NORTHAMPTONSHIRE VEHICLE LEASING LIMITED");
    static constexpr int Rows = 60;
};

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
        enquiry.SetEnquiryReference(LongValues::Reference20);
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
        response.SetEnquiryCodeDesc(QStringLiteral("Reason 01PK"));
        response.SetWhenReceived(QDateTime(QDate(2016, 5, 20), QTime(9, 0), Qt::UTC));
        response.SetDateOfResponse(QDate(2016, 5, 20));
        response.SetDateOfEvent(QDate(2016, 4, 1));
        response.SetMake(LongValues::Make);
        response.SetModel(LongValues::Model);
        response.SetColour(LongValues::Colour);
        response.SetTaxationCategory(LongValues::TaxationCategory);
        response.SetVIN(QStringLiteral("WDB9066331S123456"));
        response.SetNumberOfKeepers(12);
        response.SetKeeperTitleCode(QStringLiteral("1"));
        response.SetKeeperName1(LongValues::Surname);
        response.SetKeeperName2(QStringLiteral("ALEXANDER JONATHAN"));
        response.SetKeeperAddress1(QStringLiteral("FLAT 12 WELLINGBOROUGH HOUSE"));
        response.SetKeeperAddress2(QStringLiteral("1234 KETTERING ROAD NORTH"));
        response.SetKeeperAddress3(QStringLiteral("KINGSTHORPE"));
        response.SetKeeperAddress4(QStringLiteral("NORTHAMPTONSHIRE"));
        response.SetKeeperPostTown(QStringLiteral("NORTHAMPTON"));
        response.SetKeeperPostCode(QStringLiteral("NN12 3AB"));
        response.SetCompanyName(LongValues::CompanyName);
        response.SetOtherName(LongValues::CompanyName);
        response.SetComment(QStringLiteral("The vehicle was reported stolen and recovered twice."));
        response.SetControlReference(5000 + row);
        response.Apply();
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

inline QString LongPath()
{
    return QStringLiteral("/srv/quarn/import/northamptonshire-county-council-parking/"
                          "enquiries-2016-05-20-morning-batch-000123.txt");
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
        {u"frmVQ7"_s, registered(u"frmVQ7"_s)},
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
