/*
 * Exercises helpers that find elements by name in raw XML text and read them as text, integers,
 * booleans, dates or lists, along with escaping and password masking. Most tests take their rows
 * from the function of the same name ending in _data, where AddRow fills the columns in the order
 * they were declared. The rows pin down a deliberately loose reading of XML: tags match regardless
 * of case, nesting is not followed, and attributes are accepted on prefixed names but not on plain
 * ones. Reading functions fall back to a default when they find nothing usable, so many rows
 * expect that default.
 */
#include "TestMain.h"
#include "TestRows.h"
#include "foundation/XMLUtils.h"

using namespace Qt::StringLiterals;

using namespace Quarn;

class TestXMLUtils : public QObject
{
    Q_OBJECT

private slots:
    void getElementXml_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        // An empty outer text means that the element was not found.
        QTest::addColumn<QString>("outer");
        AddRow("plain", "E", "<R><E>v</E></R>", "<E>v</E>");
        AddRow("first-wins", "E", "<E>1</E><E>2</E>", "<E>1</E>");
        AddRow(
            "prefixed-with-attribute", "E", "<R><x:E a=\"1\">v</x:E></R>", "<x:E a=\"1\">v</x:E>");
        // The same attribute is accepted on x:E in the row above. Without a prefix the start tag
        // has to be exactly the name between angle brackets.
        AddRow("attribute-without-prefix", "E", "<R><E a=\"1\">v</E></R>", "");
        AddRow("case-of-tags", "Elem", "<elem>v</ELEM>", "<elem>v</ELEM>");
        // The element ends at the first end tag after its start, so the outer end tag is left out
        // of the result.
        AddRow("nested-same-name", "A", "<A><A>x</A></A>", "<A><A>x</A>");
        AddRow("unclosed", "E", "<E>v", "");
        AddRow("absent", "E", "<F>v</F>", "");
        // A plain tag is preferred wherever it stands, even when a prefixed one comes earlier in
        // the text.
        AddRow("plain-anywhere-beats-prefixed", "E", "<x:E>1</x:E><E>2</E>", "<E>2</E>");
        AddRow("empty-text", "E", "", "");
        // Tag letters compare by their case folding: the Kelvin sign is a K,
        // a dotted capital I no I.
        AddRow(
            "kelvin-sign", "Keeper", "<R><\u212Aeeper>v</KEEPER></R>", "<\u212Aeeper>v</KEEPER>");
        // The first element is passed over because its dotted capital does not fold to a plain i,
        // and the search goes on to the later ID.
        AddRow("dotted-capital-i", "Id", "<\u0130d>v</Id><ID>w</ID>", "<ID>w</ID>");
        // Nam is shorter than the name and Named merely begins with it. Neither may stop the
        // search before the real element.
        AddRow(
            "near-misses-first", "Name", "<Nam><Named>x</Named><NAME>v</name>", "<NAME>v</name>");
        AddRow("start-tag-at-the-end", "E", "<F>x</F><E>", "");
        AddRow("prefixed-after-other-prefixes", "E", "<a:b>1</a:b><x:e>v</x:E>", "<x:e>v</x:E>");
        // An end tag counts only after the start tag, so this text holds no complete element.
        AddRow("end-tag-only-before-start", "E", "</E>x<E>v", "");
        AddRow("several-end-tags", "E", "<E>1</E>2</E>", "<E>1</E>");
        AddRow("end-tag-folded", "Keeper", "<Keeper>v</\u212Aeeper>", "<Keeper>v</\u212Aeeper>");
        AddRow("end-tag-is-the-start", "E", "<E>", "");
        // Tags on both sides of the element, before and after its end tag.
        AddRow("end-tag-between-others", "E", "<A></A><E>v</E><B></B><C/>", "<E>v</E>");
        AddRow("end-tag-only-before-others", "E", "<A></E></A><E>v<B></B><C/>", "");
        // A long text is searched eight characters at a time: an element at
        // every offset, its tags folded or at the very end.
        AddRow("long-kelvin-sign",
               "Keeper",
               "<A></A><B></B><C></C><D></D><F></F><G></G><H></H>x<\u212Aeeper>v</KEEPER>",
               "<\u212Aeeper>v</KEEPER>");
        AddRow("long-near-misses",
               "Name",
               "<N></N><Na></Na><Nam></Nam><Named>x</Named><NAME>v</name>",
               "<NAME>v</name>");
        // The element before the match is 8 characters long, so the match starts at 8 + offset: at
        // index 11 for offset 3, for example. Offsets 0 to 7 cover each position within a block of
        // eight, and 8 returns to the first position one block later.
        for (int offset = 0; offset < 9; ++offset) {
            const QString before = QString(offset, QLatin1Char('x')) + QStringLiteral("<A>1</A>");
            // qPrintable points into a temporary string that lives until the end of this
            // statement, so the pointer must not be kept in a variable beforehand.
            AddRow(qPrintable(QStringLiteral("end-tag-at-the-end-%1").arg(offset)),
                   "Elem",
                   before + QStringLiteral("<eLEM>v</Elem>"),
                   QStringLiteral("<eLEM>v</Elem>"));
        }
    }

    void getElementXml()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, outer);
        QCOMPARE(GetElementXml(name, text), outer);
        // Both functions must agree: an element exists exactly where its text can be cut out.
        QCOMPARE(HasElement(name, text), !outer.isEmpty());
    }

    void getElementValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");
        AddRow("plain", "<E>v</E>", "v");
        AddRow("prefixed-with-attribute", "<x:E a=\"1\">v</x:E>", "v");
        AddRow("attribute-without-prefix", "<E a=\"1\">v</E>", "default");
        AddRow("lower-start-upper-end", "<e>v</E>", "v");
        // The value leaves out the inner start tag as well, although GetElementXml returns both
        // start tags for such a text.
        AddRow("nested-same-name", "<E><E>x</E></E>", "x");
        // An element without content is treated like a missing one and gives the default.
        AddRow("empty-element", "<E></E>", "default");
        AddRow("absent", "<F>v</F>", "default");
        AddRow("blanks-kept", "<E> v </E>", " v ");
        AddRow("five-references", "<E>&quot;&apos;&lt;&gt;&amp;</E>", "\"'<>&");
        // References are resolved once. Turning &amp; into & first and then looking for &lt; would
        // wrongly end in a bare less-than sign.
        AddRow("escaped-reference", "<E>&amp;lt;</E>", "&lt;");
        AddRow("upper-case-reference", "<E>&AMP;</E>", "&");
        // Just the named references are resolved; a numeric one stays as written.
        AddRow("numeric-reference-kept", "<E>&#38;</E>", "&#38;");
        AddRow("asterisks-kept", "<E>A*B</E>", "A*B");
    }

    void getElementValue()
    {
        QFETCH(QString, text);
        QFETCH(QString, value);
        QCOMPARE(GetElementValue(QStringLiteral("E"), text, QStringLiteral("default")), value);
    }

    void asterisksGoOnlyWhenBothFlagsAreSet_data()
    {
        QTest::addColumn<bool>("applyOption");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QString>("value");
        // Asterisks inside the value go as well as those at its ends, so *SMITH*J* becomes SMITHJ.
        AddRow("both", true, true, "SMITHJ");
        AddRow("option-off", false, true, "*SMITH*J*");
        AddRow("remove-off", true, false, "*SMITH*J*");
    }

    void asterisksGoOnlyWhenBothFlagsAreSet()
    {
        QFETCH(bool, applyOption);
        QFETCH(bool, remove);
        QFETCH(QString, value);
        QCOMPARE(GetElementValue(QStringLiteral("Name"),
                                 QStringLiteral("<Name>*SMITH*J*</Name>"),
                                 QString(),
                                 applyOption,
                                 remove),
                 value);
        // The default is treated like a value read.
        QCOMPARE(GetElementValue(QStringLiteral("Name"),
                                 QString(),
                                 QStringLiteral("*SMITH*J*"),
                                 applyOption,
                                 remove),
                 value);
    }

    void getElementInteger_data()
    {
        // The test passes 99 as the default, so a row expecting 99 means that the content was
        // refused.
        QTest::addColumn<QString>("content");
        QTest::addColumn<int>("value");
        AddRow("twelve", "12", 12);
        AddRow("negative", "-7", -7);
        AddRow("blanks", " 12 ", 12);
        // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. Rounding halves up would
        // give 3 for the first.
        AddRow("half-to-even-down", "2.5", 2);
        AddRow("half-to-even-up", "3.5", 4);
        AddRow("fraction", "2.6", 3);
        // The limits are those of a signed 16-bit integer. One step beyond gives the default and
        // does not wrap, as 32768 would to -32768.
        AddRow("largest", "32767", 32767);
        AddRow("smallest", "-32768", -32768);
        AddRow("above-range", "32768", 99);
        AddRow("below-range", "-32769", 99);
        AddRow("word", "abc", 99);
        AddRow("trailing-letters", "12abc", 99);
        // Qt's conversion to double accepts nan and inf as numbers, so a successful conversion
        // alone does not prove that the content is usable.
        AddRow("not-a-number", "nan", 99);
        AddRow("infinite", "inf", 99);
        AddRow("empty", "", 99);
    }

    void getElementInteger()
    {
        QFETCH(QString, content);
        QFETCH(int, value);
        const QString text = QStringLiteral("<N>") + content + QStringLiteral("</N>");
        // QCOMPARE needs the same type on both sides, hence the cast to the int of the column.
        QCOMPARE(int(GetElementInteger(QStringLiteral("N"), text, 99)), value);
    }

    void getElementBoolean_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("value");
        AddRow("true", "<B>true</B>", false, true);
        AddRow("T", "<B>T</B>", false, true);
        AddRow("1", "<B>1</B>", false, true);
        AddRow("01", "<B>01</B>", false, true);
        AddRow("false", "<B>false</B>", true, false);
        AddRow("0", "<B>0</B>", true, false);
        AddRow("N", "<B>N</B>", true, false);
        // Content that is present but not recognised as true gives false, even when the default is
        // true. The default applies just to empty or missing elements, as the next rows show.
        AddRow("yes", "<B>yes</B>", true, false);
        AddRow("empty-default-true", "<B></B>", true, true);
        AddRow("missing-default-false", "", false, false);
        AddRow("missing-default-true", "", true, true);
    }

    void getElementBoolean()
    {
        QFETCH(QString, text);
        QFETCH(bool, defaultValue);
        QFETCH(bool, value);
        QCOMPARE(GetElementBoolean(QStringLiteral("B"), text, defaultValue), value);
    }

    void getElementDate_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QDateTime>("expected");
        const QDate day(2016, 6, 13);
        // British Summer Time, one hour ahead of UTC.
        auto fromUtc = [day](int hour, int minute, int second) {
            // Adds the summer hour by hand, so fromUtc(10, 20, 30) is 11:20:30 local time. It
            // works up to hour 22, because QTime has no hour 24. Expected values are in local
            // time, so the UTC rows hold only when the process runs on London time.
            return QDateTime(day, QTime(hour + 1, minute, second));
        };
        AddRow("date-only", "2016-06-13", QDateTime(day, QTime(0, 0)));
        // Text after a blank is ignored and the date alone is read.
        AddRow("date-with-more", "2016-06-13 and more", QDateTime(day, QTime(0, 0)));
        AddRow("local-date-time", "2016-06-13T10:20:30", QDateTime(day, QTime(10, 20, 30)));
        AddRow("local-without-seconds", "2016-06-13T10:20", QDateTime(day, QTime(10, 20)));
        AddRow("utc", "2016-06-13T10:20:30Z", fromUtc(10, 20, 30));
        // Fractions of a second are dropped, not rounded; the .5 in the offset row below does not
        // raise the seconds either.
        AddRow("utc-fraction", "2016-06-13T10:20:30.25Z", fromUtc(10, 20, 30));
        AddRow("offset-ahead", "2016-06-13T10:20:30+01:00", fromUtc(9, 20, 30));
        // An offset is subtracted to reach UTC: 10:20:30 at -05:00 is 15:20:30 UTC, which is
        // 16:20:30 in London in June.
        AddRow("offset-behind", "2016-06-13T10:20:30-05:00", fromUtc(15, 20, 30));
        AddRow("offset-with-fraction", "2016-06-13T10:20:30.5+02:00", fromUtc(8, 20, 30));
        // Greenwich Mean Time in winter: the offset of the moment itself applies.
        AddRow("utc-in-winter",
               "2016-01-13T10:20:30Z",
               QDateTime(QDate(2016, 1, 13), QTime(10, 20, 30)));
        // Summer time moves 23:30 UTC to 00:30, so the date has to move on by a day as well.
        AddRow("crosses-midnight",
               "2016-06-13T23:30:00Z",
               QDateTime(QDate(2016, 6, 14), QTime(0, 30)));
        AddRow(
            "fraction-without-zone", "2016-06-13T10:20:30.25", QDateTime(day, QTime(10, 20, 30)));
        // UTC times whose wall-clock reading is skipped in London, and times
        // out of range, as the parser reads them.
        AddRow("utc-in-the-skipped-hour",
               "2016-03-27T01:30:00Z",
               QDateTime(QDate(2016, 3, 27), QTime(2, 30)));
        // Values out of range make the whole date invalid; they are not carried over into the next
        // day or hour.
        AddRow("hour-24", "2016-06-13T24:00:00Z", QDateTime());
        AddRow("minute-60", "2016-06-13T10:60:00", QDateTime());
        AddRow("impossible-date", "2016-13-45", QDateTime());
        AddRow("leap-day", "2016-02-29", QDateTime(QDate(2016, 2, 29), QTime(0, 0)));
        AddRow("no-leap-day", "2015-02-29", QDateTime());
        AddRow("year-nought", "0000-01-01", QDateTime());
        // A year below 1000 is fine as long as it is written with four digits, while year 0 in the
        // row above is refused.
        AddRow("early-year", "0999-12-31", QDateTime(QDate(999, 12, 31), QTime(0, 0)));
        // Month and day need exactly two digits. The signed day below guards against number
        // parsing that would accept +3 as 3.
        AddRow("short-month", "2016-6-13", QDateTime());
        AddRow("signed-day", "2016-06-+3", QDateTime());
        AddRow("word", "soon", QDateTime());
        // The separator and the zone letter must be capitals. A small t refuses the date
        // altogether and does not fall back to the date part.
        AddRow("lower-case-t", "2016-06-13t10:20:30", QDateTime());
        AddRow("lower-case-z", "2016-06-13T10:20:30z", QDateTime());
        AddRow("bad-offset", "2016-06-13T10:20:30+1h", QDateTime());
        AddRow("slash-date", "13/06/2016", QDateTime());
        AddRow("empty", "", QDateTime());
    }

    void getElementDate()
    {
        QFETCH(QString, content);
        QFETCH(QDateTime, expected);
        const QString text = QStringLiteral("<D>") + content + QStringLiteral("</D>");
        const QDateTime value = GetElementDate(QStringLiteral("D"), text);
        // Validity is compared first, and the values only for valid dates, since an invalid result
        // has no date worth comparing.
        QCOMPARE(value.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(value, expected);
        // The reading of a date in digits where it stands agrees wherever it reads.
        if (const auto digits = ReadDigitElementDate(content)) {
            // The digit reader may decline by returning an empty optional, which is no failure.
            // When it does answer, it must agree with the general reader, also about dates that
            // are invalid.
            QCOMPARE(digits->isValid(), expected.isValid());
            if (expected.isValid())
                QCOMPARE(*digits, expected);
        }
    }

    void missingDateIsNull()
    {
        QVERIFY(
            !GetElementDate(QStringLiteral("D"), QStringLiteral("<E>2016-06-13</E>")).isValid());
    }

    void getElementList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("elements");
        AddRow("two", "<L><E>1</E><E>2</E></L>", QStringList{u"<E>1</E>"_s, u"<E>2</E>"_s});
        // An element without an end tag is left out, while the complete ones before it are kept.
        AddRow("second-unclosed", "<L><E>1</E><E>2</L>", QStringList{u"<E>1</E>"_s});
        AddRow("none", "<L><F>1</F></L>", QStringList{});
        AddRow("prefixed",
               "<x:E a=\"1\">1</x:E><x:E a=\"1\">2</x:E>",
               QStringList{u"<x:E a=\"1\">1</x:E>"_s, u"<x:E a=\"1\">2</x:E>"_s});
        AddRow("mixed-case", "<e>1</E><E>2</e>", QStringList{u"<e>1</E>"_s, u"<E>2</e>"_s});
        // The search goes on only while there is more than one character left.
        AddRow("adjacent-at-end", "<E>1</E><E>2</E>", QStringList{u"<E>1</E>"_s, u"<E>2</E>"_s});
    }

    void getElementList()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, elements);
        const DelimitedString list = GetElementList(QStringLiteral("E"), text);
        // The delimiter is checked as well because code that splits the list itself depends on it.
        QCOMPARE(list.Delimiter(), QStringLiteral("~#~"));
        QStringList fields;
        // Words are numbered from 1, so the loop includes Count.
        for (qsizetype index = 1; index <= list.Count(); ++index)
            fields.append(list.Word(index));
        QCOMPARE(fields, elements);
    }

    void escapeXmlText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        AddRow("plain", "Smith J", "Smith J");
        AddRow("markup", "a&b<c>", "a&amp;b&lt;c&gt;");
        // Escaping does not look for references that are already there: the ampersand of &lt; is
        // escaped like any other. That keeps the round trip exact, but escaping a text twice
        // changes it.
        AddRow("reference-escaped-again", "&lt;", "&amp;lt;");
        AddRow("quotes", "O'Neil \"Ltd\"", "O&apos;Neil &quot;Ltd&quot;");
        AddRow("empty", "", "");
        // Each character alone, which a value without the others must not
        // pass unescaped.
        AddRow("ampersand-alone", "R&D", "R&amp;D");
        AddRow("quote-alone", "\"", "&quot;");
        AddRow("apostrophe-alone", "'", "&apos;");
        AddRow("less-alone", "<", "&lt;");
        AddRow("greater-alone", "a>b", "a&gt;b");
    }

    void escapeXmlText()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(EscapeXmlText(text), escaped);
        // What is written reads back as it was.
        const QString element = QStringLiteral("<V>") + escaped + QStringLiteral("</V>");
        // Reading back uses the omitted default, which has to be empty for the row with an empty
        // text to pass.
        QCOMPARE(GetElementValue(QStringLiteral("V"), element), text);
    }

    void maskPasswordElements_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        // The mask is ten asterisks whatever the length of the password; the one-letter passwords
        // in the next row become just as long.
        AddRow("header",
               "<UserName>P1</UserName><Password>s3cr&amp;t</Password><X/>",
               "<UserName>P1</UserName><Password>**********</Password><X/>");
        AddRow("change-password-body",
               "<Password>a</Password><NewPassword>b</NewPassword>"
               "<ConfirmedPassword>b</ConfirmedPassword>",
               "<Password>**********</Password><NewPassword>**********</NewPassword>"
               "<ConfirmedPassword>**********</ConfirmedPassword>");
        // An empty password is masked too, so the result does not reveal that none was given.
        AddRow("empty-password", "<Password></Password>", "<Password>**********</Password>");
        // Tags are found regardless of prefix, attribute and case, and are written back exactly as
        // they were.
        AddRow("prefixed-and-cased",
               "<q:password a=\"1\">pw</q:PASSWORD>",
               "<q:password a=\"1\">**********</q:PASSWORD>");
        // Without an end tag it is unknown where the password stops, so everything up to the end
        // of the text is replaced.
        AddRow("left-open", "<R><Password>pw and the rest", "<R><Password>**********");
        // Only whole names count, so an element whose name merely begins with Password keeps its
        // content.
        AddRow(
            "other-elements", "<PasswordHint>h</PasswordHint>", "<PasswordHint>h</PasswordHint>");
        AddRow("none", "<R>pw</R>", "<R>pw</R>");
    }

    void maskPasswordElements()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(MaskPasswordElements(text), masked);
    }
};

QUARN_TEST_GUILESS_MAIN(TestXMLUtils)
#include "tst_XMLUtils.moc"
