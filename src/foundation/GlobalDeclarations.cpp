/*
 * Keeps one release callback for each registered global object, runs them in a fixed order at the
 * end, and turns mode and import codes into display names. ReleaseGlobals mixes the registered
 * callbacks with two releases called directly, for the settings and the VRM object.
 */
#include "foundation/GlobalDeclarations.h"

#include "foundation/ApplicationSettings.h"
#include "foundation/VRM.h"

#include <array>
#include <exception>

namespace Quarn {

namespace {

// Built on first use, so a registration made during static initialisation finds it ready. The
// GlobalObject value is the index.
std::array<std::function<void()>, 3> &Releases()
{
    static std::array<std::function<void()>, 3> releases;
    return releases;
}

// Runs one release; remembers its failure when it is the first.
void Release(const std::function<void()> &release, std::exception_ptr &firstFailure)
{
    if (!release)
        return;
    try {
        release();
    } catch (...) {
        if (!firstFailure)
            firstFailure = std::current_exception();
    }
}

} // namespace

// A later registration replaces the earlier one; an empty function withdraws it.
void RegisterGlobalRelease(GlobalObject object, std::function<void()> release)
{
    Releases().at(static_cast<std::size_t>(object)) = std::move(release);
}

void ReleaseGlobals()
{
    const auto &releases = Releases();
    // Returns a copy, so a release may change its own registration while it runs.
    auto registered = [&releases](GlobalObject object) {
        return releases.at(static_cast<std::size_t>(object));
    };
    // A failing release does not stop those after it; the first failure is raised once all have
    // run, and later ones are dropped.
    std::exception_ptr firstFailure;
    Release(registered(GlobalObject::LoggedOnUser), firstFailure);
    Release(registered(GlobalObject::DatabaseConnection), firstFailure);
    Release(&ApplicationSettings::ReleaseInstance, firstFailure);
    Release(registered(GlobalObject::HelpFrontEnd), firstFailure);
    Release(&ReleaseGlobalVRM, firstFailure);
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

QString RunningModeName()
{
    switch (ApplicationSettings::Instance().ProgramRunningMode()) {
    case RunningMode::Interactive:
        return QStringLiteral("Interactive");
    case RunningMode::Automatic:
        return QStringLiteral("Automatic");
    case RunningMode::Setup:
        return QStringLiteral("Setup");
    default:
        return {};
    }
}

// Codes outside 0 to 4 give an empty string.
QString ImportErrorActionName(int action)
{
    switch (action) {
    case 0:
        return QStringLiteral("Cancelled");
    case 1:
        return QStringLiteral("Continue");
    case 2:
        return QStringLiteral("Continue but skip this enquiry");
    case 3:
        return QStringLiteral("Continue always");
    case 4:
        return QStringLiteral("Continue but skip all enquiries with error");
    default:
        return {};
    }
}

// Numbering starts at 1, so 0 gives an empty string.
QString ImportFileTypeName(int fileType)
{
    switch (fileType) {
    case 1:
        return QStringLiteral("CSV");
    case 2:
        return QStringLiteral("Tab delimited");
    case 3:
        return QStringLiteral("Fixed length fields");
    case 4:
        return QStringLiteral("Bespoke");
    default:
        return {};
    }
}

} // namespace Quarn
