#include "store/TransmissionResults.h"

namespace Quarn {

void TransmissionResults::AppendLine(QString &field, const QString &text)
{
    if (field.isEmpty())
        field = text;
    else
        field += QStringLiteral("\r\n") + text;
}

void TransmissionResults::CopyVQ3Results(const TransmissionResults &interim)
{
    AppendFatalVQ3ErrorMessage(interim.FatalVQ3ErrorMessage());
    AppendFatalVQ3ImportErrorMessage(interim.FatalVQ3ImportErrorMessage());
    AddVQ3BadFiles(interim.VQ3BadFiles());
    AddVQ3FilesImported(interim.VQ3FilesImported());
    AddVQ3sImported(interim.VQ3sImported());
    AddVQ3ImportWarnings(interim.VQ3ImportWarnings());
    AddVQ3sSent(interim.VQ3sSent());
    AddVQ3Warnings(interim.VQ3Warnings());
    SetUserCancelled(interim.UserCancelled());
}

void TransmissionResults::CopyVQ7Results(const TransmissionResults &interim)
{
    AppendFatalVQ7ErrorMessage(interim.FatalVQ7ErrorMessage());
    AppendFatalVQ7ExportErrorMessage(interim.FatalVQ7ExportErrorMessage());
    AddVQ7sExported(interim.VQ7sExported());
    AddVQ7ExportWarnings(interim.VQ7ExportWarnings());
    AddVQ7FilesExported(interim.VQ7FilesExported());
    AddVQ7sReceived(interim.VQ7sReceived());
    AddVQ7Warnings(interim.VQ7Warnings());
    SetUserCancelled(interim.UserCancelled());
}

void TransmissionResults::CopyDebResults(const TransmissionResults &interim)
{
    AppendFatalDebErrorMessage(interim.FatalDebErrorMessage());
    AppendFatalDebExportErrorMessage(interim.FatalDebExportErrorMessage());
    AddDebsExported(interim.DebsExported());
    AddDebExportWarnings(interim.DebExportWarnings());
    AddDebFilesExported(interim.DebFilesExported());
    AddDebsReceived(interim.DebsReceived());
    AddDebWarnings(interim.DebWarnings());
    SetUserCancelled(interim.UserCancelled());
}

bool TransmissionResults::HaveFatalErrors() const
{
    return !m_fatalCtlSeedErrorMessage.isEmpty() || !m_fatalVQ3ImportErrorMessage.isEmpty()
           || !m_fatalVQ3ErrorMessage.isEmpty() || !m_fatalDebErrorMessage.isEmpty()
           || !m_fatalDebExportErrorMessage.isEmpty() || !m_fatalSysMsgErrorMessage.isEmpty()
           || !m_fatalVQ7ErrorMessage.isEmpty() || !m_fatalVQ7ExportErrorMessage.isEmpty();
}

bool TransmissionResults::HaveWarnings() const
{
    return m_debExportWarnings > 0 || m_debWarnings > 0 || m_vq7ExportWarnings > 0
           || m_vq7Warnings > 0 || m_vq3Warnings > 0 || m_vq3ImportWarnings > 0;
}

} // namespace Quarn
