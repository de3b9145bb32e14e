/*
 * Checks two ways of disguising text. VCipher moves each character forward through its alphabet by
 * the position of the matching key character, starting again at the front when it runs off the
 * end, and Decipher moves it back. ScrambleText combines character codes with those of a repeated
 * key by exclusive or, so a second run with the same key restores the text. Input that cannot be
 * used has to arrive as an AppError with the number VCipher::InvalidArgument.
 */
#include "TestMain.h"
#include "foundation/AppError.h"
#include "foundation/EncryptionRoutines.h"
#include "foundation/VCipher.h"

using namespace Quarn;

class tst_VCipher : public QObject
{
    Q_OBJECT

private slots:
    void shippedValuesHaveTheirForms()
    {
        const QString alphabet = VCipher::DefaultAlphabet();
        QVERIFY(alphabet.size() <= 104);
        // A set drops repeats, so equal sizes mean that each character occurs once, as the
        // constructor demands.
        QCOMPARE(QSet<QChar>(alphabet.begin(), alphabet.end()).size(), alphabet.size());
        QVERIFY(!alphabet.contains(QLatin1Char(' ')));
        const QString key = VCipher::DefaultKey();
        QVERIFY(!key.isEmpty() && key.size() <= 13);
        // A key character outside the alphabet has no position to shift by, and the constructor
        // would refuse the pair.
        for (const QChar character : key)
            QVERIFY(alphabet.contains(character));
        QCOMPARE(DefaultScrambleKey().size(), 16);
    }

    void roundTripOverWholeAlphabet_data()
    {
        QTest::addColumn<QString>("alphabet");
        QTest::addColumn<QString>("key");
        QTest::newRow("shipped") << VCipher::DefaultAlphabet() << VCipher::DefaultKey();
        QTest::newRow("from-settings")
            << QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabc0123456789") << QStringLiteral("Zb7");
    }

    // Every character of the alphabet meets every key position (the text is the
    // alphabet repeated key-length times plus one, so positions shift through
    // the key), and each comes back unchanged.
    void roundTripOverWholeAlphabet()
    {
        QFETCH(QString, alphabet);
        QFETCH(QString, key);
        const VCipher cipher(alphabet, key);
        QCOMPARE(cipher.CipherAlphabet(), alphabet);
        QString text;
        // The "<=" gives one copy more than the key has characters: four copies for "Zb7".
        for (qsizetype i = 0; i <= key.size(); ++i)
            text += alphabet;
        const QString enciphered = cipher.Encipher(text);
        QCOMPARE(enciphered.size(), text.size());
        // Holds only for a key with some character other than the alphabet's first, since that one
        // shifts by 0.
        QVERIFY(enciphered != text);
        for (const QChar character : enciphered)
            QVERIFY(alphabet.contains(character));
        QCOMPARE(cipher.Decipher(enciphered), text);
    }

    void keyRepeatsEveryKeyLength()
    {
        const VCipher cipher(QStringLiteral("ABCDEFGHIJ"), QStringLiteral("BD"));
        // key B shifts by 1, key D by 3: positions 1 and 3 share a key character
        QCOMPARE(cipher.Encipher(QStringLiteral("AAAA")), QStringLiteral("BDBD"));
        // J is at position 9 of ten, counted from 0. 9 + 1 wraps to 0, which is A, and 9 + 3 = 12
        // wraps to 2, which is C. Decipher takes the same steps back below zero.
        QCOMPARE(cipher.Encipher(QStringLiteral("JJ")), QStringLiteral("AC"));
        QCOMPARE(cipher.Decipher(QStringLiteral("AC")), QStringLiteral("JJ"));
    }

    void emptyTextStaysEmpty()
    {
        const VCipher cipher;
        QCOMPARE(cipher.Encipher(QString()), QString());
        QCOMPARE(cipher.Decipher(QString()), QString());
    }

    void characterOutsideAlphabet()
    {
        const VCipher cipher(QStringLiteral("ABCDEFGHIJ"), QStringLiteral("BD"));
        // Reaching QFAIL means nothing was thrown. The result is discarded because only the error
        // and its source matter.
        try {
            (void)cipher.Encipher(QStringLiteral("AB CD"));
            QFAIL("a blank is outside the alphabet");
        } catch (const AppError &error) {
            QCOMPARE(error.Number(), VCipher::InvalidArgument);
            QCOMPARE(error.Source(), QStringLiteral("VCipher.Encipher"));
        }
        // Decipher lets the blank through where Encipher throws, and the blank still uses up a key
        // position. A-1=J, B-3=I, blank under B, C-3=J, D-1=C. Were the blank skipped in the key,
        // the end would read "BA".
        QCOMPARE(cipher.Decipher(QStringLiteral("AB CD")), QStringLiteral("JI JC"));
    }

    void unusableSetUpIsRefused_data()
    {
        QTest::addColumn<QString>("alphabet");
        QTest::addColumn<QString>("key");
        QTest::newRow("empty-alphabet") << QString() << QStringLiteral("A");
        // With A at two positions, a shifted character could not be traced back to a single place.
        QTest::newRow("repeated-character") << QStringLiteral("ABCA") << QStringLiteral("B");
        QTest::newRow("empty-key") << QStringLiteral("ABC") << QString();
        QTest::newRow("key-outside-alphabet") << QStringLiteral("ABC") << QStringLiteral("AX");
    }

    void unusableSetUpIsRefused()
    {
        QFETCH(QString, alphabet);
        QFETCH(QString, key);
        // The constructor itself must throw, so a cipher with an unusable alphabet or key never
        // comes to exist.
        try {
            VCipher cipher(alphabet, key);
            QFAIL("the set-up must be refused");
        } catch (const AppError &error) {
            QCOMPARE(error.Number(), VCipher::InvalidArgument);
        }
    }

    void scrambleText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << QString() << QStringLiteral("k");
        // 21 characters against a key of 3, so the key is gone through seven times.
        QTest::newRow("longer-than-key")
            << QStringLiteral("Passw0rd-that-is-long") << QStringLiteral("abc");
        QTest::newRow("latin-1") << QStringLiteral("caf\u00e9 \u00a3") << QStringLiteral("\u00ff");
    }

    void scrambleText()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        const QString original = text;
        const QString scrambled = ScrambleText(text, key);
        // The copy taken beforehand shows that the caller's text is not scrambled in place.
        QCOMPARE(text, original);
        QCOMPARE(scrambled.size(), text.size());
        QCOMPARE(ScrambleText(scrambled, key), text);
        // Without a key argument the built-in key is used, and both calls have to use the same
        // one.
        const QString byDefault = ScrambleText(text);
        QCOMPARE(ScrambleText(byDefault), text);
    }

    void scrambleCombinesCodes()
    {
        // The one-character key is used again for the second letter: 0x41 with 0x41 gives 0, and
        // 0x42 with 0x41 gives 3. Scrambled text can thus contain a zero character and must be
        // handled by its length, not as a zero-terminated string.
        QCOMPARE(ScrambleText(QStringLiteral("AB"), QStringLiteral("A")),
                 QString(QChar(0)) + QChar(3));
    }

    void scrambleWithEmptyKeyIsAClearError()
    {
        // An empty key offers no character to combine with, so the call has to refuse it and name
        // the reason in the description.
        try {
            (void)ScrambleText(QStringLiteral("secret"), QString());
            QFAIL("an empty key must be refused");
        } catch (const AppError &error) {
            QCOMPARE(error.Number(), VCipher::InvalidArgument);
            QCOMPARE(error.Source(), QStringLiteral("ScrambleText"));
            QCOMPARE(error.Description(), QStringLiteral("The scramble key is empty"));
        }
    }
};

QUARN_TEST_GUILESS_MAIN(tst_VCipher)
#include "tst_VCipher.moc"
