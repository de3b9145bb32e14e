#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace Quarn {

class VQ3;
class VQ3Enquiries;

// The print options dialog of the enquiry screen, shown modal over it with
// its current enquiry (or none) and its list; it prints what the operator
// chooses, and printing the whole list reloads the list in print order
// (VQ3Enquiries::Resorted). Tests install their own answer.
using VQ3PrintOptions =
    std::function<void(QWidget *owner, const std::shared_ptr<VQ3> &current, VQ3Enquiries &list)>;

// Nothing installed: the program's own dialog.
void SetVQ3PrintOptions(VQ3PrintOptions dialog);
void ShowVQ3PrintOptions(QWidget *owner, const std::shared_ptr<VQ3> &current, VQ3Enquiries &list);

} // namespace Quarn
