/*
 * Merges the tallies of single stages into a larger one and answers whether anything went wrong.
 * Each merge touches the counts and fatal texts of its own message kind, plus the shared cancel
 * flag. The fatal texts are lists of lines that pass through one append rule, and the queries at
 * the end rely on it.
 */
#include "store/TransmissionResults.h"

namespace Quarn {

// The first entry of a list is therefore never empty, so a list that is not empty holds at least
// one real error.
void TransmissionResults::AppendLine(QStringList &field, const QString &text)
{
    // An empty text starts a new line only after one held.
    if (!field.isEmpty() || !text.isEmpty())
        field << text;
}

void TransmissionResults::AppendLines(QStringList &field, const QStringList &texts)
{
    // A stage without errors still adds a blank line once earlier errors are held: "A", then a
    // merge of nothing, then "B" gives "A", "", "B".
    if (texts.isEmpty())
        AppendLine(field, QString());
    for (const QString &text : texts)
        AppendLine(field, text);
}

// System message and control seed results are carried by none of the three merges; they have to be
// added to the receiving tally directly.
void TransmissionResults::CopyVQ3Results(const TransmissionResults &interim)
{
    AppendLines(m_fatalVQ3ErrorMessage, interim.m_fatalVQ3ErrorMessage);
    AppendLines(m_fatalVQ3ImportErrorMessage, interim.m_fatalVQ3ImportErrorMessage);
    AddVQ3BadFiles(interim.VQ3BadFiles());
    AddVQ3FilesImported(interim.VQ3FilesImported());
    AddVQ3sImported(interim.VQ3sImported());
    AddVQ3ImportWarnings(interim.VQ3ImportWarnings());
    AddVQ3sSent(interim.VQ3sSent());
    AddVQ3Warnings(interim.VQ3Warnings());
    // The flag is replaced, not combined: merging a tally that was not cancelled sets it back to
    // false.
    SetUserCancelled(interim.UserCancelled());
}

void TransmissionResults::CopyVQ7Results(const TransmissionResults &interim)
{
    AppendLines(m_fatalVQ7ErrorMessage, interim.m_fatalVQ7ErrorMessage);
    AppendLines(m_fatalVQ7ExportErrorMessage, interim.m_fatalVQ7ExportErrorMessage);
    AddVQ7sExported(interim.VQ7sExported());
    AddVQ7ExportWarnings(interim.VQ7ExportWarnings());
    AddVQ7FilesExported(interim.VQ7FilesExported());
    AddVQ7sReceived(interim.VQ7sReceived());
    AddVQ7Warnings(interim.VQ7Warnings());
    SetUserCancelled(interim.UserCancelled());
}

void TransmissionResults::CopyDebResults(const TransmissionResults &interim)
{
    AppendLines(m_fatalDebErrorMessage, interim.m_fatalDebErrorMessage);
    AppendLines(m_fatalDebExportErrorMessage, interim.m_fatalDebExportErrorMessage);
    AddDebsExported(interim.DebsExported());
    AddDebExportWarnings(interim.DebExportWarnings());
    AddDebFilesExported(interim.DebFilesExported());
    AddDebsReceived(interim.DebsReceived());
    AddDebWarnings(interim.DebWarnings());
    SetUserCancelled(interim.UserCancelled());
}

// Testing the lists for emptiness is enough, since blank lines alone can't fill one. Cancelling
// and bad files don't count as fatal here.
bool TransmissionResults::HaveFatalErrors() const
{
    return !m_fatalCtlSeedErrorMessage.isEmpty() || !m_fatalVQ3ImportErrorMessage.isEmpty()
           || !m_fatalVQ3ErrorMessage.isEmpty() || !m_fatalDebErrorMessage.isEmpty()
           || !m_fatalDebExportErrorMessage.isEmpty() || !m_fatalSysMsgErrorMessage.isEmpty()
           || !m_fatalVQ7ErrorMessage.isEmpty() || !m_fatalVQ7ExportErrorMessage.isEmpty();
}

QStringList TransmissionResults::FatalTexts() const
{
    QStringList texts;
    // These are the same eight lists that HaveFatalErrors tests; a new fatal list must be added to
    // both, or the two answers will disagree.
    for (const QStringList *field : {&m_fatalVQ3ImportErrorMessage,
                                     &m_fatalVQ3ErrorMessage,
                                     &m_fatalVQ7ErrorMessage,
                                     &m_fatalVQ7ExportErrorMessage,
                                     &m_fatalDebErrorMessage,
                                     &m_fatalDebExportErrorMessage,
                                     &m_fatalSysMsgErrorMessage,
                                     &m_fatalCtlSeedErrorMessage}) {
        for (const QString &text : *field) {
            // Drops the blank separator lines that merging puts between errors, so "A", "", "B"
            // comes out as "A", "B".
            if (!text.isEmpty())
                texts << text;
        }
    }
    return texts;
}

// Looks at the six warning counters only; files counted as bad don't make this true by themselves.
bool TransmissionResults::HaveWarnings() const
{
    return m_debExportWarnings > 0 || m_debWarnings > 0 || m_vq7ExportWarnings > 0
           || m_vq7Warnings > 0 || m_vq3Warnings > 0 || m_vq3ImportWarnings > 0;
}

} // namespace Quarn
