#pragma once

namespace Quarn {

// Registers the forms of administration and set-up with the forms opened by
// name (foundation/FormRegistry.h). Each new screen of this library adds its
// line here.
void RegisterAdminForms();

} // namespace Quarn
