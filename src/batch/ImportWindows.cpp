/*
 * Keeps one replaceable factory for each import window, so that a run can open windows without
 * knowing their classes.
 */
#include "batch/ImportWindows.h"

namespace Quarn {

namespace {

ProgressWindowFactory &ProgressFactory()
{
    // Built on first use, so that a factory can be installed even during static initialisation.
    static ProgressWindowFactory factory;
    return factory;
}

ImportWarningDialogFactory &WarningFactory()
{
    static ImportWarningDialogFactory factory;
    return factory;
}

} // namespace

IProgressWindow::~IProgressWindow() = default;

IImportWarningDialog::~IImportWarningDialog() = default;

void SetProgressWindowFactory(ProgressWindowFactory factory)
{
    ProgressFactory() = std::move(factory);
}

void SetImportWarningDialogFactory(ImportWarningDialogFactory factory)
{
    WarningFactory() = std::move(factory);
}

std::unique_ptr<IProgressWindow> MakeProgressWindow()
{
    // The first call fetches the factory, the second runs it.
    return ProgressFactory() ? ProgressFactory()() : nullptr;
}

std::unique_ptr<IImportWarningDialog> MakeImportWarningDialog()
{
    return WarningFactory() ? WarningFactory()() : nullptr;
}

} // namespace Quarn
