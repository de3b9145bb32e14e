#include "screens/admin/TestModeSwitch.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/basDiskFunctions1.h"
#include "platform/ProgramFolder.h"
#include "store/CDataBase.h"
#include "store/SysParameters.h"
#include "store/Transaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

std::function<void()> &ProgramStop()
{
    static std::function<void()> stop;
    return stop;
}

// Makes a copy of the source beside the target and renames it over the
// target: until the rename, the target stays as it was.
QString ReplaceWithCopy(const QString &source, const QString &target)
{
    const QString copy = target + u".restoring"_s;
    if (QFileInfo::exists(copy)) {
        const QString failure = DeleteFileChecked(copy);
        if (!failure.isEmpty())
            return u"Could not remove "_s + copy + u": "_s + failure;
    }
    QFile sourceFile(source);
    if (!sourceFile.copy(copy))
        return u"Could not copy "_s + source + u" to "_s + copy + u": "_s
               + sourceFile.errorString();
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(target).constData())
        != 0) {
        const QString reason = qt_error_string(errno);
        DeleteFileChecked(copy);
        return u"Could not replace "_s + target + u": "_s + reason;
    }
    return QString();
}

// The snapshot database, marked live so that the program starts from it in
// live use.
void MarkSnapshotLive(const QString &snapshot)
{
    auto database = std::make_shared<CDataBase>();
    database->SetConnectionParams(snapshot, QString(), QString(), QString(), QString());
    database->SetIsSingleUserConnection(true);
    database->Connect();
    SysParameters parameters;
    parameters.SetDataSource(database);
    parameters.Load();
    parameters.SetRunningInTestMode(false);
    parameters.Apply();
    database->Disconnect();
}

} // namespace

QString TestModeDatabaseSnapshot()
{
    return ProgramFolderFile(u"QUARN.MDB.vg.MDB"_s);
}

QString TestModeSettingsSnapshot()
{
    return ProgramFolderFile(u"QUARN.INI.vg"_s);
}

QString InstallationDatabaseFile()
{
    return ProgramFolderFile(u"QUARN.MDB"_s);
}

QString InstallationSettingsFile()
{
    return ProgramFolderFile(u"QUARN.INI"_s);
}

QString RestoreTestModeSnapshot()
{
    try {
        if (CurrentDatabase)
            CurrentDatabase->Disconnect();
        const QString databaseSnapshot = TestModeDatabaseSnapshot();
        MarkSnapshotLive(databaseSnapshot);
        QString failure = ReplaceWithCopy(databaseSnapshot, InstallationDatabaseFile());
        const QString settingsSnapshot = TestModeSettingsSnapshot();
        const bool hasSettingsSnapshot = QFileInfo::exists(settingsSnapshot);
        if (failure.isEmpty() && hasSettingsSnapshot)
            failure = ReplaceWithCopy(settingsSnapshot, InstallationSettingsFile());
        if (failure.isEmpty())
            failure = DeleteFileChecked(databaseSnapshot);
        if (failure.isEmpty() && hasSettingsSnapshot)
            failure = DeleteFileChecked(settingsSnapshot);
        return failure;
    } catch (...) {
        return CurrentAppError().Description();
    }
}

void RemoveTestData()
{
    CDataBase &database = *CurrentDatabase;
    Transaction transaction(database);
    database.Execute("DELETE FROM VQ3_Enquiries WHERE IsTest<>0");
    database.Execute("DELETE FROM VQ7_Responses WHERE IsTest<>0");
    database.Execute("DELETE FROM Debit_Statements WHERE IsTest<>0");
    transaction.Commit();
}

bool LeaveTestMode()
{
    if (!FileExists(TestModeDatabaseSnapshot(), false)) {
        if (AskUser(u"Do you want to remove test data?"_s,
                    QString(),
                    MsgBoxStyle::YesNo,
                    MsgBoxAnswer::No)
            == MsgBoxAnswer::Yes)
            RemoveTestData();
        return false;
    }
    if (AskUser(u"You are about to come out of the installation test mode."_s,
                u"All of the data that you have collected while in test mode will be lost, and "
                "the program \r\nwill revert to a fresh install when it is restarted."_s,
                MsgBoxStyle::OkCancel,
                MsgBoxAnswer::Ok)
        != MsgBoxAnswer::Ok)
        return false;
    const QString failure = RestoreTestModeSnapshot();
    if (!failure.isEmpty())
        TellUserError(u"There were problems setting the files back to before test mode:"_s,
                      failure
                          + u"\r\nPlease make a note of this message and inform the helpdesk."_s);
    else
        TellUser(u"You must restart the program before the change in test mode takes effect."_s,
                 u"The program will close down when you click Ok."_s,
                 MsgBoxStyle::Information);
    StopProgram();
    return true;
}

void SetProgramStop(std::function<void()> stop)
{
    ProgramStop() = std::move(stop);
}

void StopProgram()
{
    if (ProgramStop()) {
        ProgramStop()();
        return;
    }
    QCoreApplication::exit(0);
}

} // namespace Quarn
