#include "screens/operator/PrintOptions.h"

#include "foundation/FormRegistry.h"

#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace Quarn {

namespace {

// The printing library has no print options dialog yet: its name opens the
// registry's stand-in, which says so.
void ShowPrintOptions(QWidget *owner)
{
    QPointer<QWidget> dialog = LoadForm(u"frmChoosePrintType"_s, owner);
    InitialiseLoadedForm(dialog);
    if (dialog)
        ShowFormModal(dialog);
    if (dialog)
        UnloadForm(dialog);
}

} // namespace

void ShowPrintOptionsForVQ7(QWidget *owner,
                            const std::shared_ptr<VQ7> & /*selected*/,
                            VQ7Responses & /*responses*/)
{
    ShowPrintOptions(owner);
}

void ShowPrintOptionsForDebs(QWidget *owner,
                             const std::shared_ptr<DebitStatement> & /*shown*/,
                             DebitStatements & /*statements*/)
{
    ShowPrintOptions(owner);
}

} // namespace Quarn
