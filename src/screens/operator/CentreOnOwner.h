#pragma once

class QWidget;

namespace Quarn {

// Places a small window at the centre of the window it belongs to, or of
// its screen (CentreForm) when that owner is gone or hidden.
void CentreOnOwner(QWidget *window, const QWidget *owner);

} // namespace Quarn
