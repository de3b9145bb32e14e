#pragma once

#include <memory>

class QWidget;

namespace Quarn {

class DebitStatement;
class DebitStatements;
class VQ7;
class VQ7Responses;

// The print options dialog of the keeper responses and debit statements
// screens, modal over the screen: it offers the selected record (or none)
// and the screen's list, prints what the operator picks, shows its own
// messages and unloads itself. Errors in setting it up are raised.
void ShowPrintOptionsForVQ7(QWidget *owner,
                            const std::shared_ptr<VQ7> &selected,
                            VQ7Responses &responses);
void ShowPrintOptionsForDebs(QWidget *owner,
                             const std::shared_ptr<DebitStatement> &shown,
                             DebitStatements &statements);

} // namespace Quarn
