/*
 * Keeps one program-wide set of steps in a function-local static, built empty on first use;
 * Install and Reset replace it whole.
 */
#include "link/ImportExportSteps.h"

#include <utility>

namespace Quarn {

namespace {

ImportExportSteps &Installed()
{
    static ImportExportSteps steps;
    return steps;
}

} // namespace

const ImportExportSteps &ImportExportSteps::Current()
{
    return Installed();
}

void ImportExportSteps::Install(ImportExportSteps steps)
{
    Installed() = std::move(steps);
}

void ImportExportSteps::Reset()
{
    Installed() = ImportExportSteps();
}

} // namespace Quarn
