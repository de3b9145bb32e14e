/*
 * Opens the print options for the three kinds of record through a replaceable chooser. The
 * ChoosePrintFor functions ask Chooser() for the one in force, which is the installed chooser or
 * else the built-in dialog.
 */
#include "printing/PrintTypeChooser.h"

#include "printing/frmChoosePrintType.h"

namespace Quarn {

namespace {

// The print options dialog, made for each print and unloaded when it closes,
// so every opening starts from its design-time state.
class DialogChooser : public IPrintTypeChooser
{
public:
    void
    ShowForVQ3(QWidget *owner, const std::shared_ptr<VQ3> &current, VQ3Enquiries &list) override
    {
        frmChoosePrintType dialog(owner);
        // The records must be set before exec, which returns only when the dialog closes.
        dialog.SetForVQ3(current, list);
        dialog.exec();
    }
    void
    ShowForVQ7(QWidget *owner, const std::shared_ptr<VQ7> &current, VQ7Responses &list) override
    {
        frmChoosePrintType dialog(owner);
        dialog.SetForVQ7(current, list);
        dialog.exec();
    }
    void ShowForDebs(QWidget *owner,
                     const std::shared_ptr<DebitStatement> &current,
                     DebitStatements &list) override
    {
        frmChoosePrintType dialog(owner);
        dialog.SetForDebs(current, list);
        dialog.exec();
    }
};

// Returns a reference to the pointer itself, so InstallPrintTypeChooser can assign through it.
IPrintTypeChooser *&InstalledChooser()
{
    static IPrintTypeChooser *chooser = nullptr;
    return chooser;
}

// Looked up at every call, so a newly installed chooser serves the next print.
IPrintTypeChooser &Chooser()
{
    static DialogChooser dialog;
    return InstalledChooser() ? *InstalledChooser() : dialog;
}

} // namespace

IPrintTypeChooser::~IPrintTypeChooser() = default;

// The caller keeps ownership: the chooser must outlive its time in place, and passing the returned
// pointer back in restores the earlier one.
IPrintTypeChooser *InstallPrintTypeChooser(IPrintTypeChooser *chooser)
{
    IPrintTypeChooser *previous = InstalledChooser();
    InstalledChooser() = chooser;
    return previous;
}

void ChoosePrintForVQ3(QWidget *owner, const std::shared_ptr<VQ3> &current, VQ3Enquiries &list)
{
    Chooser().ShowForVQ3(owner, current, list);
}

void ChoosePrintForVQ7(QWidget *owner, const std::shared_ptr<VQ7> &current, VQ7Responses &list)
{
    Chooser().ShowForVQ7(owner, current, list);
}

void ChoosePrintForDebs(QWidget *owner,
                        const std::shared_ptr<DebitStatement> &current,
                        DebitStatements &list)
{
    Chooser().ShowForDebs(owner, current, list);
}

} // namespace Quarn
