/*
 * Runs BlacklistSaveProblems over pairs of registration mark and reason and compares the whole
 * text it returns: empty when both are acceptable, otherwise one line per problem, the mark's
 * before the reason's.
 */
#include "TestMain.h"
#include "TestRows.h"
#include "screens/operator/BlacklistEntryCheck.h"

using namespace Quarn;
using namespace Qt::StringLiterals;

class tst_BlacklistEntryCheck : public QObject
{
    Q_OBJECT

private slots:
    void problems_data()
    {
        QTest::addColumn<QString>("vrm");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("problems");
        AddRow("valid", u"AB12CDE"_s, u"Stolen plates"_s, QString());
        AddRow("empty-mark", QString(), u"x"_s, u"Please enter a vehicle registration"_s);
        // A single character gets the same message as an empty mark. CR LF stands between the two
        // problems, with none after the last.
        AddRow("one-character-and-no-reason",
               u"A"_s,
               QString(),
               u"Please enter a vehicle registration\r\nThe reason cannot be blank"_s);
        // The {011} in front belongs to the expected text, so dropping it would fail the
        // comparison.
        AddRow("mark-refused-by-the-check",
               u"O123BCD"_s,
               u"x"_s,
               u"{011}VRM prefix cannot be O or U"_s);
        AddRow("mark-refused-and-no-reason",
               u"O123BCD"_s,
               QString(),
               u"{011}VRM prefix cannot be O or U\r\nThe reason cannot be blank"_s);
        AddRow("no-reason", u"AB12CDE"_s, QString(), u"The reason cannot be blank"_s);
    }
    void problems()
    {
        QFETCH(QString, vrm);
        QFETCH(QString, reason);
        QFETCH(QString, problems);
        QCOMPARE(BlacklistSaveProblems(vrm, reason), problems);
    }
};

QUARN_TEST_GUILESS_MAIN(tst_BlacklistEntryCheck)
#include "tst_BlacklistEntryCheck.moc"
