#pragma once

#include <QString>

#include <functional>

namespace Quarn {

// Runs the steps of one printed document, each guarded: when a step fails the
// user is asked to Abort, Retry or Ignore (Ignore the default). Retry runs the
// step again, Ignore goes on with the next step, and Abort ends the document:
// every later step is skipped, so the body reaches its end, where the pages
// made so far are printed.
class PrintSteps
{
public:
    // The last line of the question's choices: "Abort the printing" for the
    // list reports, "Abort the print process" for the pages of one record.
    explicit PrintSteps(QString abortChoice);

    // One step; nothing after Abort.
    void Run(const std::function<void()> &step);
    // A test that guards the steps after it: its result, or true when it
    // failed and the user chose Ignore, so the guarded steps run as if it had
    // passed; false after Abort.
    bool Test(const std::function<bool()> &test);
    // A value a step works out, or the fallback when the step was ignored or
    // the document aborted.
    template<class T>
    T Value(const std::function<T()> &step, T fallback)
    {
        T value = fallback;
        Run([&] { value = step(); });
        return value;
    }

    bool Aborted() const { return m_aborted; }

private:
    // Runs the step until it succeeds or the user stops retrying; true when
    // it succeeded.
    bool Attempt(const std::function<void()> &step);

    QString m_abortChoice;
    bool m_aborted = false;
};

} // namespace Quarn
