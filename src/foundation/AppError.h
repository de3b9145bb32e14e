#pragma once

#include <QString>

#include <cstdint>
#include <exception>
#include <source_location>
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
//
// It also keeps the place in the code that raised it, for the program's own
// log: the last parameter is left to its default at the raising call, and a
// function that makes errors for its callers (or raises them) takes one of its
// own, defaulted the same way, and hands it on. The place is never part of
// the text a user sees.
class AppError : public std::runtime_error
{
public:
    AppError(std::int32_t number,
             const QString &description,
             const QString &source = {},
             std::source_location where = std::source_location::current());
    AppError(AppErrorOffset offset,
             const QString &description,
             const QString &source = {},
             std::source_location where = std::source_location::current());

    std::int32_t Number() const { return m_number; }
    QString Source() const { return m_source; }
    QString Description() const { return m_description; }
    // Where the error was raised; line 0 when not known (an exception that
    // was not an AppError).
    std::source_location Where() const { return m_where; }
    // The place as "file:line, function"; empty when not known.
    QString WhereText() const;

    // The number as the program shows it: "0x80040064" style hex for
    // application errors, decimal otherwise.
    QString NumberText() const;

private:
    std::int32_t m_number;
    QString m_source;
    QString m_description;
    std::source_location m_where;
};

// The number, source and text of any exception, as an AppError. A non-AppError
// standard exception gets number AppErrorBase and its what() text; anything
// else gets an "Unknown error" text. Neither has a known place.
AppError ToAppError(const std::exception_ptr &error);

// The AppError for the exception currently being handled; call only inside a
// catch block.
AppError CurrentAppError();

// The program log's line for an error nobody expected:
// "Unexpected error 0x80040064 (VQ3.Apply): Concurrency prevented update.
// [raised at src/records/VQ3.cpp:120, void Quarn::VQ3::Apply()]", the source
// and the place left out when not known.
QString UnexpectedErrorLogLine(const AppError &error);
// Writes that line to the program's log (the category "quarn.error", a
// warning), never to a user.
void LogUnexpectedError(const AppError &error);

} // namespace Quarn
