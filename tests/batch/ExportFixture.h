#pragma once

#include "FileContents.h"
#include "FreshDatabase.h"
#include "ProgramFolderFixture.h"
#include "ScriptedMessagePresenter.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/IProperty.h"
#include "platform/Clock.h"
#include "records/DebitStatement.h"
#include "records/VQ7.h"
#include "reference/Enquirers.h"
#include "reference/User.h"
#include "store/CDataBase.h"
#include "store/LogLines.h"
#include "store/SysParameters.h"
#include "store/TransmissionResults.h"

#include <QDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace Quarn {

// The field forms, short.
inline constexpr int CommaForm = 1;
inline constexpr int TabForm = 2;
inline constexpr int FixedForm = 3;

// The settings of the settings file an export or maintenance reads.
struct ExportSettings
{
    QString exportFileType = QStringLiteral("EXP");
    bool explicitExportSequence = false;
    bool skipFullCustomerNameExport = false;
    bool bespokeImportFormat = false;
    bool automateImport = false;
    QString removeNonResponses = QStringLiteral("PROMPT");
    QString hardCopyResponseCode = QStringLiteral("1");
};

// A program folder with the shipped database as CurrentDatabase, the
// settings written and loaded, the clock fixed at 13 December 2026 14:05:30
// and a logged-on user; every box is recorded and answered by script.
class ExportFixture
{
public:
    static inline const QDateTime Now{QDate(2026, 12, 13), QTime(14, 5, 30)};

    explicit ExportFixture(RunningMode mode = RunningMode::Automatic,
                           const ExportSettings &settings = {})
    {
        m_folder.CreateDatabase();
        CurrentDatabase = m_folder.Connect();
        CurrentDatabase->SetIsSingleUserConnection(true);
        Clock::SetNow(Now);
        Configure(settings);
        ApplicationSettings::Instance().SetProgramRunningMode(mode);
        CurrentUser = std::make_shared<User>();
        CurrentUser->SetUserName(QStringLiteral("AUTOEXECUTE"));
        // A user not stored: no permitted enquirer until AddEnquirer.
        CurrentUser->SetDataSource(CurrentDatabase);
        CurrentUser->Enquirers();
    }

    ~ExportFixture()
    {
        CurrentUser.reset();
        Clock::Reset();
        ApplicationSettings::ReleaseInstance();
    }

    ExportFixture(const ExportFixture &) = delete;
    ExportFixture &operator=(const ExportFixture &) = delete;

    void Configure(const ExportSettings &settings)
    {
        {
            IProperty file;
            const QString system = QStringLiteral("System");
            file.SetProperty(QStringLiteral("ExportFileType"), settings.exportFileType, system);
            file.SetBooleanProperty(
                QStringLiteral("BespokeImportFormat"), settings.bespokeImportFormat, system);
            file.SetBooleanProperty(
                QStringLiteral("AutomateImport"), settings.automateImport, system);
            file.SetProperty(
                QStringLiteral("RemoveNonResponses"), settings.removeNonResponses, system);
            const QString client = QStringLiteral("QuarnClient");
            file.SetBooleanProperty(
                QStringLiteral("ExplicitExportSequence"), settings.explicitExportSequence, client);
            file.SetBooleanProperty(QStringLiteral("SkipFullCustomerNameExport"),
                                    settings.skipFullCustomerNameExport,
                                    client);
            file.SetProperty(
                QStringLiteral("HardCopyResponseCode"), settings.hardCopyResponseCode, client);
            QVERIFY(!file.HadError());
        }
        ApplicationSettings &program = ApplicationSettings::Instance();
        const RunningMode mode = program.ProgramRunningMode();
        program.Load();
        program.SetProgramRunningMode(mode);
    }

    QString Path() const { return m_folder.Path(); }
    CDataBase &Database() { return *CurrentDatabase; }
    ScriptedMessagePresenter &Boxes() { return m_boxes; }

    // A permitted enquirer of the user, exporting to the folder as
    // configured ("+name" is a folder of the program folder, made here).
    void AddEnquirer(const QString &id, const QString &name, const QString &exportFolder)
    {
        auto enquirer = std::make_shared<Enquirer>();
        enquirer->SetEnquirerId(id);
        enquirer->SetName(name);
        enquirer->SetExportFolder(exportFolder);
        CurrentUser->Enquirers()->Add(enquirer);
        if (exportFolder.startsWith(QLatin1Char('+')))
            QDir(Path()).mkpath(exportFolder.mid(1));
    }
    QString FolderPath(const QString &exportFolder) const
    {
        return QDir(Path()).filePath(exportFolder.mid(1));
    }

    void SetExportLayout(int form, bool legacy)
    {
        SysParameters parameters;
        parameters.SetDataSource(CurrentDatabase);
        parameters.Load();
        parameters.SetExportFormat(static_cast<qint16>(form));
        parameters.SetLegacyExport(legacy);
        parameters.Apply();
    }

    // Stores the record; the caller has filled it in.
    template<class Record>
    std::shared_ptr<Record> Store(const std::shared_ptr<Record> &record)
    {
        record->SetDataSource(CurrentDatabase);
        record->Apply();
        return record;
    }

    // The file names of a folder and the bytes of each.
    static QMap<QString, QByteArray> FolderFiles(const QString &folder)
    {
        QMap<QString, QByteArray> files;
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : names)
            files.insert(name, FileContents(QDir(folder).filePath(name)));
        return files;
    }

    // The lines of an export file, without their CR LF.
    static QList<QByteArray> FileLines(const QByteArray &file)
    {
        QList<QByteArray> lines = file.split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        for (QByteArray &line : lines)
            line.chop(line.endsWith('\r') ? 1 : 0);
        return lines;
    }
    // The first characters of each line of a fixed-form file, trimmed: the
    // key field that tells the records apart.
    static QStringList LineKeys(const QByteArray &file, int width)
    {
        QStringList keys;
        for (const QByteArray &line : FileLines(file))
            keys << QString::fromLatin1(line.left(width)).trimmed();
        return keys;
    }

    // Key and exported day ("-" for none) of every row of the table, by key.
    QStringList ExportedMarks(const char *table, const char *keyColumn)
    {
        const Sql key = Sql::Name(QLatin1StringView(keyColumn));
        return QueryColumn(*CurrentDatabase,
                           "SELECT " + key
                               + " || ':' || COALESCE(substr(OxaExportedDate, 1, 10), '-') FROM "
                               + Sql::Name(QLatin1StringView(table)) + " ORDER BY " + key);
    }

    // From now on the database refuses every UPDATE or DELETE (the event)
    // of the table with the error "refused".
    void Refuse(const char *event, const char *table)
    {
        CurrentDatabase->Execute(
            "CREATE TRIGGER refuse BEFORE " + Sql::Name(QLatin1StringView(event)) + " ON "
            + Sql::Name(QLatin1StringView(table)) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }

    // The texts of the log's lines of the levels, in order.
    static QStringList LogTexts(const LogLines &log, QList<int> levels = {})
    {
        QStringList texts;
        for (const auto &line : log) {
            if (levels.isEmpty() || levels.contains(line->EventCode()))
                texts << line->EventText();
        }
        return texts;
    }

private:
    ProgramFolderFixture m_folder;
    ScriptedMessagePresenter m_boxes;
};

// The log run and the tally of a transmission run, its run begun (in
// memory) as the unattended screen begins it.
struct AutomaticRun
{
    LogLines log;
    TransmissionResults results;

    AutomaticRun()
    {
        log.BeginLogging(
            QStringLiteral("AUTOEXEC"), QStringLiteral("Automatic"), QStringLiteral("AUTOEXECUTE"));
    }
};

} // namespace Quarn
