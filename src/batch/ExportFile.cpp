#include "batch/ExportFile.h"

#include "batch/CodePage1252.h"
#include "foundation/AppError.h"
#include "foundation/basDiskFunctions1.h"

#include <QSaveFile>

namespace Quarn {

ExportFile::ExportFile(QString path)
    : m_path(std::move(path))
{}

ExportFile::~ExportFile() = default;

void ExportFile::WriteLine(const QString &line)
{
    if (!m_file) {
        m_file = std::make_unique<QSaveFile>(m_path);
        if (!m_file->open(QIODevice::WriteOnly)) {
            const QString reason = m_file->errorString();
            m_file.reset();
            Raise(reason);
        }
    }
    const QByteArray bytes = EncodeWindows1252(line) + "\r\n";
    if (m_file->write(bytes) != bytes.size())
        Raise(m_file->errorString());
}

void ExportFile::Commit()
{
    if (!m_file)
        return;
    const bool committed = m_file->commit();
    const QString reason = m_file->errorString();
    m_file.reset();
    if (!committed)
        Raise(reason);
    m_committed = true;
}

void ExportFile::Discard()
{
    if (!m_file)
        return;
    m_file->cancelWriting();
    m_file.reset();
}

void ExportFile::Raise(const QString &reason) const
{
    throw AppError(static_cast<std::int32_t>(FileErrorNumber::PathFileAccess),
                   QStringLiteral("Path/File access error: %1 (%2)").arg(m_path, reason),
                   QStringLiteral("ExportFile"));
}

} // namespace Quarn
