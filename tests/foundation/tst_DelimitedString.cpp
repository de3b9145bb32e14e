/*
 * Pins the behaviour of DelimitedString, a list of text fields counted from 1 that is read from
 * one line and written back to one. The table-driven tests feed a line in, compare the fields
 * joined by Fields, then compare the line that Source builds again. The line is split either by a
 * delimiter with optional quotes or by a row of fixed widths, and the tests also move a list
 * between the two. The remaining tests cover editing, searching, numbers, sorting and the errors
 * raised. Each test builds its own lists, so no state passes from one to the next.
 */
#include "ExpectAppError.h"
#include "TestMain.h"
#include "foundation/AppError.h"
#include "foundation/DelimitedString.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// The fields of a list, joined with "|" so a table row can state them.
QString Fields(const DelimitedString &list)
{
    // An empty list and a list holding one empty field both give an empty text here, so a test
    // that must tell them apart has to check Count as well.
    QStringList fields;
    for (qsizetype i = 1; i <= list.Count(); ++i)
        fields.append(list.Word(i));
    return fields.join(QLatin1Char('|'));
}

// Runs the call and checks it raises the field-list error with this source
// and description.
template<typename Call>
void ExpectFieldListError(Call call, const QString &source, const QString &description)
{
    // The error number is the same for every failure checked through here, so the source and
    // description are what tell one failure from another.
    ExpectAppError(call, AppErrorNumber(AppErrorOffset::SettingsFailure), source, description);
}

} // namespace

// Qt Test runs each private slot as a test, and one with a partner ending in _data once for every
// row of that table. The pairing is by name, so both must be renamed together.
class tst_DelimitedString : public QObject
{
    Q_OBJECT

private slots:
    // Q stands for the quote character in the rows' names.
    void delimitedLines_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("delimiter");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("fields");
        // The line as the list writes it back, which differs from the line read where quotes or a
        // last empty field are not reproduced.
        QTest::addColumn<QString>("source");

        // A null line gives no fields at all, not one empty field.
        QTest::newRow("empty") << QString() << "," << 0 << ""
                               << "";
        QTest::newRow("empty-inside") << "a,,b"
                                      << "," << 3 << "a||b"
                                      << "a,,b";
        // A last empty field is counted when read, but Source writes no delimiter in front of it:
        // "a,b," has three fields and comes back as "a,b". With two empty fields at the end, as in
        // "a,,", just one delimiter is lost.
        QTest::newRow("empty-last") << "a,b,"
                                    << "," << 3 << "a|b|"
                                    << "a,b";
        QTest::newRow("two-empty-last") << "a,,"
                                        << "," << 3 << "a||"
                                        << "a,";
        // The outer quotes are not part of the field. Source puts them back here because the field
        // holds the delimiter and would otherwise split in two.
        QTest::newRow("quoted-delimiter") << "\"Smith, J\",12"
                                          << "," << 2 << "Smith, J|12"
                                          << "\"Smith, J\",12";
        // A doubled quote inside a quoted field stays doubled in the field. Without a delimiter in
        // it the field is written back without outer quotes.
        QTest::newRow("doubled-quote-kept") << "\"a\"\"b\",c"
                                            << "," << 2 << "a\"\"b|c"
                                            << "a\"\"b,c";
        QTest::newRow("QQ-is-empty") << "\"\",x"
                                     << "," << 2 << "|x"
                                     << ",x";
        // A quote that is never closed takes the rest of the line with it: the field it opens is
        // not added, so the count is 1 and not 2.
        QTest::newRow("open-quote-swallows") << "a,\"b"
                                             << "," << 1 << "a"
                                             << "a";
        // A quote that opens in mid-field is kept as text, while the one that closes it before the
        // delimiter is dropped: ab"c" becomes ab"c.
        QTest::newRow("quote-mid-field") << "ab\"c\",d"
                                         << "," << 2 << "ab\"c|d"
                                         << "ab\"c,d";
        QTest::newRow("no-delimiter") << "abc"
                                      << "," << 1 << "abc"
                                      << "abc";
        QTest::newRow("delimiters-only") << ",,"
                                         << "," << 3 << "||"
                                         << ",";
        QTest::newRow("empty-first") << ",a"
                                     << "," << 2 << "|a"
                                     << ",a";
        QTest::newRow("tab") << "a\tb,c\t"
                             << "\t" << 3 << "a|b,c|"
                             << "a\tb,c";
        // A letter used as delimiter matches in either case, so X splits as x does. Source writes
        // the delimiter as it was set, which turns 1x2X3 into 1x2x3.
        QTest::newRow("letters-any-case") << "1x2X3"
                                          << "x" << 3 << "1|2|3"
                                          << "1x2x3";
        QTest::newRow("multi-character") << "a~#~b~#~"
                                         << "~#~" << 3 << "a|b|"
                                         << "a~#~b";
    }

    void delimitedLines()
    {
        QFETCH(QString, line);
        QFETCH(QString, delimiter);
        QFETCH(int, count);
        QFETCH(QString, fields);
        QFETCH(QString, source);
        DelimitedString list;
        // The delimiter goes in before the line, so the line is split just once, by the delimiter
        // under test.
        list.SetDelimiter(delimiter);
        list.SetSource(line);
        QCOMPARE(list.Count(), count);
        QCOMPARE(Fields(list), fields);
        QCOMPARE(list.Source(), source);
    }

    void quotingChoices()
    {
        DelimitedString list;
        list.SetSource(QStringLiteral("a,b"));
        // Quoting every field is a matter of writing only: the line was read before the switch was
        // set, and Source still shows the quotes.
        list.SetAlwaysAddQuote(true);
        QCOMPARE(list.Source(), QStringLiteral("\"a\",\"b\""));
        list.SetAlwaysAddQuote(false);
        // The first character of the text alone becomes the quote. The apostrophe therefore holds
        // p,q together as one field, and the x has no effect.
        list.SetQuoteCharacter(QStringLiteral("'x"));
        list.SetSource(QStringLiteral("'p,q',r"));
        QCOMPARE(Fields(list), QStringLiteral("p,q|r"));
        // Here the first character is a blank, so the apostrophes are plain text and the comma
        // between them splits.
        list.SetQuoteCharacter(QStringLiteral(" '"));
        list.SetSource(QStringLiteral("'p,q',r"));
        QCOMPARE(Fields(list), QStringLiteral("'p|q'|r"));
        // The other delimiter is used for this one result; the list's own delimiter is still the
        // comma afterwards.
        QCOMPARE(list.GetSourceWithAltDelimiter(QStringLiteral(";")), QStringLiteral("'p;q';r"));
        QCOMPARE(list.Delimiter(), QStringLiteral(","));
        // A quote character that is the delimiter as well opens a quote at
        // every delimiter: the line is read as quoted throughout.
        list.SetQuoteCharacter(QStringLiteral(","));
        list.SetSource(QStringLiteral("a,b"));
        QCOMPARE(list.Count(), 0);
    }

    void changingTheDelimiterKeepsTheLine()
    {
        DelimitedString list;
        list.Add(QStringLiteral("a"));
        list.Add(QStringLiteral("b"));
        // The fields are first joined with the old comma to "a,b" and that line is split again by
        // the tab. It holds no tab, so two fields become one.
        list.SetDelimiter(QStringLiteral("\t"));
        QCOMPARE(list.Count(), 1);
        QCOMPARE(list.Word(1), QStringLiteral("a,b"));

        DelimitedString empty;
        empty.SetDelimiter(QStringLiteral(";"));
        QCOMPARE(empty.Count(), 0);
        QCOMPARE(empty.Delimiter(), QStringLiteral(";"));
    }

    void fixedWidthCutting_data()
    {
        QTest::addColumn<QString>("widths");
        QTest::addColumn<bool>("tabLimited");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("fields");
        // True where the length of the line differs from the total of the widths.
        QTest::addColumn<bool>("notSame");

        // Widths 2 and 3 take the first 5 of the 7 characters and FG is left out. One empty field
        // follows the last width, so two widths give three fields.
        QTest::newRow("longer") << "2,3" << false << "ABCDEFG"
                                << "AB|CDE|" << true;
        QTest::newRow("shorter") << "2,3" << false << "ABCD"
                                 << "AB|CD|" << true;
        QTest::newRow("exact") << "2,3" << false << "ABCDE"
                               << "AB|CDE|" << false;
        // A line that runs out early still yields a field for each width, empty where nothing is
        // left to cut.
        QTest::newRow("too-short-for-second") << "2,3" << false << "A"
                                              << "A||" << true;
        QTest::newRow("leading-zeros") << "02,03" << false << "ABCDE"
                                       << "AB|CDE|" << false;
        QTest::newRow("pads-kept") << "3,3" << false << "A  B  "
                                   << "A  |B  |" << false;
        // With tabs as limits a field ends at a tab or at its full width, whichever comes first,
        // and the tab itself is skipped. A and BC fill both widths, so D is not read.
        QTest::newRow("tab-ends-field") << "3,3" << true << "A\tBC\tD"
                                        << "A|BC|" << false;
        // The same line cut by position alone: the tabs count as characters and stay in the
        // fields.
        QTest::newRow("tab-ignored") << "3,3" << false << "A\tBC\tD"
                                     << "A\tB|C\tD|" << false;
        // The widths add up to 92 and the line has 30 characters, which fill the first six fields.
        // The other four widths and the extra field at the end come out empty, eleven fields in
        // all.
        QTest::newRow("import-layout")
            << "07,08,02,01,02,10,05,04,03,50" << false << "AB12CDE20240101XY1AA0123456789"
            << "AB12CDE|20240101|XY|1|AA|0123456789|||||" << true;
    }

    void fixedWidthCutting()
    {
        QFETCH(QString, widths);
        QFETCH(bool, tabLimited);
        QFETCH(QString, line);
        QFETCH(QString, fields);
        QFETCH(bool, notSame);
        DelimitedString list;
        list.SetFixedLengthFieldLengths(widths);
        list.SetFixedPadParams(QString(), QString(), tabLimited);
        // An empty delimiter is how a list shows that it cuts by widths.
        QVERIFY(list.Delimiter().isEmpty());
        list.SetSource(line);
        QCOMPARE(Fields(list), fields);
        QCOMPARE(list.FixLengthNotSame(), notSame);
    }

    void fixedWidthJoining_data()
    {
        QTest::addColumn<QString>("stringPad");
        QTest::addColumn<QString>("numberPad");
        QTest::addColumn<bool>("tabLimited");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("line");

        // With no pad given, blanks fill each field on the right: A to 2 characters and B to 3.
        QTest::newRow("default-pads") << ""
                                      << "" << false << QStringList{u"A"_s, u"B"_s} << "A B  ";
        // A field shorter than its width is ended by one tab in place of the padding. A field that
        // fills its width gets no tab, as the exact-width row shows.
        QTest::newRow("tab-limited") << ""
                                     << "" << true << QStringList{u"A"_s, u"B"_s} << "A\tB\t";
        QTest::newRow("cut-to-width") << ""
                                      << "" << false << QStringList{u"ABC"_s, u"DEFG"_s} << "ABDEF";
        QTest::newRow("exact-width") << ""
                                     << "" << true << QStringList{u"AB"_s, u"CDE"_s} << "ABCDE";
        // Without a pad for numbers, 7 is padded like any text, on the right.
        QTest::newRow("string-pad") << "*"
                                    << "" << false << QStringList{u"A"_s, u"7"_s} << "A*7**";
        // With a pad for numbers, a numeric field is filled on the left, so 7 in a width of 3
        // becomes 007, while A still takes the text pad on its right.
        QTest::newRow("number-pad") << "*"
                                    << "0" << false << QStringList{u"A"_s, u"7"_s} << "A*007";
        QTest::newRow("beyond-widths-dropped") << "" << "" << false
                                               << QStringList{u"AB"_s, u"CDE"_s, u""_s, } << "ABCDE";
    }

    void fixedWidthJoining()
    {
        QFETCH(QString, stringPad);
        QFETCH(QString, numberPad);
        QFETCH(bool, tabLimited);
        QFETCH(QStringList, fields);
        QFETCH(QString, line);
        DelimitedString list;
        list.SetFixedLengthFieldLengths(QStringLiteral("2,3"));
        list.SetFixedPadParams(stringPad, numberPad, tabLimited);
        for (const QString &field : std::as_const(fields))
            list.Add(field);
        QCOMPARE(list.Source(), line);
        QCOMPARE(list.FixLengthSize(), 5);
    }

    void widthsFromAList()
    {
        DelimitedString list;
        list.SetSource(QStringLiteral("x,y"));
        // With true as second argument the list keeps its delimiter and its fields. The widths
        // then serve only when a line is asked for with an empty delimiter: x in 1 and y in 2
        // characters give "xy ".
        list.SetFixedLengthArray({1, 2}, true);
        QCOMPARE(list.Delimiter(), QStringLiteral(","));
        QCOMPARE(Fields(list), QStringLiteral("x|y"));
        QCOMPARE(list.GetSourceWithAltDelimiter(QString()), QStringLiteral("xy "));
        // Without that argument the list changes over to cutting by widths and drops the fields it
        // held.
        list.SetFixedLengthArray({1, 2});
        QCOMPARE(list.Count(), 0);
        list.SetSource(QStringLiteral("ABC"));
        QCOMPARE(Fields(list), QStringLiteral("A|BC"));
        // a fixed-width list reads back as a delimited one
        list.SetDelimiter(QStringLiteral(","));
        QCOMPARE(Fields(list), QStringLiteral("ABC"));
    }

    void wordAndAdd()
    {
        DelimitedString list;
        QCOMPARE(list.Count(), 0);
        // Reading past the last field gives an empty text and no error; index 0 is an error, as
        // errors() shows.
        QCOMPARE(list.Word(1), QString());
        QCOMPARE(list.Find(QString()), 0);
        list.SetSource(QStringLiteral("a,b"));
        // Writing past the end fills the gap with empty fields, so positions 3 and 4 come into
        // being along with 5.
        list.SetWord(5, QStringLiteral("e"));
        QCOMPARE(Fields(list), QStringLiteral("a|b|||e"));
        list.Clear();
        list.Add(QVariant());
        list.Add(12);
        list.Add(QStringLiteral("x"));
        QCOMPARE(Fields(list), QStringLiteral("|12|x"));
        list.SetUserProperty(QStringLiteral("kept"));
        QCOMPARE(list.UserProperty().toString(), QStringLiteral("kept"));
    }

    void removeAndTruncate()
    {
        DelimitedString list;
        list.SetSource(QStringLiteral("X,x,y,x"));
        // Removing by text takes out the first exact match only: X differs in case and stays, and
        // so does the later x.
        list.Remove(QStringLiteral("x"));
        QCOMPARE(Fields(list), QStringLiteral("X|y|x"));
        // A position outside the list or a text that is not in it is ignored without an error.
        list.Remove(0);
        list.Remove(4);
        list.Remove(QStringLiteral("z"));
        QCOMPARE(Fields(list), QStringLiteral("X|y|x"));
        list.Remove(2);
        QCOMPARE(Fields(list), QStringLiteral("X|x"));

        list.SetSource(QStringLiteral("a,b,c"));
        // Truncate drops the field at the given position and all after it. In a list of three, 4
        // therefore changes nothing, 3 leaves two fields and 1 empties the list.
        list.Truncate(4);
        QCOMPARE(list.Count(), 3);
        list.Truncate(3);
        QCOMPARE(Fields(list), QStringLiteral("a|b"));
        list.Truncate(1);
        QCOMPARE(list.Count(), 0);
    }

    void find()
    {
        DelimitedString list;
        list.SetSource(QStringLiteral("AB123,cd456,ab123,12.50"));
        // By default the case must match, so AB123 at position 1 is passed over.
        QCOMPARE(list.Find(QStringLiteral("ab123")), 3);
        // The second argument is the position to start from, and 1 as the third compares without
        // regard to case.
        QCOMPARE(list.Find(QStringLiteral("ab123"), 1, 1), 1);
        QCOMPARE(list.Find(QStringLiteral("ab123"), 2, 1), 3);
        // With true as fourth argument a part of a field is enough: D4 is found inside cd456, but
        // only when case is ignored.
        QCOMPARE(list.Find(QStringLiteral("D4"), 1, 1, true), 2);
        QCOMPARE(list.Find(QStringLiteral("D4"), 1, 0, true), 0);
        // A start before the first field or after the last finds nothing and raises no error.
        QCOMPARE(list.Find(QStringLiteral("AB123"), 0), 0);
        QCOMPARE(list.Find(QStringLiteral("AB123"), 5), 0);
        // Compared by value, so 12.5 finds the field written as 12.50.
        QCOMPARE(list.FindNumber(12.5), 4);
        QCOMPARE(list.FindNumber(QStringLiteral("twelve")), 0);
        QCOMPARE(list.FindNumber(12.5, 5), 0);
    }

    void numbers()
    {
        QCOMPARE(DelimitedString::NumericValue(QStringLiteral(" 12.5kg")), 12.5);
        // Blanks between digits are skipped and reading stops at the first letter, which joins 1
        // and 615 into 1615. The next line reads &H as hexadecimal: 1F is 16 + 15 = 31.
        QCOMPARE(DelimitedString::NumericValue(QStringLiteral("1 615 High St")), 1615.0);
        QCOMPARE(DelimitedString::NumericValue(QStringLiteral("&H1F")), 31.0);
        QCOMPARE(DelimitedString::NumericValue(QStringLiteral("abc")), 0.0);
        QVERIFY(DelimitedString::IsNumeric(QStringLiteral(" -3.25 ")));
        // IsNumeric wants the whole text to be a number, where NumericValue makes do with the
        // start of it.
        QVERIFY(!DelimitedString::IsNumeric(QStringLiteral("3 apples")));
        QVERIFY(!DelimitedString::IsNumeric(QString()));

        DelimitedString list;
        list.SetSource(QStringLiteral("1,2.5,x,3y"));
        // Fields count with their NumericValue: 1 + 2.5 + 0 for x + 3 for 3y.
        QCOMPARE(list.Sum(), 6.5);
        DelimitedString other;
        other.SetSource(QStringLiteral("1.0,2.50,0,3"));
        // The fields are compared in pairs by value, so x equals 0 and 3y equals 3. A fifth field
        // breaks the match even though its value is 0.
        QVERIFY(list.IsSameNumerically(other));
        other.Add(QStringLiteral("0"));
        QVERIFY(!list.IsSameNumerically(other));
    }

    void sorting_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<int>("compareMethod");
        QTest::addColumn<QString>("sorted");

        QTest::newRow("text-any-case") << "b,C,a" << false << 1 << "a|b|C";
        // Method 0 compares exactly, which puts the capital C before the small letters.
        QTest::newRow("text-exact") << "b,C,a" << false << 0 << "C|a|b";
        // Numbers are ordered by value; as text, 9 would come after 100.
        QTest::newRow("numeric") << "10,9,100" << false << 1 << "9|10|100";
        QTest::newRow("descending") << "10,9,100" << true << 1 << "100|10|9";
        // Read as day, month, year, 02/01/2024 is the latest of the three; as text it would stand
        // in the middle.
        QTest::newRow("dates-day-first") << "02/01/2024,01/02/2023,15/06/2023" << false << 1
                                         << "01/02/2023|15/06/2023|02/01/2024";
        QTest::newRow("sort-key-ends-at-bracket")
            << "b(1),a(3),c(2)" << false << 1 << "a(3)|b(1)|c(2)";
    }

    void sorting()
    {
        QFETCH(QString, line);
        QFETCH(bool, descending);
        QFETCH(int, compareMethod);
        QFETCH(QString, sorted);
        DelimitedString list;
        list.SetSortParameters(descending, static_cast<std::int16_t>(compareMethod));
        list.SetSource(line);
        // The replace changes the variable line itself, which is why the commas are put back
        // before the line is used again below. The compare also shows that setting the sort
        // parameters does not sort by itself.
        QCOMPARE(Fields(list), line.replace(QLatin1Char(','), QLatin1Char('|')));
        list.SetSorted(true);
        QCOMPARE(Fields(list), sorted);
        // Sorting stays switched on, so a newly set line is sorted as it is read.
        list.SetSource(line.replace(QLatin1Char('|'), QLatin1Char(',')));
        QCOMPARE(Fields(list), sorted);
    }

    void staysSortedAfterChanges()
    {
        DelimitedString list;
        list.SetSorted(true);
        list.Add(QStringLiteral("m"));
        list.Add(QStringLiteral("c"));
        // The list is already in order as c, m here, so position 1 is the c. It becomes z, which
        // then moves behind m.
        list.SetWord(1, QStringLiteral("z"));
        QCOMPARE(Fields(list), QStringLiteral("m|z"));
        // Switching sorting off leaves the fields where they are; later ones go to the end.
        list.SetSorted(false);
        list.Add(QStringLiteral("a"));
        QCOMPARE(Fields(list), QStringLiteral("m|z|a"));
    }

    void errors()
    {
        const QString word = QStringLiteral("DelimitedString.Word");
        const QString invalidIndex = QStringLiteral("Invalid Index");
        DelimitedString list;
        ExpectFieldListError([&] { (void)list.Word(0); }, word, invalidIndex);
        ExpectFieldListError([&] { list.SetWord(0, QString()); }, word, invalidIndex);
        ExpectFieldListError([&] { list.Truncate(0); },
                             QStringLiteral("DelimitedString.TruncateFrom"),
                             invalidIndex);
        ExpectFieldListError([&] { list.SetDelimiter(QString()); },
                             QStringLiteral("DelimitedString.Delimiter"),
                             QStringLiteral("No Field splitting data provided"));
        ExpectFieldListError([&] { list.SetFixedLengthFieldLengths(QString()); },
                             QStringLiteral("DelimitedString.Delimiter"),
                             QStringLiteral("No Field splitting data provided"));
        // The two refused calls have left the delimiter as it was.
        QCOMPARE(list.Delimiter(), QStringLiteral(","));

        list.SetFixedLengthFieldLengths(QStringLiteral("2,3"));
        list.SetSource(QStringLiteral("ABCDE"));
        // The two widths already gave three fields, the last one empty, so this is the fourth. The
        // field is stored before the error is raised, and Word(4) returns it afterwards.
        ExpectFieldListError([&] { list.Add(QStringLiteral("extra")); },
                             word,
                             QStringLiteral("Index exceeds field count"));
        QCOMPARE(list.Word(4), QStringLiteral("extra"));

        ExpectFieldListError(
            [&] {
                list.SetFixedLengthArray({2, -1, 4});
            },
            QStringLiteral("DelimitedString.SetFixedLengthArray"),
            QStringLiteral("Field width less than zero"));
        // The widths are added up as they are taken, and the negative one is counted before the
        // error: 2 - 1 = 1. The 4 is not reached.
        QCOMPARE(list.FixLengthSize(), 1);
    }

    void widthTextsThatDoNotConvert_data()
    {
        QTest::addColumn<QString>("widths");
        QTest::addColumn<int>("number");
        QTest::newRow("not-a-number") << "2,x" << int(DelimitedString::TypeMismatch);
        QTest::newRow("fraction") << "2,3.5" << int(DelimitedString::TypeMismatch);
        // 32767 is the largest value a signed 16-bit number can hold, and this width is one more.
        QTest::newRow("too-large") << "2,32768" << int(DelimitedString::Overflow);
    }

    void widthTextsThatDoNotConvert()
    {
        QFETCH(QString, widths);
        QFETCH(int, number);
        DelimitedString list;
        try {
            list.SetFixedLengthFieldLengths(widths);
            // Reached only if nothing was raised. QFAIL records the failure and leaves the test.
            QFAIL("the widths must be refused");
        } catch (const AppError &error) {
            QCOMPARE(error.Number(), number);
        }
        // A refused text of widths does not switch the list over to fixed widths.
        QCOMPARE(list.Delimiter(), QStringLiteral(","));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_DelimitedString)
#include "tst_DelimitedString.moc"
