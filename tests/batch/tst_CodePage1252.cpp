#include "TestMain.h"
#include "batch/CodePage1252.h"

using namespace Quarn;

class tst_CodePage1252 : public QObject
{
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QByteArray("AB12 CDE,20160401")
                               << QStringLiteral("AB12 CDE,20160401");
        QTest::newRow("euro-and-quotes") << QByteArray("\x80\x91\x93\x96\x9f")
                                         << QStringLiteral("\u20ac\u2018\u201c\u2013\u0178");
        QTest::newRow("latin-1-range")
            << QByteArray("\xa3\xe9\xff") << QStringLiteral("\u00a3\u00e9\u00ff");
        // Bytes the code page leaves unassigned are kept, never dropped.
        QTest::newRow("unassigned") << QByteArray("\x81\x8d\x8f\x90\x9d")
                                    << QStringLiteral("\u0081\u008d\u008f\u0090\u009d");
        // Long plain runs with marked characters inside, at and after their
        // ends, as a line of an export holds them.
        QTest::newRow("runs-and-marks")
            << QByteArray("ABCDEFG\x80HIJKLMNOP\xe9QRSTUVW12345678\x93")
            << QStringLiteral("ABCDEFG\u20acHIJKLMNOP\u00e9QRSTUVW12345678\u201c");
        QTest::newRow("nul-kept") << QByteArray("A\0B", 3) << QStringView(u"A\0B", 3).toString();
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(DecodeWindows1252(bytes), text);
    }

    // What the import reads back, the exports write: every byte round trips.
    void encode_data() { decode_data(); }
    void encode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(EncodeWindows1252(text), bytes);
        // Appended after a line already in the buffer, which stays as it was.
        QByteArray buffer("line\r\n");
        AppendWindows1252(buffer, text);
        QCOMPARE(buffer, QByteArray("line\r\n") + bytes);
    }

    void encodeMarksCharactersTheCodePageLacks()
    {
        QCOMPARE(EncodeWindows1252(QStringLiteral("\u0141\u00f3d\u017a")),
                 QByteArray("?\xf3"
                            "d?"));
        QCOMPARE(EncodeWindows1252(QStringLiteral("A\U0001F600B")), QByteArray("A?B"));
        // A character of two units is one byte: the buffer ends after it.
        QByteArray buffer("xy");
        AppendWindows1252(buffer, QStringLiteral("A\U0001F600B\U0001F600"));
        QCOMPARE(buffer, QByteArray("xyA?B?"));
        QCOMPARE(EncodeWindows1252(QStringLiteral("1234567\U0001F600ABCDEFGH\U0001F600")),
                 QByteArray("1234567?ABCDEFGH?"));
    }
};

QUARN_TEST_GUILESS_MAIN(tst_CodePage1252)
#include "tst_CodePage1252.moc"
