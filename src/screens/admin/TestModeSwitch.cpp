/*
 * Takes an installation out of test mode, either by putting the snapshot back and ending the
 * program or, when there is no snapshot, by offering to delete the test records. LeaveTestMode
 * asks the questions and drives the other functions. Restoring closes the shared CurrentDatabase,
 * so StopProgram follows it whether or not it succeeded.
 */
#include "screens/admin/TestModeSwitch.h"

#include "foundation/AppError.h"
#include "foundation/ApplicationSettings.h"
#include "foundation/AskTellUser.h"
#include "foundation/basDiskFunctions1.h"
#include "store/CDataBase.h"
#include "store/SysParameters.h"
#include "store/TestModeSnapshot.h"
#include "store/Transaction.h"

#include <QCoreApplication>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace {

// Holds the one replaceable stop function, empty until SetProgramStop fills it. It is returned by
// reference so that the setter can assign to it.
std::function<void()> &ProgramStop()
{
    static std::function<void()> stop;
    return stop;
}

// The snapshot database, marked live so that the program starts from it in
// live use.
void MarkSnapshotLive(const QString &snapshot)
{
    // A connection of its own, apart from CurrentDatabase, and closed again before the caller puts
    // the files back.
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

QString RestoreTestModeSnapshot()
{
    // An exception from any step skips the later ones and comes back as its description, so
    // callers test only for an empty text.
    try {
        if (CurrentDatabase)
            CurrentDatabase->Disconnect();
        MarkSnapshotLive(TestModeDatabaseSnapshot());
        return PutTestModeSnapshotBack();
    } catch (...) {
        return CurrentAppError().Description();
    }
}

void RemoveTestData()
{
    // CurrentDatabase must be set here. The three deletes take effect together at Commit.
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
        // False after either answer, because the program carries on with its connection open.
        return false;
    }
    if (AskUser(u"You are about to come out of the installation test mode."_s,
                u"All of the data that you have collected while in test mode will be lost, and "
                "the program \r\nwill revert to a fresh install when it is restarted."_s,
                MsgBoxStyle::OkCancel,
                MsgBoxAnswer::Ok)
        != MsgBoxAnswer::Ok)
        return false;
    // Nothing has been changed up to this point, so Cancel above leaves test mode data and
    // snapshot as they were.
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
    // An installed function replaces the exit call entirely. Either way control may come back:
    // QCoreApplication::exit only asks the event loop to end, so LeaveTestMode still goes on to
    // return true.
    if (ProgramStop()) {
        ProgramStop()();
        return;
    }
    QCoreApplication::exit(0);
}

} // namespace Quarn
