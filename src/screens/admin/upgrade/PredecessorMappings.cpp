/*
 * Copies rows of the predecessor's database tables, column by column, into the program's own
 * records. Each Fill function wraps its row in a RecordFilling, which reads a column, converts it
 * with the As... helpers and passes it to a setter, so that one bad value costs one property and
 * not the whole record. Values that come from the MappingContext are set directly, outside that
 * protection, so an error there leaves the function as an exception. The two functions at the end
 * work differently: one takes its values from the settings and constants, the other picks one
 * account name out of a whole table.
 */
#include "screens/admin/upgrade/PredecessorMappings.h"

#include "foundation/ApplicationSettings.h"
#include "foundation/EncryptionRoutines.h"
#include "platform/LegacyDatabase.h"
#include "records/DebitStatement.h"
#include "records/VQ3.h"
#include "records/VQ7.h"
#include "reference/User.h"
#include "screens/admin/upgrade/PredecessorValues.h"
#include "store/LogLine.h"
#include "store/SysParameters.h"

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// Runs the assignments of one record, each on its own: a failure is kept as
// the last error and the next assignment still runs.
class RecordFilling
{
public:
    // Keeps a reference to the row, not a copy, so the row must outlive this object. The Fill
    // functions meet this by creating it as a local variable for the length of one call.
    explicit RecordFilling(const PredecessorRow &row)
        : m_row(row)
    {}

    // Assigns whatever the column holds, null included.
    template<typename Assign>
    void Always(QStringView column, Assign assign)
    {
        // The column is read inside the captured work, so an error from the lookup itself is kept
        // in the same way as one from the conversion or the setter.
        Capture([&] { assign(m_row.Value(column)); });
    }
    // Assigns the column's value when it is not null.
    template<typename Assign>
    void WhenSet(QStringView column, Assign assign)
    {
        // With a null column the setter is not called at all, so the property keeps what the
        // record held before. The record is not cleared first: one reused for a second row would
        // keep the first row's values wherever the second row is null.
        Capture([&] {
            const QVariant &value = m_row.Value(column);
            if (!value.isNull())
                assign(value);
        });
    }

    // Empty when no assignment has failed so far. It reflects only the assignments already run, so
    // it has to be asked after the last of them.
    std::optional<AppError> LastError() const { return m_lastError; }

private:
    template<typename Work>
    void Capture(Work work)
    {
        // Assignments run at once and in the order written, which decides the error that survives:
        // if Run_Number and then Event_Code fail, the caller gets the one for Event_Code. An
        // assignment that succeeds later does not clear it.
        try {
            work();
        } catch (...) {
            // Must be called inside the handler, while the caught exception is still the current
            // one. The catch takes every C++ exception, so none of them ends the filling.
            m_lastError = CurrentAppError();
        }
    }

    const PredecessorRow &m_row;
    std::optional<AppError> m_lastError;
};

} // namespace

std::optional<AppError> FillLogLine(LogLine &line, const PredecessorRow &row)
{
    RecordFilling fill(row);
    fill.Always(u"Log_Sequence",
                [&](const QVariant &v) { line.SetV2AutoIncrementValue(AsLong(v)); });
    // Runs for a null column too, so that a missing time is passed on as an empty QVariant and
    // replaces whatever the line held. The null is tested first to keep it away from AsStored.
    fill.Always(u"Time_Of_Event", [&](const QVariant &v) {
        line.SetTimeOfEvent(v.isNull() ? QVariant() : QVariant(AsStored(v)));
    });
    fill.WhenSet(u"Run_Number", [&](const QVariant &v) { line.SetRunNumber(AsLong(v)); });
    fill.WhenSet(u"Event_Code", [&](const QVariant &v) { line.SetEventCode(AsInteger(v)); });
    fill.WhenSet(u"Event_Text", [&](const QVariant &v) { line.SetEventText(AsText(v)); });
    return fill.LastError();
}

std::optional<AppError>
FillEnquiry(VQ3 &enquiry, const PredecessorRow &row, const MappingContext &context)
{
    RecordFilling fill(row);
    // Wraps the converted date and time in a QVariant for the setters. It needs no null test of
    // its own because it is only used under WhenSet.
    const auto date = [](const QVariant &v) {
        return QVariant(AsStored(v));
    };
    // The key number is assigned even from a null column, so AsLong sees the null. If that raises,
    // the error is recorded and the other columns are still copied.
    fill.Always(u"Line_Reference",
                [&](const QVariant &v) { enquiry.SetV2AutoIncrementValue(AsLong(v)); });
    fill.WhenSet(u"When_Entered", [&](const QVariant &v) { enquiry.SetWhenEntered(date(v)); });
    fill.WhenSet(u"Date_Of_Enquiry", [&](const QVariant &v) { enquiry.SetDateOfEnquiry(date(v)); });
    fill.WhenSet(u"VRM", [&](const QVariant &v) { enquiry.SetVRM(AsText(v)); });
    fill.WhenSet(u"Date_Of_Event", [&](const QVariant &v) { enquiry.SetDateOfEvent(date(v)); });
    fill.WhenSet(u"Enquiry_Reference",
                 [&](const QVariant &v) { enquiry.SetEnquiryReference(AsText(v)); });
    fill.WhenSet(u"Hardcopy_Response",
                 [&](const QVariant &v) { enquiry.SetHardcopyResponse(AsBoolean(v)); });
    fill.WhenSet(u"Control_Reference",
                 [&](const QVariant &v) { enquiry.SetControlReference(AsLong(v)); });
    fill.WhenSet(u"When_Prepared", [&](const QVariant &v) { enquiry.SetWhenPrepared(date(v)); });
    fill.WhenSet(u"When_Sent", [&](const QVariant &v) { enquiry.SetWhenSent(date(v)); });
    fill.WhenSet(u"Response_Received",
                 [&](const QVariant &v) { enquiry.SetResponseReceived(AsLong(v)); });
    fill.WhenSet(u"Auto_Import", [&](const QVariant &v) { enquiry.SetAutoImport(AsBoolean(v)); });
    fill.WhenSet(u"Auto_Response_Exported",
                 [&](const QVariant &v) { enquiry.SetAutoResponseExported(AsBoolean(v)); });
    // The party code goes into both the enquirer name and the enquiry code description. These
    // calls are not captured: if one throws, the exception replaces the error that would have been
    // returned for the columns.
    enquiry.SetEnquirerName(context.PartyCode);
    enquiry.SetEnquiryCodeDesc(context.PartyCode);
    enquiry.SetIsTest(context.IsTest);
    return fill.LastError();
}

std::optional<AppError>
FillResponse(VQ7 &response, const PredecessorRow &row, const MappingContext &context)
{
    RecordFilling fill(row);
    const auto date = [](const QVariant &v) {
        return QVariant(AsStored(v));
    };
    // Pairs a text column with the setter given as a member pointer. The inner lambda refers to
    // the parameter "set", which is sound because WhenSet runs it before this call returns and
    // does not store it.
    const auto text = [&](QStringView column, void (VQ7::*set)(const QString &)) {
        fill.WhenSet(column, [&](const QVariant &v) { (response.*set)(AsText(v)); });
    };
    // The same for date columns, whose setters take a QVariant. A column paired with a setter of
    // another kind, such as a text setter, does not compile, but a wrong column name does.
    const auto dated = [&](QStringView column, void (VQ7::*set)(const QVariant &)) {
        fill.WhenSet(column, [&](const QVariant &v) { (response.*set)(date(v)); });
    };
    fill.Always(u"Line_Reference",
                [&](const QVariant &v) { response.SetV2AutoIncrementValue(AsLong(v)); });
    fill.WhenSet(u"Control_Reference",
                 [&](const QVariant &v) { response.SetControlReference(AsLong(v)); });
    dated(u"When_Prepared", &VQ7::SetWhenPrepared);
    dated(u"When_Received", &VQ7::SetWhenReceived);
    dated(u"Date_Of_Response", &VQ7::SetDateOfResponse);
    text(u"VRM", &VQ7::SetVRM);
    text(u"Enquiry_Reference", &VQ7::SetEnquiryReference);
    text(u"TORV_ERR_Code", &VQ7::SetTORVERRCode);
    text(u"Hardcopy_Code", &VQ7::SetHardcopyCode);
    text(u"Make", &VQ7::SetMake);
    text(u"Model", &VQ7::SetModel);
    text(u"Colour", &VQ7::SetColour);
    text(u"Engine_Capacity", &VQ7::SetEngineCapacity);
    text(u"Seating_Capacity", &VQ7::SetSeatingCapacity);
    text(u"Taxation_Category", &VQ7::SetTaxationCategory);
    text(u"VIN", &VQ7::SetVIN);
    fill.WhenSet(u"Number_Of_Keepers",
                 [&](const QVariant &v) { response.SetNumberOfKeepers(AsInteger(v)); });
    dated(u"Date_Last_Keeper_Change", &VQ7::SetDateLastKeeperChange);
    dated(u"Date_Of_License_Expiry", &VQ7::SetDateOfLicenseExpiry);
    dated(u"Date_Of_Theft", &VQ7::SetDateOfTheft);
    dated(u"Date_Of_Recovery", &VQ7::SetDateOfRecovery);
    dated(u"Date_Of_Event", &VQ7::SetDateOfEvent);
    dated(u"Date_First_Registered", &VQ7::SetDateFirstRegistered);
    text(u"Keeper_Name_Code", &VQ7::SetKeeperNameCode);
    text(u"Keeper_Title_Code", &VQ7::SetKeeperTitleCode);
    text(u"Keeper_Name_1", &VQ7::SetKeeperName1);
    text(u"Keeper_Name_2", &VQ7::SetKeeperName2);
    text(u"Keeper_Address_1", &VQ7::SetKeeperAddress1);
    text(u"Keeper_Address_2", &VQ7::SetKeeperAddress2);
    text(u"Keeper_Address_3", &VQ7::SetKeeperAddress3);
    text(u"Keeper_Address_4", &VQ7::SetKeeperAddress4);
    text(u"Keeper_Post_Town", &VQ7::SetKeeperPostTown);
    text(u"Keeper_Post_Code", &VQ7::SetKeeperPostCode);
    const std::optional<AppError> lastError = fill.LastError();
    response.SetEnquirerName(context.PartyCode);
    response.SetOxaExportedDate(context.Today);
    response.SetIsTest(context.IsTest);
    return lastError;
}

std::optional<AppError>
FillStatement(DebitStatement &statement, const PredecessorRow &row, const MappingContext &context)
{
    RecordFilling fill(row);
    const auto text = [&](QStringView column, void (DebitStatement::*set)(const QString &)) {
        fill.WhenSet(column, [&](const QVariant &v) { (statement.*set)(AsText(v)); });
    };
    // Keeps only the calendar day: a stored 10:30 on some day becomes that day, and the time is
    // dropped. Columns whose time matters go through "moment" instead.
    const auto day = [&](QStringView column, void (DebitStatement::*set)(const QDate &)) {
        fill.WhenSet(column, [&](const QVariant &v) { (statement.*set)(AsStored(v).date()); });
    };
    const auto moment = [&](QStringView column, void (DebitStatement::*set)(const QDateTime &)) {
        fill.WhenSet(column, [&](const QVariant &v) { (statement.*set)(AsStored(v)); });
    };
    // Amounts are handed over as the 64-bit integers that AsCurrency gives, with no floating-point
    // step here.
    const auto money = [&](QStringView column, void (DebitStatement::*set)(qint64)) {
        fill.WhenSet(column, [&](const QVariant &v) { (statement.*set)(AsCurrency(v)); });
    };
    fill.WhenSet(u"Control_Reference",
                 [&](const QVariant &v) { statement.SetControlReference(AsLong(v)); });
    moment(u"When_Prepared", &DebitStatement::SetWhenPrepared);
    moment(u"When_Received", &DebitStatement::SetWhenReceived);
    text(u"DEBSTA_Reference", &DebitStatement::SetDEBSTAReference);
    day(u"Issue_Date", &DebitStatement::SetIssueDate);
    day(u"Transaction_Date", &DebitStatement::SetTransactionDate);
    day(u"Charge_Period_Start", &DebitStatement::SetChargePeriodStart);
    day(u"Charge_Period_End", &DebitStatement::SetChargePeriodEnd);
    money(u"Total_Amount_Of_Debit", &DebitStatement::SetTotalAmountOfDebit);
    fill.WhenSet(u"Number_Of_Charges",
                 [&](const QVariant &v) { statement.SetNumberOfCharges(AsLong(v)); });
    money(u"Rate_Of_Charge", &DebitStatement::SetRateOfCharge);
    money(u"Total_Amount_Of_Charge", &DebitStatement::SetTotalAmountOfCharge);
    text(u"TORV_Bank_Account_Number", &DebitStatement::SetTORVBankAccountNumber);
    text(u"TORV_Bank_Account_Name", &DebitStatement::SetTORVBankAccountName);
    text(u"TORV_Bank_Sort_Code", &DebitStatement::SetTORVBankSortCode);
    text(u"TP_Bank_Account_Number", &DebitStatement::SetTPBankAccountNumber);
    text(u"TP_Bank_Account_Name", &DebitStatement::SetTPBankAccountName);
    text(u"TP_Bank_Sort_Code", &DebitStatement::SetTPBankSortCode);
    // Set after the columns and without capture, so a failure here is thrown to the caller, and
    // any column error collected so far is then not returned.
    statement.SetOxaExportedDate(context.Today);
    statement.SetEnquirerName(context.PartyCode);
    statement.SetIsTest(context.IsTest);
    return fill.LastError();
}

std::optional<AppError>
FillAdministrator(User &administrator, const PredecessorRow &row, const MappingContext &context)
{
    RecordFilling fill(row);
    // Trimming comes before the empty test, so "  AB1 " gives the name "AB1", while a column of
    // blanks only counts as empty and changes nothing.
    fill.WhenSet(u"Party_Code", [&](const QVariant &v) {
        const QString name = AsText(v).trimmed();
        if (!name.isEmpty())
            administrator.SetUserName(name);
    });
    // The column holds scrambled text, and ScrambleText with the predecessor's key turns it back,
    // so the key in the context must be the one the password was stored with. Name and password
    // are assigned independently: either can be copied when the other fails or is null.
    fill.WhenSet(u"Password", [&](const QVariant &v) {
        administrator.SetPassword(ScrambleText(AsText(v), context.ScrambleKey));
    });
    return fill.LastError();
}

std::optional<AppError> FillSystemParameters(SysParameters &parameters, const PredecessorRow &row)
{
    RecordFilling fill(row);
    // A term and its period are two separate assignments. If only one of the pair is null or
    // fails, the record ends with the copied half beside the value it already had for the other
    // half.
    const auto term = [&](QStringView column, void (SysParameters::*set)(qint16)) {
        fill.WhenSet(column, [&](const QVariant &v) { (parameters.*set)(AsInteger(v)); });
    };
    const auto period = [&](QStringView column, void (SysParameters::*set)(const QString &)) {
        fill.WhenSet(column, [&](const QVariant &v) { (parameters.*set)(AsText(v)); });
    };
    fill.WhenSet(u"Party_Name", [&](const QVariant &v) { parameters.SetPartyName(AsText(v)); });
    fill.WhenSet(u"VQ3_Control_Reference",
                 [&](const QVariant &v) { parameters.SetVQ3Controlreference(AsLong(v)); });
    term(u"VQ3_Maintenance_Term", &SysParameters::SetVQ3MaintenanceTerm);
    period(u"VQ3_Maintenance_Period", &SysParameters::SetVQ3MaintenancePeriod);
    term(u"VQ7_Maintenance_Term", &SysParameters::SetVQ7MaintenanceTerm);
    period(u"VQ7_Maintenance_Period", &SysParameters::SetVQ7MaintenancePeriod);
    term(u"DEB_Maintenance_Term", &SysParameters::SetDEBMaintenanceTerm);
    period(u"DEB_Maintenance_Period", &SysParameters::SetDEBMaintenancePeriod);
    term(u"TransLog_Maintenance_Term", &SysParameters::SetTransLogMaintenanceTerm);
    period(u"TransLog_Maintenance_Period", &SysParameters::SetTransLogMaintenancePeriod);
    return fill.LastError();
}

// No RecordFilling is used here: the first setter or settings read that throws ends the function,
// and the parameters set before it stay changed.
void SetNewerSystemParameters(SysParameters &parameters, const ApplicationSettings &settings)
{
    // Fixed-length export files, as the predecessor wrote them.
    constexpr qint16 FixedLengthExport = 3;
    parameters.SetDuplicateNumberOfDays(settings.DuplicateNumberOfDays());
    parameters.SetDuplicatesToPrint(settings.DuplicatesToPrint());
    parameters.SetDuplicatesToFile(settings.DuplicatesToFile());
    parameters.SetDuplicateReportPath(settings.DuplicateReportPath());
    parameters.SetOnlyReportCurrentDuplicates(false);
    parameters.SetTimeOfLastDuplicate(settings.TimeOfLastDuplicate());
    parameters.SetLegacyExport(true);
    parameters.SetExportFormat(FixedLengthExport);
    parameters.SetImportAutoExecuteVQ3Errors(false);
    parameters.SetAutoCompactAtStartUp(false);
    parameters.SetAutoMaintenanceAtStartUp(false);
}

std::optional<QString> ServerAccountUserName(const LegacyTable &ieParameters)
{
    std::optional<QString> userName;
    // Each complete row overwrites the earlier result. Rows with accounts and users (A1, U1),
    // (null, U2), (A3, U3) give "A3.U3"; were U3 null, the answer would be "A1.U1". An empty table
    // leaves the result unset.
    for (const QVariantList &values : ieParameters.Rows) {
        const PredecessorRow row(ieParameters, values);
        const QVariant account = row.Value(u"IE_Account_Code");
        const QVariant user = row.Value(u"IE_User_ID");
        // Tests only for null, so an empty but non-null code still counts as present and takes
        // part in the name.
        if (!account.isNull() && !user.isNull())
            userName = AsText(account) + u"."_s + AsText(user);
    }
    return userName;
}

} // namespace Quarn
