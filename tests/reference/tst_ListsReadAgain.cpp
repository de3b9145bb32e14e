#include "DatabaseHolder.h"
#include "ReferenceFixture.h"
#include "TestMain.h"
#include "reference/Enquirers.h"
#include "reference/EnquiryReasons.h"
#include "reference/User.h"
#include "reference/UserGroup.h"
#include "reference/UserGroups.h"
#include "reference/Users.h"

#include <QtTest>

#include <functional>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// A list an object reads from the database the first time it is asked for
// and keeps: how many it holds.
using HeldList = std::function<qsizetype()>;

} // namespace

// A list whose read failed (another program held the database past the
// wait) is not kept: the next use reads it again, and finds what is stored.
class tst_ListsReadAgain : public QObject
{
    Q_OBJECT

private slots:
    void failedReadIsNoAnswer_data()
    {
        QTest::addColumn<int>("list");
        QTest::newRow("an enquirer's reasons") << 0;
        QTest::newRow("a user's groups") << 1;
        QTest::newRow("a group's members") << 2;
    }
    void failedReadIsNoAnswer()
    {
        QFETCH(int, list);
        ReferenceFixture data;
        data.StoredEnquirer(u"AB123"_s, u"Acme"_s, {u"01"_s, u"02"_s});
        auto member = data.StoredUser(u"Member"_s);
        data.Join(*member, u"Managers"_s);

        Enquirers enquirers;
        enquirers.SetDataSource(data.database);
        enquirers.LoadByIds(u"AB123"_s);
        const auto enquirer = enquirers.Item(u"AB123"_s);
        const auto user = data.LoadedUser(member->UserId());
        UserGroup group;
        group.SetDataSource(data.database);
        group.LoadByName(u"Managers"_s);
        const HeldList lists[] = {
            [&] { return enquirer->EnquiryReasons()->Count(); },
            [&] { return user->UserGroups()->Count(); },
            [&] { return group.Users(false)->Count(); },
        };
        const HeldList &held = lists[list];

        // The program's wait, without its pauses: it runs out at once.
        data.database->SetRetryWait([](int) {});
        DatabaseHolder holder(data.fresh.Path(), DatabaseHolder::Writer, -1);
        QVERIFY(holder.TakeNow());
        bool failed = false;
        try {
            held();
        } catch (...) {
            failed = true;
        }
        QVERIFY(failed);
        QVERIFY(holder.ReleaseNow());

        const qsizetype stored[] = {2, 1, 1};
        QCOMPARE(held(), stored[list]);
    }
};

QUARN_TEST_MAIN(tst_ListsReadAgain)
#include "tst_ListsReadAgain.moc"
