#include "TestMain.h"
#include "platform/LocalTime.h"

#include <QDateTime>
#include <QTimeZone>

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
};

QUARN_TEST_GUILESS_MAIN(tst_LocalTime)
#include "tst_LocalTime.moc"
