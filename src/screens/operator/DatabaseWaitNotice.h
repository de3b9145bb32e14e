#pragma once

class QLabel;

namespace Quarn {

// While the program waits for a database another program holds, the label
// (a progress window's line) says so, and afterwards shows again what it
// showed: a window that only counted would look hung.
void ShowDatabaseWaitsOn(QLabel *label);

} // namespace Quarn
