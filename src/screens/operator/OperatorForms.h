#pragma once

namespace Quarn {

// Registers the forms of the operator's screens with the forms opened by
// name (foundation/FormRegistry.h). Each new operator screen adds its line
// here.
void RegisterOperatorForms();

} // namespace Quarn
