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
}

void ErrorPersist::Load()
{
    if (!std::current_exception()) {
        Clear();
        return;
    }
    Load(CurrentAppError());
}

void ErrorPersist::Load(const AppError &error)
{
    m_number = error.Number();
    m_source = error.Source();
    m_description = error.Description();
}

} // namespace Quarn
