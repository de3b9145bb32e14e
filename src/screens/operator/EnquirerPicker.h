#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace Quarn {

class Enquirer;

// What the operator chooses an enquirer for: the picker words its request
// line after it, and only an import explains what becomes of the lines of
// the file that name an enquirer of their own.
enum class EnquirerChoice {
    Import,
    Export,
};

// Asks the operator, in a modal window owned by the screen, for one of the
// logged-on user's permitted enquirers; returns its EnquirerId, or an empty
// text when the operator chose nothing.
using EnquirerPicker = std::function<QString(QWidget *owner, EnquirerChoice choice)>;

// The picker lives with the administration screens, above the operator
// screens that use it: the application installs it, tests install their own
// answers. Without one installed nothing is ever chosen.
void SetEnquirerPicker(EnquirerPicker picker);
QString PickEnquirer(QWidget *owner, EnquirerChoice choice);

// The enquirer to export for: the logged-on user's only permitted one, or
// the one the operator picks; null when nothing was chosen.
std::shared_ptr<Enquirer> ChooseExportEnquirer(QWidget *owner);

} // namespace Quarn
