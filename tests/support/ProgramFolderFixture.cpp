/*
 * Points the program at a temporary folder through an environment variable, and builds the
 * database and settings file a test needs there. The constructor sets the variable before anything
 * else is made, and the destructor puts the earlier value back. A database is created with the
 * current schema first and then, for an older schema id, stripped of later columns.
 */
#include "ProgramFolderFixture.h"

#include "foundation/AppError.h"
#include "foundation/GlobalDeclarations.h"
#include "foundation/IProperty.h"
#include "store/DatabaseInitialisation.h"
#include "store/DatabaseSchema.h"

#include <QFile>
#include <QFileInfo>

namespace Quarn {

namespace {

const char *FolderVariable = "QUARN_PROGRAM_FOLDER";

void ReleaseProgramWideObjects()
{
    try {
        ReleaseGlobals();
    } catch (...) {
        // A test that left a broken object behind fails by itself.
    }
    CurrentDatabase.reset();
}

} // namespace

ProgramFolderFixture::ProgramFolderFixture()
    : m_previousFolder(qgetenv(FolderVariable))
{
    if (!m_folder.isValid())
        throw AppError(AppErrorBase,
                       QStringLiteral("No temporary folder: ") + m_folder.errorString());
    qputenv(FolderVariable, QFile::encodeName(m_folder.path()));
    ReleaseProgramWideObjects();
}

ProgramFolderFixture::~ProgramFolderFixture()
{
    // Runs before the folder member is destroyed, so the program-wide connection is let go while
    // its file still exists.
    ReleaseProgramWideObjects();
    // An earlier value that was set but empty reads the same as none, so it ends up unset.
    if (m_previousFolder.isEmpty())
        qunsetenv(FolderVariable);
    else
        qputenv(FolderVariable, m_previousFolder);
}

QString ProgramFolderFixture::DatabasePath() const
{
    return FilePath(QStringLiteral("Quarn.MDB"));
}

void ProgramFolderFixture::CreateDatabase(const QString &schemaId)
{
    DatabaseSchema::CreateDatabase(DatabasePath());
    if (schemaId != DatabaseSchema::SchemaVersion) {
        auto database = Connect();
        DowngradeSchema(*database, schemaId);
    }
}

std::shared_ptr<CDataBase> ProgramFolderFixture::Connect() const
{
    auto database = std::make_shared<CDataBase>();
    database->SetConnectionParams(DatabasePath(), QString(), QString(), QString(), QString());
    // The wait returns at once, so a retry does not slow the test.
    database->SetRetryWait([](int) {});
    return database;
}

void ProgramFolderFixture::WriteSettings(const std::function<void(ApplicationSettings &)> &edit,
                                         const QString &fileName)
{
    const QString path = fileName.isEmpty() ? ProgramSettingsFile() : FilePath(fileName);
    // Only a missing file is created, empty; an existing one is loaded as it stands, so edit
    // changes just what it touches.
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw AppError(AppErrorBase, QStringLiteral("Cannot write ") + path);
    }
    ApplicationSettings settings;
    settings.SetV2IniLocation(path);
    settings.Load();
    if (edit)
        edit(settings);
    settings.Apply();
}

// Each step undoes one schema version: a value of 1.1 loses BatchSize and TrimAsterisk but keeps
// DateOfEventCutOff, while 1.0 loses all three. The stored version is changed last, after the
// columns are gone.
void DowngradeSchema(CDataBase &database, const QString &schemaId)
{
    const double value = SchemaIdValue(schemaId);
    if (value < 1.1)
        database.DropField(QStringLiteral("ENQUIRY_REASON"), QStringLiteral("DateOfEventCutOff"));
    if (value < 1.2) {
        database.DropField(QStringLiteral("System_Parameters"), QStringLiteral("BatchSize"));
        database.DropField(QStringLiteral("System_Parameters"), QStringLiteral("TrimAsterisk"));
    }
    database.UpdateDatabaseSchemaVersion(schemaId);
}

} // namespace Quarn
