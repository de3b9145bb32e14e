#pragma once

namespace Quarn {

// Makes the duplicate report print on the application printer: a page with
// the header of the report's period, the lines in the order the report hands
// them over, a new page with the header repeated when a page is full. A
// printout a failure interrupts is abandoned, not printed in part.
void InstallDuplicateReportPrinting();

} // namespace Quarn
