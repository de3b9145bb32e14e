#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <stdexcept>

namespace Quarn {

// Application errors are numbered from this base; the offsets below are the
// ones callers test for.
inline constexpr std::int32_t AppErrorBase = static_cast<std::int32_t>(0x80040000u);

enum class AppErrorOffset : std::int32_t {
    General = 0,
    NoKeyRow = 1,
    Concurrency = 100,
    LockHeld = 120,
    SettingsFailure = 513,
};

constexpr std::int32_t AppErrorNumber(AppErrorOffset offset)
{
    return AppErrorBase + static_cast<std::int32_t>(offset);
}

// The one error type the program raises: a number, the operation that raised
// it (source) and its text. Thrown by value, caught by const reference.
class AppError : public std::runtime_error
{
public:
    AppError(std::int32_t number, const QString &description, const QString &source = {});
    AppError(AppErrorOffset offset, const QString &description, const QString &source = {});

    std::int32_t Number() const { return m_number; }
    QString Source() const { return m_source; }
    QString Description() const { return m_description; }

    // The number as the program shows it: "0x80040064" style hex for
    // application errors, decimal otherwise.
    QString NumberText() const;

private:
    std::int32_t m_number;
    QString m_source;
    QString m_description;
};

// The number, source and text of any exception, as an AppError. A non-AppError
// standard exception gets number AppErrorBase and its what() text; anything
// else gets an "Unknown error" text.
AppError ToAppError(const std::exception_ptr &error);

// The AppError for the exception currently being handled; call only inside a
// catch block.
AppError CurrentAppError();

} // namespace Quarn
