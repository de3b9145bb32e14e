#pragma once

#include <QString>

class QWidget;

namespace Quarn {

// Designer names the elements of a control array "chkSchDays_0"; the program
// and its tests know them as "chkSchDays(0)". Renames every such child of
// the form.
void NameControlArrays(QWidget *form);

// The object name of one element of a control array: "chkSchDays(0)".
QString ArrayElementName(const QString &arrayName, int index);

} // namespace Quarn
