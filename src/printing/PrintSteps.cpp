/*
 * Runs print steps under a guard that turns an exception into a question to the user. Run and Test
 * both go through Attempt, which repeats a step until it succeeds or the user gives up on it. The
 * m_aborted flag is the shared state: once set it is not cleared, and later steps are skipped.
 */
#include "printing/PrintSteps.h"

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"
#include "printing/ReportSurface.h"

using namespace Qt::StringLiterals;

namespace Quarn {

PrintSteps::PrintSteps(QString abortChoice)
    : m_abortChoice(std::move(abortChoice))
{}

void PrintSteps::Run(const std::function<void()> &step)
{
    if (!m_aborted)
        Attempt(step);
}

bool PrintSteps::Test(const std::function<bool()> &test)
{
    if (m_aborted)
        return false;
    bool passed = false;
    // Attempt returns false for both Ignore and Abort; m_aborted tells them apart.
    if (!Attempt([&] { passed = test(); }))
        return !m_aborted;
    return passed;
}

bool PrintSteps::Attempt(const std::function<void()> &step)
{
    for (;;) {
        QString description;
        bool documentLost = false;
        try {
            step();
            return true;
        } catch (...) {
            // Read inside the handler, while the exception is still current; the question is asked
            // after the handler has ended.
            const AppError error = CurrentAppError();
            description = error.Description();
            documentLost = error.Source() == DocumentNotBegunSource;
        }
        // A document that could not be begun has no page for any later step:
        // going on would ask again at every one of them.
        const QString ignoreChoice = documentLost
                                         ? u"Ignore the problem and go on without this document"_s
                                         : u"Ignore the problem and continue printing"_s;
        const QString detail = description + u"\rYou may:\rCorrect the problem and press Retry\r"_s
                               + ignoreChoice + u"\r"_s + m_abortChoice;
        switch (AskUser(u"An error has occurred while printing"_s,
                        detail,
                        MsgBoxStyle::AbortRetryIgnore,
                        MsgBoxAnswer::Ignore)) {
        case MsgBoxAnswer::Retry:
            continue;
        case MsgBoxAnswer::Abort:
            m_aborted = true;
            return false;
        default:
            // Ignoring a lost document ends it just as Abort does; otherwise printing goes on.
            m_aborted = documentLost;
            return false;
        }
    }
}

} // namespace Quarn
