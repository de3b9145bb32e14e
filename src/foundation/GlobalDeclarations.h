#pragma once

#include <QString>

#include <functional>

namespace Quarn {

// The program-wide objects that live in higher layers. Each layer registers
// how its object is released; ReleaseGlobals releases them in this order,
// with the settings object between the database and the help front end.
enum class GlobalObject {
    LoggedOnUser,
    DatabaseConnection,
    HelpFrontEnd,
};

// Registers (or, with an empty function, withdraws) the release of one
// object; a second registration replaces the first.
void RegisterGlobalRelease(GlobalObject object, std::function<void()> release);

// Releases the logged-on user, the database connection, the settings object,
// the help front end and the registration-mark checker, in that order. Each
// is released even when an earlier one fails; the first failure is raised
// afterwards.
void ReleaseGlobals();

// "Interactive", "Automatic" or "Setup" for the current running mode; empty
// before the log-on screen has decided.
QString RunningModeName();

// The action a user chose in the import-warning dialog: 0 "Cancelled",
// 1 "Continue", 2 "Continue but skip this enquiry", 3 "Continue always",
// 4 "Continue but skip all enquiries with error"; empty for any other.
QString ImportErrorActionName(int action);

// The layout of an import file: 1 "CSV", 2 "Tab delimited", 3 "Fixed length
// fields", 4 "Bespoke"; empty for any other.
QString ImportFileTypeName(int fileType);

} // namespace Quarn
