#include "screens/operator/ExportToChosenFile.h"

#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/Utils.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/FolderEntries.h"
#include "platform/OwnFiles.h"
#include "store/TransmissionResults.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace Quarn {

QString ChooseExportFile(CommonDialog &dialog,
                         const QString &title,
                         const QString &folder,
                         const QString &fileName,
                         TransmissionResults &results,
                         const std::function<void(const QString &)> &recordFatal)
{
    const QString pattern = u"*."_s + ApplicationSettings::Instance().ExportFileType();
    const QString filter = u"Export files ("_s + pattern + u")|"_s + pattern;
    const QString exportFolder = StripTrailingBackslash(ResolveAppPath(folder));
    // Without its folder the dialog would open on a folder above it, and the
    // file would go there unnoticed.
    if (!QFileInfo(exportFolder).isDir()) {
        const MsgBoxAnswer choice = AskUser(
            u"The enquirer's export folder "_s + QDir::toNativeSeparators(exportFolder)
                + u" is missing."_s,
            u"OK chooses another folder for this export; Cancel exports nothing. To export "
            "there again, make the folder again or give the enquirer another export folder in "
            "Admin Functions."_s,
            MsgBoxStyle::OkCancel,
            MsgBoxAnswer::Cancel);
        if (choice != MsgBoxAnswer::Ok) {
            results.SetUserCancelled(true);
            return QString();
        }
    }
    const QString initialFile = exportFolder + QLatin1Char('/') + fileName;
    const QString path = ShowFileDialog(dialog, 2, title, initialFile, filter);
    // A pipe, a device or a folder typed or chosen is no file to write over:
    // it is neither deleted nor written to.
    const auto refused = [&path, &recordFatal] {
        const QString refusal = NotPlainFileForWriting(path);
        if (!refusal.isEmpty())
            recordFatal(refusal + u"; it is not written over or deleted."_s);
        return !refusal.isEmpty();
    };
    if (path.isEmpty() || refused())
        return QString();
    if (!EntryExists(path))
        return path;

    const MsgBoxAnswer answer = AskUser(u"The file "_s + path + u" already exists."_s,
                                        u"Do you want to over-write it?"_s,
                                        MsgBoxStyle::YesNo,
                                        MsgBoxAnswer::No);
    if (answer != MsgBoxAnswer::Yes) {
        results.SetUserCancelled(true);
        return QString();
    }
    // Looked at again: the question may have stood a long while.
    if (refused())
        return QString();
    const QString failure = DeleteFileChecked(path);
    if (!failure.isEmpty()) {
        recordFatal(u"Could not delete the file: "_s + failure);
        return QString();
    }
    return path;
}

namespace {

// The log names the procedure that failed (" Error exporting VQ7s
// (ExportVQ7sToFile) ..."), for whoever reads the log; the operator's box
// says what failed without it.
QString WithoutProcedureNames(const QString &fatalText)
{
    static const QRegularExpression procedure(u"\\s*(Error exporting [^(]*\\S) \\(\\w+\\) "_s);
    return QString(fatalText).replace(procedure, u"\\1: "_s).trimmed();
}

} // namespace

void ReportFileExport(const QString &fatalText,
                      qint32 exported,
                      bool cancelled,
                      const QString &noneExported,
                      const QString &exportedSuffix)
{
    if (!fatalText.isEmpty())
        TellUserWarning(u"There were errors reported while doing the export"_s,
                        WithoutProcedureNames(fatalText));
    else if (exported == 0)
        TellUser(
            cancelled ? u"Export cancelled."_s : noneExported, QString(), MsgBoxStyle::Information);
    else
        TellUser(QString::number(exported) + exportedSuffix, QString(), MsgBoxStyle::Information);
}

} // namespace Quarn
