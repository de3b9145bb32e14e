/*
 * Fills one program-wide error snapshot from the exception being handled or a given AppError; each
 * load replaces the last.
 */
#include "store/ErrorPersist.h"

#include <exception>

namespace Quarn {

ErrorPersist &ErrorPersist::Instance()
{
    static ErrorPersist instance;
    return instance;
}

void ErrorPersist::Clear()
{
    m_number = 0;
    m_source.clear();
    m_description.clear();
    m_where = std::source_location();
}

void ErrorPersist::Load()
{
    // Clearing here keeps an earlier error from being reported as the current one.
    if (!std::current_exception()) {
        Clear();
        return;
    }
    const AppError error = CurrentAppError();
    LogUnexpectedError(error);
    Load(error);
}

void ErrorPersist::Load(const AppError &error)
{
    m_number = error.Number();
    m_source = error.Source();
    m_description = error.Description();
    m_where = error.Where();
}

} // namespace Quarn
