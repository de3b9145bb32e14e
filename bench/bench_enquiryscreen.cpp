// The vehicle enquiries screen at scale: the screen opened on a database of
// a million enquiries (every one of them in the list it opens with), then
// searches that narrow the list and one that lists it whole again. A person
// sees a few dozen rows at once, so the screen counts the list and reads
// the page the grid shows: its floor is that first page read by SQLite
// alone. Goals: the first filled grid and each search within 0.3 s, the
// peak memory under 100 MiB, whatever the number of enquiries.
//
//     bench_enquiryscreen [--stored N]

#include "BenchSupport.h"
#include "ScriptedMessagePresenter.h"
#include "foundation/Utils.h"
#include "reference/Enquirer.h"
#include "reference/Enquirers.h"
#include "reference/User.h"
#include "screens/operator/frmVQ3.h"
#include "store/CDataBase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

using namespace Quarn;
using namespace Quarn::Bench;

namespace {

const QString EnquirerId = QStringLiteral("BE123");
// Enquiries waiting to be sent, beside the stored ones that were answered.
constexpr qint64 Waiting = 1000;
constexpr qint64 TimeGoalNanoseconds = 300LL * 1000 * 1000;
constexpr qint64 PeakGoalMiB = 100;

// The logged-on user, stored with the enquirer, as the log-on leaves it.
void LogOn()
{
    auto enquirer = std::make_shared<Enquirer>();
    enquirer->SetDataSource(CurrentDatabase);
    enquirer->SetEnquirerId(EnquirerId);
    enquirer->SetName(QStringLiteral("Bench Parking"));
    enquirer->SetIsEnabled(true);
    enquirer->Apply();
    auto user = std::make_shared<User>();
    user->SetDataSource(CurrentDatabase);
    user->SetUserName(QStringLiteral("BENCHER"));
    user->SetEnabled(true);
    auto permitted = std::make_shared<Enquirers>();
    permitted->SetDataSource(CurrentDatabase);
    permitted->LoadByIds(EnquirerId);
    user->ReplaceEnquirers(permitted);
    user->Apply();
    user->Load();
    CurrentUser = user;
}

qint64 GridRows(const frmVQ3 &screen)
{
    const auto *grid = screen.findChild<QTableView *>(QStringLiteral("grdVQ3"));
    return grid ? grid->model()->rowCount() : 0;
}

// The screen counts every listed enquiry and holds at least the rows in view.
void CheckListed(const frmVQ3 &screen, const QString &what, qint64 expected)
{
    const auto *counter = screen.findChild<QLabel *>(QStringLiteral("lblCounter"));
    const QString counted = counter ? counter->text() : QString();
    if (counted != CountText(QStringLiteral("Enquiry"), expected)
        || GridRows(screen) < std::min<qint64>(expected, 20))
        throw std::runtime_error(QStringLiteral("%1 counted \"%2\" and held %3 rows, not %4")
                                     .arg(what, counted)
                                     .arg(GridRows(screen))
                                     .arg(expected)
                                     .toStdString());
}

void Press(frmVQ3 &screen, const QString &button)
{
    auto *control = screen.findChild<QAbstractButton *>(button);
    if (!control)
        throw std::runtime_error("the screen has no such button");
    control->click();
    QCoreApplication::processEvents();
}

// One search: its time and peak, checked against the rows it must list.
void Search(frmVQ3 &screen, const QString &what, qint64 expected, const std::function<void()> &run)
{
    ResetPeakMemory();
    const Phase phase;
    run();
    const qint64 elapsed = phase.Nanoseconds();
    const qint64 processor = phase.ProcessorTime();
    const qint64 peak = PeakMemoryKiB();
    CheckListed(screen, what, expected);
    Figure(QStringLiteral("  %1: %2 rows").arg(what, Count(expected)),
           Timing(elapsed, processor, expected));
    TimeGoal(QStringLiteral("    search"), elapsed, TimeGoalNanoseconds);
    PeakGoal(QStringLiteral("    peak memory (VmHWM)"), peak, PeakGoalMiB);
}

// Opens the screen on the database as the menu does and runs the searches;
// returns the time to the first filled grid.
qint64 OpenAndSearch(const QString &path, qint64 stored, const ScriptedMessagePresenter &boxes)
{
    const qint64 listed = stored + Waiting;
    ResetPeakMemory();
    StatementRecorder::Start(QStringLiteral("SELECT"));
    const Phase phase;
    auto screen = std::make_unique<frmVQ3>();
    screen->InitialiseForm();
    screen->show();
    QCoreApplication::processEvents();
    const qint64 elapsed = phase.Nanoseconds();
    const qint64 processor = phase.ProcessorTime();
    const qint64 peak = PeakMemoryKiB();
    const QStringList queries = StatementRecorder::Stop();
    CheckListed(*screen, QStringLiteral("the opening"), listed);
    Figure(QStringLiteral("open: first filled grid of %1 enquiries").arg(Count(listed)),
           Timing(elapsed, processor, listed));
    TimeGoal(QStringLiteral("  first filled grid"), elapsed, TimeGoalNanoseconds);
    PeakGoal(QStringLiteral("  peak memory (VmHWM)"), peak, PeakGoalMiB);
    Figure(QStringLiteral("  load average"), LoadAverage());
    // The page query is the one read with a LIMIT.
    QStringList firstPage;
    for (const QString &query : queries)
        if (query.contains(QStringLiteral(" LIMIT ")))
            firstPage << query;
    if (firstPage.size() != 1)
        throw std::runtime_error("the opening did not read one page");
    const qint64 floor = RunStatements(path, firstPage, false).statements;
    Figure(QStringLiteral("floor: the first page read by SQLite alone"), Duration(floor));
    Ratio(QStringLiteral("open / floor"), elapsed, floor, 0);

    Search(*screen, QStringLiteral("waiting to be sent"), Waiting, [&] {
        Press(*screen, QStringLiteral("optSearch(0)"));
    });
    Search(*screen, QStringLiteral("all enquiries again"), listed, [&] {
        Press(*screen, QStringLiteral("optSearch(3)"));
    });
    // A mark's first four characters (two letters and the age) are shared
    // by 9,261 numbers in a row, so the prefix picks a few thousand.
    const QString prefix = Vrm(0).left(4);
    qint64 matching = 0;
    for (qint64 number = 0; number < stored; ++number)
        matching += Vrm(number).startsWith(prefix) ? 1 : 0;
    for (qint64 number = 0; number < Waiting; ++number)
        matching += Vrm(900000000 + number).startsWith(prefix) ? 1 : 0;
    Search(*screen, QStringLiteral("VRM prefix ") + prefix, matching, [&] {
        screen->findChild<QLineEdit *>(QStringLiteral("txtVRMSearch"))->setText(prefix);
        Press(*screen, QStringLiteral("cmdSearch"));
    });
    screen->close();
    if (!boxes.Boxes().isEmpty())
        throw std::runtime_error(QStringLiteral("the screen showed a box: %1")
                                     .arg(boxes.Boxes().first().text)
                                     .toStdString());
    return elapsed;
}

} // namespace

int main(int argc, char *argv[])
{
    return RunBenchmark(
        argc,
        argv,
        "bench_enquiryscreen",
        {{"stored", "Answered enquiries stored.", 1000000}},
        [](const OptionValues &options) {
            const qint64 stored = options.value(QStringLiteral("stored"));
            const qint64 small = qMax<qint64>(1, stored / 10);
            StatementRecorder::Install();
            QTemporaryDir folder;
            const QString path = ShippedDatabase(folder);
            ScriptedMessagePresenter boxes;

            Heading(QStringLiteral("Vehicle enquiries screen"));
            const auto fill = [&](qint64 from, qint64 count) {
                const Phase phase;
                if (CurrentDatabase)
                    CurrentDatabase->Disconnect();
                FillEnquiries(path,
                              {.firstKey = from + 1,
                               .count = count,
                               .firstVrm = from,
                               .enquirerId = EnquirerId,
                               .isTest = false,
                               .sent = true,
                               .lastEventDate = Now().date().addDays(-1 - from / 1000),
                               .rowsPerDay = 1000});
                Figure(
                    QStringLiteral("set-up: %1 answered enquiries (direct SQL)").arg(Count(count)),
                    Duration(phase.Nanoseconds()));
            };
            FillEnquiries(path,
                          {.firstKey = 900000001,
                           .count = Waiting,
                           .firstVrm = 900000000,
                           .enquirerId = EnquirerId,
                           .isTest = false,
                           .sent = false,
                           .lastEventDate = Now().date(),
                           .rowsPerDay = 1000});
            SetKeyCounter(path, QStringLiteral("VQ3_Enquiries"), 900000001 + Waiting);
            fill(0, small);
            UseDatabase(path);
            LogOn();

            // A tenth first: ten times the enquiries should take about ten
            // times as long.
            const qint64 smallTime = OpenAndSearch(path, small, boxes);
            fill(small, stored - small);
            const qint64 fullTime = OpenAndSearch(path, stored, boxes);
            Growth(QStringLiteral("enquiries"), smallTime, fullTime);
        },
        BenchApplication::Widgets);
}
