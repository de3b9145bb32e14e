/*
 * Checks how one value becomes one field of an export line, and how the name of the next export
 * file is found. The field tests are table-driven: a function ending in _data adds the columns and
 * rows, and Qt Test runs the function of the same name once for each row, where QFETCH reads the
 * columns by name. Column names and types must therefore agree in both. The file name tests fill
 * real folders with empty files instead, and follow the sequence number that MakeExportFileName
 * reads and updates through its last argument.
 */
#include "ExportFixture.h"
#include "TestMain.h"
#include "TestRows.h"
#include "batch/ExportFields.h"

using namespace Quarn;
using namespace Qt::StringLiterals;

namespace {

// Only the name matters here: an empty file is enough for a name to count as taken.
void Touch(const QString &folder, const QString &name)
{
    WriteFileContents(QDir(folder).filePath(name), QByteArray());
}

} // namespace

class tst_ExportFields : public QObject
{
    Q_OBJECT

private slots:
    void padExportField_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("pad");
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("field");

        // Has neither value nor type. FixedForm repeats the pad over the whole width for it, while
        // the comma and tab forms write the pad once, whatever the width.
        const QVariant null;
        AddRow("fixed-text-right-aligned",
               QVariant(u"FORD"_s),
               20,
               u" "_s,
               FixedForm,
               QString(16, QLatin1Char(' ')) + u"FORD"_s);
        // Eight characters for a width of 7: the field is cut on the left, so the A is lost and
        // the width is kept.
        AddRow("fixed-keeps-last-characters",
               QVariant(u"ABCDEFGH"_s),
               7,
               u" "_s,
               FixedForm,
               u"BCDEFGH"_s);
        AddRow("fixed-number-zero-padded", QVariant(3), 3, u"0"_s, FixedForm, u"003"_s);
        // The amount counts ten-thousandths: 125000 is 12.5, which takes 4 characters and leaves
        // 14 of the 18 for zeros.
        AddRow("fixed-amount",
               QVariant::fromValue(CurrencyAmount{125000}),
               18,
               u"0"_s,
               FixedForm,
               QString(14, QLatin1Char('0')) + u"12.5"_s);
        // The sign stays with the digits and does not move in front of the padding: -12.5 takes 5
        // characters, so 13 zeros precede the minus.
        AddRow("fixed-negative-amount",
               QVariant::fromValue(CurrencyAmount{-125000}),
               18,
               u"0"_s,
               FixedForm,
               QString(13, QLatin1Char('0')) + u"-12.5"_s);
        AddRow("fixed-null-is-pad", null, 4, u"0"_s, FixedForm, u"0000"_s);
        AddRow("fixed-text-not-trimmed", QVariant(u" A "_s), 5, u"*"_s, FixedForm, u"** A "_s);
        // A form of 7 gives the padded field without a delimiter, just as FixedForm does.
        AddRow("fixed-any-other-form", QVariant(u"AB"_s), 4, u" "_s, 7, u"  AB"_s);
        // A date is day, month and year in eight digits whatever the width: 20 adds no blanks
        // here, and 3 in the next row cuts nothing off.
        AddRow("date-always-eight-wide",
               QVariant(QDate(2026, 3, 4)),
               20,
               u" "_s,
               FixedForm,
               u"04032026"_s);
        AddRow("date-time-as-its-day",
               QVariant(QDateTime(QDate(2026, 3, 4), QTime(23, 59))),
               3,
               u" "_s,
               FixedForm,
               u"04032026"_s);
        AddRow("comma-plain", QVariant(u"FORD"_s), 20, u" "_s, CommaForm, u"FORD,"_s);
        // A null QString in a QVariant still has a type, so it is empty text and not a null value:
        // the field is the comma alone, without the pad that the next row expects.
        AddRow("comma-empty-text", QVariant(QString()), 20, u" "_s, CommaForm, u","_s);
        AddRow("comma-null-is-pad", null, 20, u"0"_s, CommaForm, u"0,"_s);
        AddRow(
            "comma-quoted", QVariant(u"1, HIGH ST"_s), 30, u" "_s, CommaForm, u"\"1, HIGH ST\","_s);
        // Only a comma in the text brings quotes around it. Quotes already in the text neither
        // cause that nor get doubled.
        AddRow("comma-quote-alone-unquoted",
               QVariant(u"THE \"OLD\" MILL"_s),
               30,
               u" "_s,
               CommaForm,
               u"THE \"OLD\" MILL,"_s);
        AddRow("comma-number-not-padded", QVariant(7), 8, u"0"_s, CommaForm, u"7,"_s);
        AddRow("comma-double-shortest", QVariant(0.1), 8, u"0"_s, CommaForm, u"0.1,"_s);
        // The tab ends the field, so a comma inside the text is harmless and gets no quotes.
        AddRow("tab-never-quoted", QVariant(u"A,B"_s), 8, u" "_s, TabForm, u"A,B\t"_s);
        AddRow("tab-null-is-pad", null, 8, u" "_s, TabForm, u" \t"_s);
    }
    void padExportField()
    {
        QFETCH(QVariant, value);
        QFETCH(int, width);
        QFETCH(QString, pad);
        QFETCH(int, form);
        QFETCH(QString, field);
        QCOMPARE(PadExportField(value, width, pad, form), field);
    }

    // For a type it cannot write, the function returns empty text, without even the delimiter in
    // CommaForm, and shows a box with the type's number: 11 for the bool, 8209 for the byte array.
    void unsupportedKindIsRefusedWithAWarning()
    {
        ScriptedMessagePresenter boxes;
        QCOMPARE(PadExportField(QVariant(true), 5, u" "_s, FixedForm), QString());
        QCOMPARE(PadExportField(QVariant(QByteArray("x")), 5, u" "_s, CommaForm), QString());
        QCOMPARE(boxes.Boxes().size(), 2);
        QCOMPARE(boxes.Boxes().at(0).text, u"Cannot pad this variant type: 11"_s);
        QCOMPARE(boxes.Boxes().at(1).text, u"Cannot pad this variant type: 8209"_s);
        QCOMPARE(boxes.Boxes().at(0).style, MsgBoxStyle::Exclamation);
    }

    // Four decimals are implied, and trailing zeros go together with a decimal point left bare:
    // 123000 is 12.3000 and becomes 12.3, while 1000000 becomes 100.
    void plainAmountText_data()
    {
        QTest::addColumn<qint64>("tenThousandths");
        QTest::addColumn<QString>("text");
        AddRow("whole", qint64(1000000), u"100"_s);
        AddRow("one-decimal", qint64(123000), u"12.3"_s);
        AddRow("four-decimals", qint64(123456), u"12.3456"_s);
        AddRow("below-one", qint64(500), u"0.05"_s);
        // Whole division of -500 by 10000 gives 0, which has no sign, so the minus has to come
        // from the amount itself.
        AddRow("negative-below-one", qint64(-500), u"-0.05"_s);
        AddRow("zero", qint64(0), u"0"_s);
        AddRow("large-no-separators", qint64(12345678900000), u"1234567890"_s);
        // The lowest qint64 has no positive counterpart, so an implementation that negates the
        // amount first would overflow on this row.
        AddRow("lowest", std::numeric_limits<qint64>::min(), u"-922337203685477.5808"_s);
    }
    void plainAmountText()
    {
        QFETCH(qint64, tenThousandths);
        QFETCH(QString, text);
        QCOMPARE(PlainAmountText(tenThousandths), text);
    }

    void formatExportField_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("field");
        // Month 12 and minute 5 differ, which shows that mm in the pattern is the month and nn the
        // minute.
        const QDateTime moment(QDate(2026, 12, 13), QTime(14, 5, 9));
        AddRow("date", QVariant(moment.date()), u"yyyymmdd"_s, FixedForm, u"20261213"_s);
        AddRow("date-time", QVariant(moment), u"yyyymmddhhnnss"_s, FixedForm, u"20261213140509"_s);
        AddRow("date-in-long-pattern",
               QVariant(moment.date()),
               u"yyyymmddhhnnss"_s,
               FixedForm,
               u"20261213000000"_s);
        // Without a value, the fixed form keeps the columns after it in place with one blank for
        // each pattern character, 14 here; the comma and tab forms write their delimiter alone.
        AddRow("none-fixed-blanks",
               QVariant(),
               u"yyyymmddhhnnss"_s,
               FixedForm,
               QString(14, QLatin1Char(' ')));
        // The QVariant does hold a QDate, so testing the variant for null is not enough; the
        // date's own validity decides.
        AddRow("invalid-date-is-none",
               QVariant(QDate()),
               u"yyyymmdd"_s,
               FixedForm,
               QString(8, QLatin1Char(' ')));
        AddRow("none-comma-empty", QVariant(), u"yyyymmdd"_s, CommaForm, u","_s);
        AddRow("none-tab-empty", QVariant(), u"yyyymmdd"_s, TabForm, u"\t"_s);
        AddRow("comma", QVariant(moment.date()), u"yyyymmdd"_s, CommaForm, u"20261213,"_s);
    }
    void formatExportField()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, format);
        QFETCH(int, form);
        QFETCH(QString, field);
        QCOMPARE(FormatExportField(value, format, form), field);
    }

    // Here a name is the prefix, the day and month (1312) and a sequence number of at least three
    // digits. The sequence comes back as the number used, not the one after it.
    void namesInTheAutomaticMode()
    {
        ExportFixture fixture(RunningMode::Automatic);
        const QString folder = fixture.Path() + u"/out"_s;
        QDir().mkpath(folder);
        qint32 sequence = 0;
        QCOMPARE(MakeExportFileName(folder, u"VQ7"_s, sequence), u"VQ71312000.EXP"_s);
        QCOMPARE(sequence, 0);

        for (int number = 0; number <= 4; ++number)
            Touch(folder, u"VQ7131200%1.EXP"_s.arg(number));
        // 000 to 004 are taken, so the search moves on to 005 and leaves 5 in the sequence.
        QCOMPARE(MakeExportFileName(folder, u"VQ7"_s, sequence), u"VQ71312005.EXP"_s);
        QCOMPARE(sequence, 5);
        // The prefix and the folder as configured, inside the program folder.
        sequence = 0;
        QCOMPARE(MakeExportFileName(u"+out"_s, u"DEB"_s, sequence), u"DEB1312000.EXP"_s);
    }

    // With 000 to 999 taken, the result is empty text and the sequence stands at 1000, one past
    // the last number tried.
    void aFullFolderHasNoFreeName()
    {
        ExportFixture fixture(RunningMode::Automatic);
        const QString full = fixture.Path() + u"/full"_s;
        const QString empty = fixture.Path() + u"/empty"_s;
        QDir().mkpath(full);
        QDir().mkpath(empty);
        for (int number = 0; number <= 999; ++number)
            Touch(full, u"VQ71312%1.EXP"_s.arg(number, 3, 10, QLatin1Char('0')));
        qint32 sequence = 0;
        QCOMPARE(MakeExportFileName(full, u"VQ7"_s, sequence), QString());
        QCOMPARE(sequence, 1000);
        QCOMPARE(NoFreeExportFileNameText(u"+full"_s),
                 u"Export path has reached the maximum number of files so no export has been "
                 "done in +full"_s);
        // A sequence carried on to another folder keeps all its digits.
        QCOMPARE(MakeExportFileName(empty, u"VQ7"_s, sequence), u"VQ713121000.EXP"_s);
    }

    // Outside the automatic mode the name carries date, hour and minute, and the extension comes
    // from the settings. The sequence shows only when that name is taken, as two digits after the
    // minute: with the plain name and 01 in use, 02 is next.
    void namesInTheOtherModes()
    {
        ExportFixture fixture(RunningMode::Interactive, ExportSettings{.exportFileType = u"TXT"_s});
        const QString folder = fixture.Path();
        qint32 sequence = 0;
        QCOMPARE(MakeExportFileName(folder, u"VQ7"_s, sequence), u"VQ7_131226_1405.TXT"_s);
        QCOMPARE(sequence, 0);
        Touch(folder, u"VQ7_131226_1405.TXT"_s);
        Touch(folder, u"VQ7_131226_140501.TXT"_s);
        QCOMPARE(MakeExportFileName(u""_s, u"VQ7"_s, sequence), u"VQ7_131226_140502.TXT"_s);
        QCOMPARE(sequence, 2);
    }
};

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included after
// it.
QUARN_TEST_GUILESS_MAIN(tst_ExportFields)
#include "tst_ExportFields.moc"
