/*
 * Renames a form's descendants from the letters_digits pattern to the letters(digits) one.
 */
#include "screens/control/ControlArrays.h"

#include <QRegularExpression>
#include <QWidget>

namespace Quarn {

using namespace Qt::StringLiterals;

void NameControlArrays(QWidget *form)
{
    // Anchored at both ends, so a name with a second underscore stays as it is, and so does one
    // already renamed.
    static const QRegularExpression element(u"^([A-Za-z]+)_(\\d+)$"_s);
    const QList<QWidget *> children = form->findChildren<QWidget *>();
    for (QWidget *child : children) {
        const QRegularExpressionMatch match = element.match(child->objectName());
        if (match.hasMatch())
            child->setObjectName(ArrayElementName(match.captured(1), match.captured(2).toInt()));
    }
}

QString ArrayElementName(const QString &arrayName, int index)
{
    return arrayName + QLatin1Char('(') + QString::number(index) + QLatin1Char(')');
}

} // namespace Quarn
