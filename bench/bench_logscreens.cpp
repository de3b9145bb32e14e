// The full log screen at scale: three months of quarter-hourly runs, opened
// as the menu opens it, then resized. Beside the opening, its floor: the
// same lines read by SQLite alone and put unwrapped into a plain list. The
// floor takes a second or two, and one opening's ratio moves with the
// processor's pace: the screen is opened three times, each beside a floor of
// its own, and the goal is held against the middle opening.
//
//     bench_logscreens [--lines N]

#include "BenchSupport.h"
#include "ScriptedMessagePresenter.h"
#include "foundation/DateText.h"
#include "foundation/LoggingGlobals.h"
#include "screens/control/frmTransmissionHistory.h"
#include "store/CDataBase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QListView>
#include <QListWidget>

#include <sqlite3.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace Quarn;
using namespace Quarn::Bench;

namespace {

// The lines of one run, as a transmission run writes them: a few long ones
// that the list wraps, most short.
constexpr int LinesPerRun = 20;

QString EventText(qint64 line)
{
    switch (line % LinesPerRun) {
    case 0:
        return QStringLiteral("Send and Receive");
    case 1:
        return QStringLiteral("Checking the communications lock held by no other computer");
    case 5:
        return QStringLiteral(
            "OX001:Connection to QUARN service failed (Connection refused while posting the "
            "request document of 128 enquiries to the service; the run will try again in five "
            "minutes and nothing was lost)");
    case 9:
        return QStringLiteral("Request document built with 100 enquiries for control reference "
                              "QN00012345 of enquirer BE123 (Bench Parking Enforcement Limited)");
    case LinesPerRun - 1:
        return QStringLiteral("Send and Receive completed");
    default:
        return QStringLiteral("Sent batch %1 of enquiries").arg(line % 97);
    }
}

qint32 EventCode(qint64 line)
{
    switch (line % LinesPerRun) {
    case 0:
        return 8;
    case LinesPerRun - 1:
        return 16;
    case 5:
        return 256;
    case 7:
    case 8:
        return 64;
    default:
        return 32;
    }
}

// Lines over the three months before now, newest last, a run a quarter of
// an hour.
void FillLog(const QString &path, qint64 count)
{
    const QDateTime first = Now().addSecs(-85LL * 24 * 3600);
    FillRows(path,
             QStringLiteral("INSERT INTO Transmission_Log (LogId, Time_Of_Event, Run_Number, "
                            "Event_Code, Event_Text, ProcessCode, UserName, ComputerName, "
                            "TmStamp) VALUES (?,?,?,?,?,?,?,?,?)"),
             count,
             [&](qint64 row) {
                 const qint64 run = row / LinesPerRun;
                 const QDateTime when = first.addSecs(run * 900 + row % LinesPerRun);
                 return QVariantList{Key(QStringLiteral("L"), row + 1, 10),
                                     when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                     run + 1,
                                     EventCode(row),
                                     EventText(row),
                                     QStringLiteral("COMRUN"),
                                     QStringLiteral("AUTOEXECUTE"),
                                     QStringLiteral("QUARN-SERVER"),
                                     QStringLiteral("20240101000000000")};
             });
    SetKeyCounter(path, QStringLiteral("Transmission_Log"), count + 1);
}

// The floor: the lines read by SQLite alone, made into the texts the list
// shows (time, level, text) and put unwrapped into a plain list.
qint64 Floor(const QString &path, QListWidget &list)
{
    const Phase phase;
    sqlite3 *handle = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &handle, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK)
        throw std::runtime_error("the floor could not open the database");
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(handle,
                       "SELECT Time_Of_Event, Event_Code, Event_Text FROM Transmission_Log "
                       "WHERE Time_Of_Event > ? ORDER BY LogId",
                       -1,
                       &statement,
                       nullptr);
    const QByteArray since =
        Now().addMonths(-3).toString(QStringLiteral("yyyy-MM-dd 00:00:00")).toUtf8();
    sqlite3_bind_text(statement, 1, since.constData(), int(since.size()), SQLITE_STATIC);
    QStringList lines;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto text = [&](int column) {
            return QString::fromUtf8(
                reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                sqlite3_column_bytes(statement, column));
        };
        const QDateTime when =
            QDateTime::fromString(text(0), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        lines.append(GeneralDateText(when) + QLatin1Char(' ')
                     + LogLevelName(sqlite3_column_int(statement, 1)) + QLatin1Char(' ') + text(2));
    }
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    list.addItems(lines);
    list.show();
    QCoreApplication::processEvents();
    return phase.Nanoseconds();
}

int ListedRows(const frmTransmissionHistory &screen)
{
    const auto *list = screen.findChild<QAbstractItemView *>(QStringLiteral("lstTransmissionLog"));
    return list && list->model() ? list->model()->rowCount() : 0;
}

// The floor, then the screen opened afresh in place of the one before (it
// stays open for what follows); prints the figures, returns the opening's
// time and its floor's.
TimedRun Open(const QString &path, qint64 count, std::unique_ptr<frmTransmissionHistory> &screen)
{
    QListWidget floorList;
    floorList.resize(900, 600);
    const qint64 floor = Floor(path, floorList);
    Figure(QStringLiteral("floor: %1 lines read by SQLite into a plain list")
               .arg(Count(floorList.count())),
           Duration(floor));

    screen.reset();
    ResetPeakMemory();
    const Phase phase;
    screen = std::make_unique<frmTransmissionHistory>();
    screen->resize(900, 600);
    screen->show();
    QCoreApplication::processEvents();
    const qint64 opening = phase.Nanoseconds();
    const qint64 processor = phase.ProcessorTime();
    Figure(QStringLiteral("open: %1 list lines").arg(Count(ListedRows(*screen))),
           Timing(opening, processor, count));
    Figure(QStringLiteral("  peak memory (VmHWM)"), Megabytes(PeakMemoryKiB()));
    Figure(QStringLiteral("  load average"), LoadAverage());
    Ratio(QStringLiteral("open / floor"), opening, floor, 0);
    return {opening, floor};
}

} // namespace

int main(int argc, char *argv[])
{
    return RunBenchmark(
        argc,
        argv,
        "bench_logscreens",
        {{"lines", "Log lines over three months.", 100000}},
        [](const OptionValues &options) {
            const qint64 count = options.value(QStringLiteral("lines"));
            QTemporaryDir folder;
            const QString path = ShippedDatabase(folder);
            ScriptedMessagePresenter boxes;
            Heading(QStringLiteral("Full log screen"));
            {
                const Phase phase;
                FillLog(path, count);
                Figure(QStringLiteral("set-up: %1 log lines (direct SQL)").arg(Count(count)),
                       Duration(phase.Nanoseconds()));
            }
            UseDatabase(path);

            std::unique_ptr<frmTransmissionHistory> opened;
            std::vector<TimedRun> openings;
            for (int run = 0; run < RunsOfASize; ++run)
                openings.push_back(Open(path, count, opened));
            MiddleRun(QStringLiteral("open / floor"), openings, 3.0);
            frmTransmissionHistory &screen = *opened;

            qint64 slowest = 0;
            for (const int width : {700, 1200, 640, 1000}) {
                const Phase resize;
                screen.resize(width, 600);
                QCoreApplication::processEvents();
                const qint64 elapsed = resize.Nanoseconds();
                slowest = qMax(slowest, elapsed);
                Figure(QStringLiteral("resize to %1 px: %2 list lines")
                           .arg(width)
                           .arg(Count(ListedRows(screen))),
                       Duration(elapsed));
            }
            TimeGoal(QStringLiteral("slowest resize"), slowest, 200LL * 1000 * 1000);
            auto *detail = screen.findChild<QAbstractButton *>(QStringLiteral("chkShowDetail"));
            for (const char *what : {"detail lines shown", "detail lines hidden"}) {
                const Phase toggle;
                detail->click();
                QCoreApplication::processEvents();
                Figure(QStringLiteral("%1: %2 list lines")
                           .arg(QLatin1StringView(what), Count(ListedRows(screen))),
                       Duration(toggle.Nanoseconds()));
            }
            screen.close();
            if (!boxes.Boxes().isEmpty())
                throw std::runtime_error(QStringLiteral("the screen showed a box: %1")
                                             .arg(boxes.Boxes().first().text)
                                             .toStdString());
        },
        BenchApplication::Widgets);
}
