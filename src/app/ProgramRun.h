#pragma once

#include "store/StartupServices.h"

class QApplication;

namespace Quarn {

// The services start-up uses, from the subsystems the program has (and the
// stand-ins of those it has not yet).
StartupServices MakeStartupServices();

// The steps through which transmission runs import enquiry files and export
// responses and statements.
void InstallImportExportSteps();

// Registers every form the program opens by name, from each screens library.
void RegisterProgramForms();

// Everything the program installs for its runs before it starts: the windows
// of long runs and of the import's questions, the duplicate report's
// printout, the sources of the request documents and the import and export
// steps.
void InstallProgramServices();

// The whole run of the program: the start, then the event loop for as long
// as a form is loaded. Returns the exit code: 0, or 1 when the start failed.
int RunProgram(QApplication &application);

} // namespace Quarn
