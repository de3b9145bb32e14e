#include "printing/PrintSteps.h"

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"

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
    if (!Attempt([&] { passed = test(); }))
        return !m_aborted;
    return passed;
}

bool PrintSteps::Attempt(const std::function<void()> &step)
{
    for (;;) {
        QString description;
        try {
            step();
            return true;
        } catch (...) {
            description = CurrentAppError().Description();
        }
        const QString detail = description
                               + u"\rYou may:\rCorrect the problem and press Retry"
                                 u"\rIgnore the problem and continue printing\r"_s
                               + m_abortChoice;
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
            return false;
        }
    }
}

} // namespace Quarn
