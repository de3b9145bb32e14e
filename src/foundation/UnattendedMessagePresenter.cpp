#include "foundation/UnattendedMessagePresenter.h"

#include "foundation/AppError.h"

#include <QCoreApplication>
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

bool s_questionMetNobody = false;

void WriteLine(const MessageBoxRequest &box, MsgBoxAnswer answer)
{
    if (Sink())
        Sink()(box, answer);
    else
        qWarning().noquote() << MessageLogLine(box, answer);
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
    WriteLine(box, answer);
    return answer;
}

bool QuestionMetNobody()
{
    return s_questionMetNobody;
}

void UnseenStartPresenter::Forget()
{
    s_questionMetNobody = false;
}

MsgBoxAnswer UnseenStartPresenter::Present(const MessageBoxRequest &box)
{
    const bool question = box.Buttons().size() > 1;
    if (!question) {
        // What follows from the unanswered question is no news to anyone.
        if (!s_questionMetNobody)
            WriteLine(box, MsgBoxAnswer::Ok);
        return MsgBoxAnswer::Ok;
    }
    const QString refusal = QStringLiteral("nobody can see this start to answer the question");
    if (!s_questionMetNobody) {
        s_questionMetNobody = true;
        // No answer is taken for the person who is not there: the start ends
        // before the answer could decide what it writes.
        const MessageBoxRequest line{
            box.title,
            QStringLiteral("Quarn ends: ") + refusal + QStringLiteral(" \"") + box.text.trimmed()
                + QStringLiteral("\". Start Quarn on a display to answer it, or with /immediate "
                                 "for an unattended run."),
            MsgBoxStyle::OkOnly};
        WriteLine(line, MsgBoxAnswer::Ok);
        QCoreApplication::exit(1);
    }
    throw AppError(AppErrorBase, QStringLiteral("Quarn ends: ") + refusal + QLatin1Char('.'));
}

} // namespace Quarn
