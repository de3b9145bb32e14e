#include "foundation/AppError.h"

namespace Quarn {

AppError::AppError(std::int32_t number, const QString &description, const QString &source)
    : std::runtime_error(description.toStdString())
    , m_number(number)
    , m_source(source)
    , m_description(description)
{
}

AppError::AppError(AppErrorOffset offset, const QString &description, const QString &source)
    : AppError(AppErrorNumber(offset), description, source)
{
}

QString AppError::NumberText() const
{
    if (m_number < 0)
        return QStringLiteral("0x%1").arg(static_cast<std::uint32_t>(m_number), 8, 16, QLatin1Char('0'));
    return QString::number(m_number);
}

AppError ToAppError(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const AppError &appError) {
        return appError;
    } catch (const std::exception &other) {
        return AppError(AppErrorBase, QString::fromLocal8Bit(other.what()));
    } catch (...) {
        return AppError(AppErrorBase, QStringLiteral("Unknown error"));
    }
    return AppError(0, QString());
}

AppError CurrentAppError()
{
    return ToAppError(std::current_exception());
}

} // namespace Quarn
