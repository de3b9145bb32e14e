/*
 * Holds one replaceable picker for the whole program and uses it to settle which enquirer an
 * export is for.
 */
#include "screens/operator/EnquirerPicker.h"

#include "reference/Enquirers.h"
#include "reference/User.h"

namespace Quarn {

namespace {

EnquirerPicker &InstalledPicker()
{
    // Created on first use, so it exists however early SetEnquirerPicker is called; until then it
    // is empty and PickEnquirer returns an empty text.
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

std::shared_ptr<Enquirer> ChooseExportEnquirer(QWidget *owner)
{
    const std::shared_ptr<Enquirers> permitted = CurrentUser->Enquirers();
    // With a single permitted enquirer there is nothing to ask.
    if (permitted->Count() == 1)
        return permitted->Item(1);
    const QString enquirerId = PickEnquirer(owner, EnquirerChoice::Export);
    if (enquirerId.isEmpty())
        return nullptr;
    return permitted->Find(enquirerId);
}

} // namespace Quarn
