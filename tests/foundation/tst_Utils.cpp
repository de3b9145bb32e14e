/*
 * Checks the small helpers the program shares: resolving configured paths, matching role lists,
 * case-blind keys, count phrases, fixed English dates, null replacement, new identifiers and the
 * stop watch. Most slots run over a table of inputs and expected results, while the rest work
 * through a short sequence of calls. Some of the helpers depend on state of the whole process: an
 * environment variable, the tick source and the default locale. cleanup() resets the first two
 * after every test, and the month test puts the locale back itself.
 */
#include "TestMain.h"
#include "foundation/CStopWatch.h"
#include "foundation/GroupAndRole.h"
#include "foundation/MakeGuid.h"
#include "foundation/Utils.h"
#include "platform/SystemServices.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>

using namespace Quarn;
using namespace Qt::StringLiterals;

class tst_Utils : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this after each test and each data row, even when a check has failed and left
    // the slot early. The stop watch test installs a tick source that refers to a local variable,
    // so it must not outlive that slot.
    void cleanup()
    {
        SetTickSource(nullptr);
        qunsetenv("QUARN_PROGRAM_FOLDER");
    }

    void resolvesConfiguredPaths_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");

        // An empty path means the base folder itself, and the base loses its trailing slash.
        QTest::newRow("empty-is-the-base") << ""
                                           << "/opt/quarn/"
                                           << "/opt/quarn";
        QTest::newRow("inside") << "+Data\\In\\"
                                << "/opt/quarn"
                                << "/opt/quarn/Data/In";
        // Unlike the empty path, a plus with nothing after it keeps the slash behind the base.
        QTest::newRow("lone-plus") << "+"
                                   << "/opt/quarn"
                                   << "/opt/quarn/";
        // A separator typed after the plus is not doubled when the base is joined to it.
        QTest::newRow("plus-with-separator") << "+/Quarn.MDB"
                                             << "/opt/quarn"
                                             << "/opt/quarn/Quarn.MDB";
        // The base already ends in its only slash here, so joining must not produce "//Quarn.MDB".
        QTest::newRow("base-at-root") << "+Quarn.MDB"
                                      << "/"
                                      << "/Quarn.MDB";
        QTest::newRow("absolute-stays") << "/srv/exports"
                                        << "/opt/quarn"
                                        << "/srv/exports";
        // The literal stands for \\server\share. The base plays no part, but the separators are
        // still turned into slashes.
        QTest::newRow("old-share-read-with-slashes") << "\\\\server\\share"
                                                     << "/opt/quarn"
                                                     << "//server/share";
        // Without the plus a relative path is left alone and is not joined to the base.
        QTest::newRow("relative-stays") << "exports"
                                        << "/opt/quarn"
                                        << "exports";
    }

    void resolvesConfiguredPaths()
    {
        QFETCH(QString, path);
        QFETCH(QString, base);
        QFETCH(QString, expected);
        QCOMPARE(ResolvePath(path, base), expected);
    }

    void programFolderComesFromTheEnvironment()
    {
        // The variable is read again at each call: the value set here takes effect at once, and
        // after it is unset the same call falls back to the folder of the executable.
        qputenv("QUARN_PROGRAM_FOLDER", "/srv/quarn");
        QCOMPARE(ResolveAppPath(QStringLiteral("+Quarn.MDB")),
                 QStringLiteral("/srv/quarn/Quarn.MDB"));
        QCOMPARE(ResolveAppPath(QString()), QStringLiteral("/srv/quarn"));
        qunsetenv("QUARN_PROGRAM_FOLDER");
        QCOMPARE(ResolveAppPath(QString()), QCoreApplication::applicationDirPath());
    }

    void rolesMustAllBeAllowed_data()
    {
        QTest::addColumn<QString>("roles");
        QTest::addColumn<QString>("allowed");
        QTest::addColumn<bool>("passes");

        QTest::newRow("listed") << "ADMIN"
                                << "SYSADMIN,ADMIN,MGR" << true;
        QTest::newRow("any-case") << "admin"
                                  << "SYSADMIN,ADMIN,MGR" << true;
        QTest::newRow("not-listed") << "MGR"
                                    << "SYSADMIN,ADMIN" << false;
        // Each role in the first list has to be allowed: ADMIN is, CLER is not, so the pair fails.
        QTest::newRow("one-of-two-not-listed") << "ADMIN,CLER"
                                               << "SYSADMIN,ADMIN,MGR" << false;
        QTest::newRow("both-listed") << "MGR,ADMIN"
                                     << "SYSADMIN,ADMIN,MGR" << true;
        // No roles at all must not pass, although a plain loop over "all roles are allowed" would
        // find nothing to object to. A list of bare commas comes to the same.
        QTest::newRow("empty") << ""
                               << "SYSADMIN,ADMIN,MGR" << false;
        QTest::newRow("only-commas") << ","
                                     << "SYSADMIN,ADMIN,MGR" << false;
        // Names are compared whole; MIN occurs inside ADMIN and would pass a plain text search.
        QTest::newRow("part-of-a-role") << "MIN"
                                        << "SYSADMIN,ADMIN" << false;
        // The text "N,ADM" does occur in "SYSADMIN,ADMIN", across the comma, so this row fails
        // unless both lists are split before they are compared.
        QTest::newRow("spanning-two-roles") << "N,ADM"
                                            << "SYSADMIN,ADMIN" << false;
        // Blanks around a name are ignored on both sides, and empty parts are skipped instead of
        // counting as a role that is not allowed.
        QTest::newRow("blanks-and-empty-parts") << " ADMIN ,,MGR,"
                                                << "SYSADMIN, ADMIN, MGR" << true;
    }

    void rolesMustAllBeAllowed()
    {
        QFETCH(QString, roles);
        QFETCH(QString, allowed);
        QFETCH(bool, passes);
        QCOMPARE(HasRole(roles, allowed), passes);
    }

    void standingNeedsOneWholeRole_data()
    {
        QTest::addColumn<QString>("roles");
        QTest::addColumn<bool>("administrator");

        QTest::newRow("administrator") << "ADMIN" << true;
        // One match is enough here: MGR is not in the list of administrators, yet ADMIN carries
        // the row. HasRole with the same two lists would refuse it.
        QTest::newRow("administrator-who-manages") << "ADMIN,MGR" << true;
        QTest::newRow("system-administrator") << "mgr,sysadmin" << true;
        QTest::newRow("clerk") << "CLER" << false;
        QTest::newRow("part-of-a-role") << "ADMINX" << false;
        QTest::newRow("empty") << "" << false;
    }

    void standingNeedsOneWholeRole()
    {
        QFETCH(QString, roles);
        QFETCH(bool, administrator);
        QCOMPARE(HoldsAnyRole(roles, QStringLiteral("SYSADMIN,ADMIN")), administrator);
    }

    // Two texts share a key exactly when they fold alike, whichever of them
    // is kept as it stands and whichever is folded.
    void caseKeysMatchFoldings_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");

        QTest::newRow("capitals-and-small") << u"AB12CDE"_s << u"ab12cde"_s;
        QTest::newRow("mixed") << u"Ab12cDe"_s << u"aB12CdE"_s;
        QTest::newRow("different") << u"AB12CDE"_s << u"AB12CDF"_s;
        QTest::newRow("accented-capital") << u"\u00c9TAT"_s << u"\u00e9tat"_s;
        // Folding removes case but not accents, so these two stay apart.
        QTest::newRow("accented-apart") << u"\u00c9TAT"_s << u"ETAT"_s;
        QTest::newRow("greek") << u"\u03a3\u039f"_s << u"\u03c3\u03bf"_s;
        // A null text and an empty one have to give the same key.
        QTest::newRow("empty") << QString() << u""_s;
        QTest::newRow("digits-and-signs") << u"12-34 *"_s << u"12-34 *"_s;
    }

    void caseKeysMatchFoldings()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        // The expected answer is worked out from Qt's own folding, so a new row needs only the two
        // texts.
        const bool foldAlike = left.toCaseFolded() == right.toCaseFolded();
        QCOMPARE(CaseKey(left) == CaseKey(right), foldAlike);
        QCOMPARE(CaseKey(left) == CaseKey(left.toCaseFolded()), true);
        // Compared with a computed answer and not simply with true, because upper-casing can
        // change how a character folds: a dotless i becomes I, which folds to an ordinary i.
        QCOMPARE(CaseKey(right) == CaseKey(right.toUpper()),
                 right.toUpper().toCaseFolded() == right.toCaseFolded());
    }

    void countPhrases_data()
    {
        QTest::addColumn<QString>("noun");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");

        // Zero is written as "No" and takes the plural; a final small y turns into "ies".
        QTest::newRow("none") << "Vehicle Enquiry" << qint64(0) << "No Vehicle Enquiries";
        QTest::newRow("one") << "Vehicle Enquiry" << qint64(1) << "1 Vehicle Enquiry";
        QTest::newRow("two") << "Vehicle Enquiry" << qint64(2) << "2 Vehicle Enquiries";
        // The comma between thousands is part of the expected text.
        QTest::newRow("thousands")
            << "Vehicle Enquiry" << qint64(1234) << "1,234 Vehicle Enquiries";
        QTest::newRow("plain-plural") << "Debit Statement" << qint64(3) << "3 Debit Statements";
        QTest::newRow("small-noun") << "response" << qint64(0) << "No responses";
        // Only a small y is changed; a noun ending in capital Y just gets an "s".
        QTest::newRow("capital-Y") << "KEY" << qint64(2) << "2 KEYs";
    }

    void countPhrases()
    {
        QFETCH(QString, noun);
        QFETCH(qint64, count);
        QFETCH(QString, expected);
        QCOMPARE(CountText(noun, count), expected);
    }

    // The month names the program writes are fixed English ones, whatever
    // the locale and whatever the Qt version's own abbreviations ("Sept").
    void monthNamesAreFixedEnglish_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("abbreviated");
        QTest::addColumn<QString>("full");
        const char *names[] = {"January",
                               "February",
                               "March",
                               "April",
                               "May",
                               "June",
                               "July",
                               "August",
                               "September",
                               "October",
                               "November",
                               "December"};
        for (int month = 1; month <= 12; ++month) {
            // The short name is the first three letters of the full one, so September must give
            // "Sep". May is the same in both forms.
            const QString full = QString::fromLatin1(names[month - 1]);
            QTest::newRow(names[month - 1]) << month << full.left(3) << full;
        }
    }
    void monthNamesAreFixedEnglish()
    {
        QFETCH(int, month);
        QFETCH(QString, abbreviated);
        QFETCH(QString, full);
        // Holds the default locale as it was, to be put back after the loop.
        const QLocale previous;
        for (const QLocale &locale : {QLocale(QLocale::English, QLocale::UnitedKingdom),
                                      QLocale(QLocale::English, QLocale::Australia),
                                      QLocale(QLocale::German, QLocale::Germany)}) {
            // A helper that followed the default locale would write German names in the last
            // round, such as "Dezember" for December.
            QLocale::setDefault(locale);
            // Day 7 tells the two day forms apart: "dd" gives 07 and "d" gives 7.
            const QVariant date(QDateTime(QDate(2016, month, 7), QTime(0, 0)));
            QCOMPARE(FormatDateOrBlank(date, QStringLiteral("dd-mmm-yyyy")),
                     QStringLiteral("07-") + abbreviated + QStringLiteral("-2016"));
            QCOMPARE(FormatDateOrBlank(date, QStringLiteral("d mmmm yyyy")),
                     QStringLiteral("7 ") + full + QStringLiteral(" 2016"));
        }
        QLocale::setDefault(previous);
    }

    void nullHelpers()
    {
        const QVariant null;
        const QVariant date(QDateTime(QDate(2016, 6, 13), QTime(10, 30)));
        QCOMPARE(FormatDateOrBlank(null, QStringLiteral("dd/mm/yyyy")), QString());
        // In these patterns "mm" is the month, not the minutes as in Qt's own formats: the result
        // has 06 and not the 30 of 10:30.
        QCOMPARE(FormatDateOrBlank(date, QStringLiteral("dd/mm/yyyy")),
                 QStringLiteral("13/06/2016"));
        QCOMPARE(NullToEmpty(null), QString());
        // A date and time is written day first with seconds, even though the value was built
        // without any.
        QCOMPARE(NullToEmpty(date), QStringLiteral("13/06/2016 10:30:00"));
        QCOMPARE(NullToEmpty(42), QStringLiteral("42"));
        // With no substitute given, null becomes an empty text, not another null.
        QCOMPARE(NullSubstitute(null), QVariant(QString()));
        QCOMPARE(NullSubstitute(null, QStringLiteral("n/a")), QVariant(QStringLiteral("n/a")));
        QCOMPARE(NullSubstitute(7, QStringLiteral("n/a")), QVariant(7));
        // The third argument replaces a value that is not null: 7 is given, so "set" comes back
        // and "n/a" goes unused.
        QCOMPARE(NullSubstitute(7, QStringLiteral("n/a"), QVariant(QStringLiteral("set"))),
                 QVariant(QStringLiteral("set")));
        // A null from the database is typed but still null.
        QCOMPARE(NullToEmpty(QVariant(QMetaType(QMetaType::QDateTime))), QString());
    }

    void guidsAreBracedUpperCaseAndNew()
    {
        static const QRegularExpression form(
            QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
        const QString first = NewGuidString();
        const QString second = NewGuidString();
        QVERIFY2(form.match(first).hasMatch(), qPrintable(first));
        // 32 hex digits, 4 hyphens and 2 braces. The length also rules out a closing line break,
        // which the "$" in the pattern would let through.
        QCOMPARE(first.size(), 38);
        QVERIFY(first != second);
        // A random identifier of the standard variant, written as Qt writes it.
        const QUuid id = QUuid::fromString(first);
        QCOMPARE(id.version(), QUuid::Random);
        QCOMPARE(id.variant(), QUuid::DCE);
        // QUuid writes small letters, so its text is raised before the comparison.
        QCOMPARE(id.toString(QUuid::WithBraces).toUpper(), first);
        QSet<QString> seen{first, second};
        for (int count = 0; count < 10000; ++count)
            seen.insert(NewGuidString());
        // The first two and the 10,000 from the loop; any repeated identifier would leave the set
        // smaller.
        QCOMPARE(seen.size(), 10002);
    }

    void stopWatchSurvivesCounterWrap()
    {
        quint32 counter = 0xFFFFFF00u;
        SetTickSource([&counter] { return counter; });
        // Created after the tick source is installed, so its start is taken from the counter
        // above, 0x100 ticks before the wrap.
        CStopWatch watch;
        counter += 0x100; // the counter wraps to 0
        QCOMPARE(counter, 0u);
        counter += 0x100;
        // Start 0xFFFFFF00, now 0x100: the 32-bit unsigned difference is 0x200, although the
        // current reading is lower than the start.
        QCOMPARE(watch.Elapsed(), 0x200u);

        // Starts again from the present count, so only the 25 ticks added next are measured.
        watch.Reset();
        counter += 25;
        QCOMPARE(watch.Elapsed(), 25u);
        QVERIFY(watch.MinimumResolution() >= 1);
        QVERIFY(watch.MaximumResolution() >= watch.MinimumResolution());
    }
};

QUARN_TEST_GUILESS_MAIN(tst_Utils)
#include "tst_Utils.moc"
