#include "screens/operator/EnquirerPicker.h"

namespace Quarn {

namespace {

EnquirerPicker &InstalledPicker()
{
    static EnquirerPicker picker;
    return picker;
}

} // namespace

void SetEnquirerPicker(EnquirerPicker picker)
{
    InstalledPicker() = std::move(picker);
}

QString PickEnquirer(QWidget *owner, EnquirerChoice choice)
{
    const EnquirerPicker &picker = InstalledPicker();
    return picker ? picker(owner, choice) : QString();
}

} // namespace Quarn
