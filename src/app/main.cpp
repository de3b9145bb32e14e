#include "app/ProgramRun.h"
#include "app/UnattendedStart.h"
#include "platform/LocalTime.h"

#include <QApplication>
#include <QStringList>

#include <sys/prctl.h>
#include <sys/resource.h>

namespace {

// A core dump would hold the passwords the program keeps in memory (the
// server account's, the unattended run's) in clear: the program never
// leaves one, whatever the shell's limit or the system's core handler.
void TurnOffCoreDumps()
{
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace

int main(int argc, char *argv[])
{
    TurnOffCoreDumps();
    Quarn::ReadSystemTimeZoneOnce();
    QStringList arguments;
    for (int argument = 1; argument < argc; ++argument)
        arguments << QString::fromLocal8Bit(argv[argument]);
    Quarn::RunOffScreenWhereNoDisplayIs(arguments);
    Quarn::LeaveQtMessagesOut(arguments);
    QApplication application(argc, argv);
    return Quarn::RunProgram(application);
}
