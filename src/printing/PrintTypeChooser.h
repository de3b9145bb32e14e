#pragma once

#include <memory>

class QWidget;

namespace Quarn {

class DebitStatement;
class DebitStatements;
class VQ3;
class VQ3Enquiries;
class VQ7;
class VQ7Responses;

// How the enquiry, response and statement screens print: the print options
// dialog opens modal over the screen with the screen's current record (none
// when no row is current) and its list, which the dialog shares rather than
// copies. The screens check first that their list is not empty. Each call
// returns when the dialog closes.
void ChoosePrintForVQ3(QWidget *owner, const std::shared_ptr<VQ3> &current, VQ3Enquiries &list);
void ChoosePrintForVQ7(QWidget *owner, const std::shared_ptr<VQ7> &current, VQ7Responses &list);
void ChoosePrintForDebs(QWidget *owner,
                        const std::shared_ptr<DebitStatement> &current,
                        DebitStatements &list);

// What opens instead of the dialog: screen tests install one that records
// the call, so they need no window.
class IPrintTypeChooser
{
public:
    virtual ~IPrintTypeChooser();
    virtual void
    ShowForVQ3(QWidget *owner, const std::shared_ptr<VQ3> &current, VQ3Enquiries &list) = 0;
    virtual void
    ShowForVQ7(QWidget *owner, const std::shared_ptr<VQ7> &current, VQ7Responses &list) = 0;
    virtual void ShowForDebs(QWidget *owner,
                             const std::shared_ptr<DebitStatement> &current,
                             DebitStatements &list) = 0;
};

// Puts a chooser in place for every later call and returns the one it
// replaces; nullptr puts back the print options dialog. Not owned.
IPrintTypeChooser *InstallPrintTypeChooser(IPrintTypeChooser *chooser);

} // namespace Quarn
