#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QListWidget;

namespace Quarn {

class LogLines;

// Which log levels a log list shows: a line is listed when its level AND the
// mask is not zero.
namespace LogListMask {
// Warning, error and fatal lines: the lower list of the log screen.
inline constexpr qint32 Problems = 128 + 256 + 512;
inline constexpr qint32 Detail = 64;
// The log screen's upper list: the setting LogFilter without the problem
// levels, detail lines exactly when asked for.
qint32 RunDetails(qint32 logFilter, bool showDetail);
// The full log: LogFilter, detail lines exactly when asked for.
qint32 FullLog(qint32 logFilter, bool showDetail);
} // namespace LogListMask

// Fills the list with the lines of the log whose level is in the mask, in
// the log's order, each wrapped to the list's width: with headers, a run
// header ("Run Number: 12 (from user on computer)") before each new run
// and the time of each line before it. An empty result lists "No items".
// A log that is none lists "No items" too.
void FillLogList(QListWidget *list, const LogLines *log, bool withHeaders, qint32 mask);

// Adds the text to the list in as many lines as it needs to fit 95% of the
// list's width, measured in the font of the list's window. A failure is
// shown as a warning and raised again.
void AddWrappedListLine(QListWidget *list, const QString &text);

// The lines into which a text is cut to fit the width limit: at the last
// blank before the limit, or inside a word that has no blank before it, so
// no character other than the blanks cut at is lost. Each line is trimmed;
// an empty text gives none.
QStringList WrapListText(const QString &text,
                         double limit,
                         const std::function<double(const QString &)> &measure);

} // namespace Quarn
