#include "app/ProgramRun.h"
#include "platform/LocalTime.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    Quarn::ReadSystemTimeZoneOnce();
    QApplication application(argc, argv);
    return Quarn::RunProgram(application);
}
