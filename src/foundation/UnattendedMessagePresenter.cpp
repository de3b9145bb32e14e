#include "foundation/UnattendedMessagePresenter.h"

#include <QDebug>

#include <utility>

namespace Quarn {

namespace {

MessageLogSink &Sink()
{
    static MessageLogSink sink;
    return sink;
}

} // namespace

void SetMessageLogSink(MessageLogSink sink)
{
    Sink() = std::move(sink);
}

QString MessageLogLine(const MessageBoxRequest &box, MsgBoxAnswer answer)
{
    QString line = box.title + QStringLiteral(": ")
                   + QString(box.text).replace(QLatin1Char('\r'), QStringLiteral(" - "));
    if (box.Buttons().size() > 1)
        line += QStringLiteral(" [answered ") + AnswerName(answer) + QLatin1Char(']');
    return line;
}

MsgBoxAnswer UnattendedMessagePresenter::Present(const MessageBoxRequest &box)
{
    const MsgBoxAnswer answer = box.DefaultAnswer();
    if (Sink())
        Sink()(box, answer);
    else
        qWarning().noquote() << MessageLogLine(box, answer);
    return answer;
}

} // namespace Quarn
