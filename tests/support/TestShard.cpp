#include "TestShard.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <optional>
#include <vector>

namespace Quarn {

namespace {

constexpr char ShardOption[] = "-shard";
constexpr char ListOption[] = "-datatags";

// The share of a test's items a run takes: the number-th of count.
struct Shard
{
    int number = 0;
    int count = 0;
};

// "K/N", with 1 <= K <= N.
std::optional<Shard> ParsedShard(const QByteArray &text)
{
    const QList<QByteArray> parts = text.split('/');
    if (parts.size() != 2)
        return std::nullopt;
    bool numbered = false;
    bool counted = false;
    const Shard shard{parts[0].toInt(&numbered), parts[1].toInt(&counted)};
    if (!numbered || !counted || shard.number < 1 || shard.number > shard.count)
        return std::nullopt;
    return shard;
}

// The test's items in the order Qt Test runs them, each once, as a run of
// this executable with -datatags lists them after the class name: a
// function without rows ("function"), or one row of a data-driven function
// ("function row", the row's name as given, spaces and all). Nothing when
// the listing failed, which it says.
QList<QByteArray> ListedItems(const QObject &test)
{
    QProcess listing;
    listing.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    listing.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(ListOption)});
    if (!listing.waitForFinished(-1) || listing.exitStatus() != QProcess::NormalExit
        || listing.exitCode() != 0) {
        std::fprintf(stderr, "The test's rows could not be listed (%s).\n", ListOption);
        return {};
    }
    const QByteArray prefix = QByteArray(test.metaObject()->className()) + ' ';
    QList<QByteArray> items;
    for (const QByteArray &line : listing.readAllStandardOutput().split('\n')) {
        // Two rows of one name are one item: Qt Test runs both for the name.
        const QByteArray item = line.mid(prefix.size());
        if (line.startsWith(prefix) && !items.contains(item))
            items << item;
    }
    return items;
}

// How Qt Test's command line names the item: "function" or "function:row".
// Empty for a row it cannot name: an empty name runs every row, and a name
// that begins with a colon reads as part of the function's.
QByteArray CommandLineName(const QByteArray &item)
{
    const qsizetype space = item.indexOf(' ');
    if (space < 0)
        return item;
    const QByteArray row = item.mid(space + 1);
    if (row.isEmpty() || row.startsWith(':'))
        return {};
    return item.left(space) + ':' + row;
}

} // namespace

int RunTestObject(QObject &test, int argc, char *argv[])
{
    std::optional<Shard> shard;
    bool listOnly = false;
    QList<QByteArray> arguments;
    for (int index = 0; index < argc; ++index) {
        const QByteArray argument(argv[index]);
        if (argument != ShardOption) {
            listOnly = listOnly || argument == ListOption;
            arguments << argument;
            continue;
        }
        shard = index + 1 < argc ? ParsedShard(argv[++index]) : std::nullopt;
        if (!shard) {
            std::fprintf(stderr,
                         "%s takes K/N: the K-th of N shares of the test (1 <= K <= N).\n",
                         ShardOption);
            return 1;
        }
    }
    if (!shard)
        return QTest::qExec(&test, argc, argv);

    // Global rows would multiply every row: a row named on the command line
    // could not say which of them it means.
    if (test.metaObject()->indexOfMethod("initTestCase_data()") >= 0) {
        std::fprintf(stderr, "A test with initTestCase_data cannot be run in shares.\n");
        return 1;
    }
    const QList<QByteArray> items = ListedItems(test);
    if (items.isEmpty())
        return 1;
    QList<QByteArray> names;
    for (const QByteArray &item : items) {
        names << CommandLineName(item);
        if (names.last().isEmpty()) {
            std::fprintf(stderr,
                         "The row \"%s\" cannot be named on Qt Test's command line, so the test "
                         "cannot be run in shares: give the row another name.\n",
                         item.constData());
            return 1;
        }
    }

    // Every count-th item: neighbouring rows, often alike in length, go to
    // different shares.
    QList<qsizetype> share;
    for (qsizetype index = shard->number - 1; index < items.size(); index += shard->count)
        share << index;
    const char *const className = test.metaObject()->className();
    if (listOnly) {
        for (const qsizetype index : std::as_const(share))
            std::printf("%s %s\n", className, items[index].constData());
        return 0;
    }
    if (share.isEmpty()) {
        std::printf("%s has %lld items to share: share %d of %d has none and runs nothing.\n",
                    className,
                    static_cast<long long>(items.size()),
                    shard->number,
                    shard->count);
        return 0;
    }
    for (const qsizetype index : std::as_const(share))
        arguments << names[index];
    std::vector<char *> pointers;
    for (QByteArray &argument : arguments)
        pointers.push_back(argument.data());
    return QTest::qExec(&test, int(pointers.size()), pointers.data());
}

} // namespace Quarn
