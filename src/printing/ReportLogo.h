#pragma once

#include <QImage>

namespace Quarn {

// The logo at the top left of every report page: 34 by 13 millimetres, so
// that it stands clear of the title box beside it.
QImage ReportLogo();

} // namespace Quarn
