#pragma once

#include "foundation/ApplicationSettings.h"
#include "store/CDataBase.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace Quarn {

// A program folder of its own for one test: a temporary folder that
// QUARN_PROGRAM_FOLDER names for as long as the fixture lives, with the
// program-wide settings and database released at both ends.
class ProgramFolderFixture
{
public:
    ProgramFolderFixture();
    ~ProgramFolderFixture();
    ProgramFolderFixture(const ProgramFolderFixture &) = delete;
    ProgramFolderFixture &operator=(const ProgramFolderFixture &) = delete;

    QString Path() const { return m_folder.path(); }
    QString FilePath(const QString &name) const { return m_folder.filePath(name); }
    // "Quarn.MDB" in the folder.
    QString DatabasePath() const;

    // The shipped database; with an older schema id, the file as that
    // version of the schema left it (the columns of the later steps taken
    // out).
    void CreateDatabase(const QString &schemaId = QStringLiteral("1.21"));
    std::shared_ptr<CDataBase> Connect() const;

    // Writes a settings file that exists (empty but for the edits): the
    // program's own (ProgramSettingsFile) unless a file name is given.
    void WriteSettings(const std::function<void(ApplicationSettings &)> &edit = {},
                       const QString &fileName = QString());

private:
    QTemporaryDir m_folder;
    QByteArray m_previousFolder;
};

// Takes a database back to an older schema id: the columns that the schema
// steps after it add are dropped, and the id is written.
void DowngradeSchema(CDataBase &database, const QString &schemaId);

} // namespace Quarn
