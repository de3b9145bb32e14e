#include "TestMain.h"
#include "platform/FileNames.h"

using namespace Quarn;
using namespace Qt::StringLiterals;

class tst_FileNames : public QObject
{
    Q_OBJECT

private slots:
    // Every name a folder can hold comes back as its very bytes, and no two
    // names share one text; what is not valid UTF-8 is shown by its bytes.
    void namesGiveTheirBytesBack_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ascii") << QByteArray("VQ3ACME.IMP") << u"VQ3ACME.IMP"_s;
        QTest::newRow("utf-8") << QByteArray("VQ3Z\xc3\x9cRICH.IMP") << u"VQ3Z\u00DCRICH.IMP"_s;
        QTest::newRow("latin-1") << QByteArray("VQ3Z\xdcRICH.IMP") << u"VQ3Z\\xDCRICH.IMP"_s;
        QTest::newRow("latin-1-twice") << QByteArray("VQ3\xe9T\xe9.IMP") << u"VQ3\\xE9T\\xE9.IMP"_s;
        QTest::newRow("cut-sequence-at-end") << QByteArray("VQ3\xc3") << u"VQ3\\xC3"_s;
        QTest::newRow("overlong-slash") << QByteArray("VQ3\xc0\xaf") << u"VQ3\\xC0\\xAF"_s;
        QTest::newRow("surrogate-half") << QByteArray("VQ3\xed\xa0\x80") << u"VQ3\\xED\\xA0\\x80"_s;
        // A valid character of the block that stands for bytes is taken as
        // its bytes, so that it is never read as the byte it would stand for.
        QTest::newRow("character-of-the-byte-block")
            << QByteArray("VQ3\xef\x9f\xa9.IMP") << u"VQ3\\xEF\\x9F\\xA9.IMP"_s;
        QTest::newRow("four-byte-utf-8")
            << QByteArray("VQ3\xf0\x9f\x9a\x97.IMP") << u"VQ3\U0001F697.IMP"_s;
    }
    void namesGiveTheirBytesBack()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString name = FileNameFromBytes(bytes);
        QCOMPARE(FileNameBytes(name), bytes);
        QCOMPARE(LegibleFileNames(name), shown);
        // Stored as UTF-8 (the database) and read back, it is the same text.
        QCOMPARE(QString::fromUtf8(name.toUtf8()), name);
    }

    // A name typed by a person is its UTF-8 bytes.
    void typedNamesAreUtf8()
    {
        QCOMPARE(FileNameBytes(u"VQ3Z\u00DCRICH.IMP"_s), QByteArray("VQ3Z\xc3\x9cRICH.IMP"));
        QCOMPARE(FileNameFromBytes("VQ3Z\xc3\x9cRICH.IMP"), u"VQ3Z\u00DCRICH.IMP"_s);
    }
};

QUARN_TEST_GUILESS_MAIN(tst_FileNames)
#include "tst_FileNames.moc"
