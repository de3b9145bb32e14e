#include "TestMain.h"
#include "batch/ImportFileText.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// The lines of the bytes as the reader gives them when each read of the file
// yields at most the number of bytes given (each read a block of its own),
// one text a line: "text|start|end", and "|open" for a line without a whole
// line break; a line running over earlierEnd shows "<earlier text".
struct Reading
{
    QStringList lines;
    ImportFileText::Span given;
    ImportFileText::Span ended;
};

Reading Read(const QByteArray &bytes, qint64 readBytes, qint64 earlierEnd = 0)
{
    qint64 position = 0;
    ImportFileText text([&](char *into, qint64 most) {
        const qint64 read = std::min({most, readBytes, qint64(bytes.size()) - position});
        std::memcpy(into, bytes.constData() + position, static_cast<size_t>(read));
        position += read;
        return read;
    });
    text.SetEarlierEnd(earlierEnd);
    Reading reading;
    ImportFileText::Line line;
    while (text.Next(line)) {
        QString shown = line.text + u'|' + QString::number(line.start) + u'|'
                        + QString::number(line.end) + (line.ended ? u""_s : u"|open"_s);
        if (line.earlierText)
            shown += u'<' + *line.earlierText;
        reading.lines << shown;
    }
    reading.given = text.Given();
    reading.ended = text.Ended();
    return reading;
}

QByteArray Digest(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

} // namespace

class tst_ImportFileText : public QObject
{
    Q_OBJECT

private slots:
    void linesWhereverTheReadsEnd_data();
    void linesWhereverTheReadsEnd();
    void lineRunningOverAnEarlierEnd_data();
    void lineRunningOverAnEarlierEnd();
};

void tst_ImportFileText::linesWhereverTheReadsEnd_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<qint64>("endedEnd");
    QTest::newRow("cr-lf") << QByteArray("AB\r\nCD\r\n") << QStringList{u"AB|0|4"_s, u"CD|4|8"_s}
                           << qint64(8);
    QTest::newRow("lone-cr-and-lf")
        << QByteArray("AB\rCD\nEF\r\n") << QStringList{u"AB|0|3"_s, u"CD|3|6"_s, u"EF|6|10"_s}
        << qint64(10);
    QTest::newRow("cr-cr-lf") << QByteArray("AB\r\r\nCD\r\n")
                              << QStringList{u"AB|0|3"_s, u"|3|5"_s, u"CD|5|9"_s} << qint64(9);
    // The last line's end is not whole yet: more may follow.
    QTest::newRow("last-line-open")
        << QByteArray("AB\r\nCD") << QStringList{u"AB|0|4"_s, u"CD|4|6|open"_s} << qint64(4);
    QTest::newRow("last-cr-may-be-followed-by-lf")
        << QByteArray("AB\r\nCD\r") << QStringList{u"AB|0|4"_s, u"CD|4|7|open"_s} << qint64(4);
    QTest::newRow("utf8-after-its-mark")
        << QByteArray("\xef\xbb\xbf"
                      "Caf\xc3\xa9\r\nX")
        << QStringList{QString::fromUtf8("Caf\xc3\xa9|3|10"), u"X|10|11|open"_s} << qint64(10);
    QTest::newRow("windows-1252") << QByteArray("Caf\xe9 \x93x\x94\r\n")
                                  << QStringList{QString::fromUtf8("Café “x”|0|10")} << qint64(10);
    QTest::newRow("blank-lines") << QByteArray("\r\n\n\r")
                                 << QStringList{u"|0|2"_s, u"|2|3"_s, u"|3|4|open"_s} << qint64(3);
}

// Each line ends after its whole line break, a CR LF counting as one end
// also when the two lie in different blocks; the digests cover the file's
// bytes up to the end of the lines given, and of those that ended.
void tst_ImportFileText::linesWhereverTheReadsEnd()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QFETCH(qint64, endedEnd);
    for (const qint64 readBytes : {qint64(1), qint64(2), qint64(3), qint64(5), qint64(1) << 20}) {
        const Reading reading = Read(bytes, readBytes);
        QCOMPARE(reading.lines, lines);
        QCOMPARE(reading.given.end, qint64(bytes.size()));
        QCOMPARE(reading.given.digest, Digest(bytes));
        QCOMPARE(reading.ended.end, endedEnd);
        QCOMPARE(reading.ended.digest, Digest(bytes.left(endedEnd)));
    }
}

void tst_ImportFileText::lineRunningOverAnEarlierEnd_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("earlierEnd");
    QTest::addColumn<QStringList>("lines");
    const QByteArray file("AB,RE\r\nCD,REF2\r\n");
    QTest::newRow("at-a-line-end")
        << file << qint64(7) << QStringList{u"AB,RE|0|7"_s, u"CD,REF2|7|16"_s};
    QTest::newRow("inside-a-line")
        << file << qint64(12) << QStringList{u"AB,RE|0|7"_s, u"CD,REF2|7|16<CD,RE"_s};
    QTest::newRow("between-cr-and-lf")
        << file << qint64(15) << QStringList{u"AB,RE|0|7"_s, u"CD,REF2|7|16<CD,REF2"_s};
    QTest::newRow("inside-a-utf8-character")
        << QByteArray("\xef\xbb\xbf"
                      "Caf\xc3\xa9\r\n")
        << qint64(7) << QStringList{QString::fromUtf8("Caf\xc3\xa9|3|10<Caf\xef\xbf\xbd")};
}

// An earlier import that read the file up to a point inside a line, or
// between its CR and LF, read that line's start as the text shown.
void tst_ImportFileText::lineRunningOverAnEarlierEnd()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, earlierEnd);
    QFETCH(QStringList, lines);
    for (const qint64 readBytes : {qint64(1), qint64(4), qint64(1) << 20})
        QCOMPARE(Read(bytes, readBytes, earlierEnd).lines, lines);
}

QUARN_TEST_GUILESS_MAIN(tst_ImportFileText)
#include "tst_ImportFileText.moc"
