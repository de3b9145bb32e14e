#pragma once

#include "foundation/AppError.h"

#include <QString>

#include <cstdint>
#include <source_location>

namespace Quarn {

// A copy of the current error that survives the clean-up a handler does
// before it reports: take it first, clean up, then report or raise from it.
class ErrorPersist
{
public:
    // The program-wide snapshot, created on first use.
    static ErrorPersist &Instance();

    std::int32_t Number() const { return m_number; }
    void SetNumber(std::int32_t number) { m_number = number; }
    QString Source() const { return m_source; }
    void SetSource(const QString &source) { m_source = source; }
    QString Description() const { return m_description; }
    void SetDescription(const QString &description) { m_description = description; }

    // Where the error was raised (line 0: not known).
    std::source_location Where() const { return m_where; }

    void Clear();
    // Copies the error being handled; outside a catch block it clears. The
    // handlers that take this snapshot are those of whatever went wrong, so
    // the error is one nobody expected: it goes to the program's log with the
    // place that raised it (LogUnexpectedError).
    void Load();
    void Load(const AppError &error);

    // The snapshot as an error to raise again, with the place of the first.
    AppError ToError() const { return AppError(m_number, m_description, m_source, m_where); }
    [[noreturn]] void Raise() const { throw ToError(); }

private:
    std::int32_t m_number = 0;
    QString m_source;
    QString m_description;
    std::source_location m_where;
};

} // namespace Quarn
