/*
 * Reads one kind of record from the current database as text lines, and writes such lines to a
 * file. The caller carries the RecordFileContent from LoadRecordFileContent to WriteRecordFile, so
 * the whole set is held in memory before a file is opened. The remaining functions give the fixed
 * texts that go with the same RecordFileType. In every switch here the statements case breaks out
 * and is answered by the code after it.
 */
#include "screens/admin/RecordFiles.h"

#include "batch/CodePage1252.h"
#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "platform/FolderEntries.h"
#include "platform/OwnFiles.h"
#include "platform/SaveFileWhole.h"
#include "records/DebitStatement.h"
#include "records/DebitStatements.h"
#include "records/VQ3.h"
#include "records/VQ3Enquiries.h"
#include "records/VQ7.h"
#include "records/VQ7Responses.h"
#include "store/CDataBase.h"

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// Works for a list that has Count() and yields pointers to records with ColumnsToString(). The
// list's own iteration order becomes the order of the lines; an empty list gives no lines.
template<class List>
QStringList LinesOf(const List &list)
{
    QStringList lines;
    lines.reserve(list.Count());
    for (const auto &record : list)
        lines.append(record->ColumnsToString());
    return lines;
}

} // namespace

RecordFileContent LoadRecordFileContent(RecordFileType type)
{
    const bool testMode = ApplicationSettings::Instance().RunInTestMode();
    switch (type) {
    case RecordFileType::Enquiries: {
        VQ3Enquiries enquiries;
        enquiries.SetDataSource(CurrentDatabase, testMode);
        // The sort order asked for here is the order of the lines in the file, since nothing sorts
        // them later.
        enquiries.Load(std::nullopt,
                       QString(),
                       false,
                       std::nullopt,
                       false,
                       VQ3Enquiries::SortOrder::DateOfEventThenVrm,
                       QString());
        return {VQ3::ColumnHeadingsToString(), LinesOf(enquiries)};
    }
    case RecordFileType::Responses: {
        VQ7Responses responses;
        responses.SetDataSource(CurrentDatabase, testMode);
        responses.Load(std::nullopt,
                       QString(),
                       std::nullopt,
                       QString(),
                       VQ7Responses::SortOrder::DateOfResponse);
        return {VQ7::ColumnHeadingsToString(), LinesOf(responses)};
    }
    case RecordFileType::Statements:
        break;
    }
    // Reached for Statements, and for a value outside the enumeration, so that each path returns a
    // content.
    DebitStatements statements;
    statements.SetDataSource(CurrentDatabase, testMode);
    statements.Load(std::nullopt);
    return {DebitStatement::ColumnHeadingsToString(), LinesOf(statements)};
}

void WriteRecordFile(const QString &path, const QString &title, const RecordFileContent &content)
{
    // The file takes its name only once it is whole.
    WholeFile file(path, GroupReadFileMode);
    // Always throws, so the code after each check below runs only when that check has passed. The
    // path is put in front of the reason.
    auto raise = [&path](const QString &reason) {
        throw AppError(75, u"Path/File access error: "_s + path + u": "_s + reason);
    };
    // Asked before Open, so that a refused path raises before any output is begun.
    if (const QString refusal = NotPlainFileForWriting(path); !refusal.isEmpty())
        raise(refusal + u"; it is not written over"_s);
    if (const QString failure = file.Open(); !failure.isEmpty())
        raise(failure);
    // Line end and text are encoded together: "AB" becomes the four bytes 41 42 0D 0A. A negative
    // count is the device's sign of a failed write.
    auto write = [&](const QString &line) {
        if (file.write(EncodeWindows1252(line + u"\r\n"_s)) < 0)
            raise(file.errorString());
    };
    write(title);
    write(content.Heading);
    for (const QString &line : content.Lines)
        write(line);
    // Must stay last: a failed write above throws past it, so an incomplete set of lines is not
    // committed.
    if (const QString failure = file.Commit(); !failure.isEmpty())
        raise(failure);
}

QString RecordFileProcessCode(RecordFileType type)
{
    switch (type) {
    case RecordFileType::Enquiries:
        return u"VQ3AEX"_s;
    case RecordFileType::Responses:
        return u"VQ7AEX"_s;
    case RecordFileType::Statements:
        break;
    }
    return u"DEBAEX"_s;
}

QString RecordFileFolderPrompt(RecordFileType type)
{
    switch (type) {
    case RecordFileType::Enquiries:
        return u"Save Vehicle Enquiries file to.."_s;
    case RecordFileType::Responses:
        return u"Save Vehicle Response file to.."_s;
    case RecordFileType::Statements:
        break;
    }
    return u"Save Debit Statement file to.."_s;
}

QString RecordFileSummary(RecordFileType type)
{
    switch (type) {
    case RecordFileType::Enquiries:
        return u"Vehicle Enquiries saved to "_s;
    case RecordFileType::Responses:
        return u"Vehicle Responses saved to "_s;
    case RecordFileType::Statements:
        break;
    }
    // Each text ends in a space, so the path can be appended directly.
    return u"Debit Statements saved to "_s;
}

} // namespace Quarn
