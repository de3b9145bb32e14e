#include "ExpectAppError.h"
#include "ReferenceFixture.h"
#include "TestMain.h"
#include "reference/SystemMessages.h"

using namespace Quarn;

namespace {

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
        messages.Add(NewMessage("Notice", QDate(2016, 5, 20), given));
        messages.Apply();
        QCOMPARE(data.Scalar("SELECT Priority FROM SYSTEM_MESSAGE").toInt(), stored);
        messages.Load();
        QCOMPARE(messages.Item(1)->Priority(), read);
    }

    void messagesAreOrderedByStartThenPriority()
    {
        ReferenceFixture data;
        SystemMessages messages;
        messages.SetDataSource(data.database);
        messages.Add(NewMessage("old", QDate(2016, 1, 1), "L"));
        messages.Add(NewMessage("new-high", QDateTime(QDate(2016, 5, 20), QTime(13, 45)), "H"));
        messages.Add(NewMessage("new-low", QDate(2016, 5, 20), "L"));
        messages.Add(NewMessage("undated", QVariant(), "M"));
        QCOMPARE(messages.Item(2)->ID(), QStringLiteral("SS1"));
        // A removal leaves no temporary key to be handed out twice.
        messages.Remove("SS3");
        messages.Add(NewMessage("undated", QVariant(), "M"));
        QCOMPARE(messages.Item(4)->ID(), QStringLiteral("SS4"));
        messages.Apply();
        QCOMPARE(messages.Item("SS1")->ID(), QStringLiteral("SM00000002"));

        QCOMPARE(data.Scalar("SELECT EffectiveFrom FROM SYSTEM_MESSAGE WHERE Title='new-high'"),
                 QVariant(QStringLiteral("2016-05-20 00:00:00")));
        messages.Load();
        QStringList titles;
        for (const auto &message : messages)
            titles << message->Title();
        QCOMPARE(titles, QStringList({"new-low", "new-high", "old", "undated"}));
        QCOMPARE(messages.Item("SM00000004")->EffectiveFrom(), QVariant());

        // A stored number outside the three reads as no letter.
        data.database->Execute("UPDATE SYSTEM_MESSAGE SET Priority=7 WHERE Title='old'");
        messages.Load();
        QCOMPARE(messages.Item("SM00000001")->Priority(), QString());
    }

    void onlyRealChangesAreSavedAndGuarded()
    {
        ReferenceFixture data;
        SystemMessages messages;
        messages.SetDataSource(data.database);
        messages.Add(NewMessage("Notice", QDate(2016, 5, 20), "L"));
        messages.Apply();

        messages.Load();
        auto here = messages.Item(1);
        here->SetID("Other");
        here->SetServerMessageID("");
        QVERIFY(!here->IsDirty());
        here->SetID(QStringLiteral("SM00000001"));

        SystemMessages there;
        there.SetDataSource(data.fresh.Connect());
        there.Load();
        there.Item(1)->SetBody("Changed there");
        there.Apply();

        here->SetBody("Changed here");
        QVERIFY(here->IsDirty());
        ExpectAppError([&] { messages.Apply(); },
                       AppErrorNumber(AppErrorOffset::Concurrency),
                       QString(),
                       "Concurrency prevented update.");
        QCOMPARE(data.Scalar("SELECT Body FROM SYSTEM_MESSAGE").toString(),
                 QStringLiteral("Changed there"));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_SystemMessages)
#include "tst_SystemMessages.moc"
