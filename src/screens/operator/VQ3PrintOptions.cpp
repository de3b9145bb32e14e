#include "screens/operator/VQ3PrintOptions.h"

#include "foundation/AskTellUser.h"

using namespace Qt::StringLiterals;

namespace Quarn {

namespace {

VQ3PrintOptions &InstalledDialog()
{
    static VQ3PrintOptions dialog;
    return dialog;
}

// Until the print options dialog is part of the program, the operator is
// told so and nothing is printed.
void PrintingNotAvailable(QWidget * /*owner*/,
                          const std::shared_ptr<VQ3> & /*current*/,
                          VQ3Enquiries & /*list*/)
{
    TellUser(u"Printing is not available in this version of the program."_s,
             QString(),
             MsgBoxStyle::Information);
}

} // namespace

void SetVQ3PrintOptions(VQ3PrintOptions dialog)
{
    InstalledDialog() = std::move(dialog);
}

void ShowVQ3PrintOptions(QWidget *owner, const std::shared_ptr<VQ3> &current, VQ3Enquiries &list)
{
    const VQ3PrintOptions &dialog = InstalledDialog();
    if (dialog)
        dialog(owner, current, list);
    else
        PrintingNotAvailable(owner, current, list);
}

} // namespace Quarn
