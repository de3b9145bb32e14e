#include "app/ProgramRun.h"
#include "app/UnattendedStart.h"
#include "platform/LocalTime.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    Quarn::ReadSystemTimeZoneOnce();
    Quarn::LeaveQtMessagesOut(argc, argv);
    QApplication application(argc, argv);
    return Quarn::RunProgram(application);
}
