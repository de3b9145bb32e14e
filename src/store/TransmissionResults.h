#pragma once

#include <QString>
#include <QStringList>

namespace Quarn {

// The tally of one run (or one manual import or export): what each stage
// took in, sent, received and exported, its warnings and its fatal error
// texts. Stages only add: a count grows by what is added, a fatal text
// gains a line. Never stored; a new run takes a new tally.
class TransmissionResults
{
public:
    qint32 VQ3sImported() const { return m_vq3sImported; }
    void AddVQ3sImported(qint32 count) { m_vq3sImported += count; }
    qint32 VQ3FilesImported() const { return m_vq3FilesImported; }
    void AddVQ3FilesImported(qint32 count) { m_vq3FilesImported += count; }
    qint32 VQ3ImportWarnings() const { return m_vq3ImportWarnings; }
    void AddVQ3ImportWarnings(qint32 count) { m_vq3ImportWarnings += count; }
    qint32 VQ3BadFiles() const { return m_vq3BadFiles; }
    void AddVQ3BadFiles(qint32 count) { m_vq3BadFiles += count; }
    QString FatalVQ3ImportErrorMessage() const
    {
        return m_fatalVQ3ImportErrorMessage.join(LineBreak);
    }
    void AppendFatalVQ3ImportErrorMessage(const QString &text)
    {
        AppendLine(m_fatalVQ3ImportErrorMessage, text);
    }

    qint32 VQ3sSent() const { return m_vq3sSent; }
    void AddVQ3sSent(qint32 count) { m_vq3sSent += count; }
    qint32 VQ3Warnings() const { return m_vq3Warnings; }
    void AddVQ3Warnings(qint32 count) { m_vq3Warnings += count; }
    QString FatalVQ3ErrorMessage() const { return m_fatalVQ3ErrorMessage.join(LineBreak); }
    void AppendFatalVQ3ErrorMessage(const QString &text)
    {
        AppendLine(m_fatalVQ3ErrorMessage, text);
    }

    qint32 VQ7sReceived() const { return m_vq7sReceived; }
    void AddVQ7sReceived(qint32 count) { m_vq7sReceived += count; }
    qint32 VQ7Warnings() const { return m_vq7Warnings; }
    void AddVQ7Warnings(qint32 count) { m_vq7Warnings += count; }
    QString FatalVQ7ErrorMessage() const { return m_fatalVQ7ErrorMessage.join(LineBreak); }
    void AppendFatalVQ7ErrorMessage(const QString &text)
    {
        AppendLine(m_fatalVQ7ErrorMessage, text);
    }

    qint32 VQ7sExported() const { return m_vq7sExported; }
    void AddVQ7sExported(qint32 count) { m_vq7sExported += count; }
    qint32 VQ7ExportWarnings() const { return m_vq7ExportWarnings; }
    void AddVQ7ExportWarnings(qint32 count) { m_vq7ExportWarnings += count; }
    qint32 VQ7FilesExported() const { return m_vq7FilesExported; }
    void AddVQ7FilesExported(qint32 count) { m_vq7FilesExported += count; }
    QString FatalVQ7ExportErrorMessage() const
    {
        return m_fatalVQ7ExportErrorMessage.join(LineBreak);
    }
    void AppendFatalVQ7ExportErrorMessage(const QString &text)
    {
        AppendLine(m_fatalVQ7ExportErrorMessage, text);
    }

    qint32 DebsReceived() const { return m_debsReceived; }
    void AddDebsReceived(qint32 count) { m_debsReceived += count; }
    qint32 DebWarnings() const { return m_debWarnings; }
    void AddDebWarnings(qint32 count) { m_debWarnings += count; }
    QString FatalDebErrorMessage() const { return m_fatalDebErrorMessage.join(LineBreak); }
    void AppendFatalDebErrorMessage(const QString &text)
    {
        AppendLine(m_fatalDebErrorMessage, text);
    }

    qint32 DebsExported() const { return m_debsExported; }
    void AddDebsExported(qint32 count) { m_debsExported += count; }
    qint32 DebFilesExported() const { return m_debFilesExported; }
    void AddDebFilesExported(qint32 count) { m_debFilesExported += count; }
    qint32 DebExportWarnings() const { return m_debExportWarnings; }
    void AddDebExportWarnings(qint32 count) { m_debExportWarnings += count; }
    QString FatalDebExportErrorMessage() const
    {
        return m_fatalDebExportErrorMessage.join(LineBreak);
    }
    void AppendFatalDebExportErrorMessage(const QString &text)
    {
        AppendLine(m_fatalDebExportErrorMessage, text);
    }

    qint32 SystemMessages() const { return m_systemMessages; }
    void AddSystemMessages(qint32 count) { m_systemMessages += count; }
    QString FatalSysMsgErrorMessage() const { return m_fatalSysMsgErrorMessage.join(LineBreak); }
    void AppendFatalSysMsgErrorMessage(const QString &text)
    {
        AppendLine(m_fatalSysMsgErrorMessage, text);
    }

    qint32 CtlSeedMsgs() const { return m_ctlSeedMsgs; }
    void AddCtlSeedMsgs(qint32 count) { m_ctlSeedMsgs += count; }
    QString FatalCtlSeedErrorMessage() const { return m_fatalCtlSeedErrorMessage.join(LineBreak); }
    void AppendFatalCtlSeedErrorMessage(const QString &text)
    {
        AppendLine(m_fatalCtlSeedErrorMessage, text);
    }

    bool UserCancelled() const { return m_userCancelled; }
    void SetUserCancelled(bool cancelled) { m_userCancelled = cancelled; }

    // Merge the tally of one enquirer's stage into this one: counts are
    // added, fatal texts appended, and the cancel flag taken over.
    void CopyVQ3Results(const TransmissionResults &interim);
    void CopyVQ7Results(const TransmissionResults &interim);
    void CopyDebResults(const TransmissionResults &interim);

    bool HaveFatalErrors() const;
    bool HaveWarnings() const;

    // Every fatal text, each as it was reported (a line break in a file's
    // name stays inside its text), in the order of the stages, the empty
    // ones left out.
    QStringList FatalTexts() const;

private:
    // Fatal texts keep every error of their stage, in the order reported;
    // the stage's message shows one a line.
    static inline const QString LineBreak = QStringLiteral("\r\n");
    static void AppendLine(QStringList &field, const QString &text);
    static void AppendLines(QStringList &field, const QStringList &texts);

    qint32 m_vq3sImported = 0;
    qint32 m_vq3ImportWarnings = 0;
    qint32 m_vq3FilesImported = 0;
    qint32 m_vq3BadFiles = 0;
    QStringList m_fatalVQ3ImportErrorMessage;
    qint32 m_vq3sSent = 0;
    qint32 m_vq3Warnings = 0;
    QStringList m_fatalVQ3ErrorMessage;
    qint32 m_vq7sReceived = 0;
    qint32 m_vq7Warnings = 0;
    QStringList m_fatalVQ7ErrorMessage;
    qint32 m_vq7sExported = 0;
    qint32 m_vq7FilesExported = 0;
    qint32 m_vq7ExportWarnings = 0;
    QStringList m_fatalVQ7ExportErrorMessage;
    qint32 m_debsReceived = 0;
    qint32 m_debWarnings = 0;
    QStringList m_fatalDebErrorMessage;
    qint32 m_debsExported = 0;
    qint32 m_debFilesExported = 0;
    qint32 m_debExportWarnings = 0;
    QStringList m_fatalDebExportErrorMessage;
    qint32 m_systemMessages = 0;
    QStringList m_fatalSysMsgErrorMessage;
    qint32 m_ctlSeedMsgs = 0;
    QStringList m_fatalCtlSeedErrorMessage;
    bool m_userCancelled = false;
};

} // namespace Quarn
