/*
 * Checks reading, changing and saving of INI files against real files in one temporary folder.
 * Most tests write bytes, load them through Loaded, change the profile in memory and compare the
 * file after Save byte for byte, since changes reach the disk only there. EditedFile is the shared
 * awkward input, and its repeated section and key settle which copy counts. Further tests cover
 * saves that fail, files that are missing or unreadable, names and values the format cannot hold,
 * and text encodings. The folder outlives each single test, so the tests use different file names.
 */
#include "FileContents.h"
#include "FileSizeLimit.h"
#include "TestMain.h"
#include "platform/PrivateProfile.h"

#include <QDir>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// A failed load is only logged and the profile is returned all the same; the caller's own checks
// have to catch it. Tests that expect a failure call Load themselves.
PrivateProfile Loaded(const QString &path)
{
    PrivateProfile profile(path);
    if (!profile.Load())
        qWarning() << profile.ErrorString();
    return profile;
}

// A file as an administrator may have edited it on Windows: CR LF line ends,
// comments, odd spacing, a name given twice, a line that is neither.
const QByteArray EditedFile = "; Quarn settings\r\n"
                              "stray=before any section\r\n"
                              "[System]\r\n"
                              "  Options = AutoExecute  \r\n"
                              "DebugMode=NNY\r\n"
                              "not an entry\r\n"
                              "debugmode=second\r\n"
                              "\r\n"
                              "[ Database ]\r\n"
                              "Database=\"+Quarn.MDB\"\r\n"
                              "Empty=\r\n"
                              "[system]\r\n"
                              "Late=1\r\n";

} // namespace

class tst_PrivateProfile : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so no test starts without a
    // usable folder.
    void init() { QVERIFY(m_dir.isValid()); }

    void readsAnEditedFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("edited.ini"));
        WriteFileContents(path, EditedFile);
        const PrivateProfile profile = Loaded(path);
        // The later [system] matches [System] without regard to case, so the name is listed once,
        // in its first spelling. The blanks inside "[ Database ]" are not part of the name.
        QCOMPARE(profile.SectionNames(), (QStringList{u"System"_s, u"Database"_s}));
        // Only entries of the first matching section are listed: Late, under the second one, is
        // absent. The repeated debugmode and the line without an equals sign are left out too.
        QCOMPARE(profile.KeyNames(QStringLiteral("SYSTEM")),
                 (QStringList{u"Options"_s, u"DebugMode"_s}));
        // Blanks around both the key and the value are dropped on reading.
        QCOMPARE(profile.Value(QStringLiteral("system"), QStringLiteral("OPTIONS")),
                 QStringLiteral("AutoExecute"));
        // The first of two equal keys wins, so the later "second" is not seen.
        QCOMPARE(profile.Value(QStringLiteral("System"), QStringLiteral("DebugMode")),
                 QStringLiteral("NNY"));
        // Quotation marks are part of the value and are not stripped.
        QCOMPARE(profile.Value(QStringLiteral("Database"), QStringLiteral("Database")),
                 QStringLiteral("\"+Quarn.MDB\""));
        // A key with nothing after the equals sign has an empty value, which differs from a
        // missing key: the lookups below test false.
        QCOMPARE(profile.Value(QStringLiteral("Database"), QStringLiteral("Empty")), QString());
        QVERIFY(!profile.Value(QStringLiteral("Database"), QStringLiteral("Missing")));
        QVERIFY(!profile.Value(QStringLiteral("Nowhere"), QStringLiteral("Options")));
        // An entry ahead of the first section belongs to none, and an empty section name does not
        // reach it.
        QVERIFY(!profile.Value(QString(), QStringLiteral("stray")));
    }

    // A settings file that cannot be written whole (a full disk) is not
    // replaced by the part that could: the save fails and the old file stays.
    void saveThatCannotBeWrittenWholeKeepsTheOldFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("full.ini"));
        WriteFileContents(path, EditedFile);
        PrivateProfile profile = Loaded(path);
        // The long value alone takes 4096 bytes, well over the 1024 allowed below, so the new
        // contents cannot be written whole.
        QVERIFY(profile.SetValue(
            QStringLiteral("System"), QStringLiteral("Long"), QString(4096, QLatin1Char('x'))));
        bool saved = true;
        {
            // The limit lives only in this block, so that it covers the save and not the checks
            // that follow.
            const FileSizeLimit limit(1024);
            saved = profile.Save();
        }
        QVERIFY(!saved);
        QVERIFY(!profile.ErrorString().isEmpty());
        QCOMPARE(FileContents(path), EditedFile);
        // Hidden files are listed as well, so a partly written file left beside the old one under
        // a similar name would be found.
        QCOMPARE(
            QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("full")),
            QStringList(QStringLiteral("full.ini")));
    }

    void writesKeepTheRestOfTheFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("kept.ini"));
        WriteFileContents(path, EditedFile);
        PrivateProfile profile = Loaded(path);
        // The value is replaced on the line of the first match, which takes the spelling given
        // here; the later debugmode line stays as it was.
        QVERIFY(profile.SetValue(
            QStringLiteral("SYSTEM"), QStringLiteral("debugMODE"), QStringLiteral("YYY")));
        // A new key goes after the last entry of its section, here below "Empty=" and before
        // [system].
        QVERIFY(profile.SetValue(
            QStringLiteral("database"), QStringLiteral("ForceRepair"), QStringLiteral("Yes")));
        // A section not yet in the file is added at its end, after a blank line.
        QVERIFY(profile.SetValue(
            QStringLiteral("GUI"), QStringLiteral("HighlightSelText"), QStringLiteral("No")));
        profile.RemoveKey(QStringLiteral("System"), QStringLiteral("Options"));
        QVERIFY(profile.Save());
        // Saving turns CR LF into LF throughout. Comments, stray lines, the blank line and the
        // spelling "[ Database ]" survive.
        QCOMPARE(FileContents(path),
                 QByteArray("; Quarn settings\n"
                            "stray=before any section\n"
                            "[System]\n"
                            "debugMODE=YYY\n"
                            "not an entry\n"
                            "debugmode=second\n"
                            "\n"
                            "[ Database ]\n"
                            "Database=\"+Quarn.MDB\"\n"
                            "Empty=\n"
                            "ForceRepair=Yes\n"
                            "[system]\n"
                            "Late=1\n"
                            "\n"
                            "[GUI]\n"
                            "HighlightSelText=No\n"));
    }

    void removingASectionRemovesEveryCopy()
    {
        const QString path = m_dir.filePath(QStringLiteral("sections.ini"));
        WriteFileContents(path, EditedFile);
        PrivateProfile profile = Loaded(path);
        // Takes away both [System] and [system] with all their lines, including the blank one and
        // the one that is no entry. The two lines ahead of the first section belong to neither and
        // stay.
        profile.RemoveSection(QStringLiteral("SYSTEM"));
        QVERIFY(profile.Save());
        QCOMPARE(Loaded(path).SectionNames(), QStringList{QStringLiteral("Database")});
        QVERIFY(!FileContents(path).contains("Late"));
        QVERIFY(FileContents(path).startsWith(
            "; Quarn settings\nstray=before any section\n[ Database ]\n"));
    }

    void newFileIsTheOwnersOnly()
    {
        const QString path = m_dir.filePath(QStringLiteral("new.ini"));
        PrivateProfile profile = Loaded(path);
        QVERIFY(profile.SectionNames().isEmpty());
        QVERIFY(profile.SetValue(
            QStringLiteral("System"), QStringLiteral("Options"), QStringLiteral(" padded ")));
        QVERIFY(profile.Save());
        // The value is written with its blanks as given, and no blank line precedes the first
        // section of an empty file.
        QCOMPARE(FileContents(path), QByteArray("[System]\nOptions= padded \n"));
        // Qt reports the rights of the owner and of the current user separately; as the test owns
        // the file, mode 0600 shows as both pairs.
        QCOMPARE(QFile::permissions(path),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                     | QFileDevice::WriteUser);
        // Reading trims what was written, so blanks at the ends of a value do not survive a round
        // trip.
        QCOMPARE(Loaded(path).Value(QStringLiteral("System"), QStringLiteral("Options")),
                 QStringLiteral("padded"));
    }

    void removalsDoNotCreateAMissingFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("absent.ini"));
        PrivateProfile profile = Loaded(path);
        // Neither removal finds anything, so there is nothing to write: Save succeeds without
        // making an empty file.
        profile.RemoveKey(QStringLiteral("System"), QStringLiteral("Options"));
        profile.RemoveSection(QStringLiteral("System"));
        QVERIFY(profile.Save());
        QVERIFY(!QFile::exists(path));
    }

    void unwritableFormsAreRefused_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("empty-section") << ""
                                       << "Key"
                                       << "v";
        // A key of blanks alone counts as empty, in keeping with the trimming on reading.
        QTest::newRow("empty-key") << "System"
                                   << " "
                                   << "v";
        // Written out, this value would end its line early and open a section named Other.
        QTest::newRow("line-feed-in-value") << "System"
                                            << "Key"
                                            << "a\n[Other]";
        QTest::newRow("return-in-value") << "System"
                                         << "Key"
                                         << "a\rb";
        QTest::newRow("bracket-in-section") << "Sys]tem"
                                            << "Key"
                                            << "v";
        // Split at the first equals sign, the line "K=ey=v" would come back as key K with the
        // value "ey=v".
        QTest::newRow("equals-in-key") << "System"
                                       << "K=ey"
                                       << "v";
        QTest::newRow("key-like-a-section") << "System"
                                            << "[Key"
                                            << "v";
        // The line would begin with a semicolon and be read as a comment.
        QTest::newRow("key-like-a-comment") << "System"
                                            << ";Key"
                                            << "v";
    }

    void unwritableFormsAreRefused()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QString path = m_dir.filePath(QStringLiteral("refused.ini"));
        PrivateProfile profile = Loaded(path);
        QVERIFY(!profile.SetValue(section, key, value));
        QVERIFY(!profile.ErrorString().isEmpty());
        // A refused change leaves no trace in the profile, so Save has nothing to write and still
        // succeeds.
        QVERIFY(profile.Save());
        QVERIFY(!QFile::exists(path));
    }

    void fileThatCannotBeRead()
    {
        // Braces are needed: with parentheses this line would declare a function.
        PrivateProfile unnamed{QString()};
        QVERIFY(!unnamed.Load());
        QVERIFY(!unnamed.ErrorString().isEmpty());

        // a folder where the file should be: exists, yet cannot be read or replaced
        const QString path = m_dir.filePath(QStringLiteral("folder.ini"));
        QVERIFY(QDir().mkpath(path));
        PrivateProfile profile(path);
        QVERIFY(!profile.Load());
        QVERIFY(profile.ErrorString().contains(QStringLiteral("folder.ini")));
        // Setting a value works in memory even after a failed load; it is Save that has to refuse.
        QVERIFY(profile.SetValue(
            QStringLiteral("System"), QStringLiteral("Options"), QStringLiteral("x")));
        QVERIFY(!profile.Save());
        QVERIFY(QFileInfo(path).isDir());
    }

    void encodings()
    {
        const QString latin1 = m_dir.filePath(QStringLiteral("latin1.ini"));
        // The byte E9 followed by a line feed is not valid UTF-8, so the text is read as Latin-1,
        // where E9 is U+00E9.
        WriteFileContents(latin1, "[System]\nName=Caf\xe9\n");
        QCOMPARE(Loaded(latin1).Value(QStringLiteral("System"), QStringLiteral("Name")),
                 QStringLiteral("Caf\u00e9"));

        const QString utf8 = m_dir.filePath(QStringLiteral("utf8.ini"));
        WriteFileContents(utf8, "\xEF\xBB\xBF[System]\nName=Caf\xc3\xa9 \xe2\x82\xac\n");
        PrivateProfile profile = Loaded(utf8);
        QCOMPARE(profile.Value(QStringLiteral("System"), QStringLiteral("Name")),
                 QStringLiteral("Caf\u00e9 \u20ac"));
        QVERIFY(profile.SetValue(
            QStringLiteral("System"), QStringLiteral("Other"), QStringLiteral("\u00a3")));
        QVERIFY(profile.Save());
        // The byte order mark is gone after saving, and the added pound sign is written as the two
        // UTF-8 bytes C2 A3.
        QCOMPARE(FileContents(utf8),
                 QByteArray("[System]\nName=Caf\xc3\xa9 \xe2\x82\xac\nOther=\xc2\xa3\n"));
    }

private:
    // Shared by all the tests and deleted with its contents when the test object goes.
    QTemporaryDir m_dir;
};

QUARN_TEST_GUILESS_MAIN(tst_PrivateProfile)
#include "tst_PrivateProfile.moc"
