/*
 * Checks how system messages are stored, ordered and guarded against changes from elsewhere.
 * Messages are added to a SystemMessages list under temporary keys, Apply gives them their stored
 * keys, and Load reads them back in display order. The tests look both at the table and at the
 * list, since a priority is a letter in the object but a number in the database.
 */
#include "ExpectAppError.h"
#include "ReferenceFixture.h"
#include "TestMain.h"
#include "reference/SystemMessages.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// The start is a QVariant so that a test can pass a date, a date with a time, or nothing at all.
std::shared_ptr<SystemMessage>
NewMessage(const QString &title, const QVariant &from, const QString &priority)
{
    auto message = std::make_shared<SystemMessage>();
    message->SetTitle(title);
    message->SetEffectiveFrom(from);
    message->SetPriority(priority);
    return message;
}

} // namespace

class tst_SystemMessages : public QObject
{
    Q_OBJECT

private slots:
    // H, M and L are stored as 2, 1 and 0, whatever the case of the letter. Anything else, an
    // empty text included, is stored as 0 and so comes back as L.
    void priorityIsStoredAsANumber_data()
    {
        QTest::addColumn<QString>("given");
        QTest::addColumn<int>("stored");
        QTest::addColumn<QString>("read");

        QTest::newRow("high-lower-case") << "h" << 2 << "H";
        QTest::newRow("medium") << "M" << 1 << "M";
        QTest::newRow("low") << "L" << 0 << "L";
        QTest::newRow("other-letter") << "X" << 0 << "L";
        QTest::newRow("empty") << "" << 0 << "L";
    }

    void priorityIsStoredAsANumber()
    {
        QFETCH(QString, given);
        QFETCH(int, stored);
        QFETCH(QString, read);

        ReferenceFixture data;
        SystemMessages messages;
        messages.SetDataSource(data.database);
        messages.Add(NewMessage(u"Notice"_s, QDate(2016, 5, 20), given));
        messages.Apply();
        QCOMPARE(data.Scalar("SELECT Priority FROM SYSTEM_MESSAGE").toInt(), stored);
        // Without this reload the check would see the object that was added and not the letter
        // made from the stored number.
        messages.Load();
        QCOMPARE(messages.Item(1)->Priority(), read);
    }

    // The latest start comes first and a message without one comes last. Both messages of 20 May
    // are stored at midnight, since the 13:45 is cut off, so priority decides between them, and
    // the lower number comes first: new-low, then new-high.
    void messagesAreOrderedByStartThenPriority()
    {
        ReferenceFixture data;
        SystemMessages messages;
        messages.SetDataSource(data.database);
        messages.Add(NewMessage(u"old"_s, QDate(2016, 1, 1), u"L"_s));
        messages.Add(
            NewMessage(u"new-high"_s, QDateTime(QDate(2016, 5, 20), QTime(13, 45)), u"H"_s));
        messages.Add(NewMessage(u"new-low"_s, QDate(2016, 5, 20), u"L"_s));
        messages.Add(NewMessage(u"undated"_s, QVariant(), u"M"_s));
        // Temporary keys count from SS0, so the second message has SS1 and the fourth SS3.
        QCOMPARE(messages.Item(2)->ID(), QStringLiteral("SS1"));
        // A removal leaves no temporary key to be handed out twice.
        messages.Remove(u"SS3"_s);
        // Three messages are left, SS0 to SS2, but the next key is SS4: the counter goes on from
        // the last key given and does not follow the count.
        messages.Add(NewMessage(u"undated"_s, QVariant(), u"M"_s));
        QCOMPARE(messages.Item(4)->ID(), QStringLiteral("SS4"));
        messages.Apply();
        // After the save the message carries its stored key, yet the list still finds it under the
        // temporary one until it is loaded again.
        QCOMPARE(messages.Item(u"SS1"_s)->ID(), QStringLiteral("SM00000002"));

        QCOMPARE(data.Scalar("SELECT EffectiveFrom FROM SYSTEM_MESSAGE WHERE Title='new-high'"),
                 QVariant(QStringLiteral("2016-05-20 00:00:00")));
        messages.Load();
        QStringList titles;
        for (const auto &message : messages)
            titles << message->Title();
        QCOMPARE(titles, QStringList({u"new-low"_s, u"new-high"_s, u"old"_s, u"undated"_s}));
        QCOMPARE(messages.Item(u"SM00000004"_s)->EffectiveFrom(), QVariant());

        // A stored number outside the three reads as no letter.
        data.database->Execute("UPDATE SYSTEM_MESSAGE SET Priority=7 WHERE Title='old'");
        messages.Load();
        QCOMPARE(messages.Item(u"SM00000001"_s)->Priority(), QString());
    }

    void onlyRealChangesAreSavedAndGuarded()
    {
        ReferenceFixture data;
        SystemMessages messages;
        messages.SetDataSource(data.database);
        messages.Add(NewMessage(u"Notice"_s, QDate(2016, 5, 20), u"L"_s));
        messages.Apply();

        messages.Load();
        auto here = messages.Item(1);
        // Neither a new key nor an empty server id, on a message that never had one, marks the
        // message as changed. The key is put back before the save so that it names the stored row
        // again.
        here->SetID(u"Other"_s);
        here->SetServerMessageID(u""_s);
        QVERIFY(!here->IsDirty());
        here->SetID(QStringLiteral("SM00000001"));

        SystemMessages there;
        // A second connection to the same database plays the other computer. Its save comes after
        // this list was read, which is what makes the Apply below fail.
        there.SetDataSource(data.fresh.Connect());
        there.Load();
        there.Item(1)->SetBody(u"Changed there"_s);
        there.Apply();

        here->SetBody(u"Changed here"_s);
        QVERIFY(here->IsDirty());
        ExpectAppError([&] { messages.Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       QString(),
                       u"Concurrency prevented update."_s);
        // The refused save must leave the other connection's text in place.
        QCOMPARE(data.Scalar("SELECT Body FROM SYSTEM_MESSAGE").toString(),
                 QStringLiteral("Changed there"));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_SystemMessages)
#include "tst_SystemMessages.moc"
