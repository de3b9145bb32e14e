#include "app/StandInServices.h"

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"
#include "platform/ProgramFolder.h"

#include <QDesktopServices>
#include <QUrl>

namespace Quarn {

void UpgradeFromPreviousVersionStandIn()
{
    if (ProgramFolder().contains(QLatin1String("TORV_OXA_2007"), Qt::CaseInsensitive)) {
        TellUserError(QStringLiteral("The Quarn Client has been erroneously installed in the "
                                     "previous version's folder."),
                      QStringLiteral("Setup cannot continue."));
        throw AppError(AppErrorBase, QStringLiteral("Bad Install"));
    }
    // No Oxa installation lives where this program looks for one: there are
    // no Windows folders here.
    const MsgBoxAnswer answer = AskUser(QStringLiteral("Are you using QUARN for the first time?\n"),
                                        QStringLiteral("YES: I am using QUARN for the first time\n"
                                                       "NO:  I am upgrading from OXA"),
                                        MsgBoxStyle::YesNo,
                                        MsgBoxAnswer::Yes);
    if (answer == MsgBoxAnswer::Yes) {
        ApplicationSettings &settings = ApplicationSettings::Instance();
        settings.SetV2UpgradeResult(1);
        settings.Apply();
        return;
    }
    TellUser(QStringLiteral("This version of Quarn cannot take an OXA installation over."),
             QString(),
             MsgBoxStyle::Information);
    throw AppError(AppErrorBase, QStringLiteral("Setup cancelled"));
}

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
