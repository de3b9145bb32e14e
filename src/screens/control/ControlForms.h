#pragma once

namespace Quarn {

// Registers the forms of transmission control and scheduling with the forms
// opened by name (foundation/FormRegistry.h). Each new screen of this library
// adds its line here.
void RegisterControlForms();

} // namespace Quarn
