#include "TestMain.h"
#include "platform/DigitDateTime.h"
#include "platform/LocalTime.h"

#include <QDateTime>
#include <QTimeZone>

#include <utility>

using namespace Quarn;

namespace {

// Local times either side of a change of summer time, as UTC offsets.
QList<int> Offsets()
{
    return {QDateTime(QDate(2024, 1, 15), QTime(12, 0)).offsetFromUtc(),
            QDateTime(QDate(2024, 7, 15), QTime(12, 0)).offsetFromUtc()};
}

// Puts TZ back as the test found it.
class KeptZone
{
public:
    KeptZone()
        : m_set(qEnvironmentVariableIsSet("TZ"))
        , m_value(qgetenv("TZ"))
    {}
    ~KeptZone()
    {
        if (m_set)
            qputenv("TZ", m_value);
        else
            qunsetenv("TZ");
    }
    KeptZone(const KeptZone &) = delete;
    KeptZone &operator=(const KeptZone &) = delete;

private:
    bool m_set;
    QByteArray m_value;
};

} // namespace

class tst_LocalTime : public QObject
{
    Q_OBJECT

private slots:
    void theSystemZoneIsKeptUnderAnotherName()
    {
        KeptZone kept;
        qunsetenv("TZ");
        const QList<int> before = Offsets();
        const QByteArray zone = QTimeZone::systemTimeZoneId();
        ReadSystemTimeZoneOnce();
        QCOMPARE(qgetenv("TZ"), QByteArray(":/etc/localtime"));
        QCOMPARE(Offsets(), before);
        QCOMPARE(QTimeZone::systemTimeZoneId(), zone);
    }

    void aZoneGivenIsLeftAlone()
    {
        KeptZone kept;
        qputenv("TZ", "Europe/London");
        ReadSystemTimeZoneOnce();
        QCOMPARE(qgetenv("TZ"), QByteArray("Europe/London"));
        QCOMPARE(Offsets(), (QList<int>{0, 3600}));
    }

    // A local time the clocks show twice, in the hour repeated when summer
    // time ends, is its earlier instant, and one they skip when it starts is
    // kept as its reading, whatever local time was made before it (the C
    // library's own conversion follows the one before).
    void aWallClockReadingIsReadOneWay_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("before");
        QTest::addColumn<QDateTime>("reading");
        QTest::addColumn<QDateTime>("expected");
        const QTimeZone utc = QTimeZone::utc();
        struct Zone
        {
            const char *name;
            QDateTime summer;
            QDateTime winter;
            QDateTime repeated; // its reading, as UTC
            QDateTime earlier;
            QDateTime skipped; // likewise
        };
        const Zone zones[] = {
            {"Europe/London",
             QDateTime(QDate(2024, 7, 15), QTime(12, 0)),
             QDateTime(QDate(2024, 1, 15), QTime(12, 0)),
             QDateTime(QDate(2024, 10, 27), QTime(1, 30), utc),
             QDateTime(QDate(2024, 10, 27), QTime(0, 30), utc),
             QDateTime(QDate(2024, 3, 31), QTime(1, 30), utc)},
            {"Australia/Sydney",
             QDateTime(QDate(2024, 1, 15), QTime(12, 0)),
             QDateTime(QDate(2024, 7, 15), QTime(12, 0)),
             QDateTime(QDate(2024, 4, 7), QTime(2, 30), utc),
             QDateTime(QDate(2024, 4, 6), QTime(15, 30), utc),
             QDateTime(QDate(2024, 10, 6), QTime(2, 30), utc)},
            {"America/Sao_Paulo",
             QDateTime(QDate(2018, 1, 15), QTime(12, 0)),
             QDateTime(QDate(2018, 7, 15), QTime(12, 0)),
             QDateTime(QDate(2018, 2, 17), QTime(23, 30), utc),
             QDateTime(QDate(2018, 2, 18), QTime(1, 30), utc),
             QDateTime(QDate(2018, 11, 4), QTime(0, 30), utc)},
        };
        for (const Zone &zone : zones) {
            const QDateTime repeated = zone.repeated;
            const QDateTime afterTheHour(repeated.date(), repeated.time().addSecs(3600), utc);
            const QDateTime beforeTheHour(repeated.date(), repeated.time().addSecs(-3600), utc);
            const std::pair<const char *, QDateTime> earlierRows[] = {
                {"summer", zone.summer},
                {"winter", zone.winter},
                {"the hour before", beforeTheHour},
                {"the hour after", afterTheHour},
                {"the same reading", repeated},
                {"a skipped reading", zone.skipped},
            };
            for (const auto &[row, before] : earlierRows) {
                QTest::addRow("%s, repeated, after %s", zone.name, row)
                    << QByteArray(zone.name) << before << repeated << zone.earlier;
                QTest::addRow("%s, skipped, after %s", zone.name, row)
                    << QByteArray(zone.name) << before << zone.skipped << zone.skipped;
            }
        }
    }
    void aWallClockReadingIsReadOneWay()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, before);
        QFETCH(QDateTime, reading);
        QFETCH(QDateTime, expected);
        KeptZone kept;
        qputenv("TZ", zone);
        // The row before, made as any local time is and as the reading is.
        (void)QDateTime(before.date(), before.time()).toSecsSinceEpoch();
        (void)WallClockDateTime(before.date(), before.time()).toSecsSinceEpoch();
        const QDateTime read = WallClockDateTime(reading.date(), reading.time());
        QCOMPARE(read.date(), reading.date());
        QCOMPARE(read.time(), reading.time());
        QCOMPARE(read.toSecsSinceEpoch(), expected.toSecsSinceEpoch());
        // A skipped reading stays one of UTC; a repeated one is local.
        QCOMPARE(read.timeSpec() == Qt::LocalTime, reading != expected);
    }
};

QUARN_TEST_GUILESS_MAIN(tst_LocalTime)
#include "tst_LocalTime.moc"
