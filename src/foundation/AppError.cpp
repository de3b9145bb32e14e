#include "foundation/AppError.h"

#include <QLoggingCategory>

namespace Quarn {

namespace {

Q_LOGGING_CATEGORY(unexpectedErrors, "quarn.error")

// What ToAppError gives for an exception that carries no place.
constexpr std::source_location NoPlace{};

} // namespace

AppError::AppError(std::int32_t number,
                   const QString &description,
                   const QString &source,
                   std::source_location where)
    : std::runtime_error(description.toStdString())
    , m_number(number)
    , m_source(source)
    , m_description(description)
    , m_where(where)
{}

// Hands where on, or the place would be this constructor and not the raising call. Concurrency,
// 100, becomes 0x80040064.
AppError::AppError(AppErrorOffset offset,
                   const QString &description,
                   const QString &source,
                   std::source_location where)
    : AppError(AppErrorNumber(offset), description, source, where)
{}

QString AppError::WhereText() const
{
    if (m_where.line() == 0)
        return QString();
    // The build names the files relative to its own folder ("../src/...").
    QString file = QString::fromUtf8(m_where.file_name());
    // Takes off one leading step at a time: "../../src/a.cpp" becomes "../src/a.cpp", then
    // "src/a.cpp".
    while (file.startsWith(QLatin1String("../")) || file.startsWith(QLatin1String("./")))
        file.remove(0, file.indexOf(QLatin1Char('/')) + 1);
    return file + QLatin1Char(':') + QString::number(m_where.line()) + QStringLiteral(", ")
           + QString::fromUtf8(m_where.function_name());
}

QString AppError::NumberText() const
{
    // Numbers built on AppErrorBase are negative as 32-bit integers, which is what picks the hex
    // form.
    if (m_number < 0)
        return QStringLiteral("0x%1").arg(
            static_cast<std::uint32_t>(m_number), 8, 16, QLatin1Char('0'));
    return QString::number(m_number);
}

AppError ToAppError(const std::exception_ptr &error)
{
    try {
        // Rethrowing is how the type is found; AppError is caught first because it is a
        // std::exception too. A null pointer skips the throw and ends in number 0 with empty text.
        if (error)
            std::rethrow_exception(error);
    } catch (const AppError &appError) {
        return appError;
    } catch (const std::exception &other) {
        return AppError(AppErrorBase, QString::fromLocal8Bit(other.what()), QString(), NoPlace);
    } catch (...) {
        return AppError(AppErrorBase, QStringLiteral("Unknown error"), QString(), NoPlace);
    }
    return AppError(0, QString(), QString(), NoPlace);
}

AppError CurrentAppError()
{
    return ToAppError(std::current_exception());
}

QString UnexpectedErrorLogLine(const AppError &error)
{
    QString line = QStringLiteral("Unexpected error ") + error.NumberText();
    if (!error.Source().isEmpty())
        line += QStringLiteral(" (") + error.Source() + QLatin1Char(')');
    line += QStringLiteral(": ") + error.Description();
    const QString where = error.WhereText();
    if (!where.isEmpty())
        line += QStringLiteral(" [raised at ") + where + QLatin1Char(']');
    return line;
}

void LogUnexpectedError(const AppError &error)
{
    // noquote keeps the stream from putting quotes and escapes into the text.
    qCWarning(unexpectedErrors).noquote() << UnexpectedErrorLogLine(error);
}

} // namespace Quarn
