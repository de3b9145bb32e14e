#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace Quarn {

// The program's one work-in-progress window, as the counter drives it. The
// operator screens provide it; destroying the object unloads the window.
class IWorkInProgressWindow
{
public:
    virtual ~IWorkInProgressWindow();
    virtual void SetMessage(const QString &message) = 0;
    virtual void SetCaption(const QString &caption) = 0;
    virtual void RepaintMessage() = 0;
    virtual void ShowModeless() = 0;
    virtual bool IsShown() const = 0;
};

// Makes the window when a counter first needs it. Installed by the
// application (and by tests); without one the counters count and show nothing.
using WorkInProgressWindowFactory = std::function<std::unique_ptr<IWorkInProgressWindow>()>;
void SetWorkInProgressWindowFactory(WorkInProgressWindowFactory factory);

// True while the window is loaded.
bool IsWorkInProgressWindowLoaded();

// Counts the Show calls of one routine and shows the shared window while its
// count is above 0. Its destruction closes the window whatever any counter's
// count is, so a routine's every exit path takes the window down.
class WorkInProgress
{
public:
    WorkInProgress() = default;
    ~WorkInProgress();

    WorkInProgress(const WorkInProgress &) = delete;
    WorkInProgress &operator=(const WorkInProgress &) = delete;

    // A message that is not empty replaces the window's message; a caption
    // replaces its title.
    void Show(const QString &message, const std::optional<QString> &caption = std::nullopt);
    // Replaces the message while the count is above 0, else acts as Show.
    void UpdateMessage(const QString &message);
    void Hide();

    std::int16_t Count() const { return m_count; }

private:
    std::int16_t m_count = 0;
};

} // namespace Quarn
