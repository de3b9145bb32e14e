#pragma once

// CentreOnOwner is a form helper of the foundation, where the help window of
// the printing layer reaches it too.
#include "foundation/FormUtilities.h"
