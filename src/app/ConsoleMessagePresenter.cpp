/*
 * Turns a message box into a line of output and, where there is a choice, a line of input matched
 * against that box's own buttons.
 */
#include "app/ConsoleMessagePresenter.h"

#include <QTextStream>

#include <iostream>
#include <string>

namespace Quarn {

bool ConsoleMessagePresenter::Requested()
{
    return qEnvironmentVariable(EnvironmentVariable)
               .compare(QLatin1String("console"), Qt::CaseInsensitive)
           == 0;
}

QString ConsoleMessagePresenter::BoxLine(const MessageBoxRequest &box)
{
    QString text = box.text;
    // A text "a\r\nb" comes out as a\r\nb on one line, so one box stays one line.
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return QStringLiteral("MessageBox ") + QString::number(StyleCode(box.style))
           + QStringLiteral(": ") + text;
}

MsgBoxAnswer ConsoleMessagePresenter::Present(const MessageBoxRequest &box)
{
    // Qt::endl flushes, so the driving program sees the box before the read below blocks.
    QTextStream(stdout) << BoxLine(box) << Qt::endl;
    const QList<MsgBoxAnswer> buttons = box.Buttons();
    // Reads nothing here, which leaves the next input line for a later box.
    if (buttons.size() < 2)
        return box.DefaultAnswer();
    std::string line;
    if (!std::getline(std::cin, line))
        return box.DefaultAnswer();
    const QString given = QString::fromUtf8(line).trimmed();
    for (MsgBoxAnswer answer : buttons) {
        // "Cancel" given to a Yes/No box matches nothing and falls through to the default.
        if (AnswerName(answer).compare(given, Qt::CaseInsensitive) == 0)
            return answer;
    }
    return box.DefaultAnswer();
}

} // namespace Quarn
