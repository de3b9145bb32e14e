#pragma once

#include <QList>
#include <QStringList>

class QDialog;
class QRadioButton;

namespace Quarn {

// The frame "Shut Down Options" of the close dialogs: one option button per
// caption, top to bottom, named arrayName(0), arrayName(1), ...; the first
// is selected. Added to the dialog's layout, which must be a box layout.
QList<QRadioButton *>
AddCloseOptions(QDialog *dialog, const QString &arrayName, const QStringList &captions);

// The window of a close dialog: a tool window with a caption and a close
// control only, kept out of the task bar.
void MakeCloseDialogWindow(QDialog *dialog, const QString &caption);

} // namespace Quarn
