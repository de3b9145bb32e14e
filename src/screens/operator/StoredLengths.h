#pragma once

class QLineEdit;

namespace Quarn {

// The most characters each stored text holds that a screen shows in a box of
// one line. The database's columns take texts of any length: a field holds
// what the program takes in for it (the keyed enquiry, the enquiry import,
// the enquirer download) or hands on for it (the response and statement
// export records).
namespace StoredLength {
// A VRM as an enquiry stores it, and a response as the server returned it.
inline constexpr int Vrm = 10;
inline constexpr int EnquiryReference = 20;
inline constexpr int EnquirerName = 40;
// A reason as the enquiry screen shows it: its code, a comma and a blank,
// and a description of 50 characters.
inline constexpr int ReasonWithCode = 4 + 2 + 50;
// "dd/mm/yyyy".
inline constexpr int Date = 10;
// "dd/mm/yyyy hh:mm:ss".
inline constexpr int DateAndTime = 19;
inline constexpr int Make = 20;
inline constexpr int Model = 25;
inline constexpr int Colour = 14;
inline constexpr int TaxationCategory = 25;
inline constexpr int Vin = 17;
inline constexpr int EngineCapacity = 5;
inline constexpr int SeatingCapacity = 3;
inline constexpr int NumberOfKeepers = 3;
inline constexpr int KeeperName = 30;
inline constexpr int KeeperAddress = 30;
inline constexpr int PostCode = 8;
inline constexpr int DebstaReference = 35;
inline constexpr int BankAccountName = 35;
inline constexpr int BankAccountNumber = 17;
inline constexpr int BankSortCode = 17;
} // namespace StoredLength

// Makes the box at least as wide as a text of that many capitals in its
// font in bold, so that the longest value its field stores shows whole: the room a
// screen shares out goes to each box by what it must show.
void FitToStoredLength(QLineEdit *box, int length);

} // namespace Quarn
