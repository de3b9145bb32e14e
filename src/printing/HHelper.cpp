#include "printing/HHelper.h"

#include "foundation/GlobalDeclarations.h"

namespace Quarn {

namespace {

std::unique_ptr<HHelper> &ProgramWideHelper()
{
    static std::unique_ptr<HHelper> helper;
    return helper;
}

} // namespace

HHelper &HHelper::Instance()
{
    auto &helper = ProgramWideHelper();
    if (!helper) {
        helper = std::make_unique<HHelper>();
        RegisterGlobalRelease(GlobalObject::HelpFrontEnd, &ReleaseHelp);
    }
    return *helper;
}

void ReleaseHelp()
{
    ProgramWideHelper().reset();
}

} // namespace Quarn
