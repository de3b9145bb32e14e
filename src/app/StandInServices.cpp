/*
 * Hands a local file to the desktop, reporting failure as returned text.
 */
#include "app/StandInServices.h"

#include <QDesktopServices>
#include <QUrl>

namespace Quarn {

QString ViewTextFile(const QString &path)
{
    if (path.isEmpty())
        return QStringLiteral("The upgrade log was not written.");
    // fromLocalFile keeps a "#" or "?" in the path from being read as URL syntax.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return QStringLiteral("No program to show ") + path + QStringLiteral(" was found.");
    return QString();
}

} // namespace Quarn
