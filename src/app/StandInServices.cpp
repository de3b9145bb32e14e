#include "app/StandInServices.h"

#include "foundation/AskTellUser.h"

#include <QDesktopServices>
#include <QUrl>

namespace Quarn {

InstallMode AskClientInstallModeStandIn(bool /*allowClientConfigOnly*/)
{
    TellUser(QStringLiteral("This version of Quarn cannot set this computer up as a client of "
                            "a server's database."),
             QString(),
             MsgBoxStyle::Information);
    return InstallMode::NotChosen;
}

QString ViewTextFile(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("The upgrade log was not written.");
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return QStringLiteral("No program to show ") + path + QStringLiteral(" was found.");
    return QString();
}

} // namespace Quarn
