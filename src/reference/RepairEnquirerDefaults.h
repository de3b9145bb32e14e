#pragma once

namespace Quarn {

class Enquirers;

// After the enquirers were replaced by the server's: makes the enquirer that
// screens preselect (DefaultEnquirer) the only one flagged as default, and in
// each enquirer the reason they preselect (DefaultReason) the only reason so
// flagged; then gives every enquirer of the list to each enabled member of
// "System Users" and to each member of "Administrators", saving each user at
// once. The list itself is saved by the caller.
void RepairEnquirerDefaults(Enquirers &enquirers);

} // namespace Quarn
