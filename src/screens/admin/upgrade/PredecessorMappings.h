#pragma once

#include "foundation/AppError.h"

#include <QDate>
#include <QString>

#include <optional>

namespace Quarn {

class ApplicationSettings;
class DebitStatement;
class LogLine;
class PredecessorRow;
class SysParameters;
class User;
class VQ3;
class VQ7;
struct LegacyTable;

// What every copied record is given besides its row.
struct MappingContext
{
    // The predecessor's party code: the enquirer name of every copied
    // enquiry, response and statement, and the reason of every enquiry.
    QString PartyCode;
    bool IsTest = false;
    // The export date of the copied responses and statements.
    QDate Today;
    // The key under which the predecessor scrambled its password.
    QString ScrambleKey;
};

// Each Fill step copies the columns of a predecessor row into a record. An
// assignment that fails (a value that does not convert, a property that
// refuses it) is skipped, leaving the property as it was, and the filling
// goes on; the step returns the last such error, if any. A column that is
// null is not assigned, except those the mapping always assigns.

// transmission_log to a log line; Log_Sequence becomes the key number.
std::optional<AppError> FillLogLine(LogLine &line, const PredecessorRow &row);
// vq3_enquiries to an enquiry; Line_Reference becomes the key number.
std::optional<AppError>
FillEnquiry(VQ3 &enquiry, const PredecessorRow &row, const MappingContext &context);
// vq7_Responses to a response; Line_Reference becomes the key number. The
// enquirer name, the export date (today) and the test flag are set after the
// captured assignments, and a failure of theirs is raised.
std::optional<AppError>
FillResponse(VQ7 &response, const PredecessorRow &row, const MappingContext &context);
// Deb_Debit_Statements to a statement, which keeps no predecessor number.
std::optional<AppError>
FillStatement(DebitStatement &statement, const PredecessorRow &row, const MappingContext &context);
// System_Parameters to the administrator: the party code as user name and
// the descrambled password. A null, empty or blank party code leaves the
// name as it was: an administrator without a name could not log on.
std::optional<AppError>
FillAdministrator(User &administrator, const PredecessorRow &row, const MappingContext &context);
// System_Parameters to the system parameters: company name, control
// reference counter and retention terms.
std::optional<AppError> FillSystemParameters(SysParameters &parameters, const PredecessorRow &row);
// The system parameters that the predecessor did not have: the duplicate
// settings of the merged settings file and fixed values. Raises.
void SetNewerSystemParameters(SysParameters &parameters, const ApplicationSettings &settings);
// The server account's user name from IE_Parameters: account code, "." and
// user id of the last row that has both; none when no row has.
std::optional<QString> ServerAccountUserName(const LegacyTable &ieParameters);

} // namespace Quarn
