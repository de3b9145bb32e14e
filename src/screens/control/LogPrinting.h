#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace Quarn {

class LogListView;

// One list of a printed log under its heading.
struct PrintedLogList
{
    QString heading;
    QStringList lines;
};

PrintedLogList PrintedList(const QString &heading, const LogListView *list);

// Prints on the application printer, in portrait: the title in 18 point
// Arial bold 30 mm from the top, today's date under it, then each list that
// has lines under its heading in 14 point bold, its lines in 12 point, a
// blank line after each. Lines wider than the page go on over further lines
// and a full page goes on on the next. The printer's orientation is put
// back afterwards. Raises when the printer cannot be used.
void PrintLog(const QString &title, const QList<PrintedLogList> &lists);

} // namespace Quarn
