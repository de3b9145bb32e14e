/*
 * Builds the response and debit statement records that export tests turn into lines, with fixed
 * literals only, so that the same records give the same input on each run. Responses() and
 * Statements() collect the single builders in a fixed order, and each call makes new objects. The
 * records exist in memory only: a test that needs them in the database passes them to the
 * fixture's Store, which sets the data source and applies them. Changing a literal, or the order
 * of a list, changes the input on which the expected export files rest.
 */
#pragma once

#include "ExportFixture.h"

namespace Quarn {

// The responses and statements whose export lines the golden files hold;
// each stands for a case of the layouts.
namespace ExportPopulation {

// Set on every record here except AlmostEmpty and the two of them must agree: a test that adds an
// enquirer to the current user for these records has to use this same id.
inline const QString Enquirer = QStringLiteral("AB123");

// A personal keeper without a title ("0"), the server's errors (the first,
// E2201, decides the response code), every date.
inline std::shared_ptr<VQ7> PersonalKeeper()
{
    // A new object on each call, so a test can alter or store its copy without changing what
    // another caller gets.
    auto response = std::make_shared<VQ7>();
    response->SetVRM(QStringLiteral("AB12CDE"));
    response->SetDateOfEvent(QDate(2026, 11, 2));
    response->SetEnquiryReference(QStringLiteral("REF-0001"));
    response->SetTORVERRCode(QStringLiteral("X"));
    // The order of the two AddError calls is part of the case: QS601 comes second here and first
    // in PaperToFollow, so the pair shows that the position of an error counts and not just its
    // presence.
    response->AddError(QStringLiteral("E2201"), QStringLiteral("Scrapped"));
    response->AddError(QStringLiteral("QS601"), QStringLiteral("Paper response to follow"));
    response->SetMake(QStringLiteral("FORD"));
    response->SetModel(QStringLiteral("FOCUS ZETEC"));
    response->SetColour(QStringLiteral("BLUE"));
    response->SetEngineCapacity(QStringLiteral("1596"));
    response->SetSeatingCapacity(QStringLiteral("5"));
    response->SetTaxationCategory(QStringLiteral("PRIVATE/LIGHT GOODS"));
    response->SetVIN(QStringLiteral("WF0AXXGCDA1234567"));
    response->SetNumberOfKeepers(3);
    // Keeper change, licence expiry, theft, recovery and first registration each have a day of
    // their own, so two date columns swapped in a layout would show in the line; theft and
    // recovery lie just one day apart.
    response->SetDateLastKeeperChange(QDate(2020, 5, 6));
    response->SetDateOfLicenseExpiry(QDate(2027, 1, 31));
    response->SetDateOfTheft(QDate(2021, 7, 8));
    response->SetDateOfRecovery(QDate(2021, 7, 9));
    response->SetDateFirstRegistered(QDate(2015, 3, 1));
    response->SetKeeperNameCode(QStringLiteral("3"));
    response->SetKeeperTitleCode(QStringLiteral("0"));
    // The title text DR is set although the title code is "0", so a layout that took the text
    // without looking at the code would give a different line.
    response->SetTitle(QStringLiteral("DR"));
    response->SetKeeperName1(QStringLiteral("SMITH"));
    response->SetKeeperName2(QStringLiteral("JANE"));
    response->SetKeeperAddress1(QStringLiteral("1 HIGH STREET"));
    response->SetKeeperAddress2(QStringLiteral("LITTLE HAMPTON"));
    response->SetKeeperPostTown(QStringLiteral("LEEDS"));
    response->SetKeeperPostCode(QStringLiteral("LS1 4AB"));
    // PersonalKeeper and Company share 4711, OtherName and PaperToFollow share 4712, and
    // AlmostEmpty has 12, so the list holds both records with a common control reference and one
    // that stands alone.
    response->SetControlReference(4711);
    response->SetDateOfResponse(QDate(2026, 12, 12));
    response->SetWhenPrepared(QDateTime(QDate(2026, 12, 12), QTime(8, 30, 15)));
    // One second before the time received of Company, which has the same control reference and
    // time prepared; this is the finest difference in time between the two.
    response->SetWhenReceived(QDateTime(QDate(2026, 12, 12), QTime(9, 0, 1)));
    response->SetDateofScrap(QDate(2026, 1, 2));
    response->SetDateofExport(QDate(2026, 1, 3));
    response->SetEnquirerId(Enquirer);
    response->SetEnquiryCode(QStringLiteral("01PK"));
    return response;
}

// A company of 65 characters with a comma, a VRM of 8 characters, a
// hard-copy code, every address line.
inline std::shared_ptr<VQ7> Company()
{
    auto response = std::make_shared<VQ7>();
    // One character longer than AB12CDE of PersonalKeeper, which shows what a column made for
    // seven characters does with an eighth.
    response->SetVRM(QStringLiteral("ZZ99ZZZ9"));
    response->SetDateOfEvent(QDate(2026, 10, 30));
    // 25 characters, against 8 for REF-0001, for columns of limited width.
    response->SetEnquiryReference(QStringLiteral("REF-0002-WITH-A-LONG-TAIL"));
    response->SetHardcopyCode(QStringLiteral("1"));
    response->SetTORVERRCode(QStringLiteral("K"));
    response->SetMake(QStringLiteral("VAUXHALL"));
    response->SetModel(QStringLiteral("ASTRA"));
    response->SetColour(QStringLiteral("SILVER"));
    response->SetNumberOfKeepers(1);
    response->SetKeeperNameCode(QStringLiteral("1"));
    response->SetKeeperTitleCode(QStringLiteral("4"));
    // The comma is the 47th of the 65 characters; in a comma-separated line it would read as the
    // end of the field unless the writer guards it.
    response->SetCompanyName(
        QStringLiteral("ACME VEHICLE LEASING AND CONTRACT HIRE SERVICE, NORTHERN DIVISION"));
    response->SetKeeperAddress1(QStringLiteral("UNIT 4"));
    response->SetKeeperAddress2(QStringLiteral("TRADE PARK"));
    response->SetKeeperAddress3(QStringLiteral("WEST WAY"));
    response->SetKeeperAddress4(QStringLiteral("KIRKSTALL"));
    response->SetKeeperPostTown(QStringLiteral("LEEDS"));
    response->SetKeeperPostCode(QStringLiteral("LS5 3BT"));
    response->SetControlReference(4711);
    response->SetDateOfResponse(QDate(2026, 12, 12));
    response->SetWhenPrepared(QDateTime(QDate(2026, 12, 12), QTime(8, 30, 15)));
    response->SetWhenReceived(QDateTime(QDate(2026, 12, 12), QTime(9, 0, 2)));
    response->SetEnquirerId(Enquirer);
    response->SetEnquiryCode(QStringLiteral("02PK"));
    return response;
}

// Another name of 65 characters, the hard-copy marker without an agency code.
inline std::shared_ptr<VQ7> OtherName()
{
    auto response = std::make_shared<VQ7>();
    response->SetVRM(QStringLiteral("Y123ABC"));
    // The day of the event is the one date this record has: response, prepared and received are
    // left unset, so the line also shows how missing dates are written.
    response->SetDateOfEvent(QDate(2026, 9, 1));
    response->SetEnquiryReference(QStringLiteral("REF-0003"));
    response->SetHardcopyCode(QStringLiteral("1"));
    response->SetMake(QStringLiteral("LAND ROVER"));
    response->SetModel(QStringLiteral("DEFENDER"));
    response->SetColour(QStringLiteral("GREEN"));
    response->SetKeeperNameCode(QStringLiteral("2"));
    response->SetOtherName(
        QStringLiteral("THE TRUSTEES OF THE ESTATE OF THE LATE MARGARET ANNE FOTHERINGHAM"));
    // The third address line is filled while the first two and the post town stay empty, so a
    // layout that closes up gaps and one that keeps the positions give different lines.
    response->SetKeeperAddress3(QStringLiteral("MANOR FARM"));
    response->SetKeeperPostCode(QStringLiteral("YO1 7HH"));
    response->SetControlReference(4712);
    response->SetEnquirerId(Enquirer);
    return response;
}

// A title code, an error QS601 first (no response code), a Mrs.
inline std::shared_ptr<VQ7> PaperToFollow()
{
    auto response = std::make_shared<VQ7>();
    // Eight characters again, but here one of them is an inner space; trimming the ends does not
    // shorten it.
    response->SetVRM(QStringLiteral("MA51 LLL"));
    response->SetEnquiryReference(QStringLiteral("REF-0004"));
    response->SetTORVERRCode(QStringLiteral("X"));
    response->AddError(QStringLiteral("QS601"), QStringLiteral("Paper response to follow"));
    response->SetKeeperNameCode(QStringLiteral("3"));
    response->SetKeeperTitleCode(QStringLiteral("2"));
    // Two blanks before and one after the name, so a layout that trims and one that copies the
    // field as it is can be told apart.
    response->SetKeeperName1(QStringLiteral("  JONES "));
    response->SetKeeperName2(QStringLiteral("MARY"));
    response->SetControlReference(4712);
    response->SetEnquirerId(Enquirer);
    return response;
}

// Nearly nothing, no enquirer: "X" without errors, a post code and a
// control reference.
inline std::shared_ptr<VQ7> AlmostEmpty()
{
    auto response = std::make_shared<VQ7>();
    response->SetVRM(QStringLiteral("X1"));
    response->SetTORVERRCode(QStringLiteral("X"));
    response->SetKeeperPostCode(QStringLiteral("SW1A 1AA"));
    // Two digits where the other responses have four, which makes any padding of the number
    // visible.
    response->SetControlReference(12);
    return response;
}

// The builders run anew on each call, so pointers from an earlier list are other objects with
// equal contents.
inline QList<std::shared_ptr<VQ7>> Responses()
{
    return {PersonalKeeper(), Company(), OtherName(), PaperToFollow(), AlmostEmpty()};
}

// Only the reference and the debit vary; dates, charges and accounts are the same for each
// statement made here, so a difference between two such lines comes from these two arguments.
inline std::shared_ptr<DebitStatement> Statement(const QString &reference, qint64 debit)
{
    auto statement = std::make_shared<DebitStatement>();
    statement->SetDEBSTAReference(reference);
    statement->SetIssueDate(QDate(2026, 12, 1));
    statement->SetTransactionDate(QDate(2026, 12, 5));
    statement->SetChargePeriodStart(QDate(2026, 11, 1));
    statement->SetChargePeriodEnd(QDate(2026, 11, 30));
    statement->SetTotalAmountOfDebit(debit);
    statement->SetNumberOfCharges(1234);
    statement->SetRateOfCharge(25000);
    statement->SetTotalAmountOfCharge(308500000);
    statement->SetTORVBankAccountNumber(QStringLiteral("12345678"));
    // A comma inside a bank account name, the same trap for a comma-separated line as the company
    // name among the responses.
    statement->SetTORVBankAccountName(QStringLiteral("TORV RECEIPTS, CENTRAL"));
    statement->SetTORVBankSortCode(QStringLiteral("20-00-00"));
    statement->SetTPBankAccountNumber(QStringLiteral("87654321"));
    statement->SetTPBankAccountName(QStringLiteral("ACME PARKING LTD"));
    statement->SetTPBankSortCode(QStringLiteral("40-11-22"));
    statement->SetControlReference(815);
    // Hours, minutes and seconds are all single digits and differ from each other, so a lost
    // leading zero or a swapped part shows.
    statement->SetWhenPrepared(QDateTime(QDate(2026, 12, 5), QTime(6, 1, 2)));
    statement->SetWhenReceived(QDateTime(QDate(2026, 12, 5), QTime(7, 3, 4)));
    statement->SetEnquirerId(Enquirer);
    return statement;
}

// Whole, fractional and negative amounts; a statement with nearly nothing.
inline QList<std::shared_ptr<DebitStatement>> Statements()
{
    // Made directly and not through Statement(), which would fill in dates, amounts and accounts;
    // these keep the values a new record starts with.
    auto sparse = std::make_shared<DebitStatement>();
    sparse->SetDEBSTAReference(QStringLiteral("DEB-3"));
    sparse->SetEnquirerId(Enquirer);
    return {Statement(QStringLiteral("DEB-1"), 1000000),
            Statement(QStringLiteral("DEB-2"), -125000),
            sparse};
}

} // namespace ExportPopulation

} // namespace Quarn
