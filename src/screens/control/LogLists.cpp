#include "screens/control/LogLists.h"

#include "foundation/AppError.h"
#include "foundation/AskTellUser.h"
#include "foundation/DateText.h"
#include "foundation/LoggingGlobals.h"
#include "store/LogLines.h"

#include <QFontMetricsF>
#include <QListWidget>

#include <algorithm>

namespace Quarn {

using namespace Qt::StringLiterals;

namespace LogListMask {

qint32 RunDetails(qint32 logFilter, bool showDetail)
{
    return FullLog(logFilter & ~Problems, showDetail);
}

qint32 FullLog(qint32 logFilter, bool showDetail)
{
    return showDetail ? logFilter | Detail : logFilter & ~Detail;
}

} // namespace LogListMask

namespace {

QString RunHeader(const LogLine &line)
{
    QString header = u"Run Number: "_s + QString::number(line.RunNumber());
    if (!line.UserName().isEmpty())
        header += u" (from "_s + line.UserName() + u" on "_s + line.ComputerName() + u")"_s;
    return header;
}

QString EventLine(const LogLine &line, bool withTime)
{
    QString text;
    if (withTime)
        text = GeneralDateText(line.TimeOfEvent().toDateTime()) + QLatin1Char(' ');
    return text + LogLevelName(line.EventCode()) + QLatin1Char(' ') + line.EventText();
}

} // namespace

void FillLogList(QListWidget *list, const LogLines *log, bool withHeaders, qint32 mask)
{
    list->clear();
    qint32 lastRunNumber = 0;
    if (log) {
        for (const auto &line : *log) {
            if ((line->EventCode() & mask) == 0)
                continue;
            if (withHeaders && line->RunNumber() != lastRunNumber) {
                AddWrappedListLine(list, RunHeader(*line));
                lastRunNumber = line->RunNumber();
            }
            AddWrappedListLine(list, EventLine(*line, withHeaders));
        }
    }
    if (list->count() == 0)
        list->addItem(u"No items"_s);
}

void AddWrappedListLine(QListWidget *list, const QString &text)
{
    try {
        const QFontMetricsF metrics(list->window()->font());
        const QStringList lines =
            WrapListText(text, list->width() * 0.95, [&metrics](const QString &part) {
                return metrics.horizontalAdvance(part);
            });
        list->addItems(lines);
    } catch (...) {
        const AppError error = CurrentAppError();
        TellUserWarning(u"Unable to add a line to the list because"_s,
                        error.Description() + u" ("_s + error.NumberText() + u")"_s);
        throw;
    }
}

QStringList WrapListText(const QString &text,
                         double limit,
                         const std::function<double(const QString &)> &measure)
{
    if (text.isEmpty())
        return {};
    if (measure(text) <= limit)
        return {text.trimmed()};

    QStringList lines;
    QString rest = text;
    const auto addLine = [&lines](const QString &line) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    };
    qsizetype lastBlank = -1;
    for (qsizetype index = 0; index < rest.size();) {
        if (rest.at(index) == QLatin1Char(' '))
            lastBlank = index;
        if (measure(rest.left(index + 1)) <= limit) {
            ++index;
            continue;
        }
        if (lastBlank >= 0) {
            addLine(rest.left(lastBlank));
            rest = rest.mid(lastBlank + 1);
        } else {
            // A word wider than the list: cut inside it, at least one
            // character a line so that the text always moves on.
            const qsizetype cut = std::max<qsizetype>(index, 1);
            addLine(rest.left(cut));
            rest = rest.mid(cut);
        }
        index = 0;
        lastBlank = -1;
    }
    addLine(rest);
    return lines;
}

} // namespace Quarn
