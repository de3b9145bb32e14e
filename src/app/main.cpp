#include "screens/operator/frmWorkInProgress.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Quarn::InstallWorkInProgressWindow();
    return 0;
}
