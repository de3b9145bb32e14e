#include "platform/SystemServices.h"

#include <QRandomGenerator>
#include <QSysInfo>

#include <chrono>
#include <ctime>
#include <limits>
#include <thread>

namespace Quarn {

namespace {
std::function<quint32()> &TickSource()
{
    static std::function<quint32()> source;
    return source;
}
} // namespace

QString MachineName()
{
    return QSysInfo::machineHostName();
}

QUuid CreateGuid()
{
    // A random (version 4) identifier from the securely seeded generator of
    // the process: identifiers must not repeat, not stay secret, and every
    // record made takes one, where the system's own source is many times
    // slower.
    quint32 words[4];
    QRandomGenerator::global()->fillRange(words);
    QUuid id;
    id.data1 = words[0];
    id.data2 = static_cast<ushort>(words[1] >> 16);
    id.data3 = static_cast<ushort>((words[1] & 0x0FFF) | 0x4000);
    for (int index = 0; index < 8; ++index)
        id.data4[index] = static_cast<uchar>(words[2 + index / 4] >> (8 * (index % 4)));
    id.data4[0] = static_cast<uchar>((id.data4[0] & 0x3F) | 0x80);
    return id;
}

quint32 TickCount()
{
    if (TickSource())
        return TickSource()();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Truncation to 32 bits is the wrap callers expect.
    return static_cast<quint32>(quint64(now.tv_sec) * 1000u + quint64(now.tv_nsec) / 1000000u);
}

void SetTickSource(std::function<quint32()> source)
{
    TickSource() = std::move(source);
}

quint32 TimerMinimumPeriod()
{
    timespec resolution{};
    if (clock_getres(CLOCK_MONOTONIC, &resolution) != 0)
        return 1;
    const quint64 milliseconds =
        quint64(resolution.tv_sec) * 1000u + (quint64(resolution.tv_nsec) + 999999u) / 1000000u;
    return milliseconds == 0 ? 1 : quint32(milliseconds);
}

quint32 TimerMaximumPeriod()
{
    // The longest interval a QTimer takes.
    return quint32(std::numeric_limits<int>::max());
}

void SleepMilliseconds(quint32 milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace Quarn
