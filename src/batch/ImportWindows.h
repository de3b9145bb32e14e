#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace Quarn {

// The progress window of a long file run (the enquiry import, the exports):
// a title, one information line, a bar from 0 to 100 and a Cancel button
// that writes "CANCEL" into the hidden status text. The operator screens
// provide it; destroying the object unloads the window.
class IProgressWindow
{
public:
    virtual ~IProgressWindow();
    virtual void SetCaption(const QString &caption) = 0;
    virtual void SetInfo(const QString &information) = 0;
    // Empty while the run goes on; any other text asks it to stop.
    virtual QString Status() const = 0;
    virtual void SetStatus(const QString &status) = 0;
    virtual void SetProgress(double percent) = 0;
    virtual void ShowModeless() = 0;
};

// What the operator answered in the import-warning dialog.
enum class ImportAction : int {
    Cancel = 0,     // cancel the whole import
    Include = 1,    // include this enquiry
    Skip = 2,       // skip this enquiry
    IncludeAll = 3, // include this one and every further one of the same kind
    SkipAll = 4,    // skip this one and every further one of the same kind
};

// The import-warning dialog: shows the warning about one enquiry and
// records the operator's answer. It keeps its choices between showings, so
// one object serves one file; destroying it unloads the dialog.
class IImportWarningDialog
{
public:
    virtual ~IImportWarningDialog();
    virtual void SetMessage(const QString &message) = 0;
    // Returns once the operator has left the dialog.
    virtual void ShowModal() = 0;
    // The answer recorded when the operator last left it; Cancel before that.
    virtual ImportAction GetAction() const = 0;
};

// Make the windows when a run needs them. The application installs the
// operator screens' windows, tests install stand-ins; without a factory a
// run works without a progress window, and an import that would have to ask
// cancels the file instead (nothing is lost: the file stays where it is).
using ProgressWindowFactory = std::function<std::unique_ptr<IProgressWindow>()>;
using ImportWarningDialogFactory = std::function<std::unique_ptr<IImportWarningDialog>()>;

void SetProgressWindowFactory(ProgressWindowFactory factory);
void SetImportWarningDialogFactory(ImportWarningDialogFactory factory);

// A new window, or nothing when no factory is installed.
std::unique_ptr<IProgressWindow> MakeProgressWindow();
std::unique_ptr<IImportWarningDialog> MakeImportWarningDialog();

} // namespace Quarn
