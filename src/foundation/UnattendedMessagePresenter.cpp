#include "foundation/UnattendedMessagePresenter.h"

#include <QDebug>
#include <QRegularExpression>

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
    // One line however the text breaks its own (CR between prompt and
    // detail, LF or CR LF inside either): a log reader takes each line for an
    // entry of its own, and only the first would carry the time.
    static const QRegularExpression lineBreaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    QString line = box.title + QStringLiteral(": ")
                   + box.text.trimmed().replace(lineBreaks, QStringLiteral(" - "));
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
