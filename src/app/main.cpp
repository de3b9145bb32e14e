#include "app/ProgramRun.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    return Quarn::RunProgram(application);
}
