/*
 * Checks the settings store on two levels: INIFile, which works on the text of an INI file and
 * throws AppError when it fails, and IProperty, which adds typed values, a default group and a
 * registry store, and records a failure instead of raising it. Tests of reading write raw bytes,
 * attach the file with SetINILocation and call a getter; tests of writing call setters and compare
 * the bytes of the file. The tests share one temporary folder and one file path, and init removes
 * the file before each test and each data row. A location has to be set before the first read or
 * write, unless the program's own file is meant.
 */
#include "ExpectAppError.h"
#include "FileContents.h"
#include "TestMain.h"
#include "foundation/AppError.h"
#include "foundation/INIFile.h"
#include "foundation/IProperty.h"
#include "platform/ProgramFolder.h"

#include <QTemporaryDir>

using namespace Quarn;

namespace {

// The literal does not fit a signed 32-bit number, so the cast turns it into -2147220991, the form
// in which Number() and GetLastError() are compared with it.
constexpr std::int32_t SettingsFailure = static_cast<std::int32_t>(0x80040201u);

// The failures checked through this helper share one number and differ in source and description,
// so only those two are passed in.
template<typename Call>
void ExpectSettingsError(Call call, const QString &source, const QString &description)
{
    ExpectAppError(call, SettingsFailure, source, description);
}

} // namespace

class tst_IProperty : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_path = m_dir.filePath(QStringLiteral("test.ini"));
        // This removes a file but not a folder, so a test that puts a folder at this path has to
        // take it away itself.
        QFile::remove(m_path);
    }

    // An empty section asks for the list of sections and an empty key for the list of keys, both
    // joined by commas.
    void iniFileListsAndValues()
    {
        INIFile ini;
        // The file does not exist yet. A list is then empty; the default "d" does not take its
        // place.
        QCOMPARE(ini.GetIniString(QString(), QString(), QStringLiteral("d"), m_path), QString());
        WriteFileContents(m_path, "[One]\nA=  1  \nB=\n");
        QCOMPARE(ini.GetIniString(QString(), QString(), QString(), m_path), QStringLiteral("One"));
        WriteFileContents(m_path, "[One]\nA=  1  \nB=\n[Two]\nC=3\n");
        QCOMPARE(ini.GetIniString(QString(), QString(), QString(), m_path),
                 QStringLiteral("One,Two"));
        // Section names match in any case: "one" finds [One].
        QCOMPARE(ini.GetIniString(QStringLiteral("one"), QString(), QString(), m_path),
                 QStringLiteral("A,B"));
        // Blanks around a value are trimmed on reading, so "  1  " comes back as "1".
        QCOMPARE(ini.GetIniString(QStringLiteral("One"), QStringLiteral("A"), QString(), m_path),
                 QStringLiteral("1"));
        // B is there but empty, so the empty text is the answer. The default serves only a missing
        // key, as for Z below, and is trimmed too.
        QCOMPARE(ini.GetIniString(
                     QStringLiteral("One"), QStringLiteral("B"), QStringLiteral("d"), m_path),
                 QString());
        QCOMPARE(ini.GetIniString(
                     QStringLiteral("One"), QStringLiteral("Z"), QStringLiteral(" d "), m_path),
                 QStringLiteral("d"));

        // An empty value removes the key and an empty key removes the whole section, whatever
        // value is passed with it. A section that does not exist yet is added at the end.
        ini.SetIniString(QStringLiteral("One"), QStringLiteral("A"), QString(), m_path);
        ini.SetIniString(QStringLiteral("Two"), QString(), QStringLiteral("ignored"), m_path);
        ini.SetIniString(QStringLiteral("Three"), QStringLiteral("D"), QStringLiteral("4"), m_path);
        // B was empty in the file already and stays: only a write of an empty value takes a key
        // out. The blank line before [Three] is part of the expected layout.
        QCOMPARE(FileContents(m_path), QByteArray("[One]\nB=\n\n[Three]\nD=4\n"));
    }

    void iniFileFailures()
    {
        INIFile ini;
        const QString notSet = QStringLiteral("Application INI not set");
        // Without an application INI the call throws; it does not fall back on the default that
        // was passed.
        ExpectSettingsError(
            [&] { (void)ini.GetFromAppIni(QStringLiteral("S"), QStringLiteral("K"), QString()); },
            QStringLiteral("INIFile.GetFromAppIni"),
            notSet);
        ExpectSettingsError(
            [&] { ini.SetToAppIni(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v")); },
            QStringLiteral("INIFile.SetToAppIni"),
            notSet);
        const QString refused = QStringLiteral("INIFile - Unable to write to INI file");
        // A section name is required for writing, since there would be no place for the key.
        ExpectSettingsError(
            [&] { ini.SetIniString(QString(), QStringLiteral("K"), QStringLiteral("v"), m_path); },
            QStringLiteral("SetIniString"),
            refused);
        // A line feed in the value would split the entry into two lines, "K=a" and "b", so it is
        // refused.
        ExpectSettingsError(
            [&] {
                ini.SetIniString(
                    QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("a\nb"), m_path);
            },
            QStringLiteral("SetIniString"),
            refused);
        // The refused writes must not leave even an empty file behind.
        QVERIFY(!QFile::exists(m_path));

        // a folder in the file's place can be neither read nor replaced
        QVERIFY(QDir().mkpath(m_path));
        // Written out rather than passed to ExpectSettingsError, because only part of the
        // description is fixed: it has to name the file.
        try {
            (void)ini.GetIniString(QStringLiteral("S"), QStringLiteral("K"), QString(), m_path);
            QFAIL("reading a folder must fail");
        } catch (const AppError &error) {
            QCOMPARE(error.Number(), SettingsFailure);
            QCOMPARE(error.Source(), QStringLiteral("GetIniString"));
            QVERIFY(error.Description().contains(QStringLiteral("test.ini")));
        }
        try {
            ini.SetIniString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"), m_path);
            QFAIL("writing a folder must fail");
        } catch (const AppError &error) {
            QCOMPARE(error.Source(), QStringLiteral("SetIniString"));
            QVERIFY(error.Description().startsWith(QStringLiteral("INIFile - ")));
        }
        // The folder would otherwise stay in the way of every later test that writes to this path.
        QDir(m_path).removeRecursively();
    }

    void attachesTheProgramsOwnFileByDefault()
    {
        qputenv("QUARN_PROGRAM_FOLDER", m_dir.path().toUtf8());
        // The lookup must find a file whose name is spelled in another case and return the
        // spelling found on disk.
        const QString upperCase = m_dir.filePath(ProgramName().toUpper() + QStringLiteral(".ini"));
        WriteFileContents(upperCase, "[APP]\nName=found\n");
        QCOMPARE(ProgramSettingsFile(), upperCase);
        IProperty settings;
        QVERIFY(!settings.IsNew());
        // No group is given, so the default group APP is searched, and "name" matches the key
        // Name.
        QCOMPARE(settings.GetProperty(QStringLiteral("name")), QStringLiteral("found"));
        QFile::remove(upperCase);

        // With no file to be found, the path is built from the program name and ".INI".
        QCOMPARE(ProgramSettingsFile(), m_dir.filePath(ProgramName() + QStringLiteral(".INI")));
        IProperty missing;
        QVERIFY(missing.IsNew());
        // A missing file is no failure: the getter gives the default and records nothing.
        QCOMPARE(missing.GetProperty(QStringLiteral("Name"), QString(), QStringLiteral("default")),
                 QStringLiteral("default"));
        QVERIFY(!missing.HadError());
        // The variable belongs to the whole process, so it must not stay set for the tests that
        // follow.
        qunsetenv("QUARN_PROGRAM_FOLDER");
    }

    void booleans_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("defaultValue");
        QTest::addColumn<bool>("expected");
        // "Yellow" is among these because a value need not be a whole known word to count as true.
        const QList<QByteArray> truths{"yes", "Y", "TRUE", "t", "Yellow"};
        // A number is not a truth value here, so "1" and "-1" are false. A key that is present but
        // blank is false as well, not the default.
        const QList<QByteArray> falsehoods{"No", "1", "-1", "on", "", "  "};
        // Each value is paired with the opposite default, so that a getter that merely returned
        // its default would fail.
        for (const QByteArray &text : truths)
            QTest::addRow("true-%s", text.constData()) << "Flag=" + text << false << true;
        for (const QByteArray &text : falsehoods)
            QTest::addRow("false-'%s'", text.constData()) << "Flag=" + text << true << false;
        // An empty line leaves the group without the key Flag, the one case here in which the
        // default decides.
        QTest::newRow("absent-default-true") << QByteArray() << true << true;
        QTest::newRow("absent-default-false") << QByteArray() << false << false;
    }

    void booleans()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, defaultValue);
        QFETCH(bool, expected);
        WriteFileContents(m_path, "[S]\n" + line + "\n");
        IProperty settings;
        settings.SetINILocation(m_path);
        QCOMPARE(
            settings.GetBooleanProperty(QStringLiteral("Flag"), QStringLiteral("S"), defaultValue),
            expected);
    }

    // A value that a type cannot hold gives that type's default; it is neither clipped nor
    // rounded. Currency is counted in ten-thousandths, so 42 becomes 420000.
    void numbers_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("int16");
        QTest::addColumn<qlonglong>("int32");
        QTest::addColumn<double>("doubleValue");
        QTest::addColumn<qlonglong>("currency");
        // defaults are 7, 7, 7.5 and 7.5 (75000 ten-thousandths)
        QTest::newRow("plain") << QByteArray("42") << 42 << 42LL << 42.0 << 420000LL;
        QTest::newRow("negative") << QByteArray("-3") << -3 << -3LL << -3.0 << -30000LL;
        // 40000 is above 32767, the top of 16 bits, so only the 16-bit getter falls back to 7.
        QTest::newRow("beyond-16-bit")
            << QByteArray("40000") << 7 << 40000LL << 40000.0 << 400000000LL;
        QTest::newRow("beyond-32-bit")
            << QByteArray("3000000000") << 7 << 7LL << 3e9 << 30000000000000LL;
        // Both integer getters refuse a fraction and give 7 rather than 2, while currency keeps
        // it: 2.25 times 10000 is 22500.
        QTest::newRow("fraction") << QByteArray("2.25") << 7 << 7LL << 2.25 << 22500LL;
        // An empty number counts as missing and gives the default, unlike an empty boolean, which
        // is false.
        QTest::newRow("empty") << QByteArray() << 7 << 7LL << 7.5 << 75000LL;
        QTest::newRow("not-a-number") << QByteArray("ten") << 7 << 7LL << 7.5 << 75000LL;
    }

    void numbers()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, int16);
        QFETCH(qlonglong, int32);
        QFETCH(double, doubleValue);
        QFETCH(qlonglong, currency);
        WriteFileContents(m_path, "[APP]\nN=" + text + "\n");
        IProperty settings;
        settings.SetINILocation(m_path);
        const QString n = QStringLiteral("N");
        QCOMPARE(settings.GetIntegerProperty(n, QString(), 7), int16);
        QCOMPARE(settings.GetLongIntegerProperty(n, QString(), 7), int32);
        QCOMPARE(settings.GetDoubleProperty(n, QString(), 7.5), doubleValue);
        QCOMPARE(settings.GetSingleProperty(n, QString(), 7.5f), float(doubleValue));
        QCOMPARE(settings.GetCurrencyProperty(n, QString(), 75000), currency);
        // Text that is no number is not recorded as an error, so a caller cannot tell it from a
        // missing key.
        QVERIFY(!settings.HadError());
    }

    void numbersRoundTrip()
    {
        IProperty settings;
        settings.SetINILocation(m_path);
        // The two integers sit on the limits of their types, the lowest 16-bit and the highest
        // 32-bit number.
        settings.SetIntegerProperty(QStringLiteral("I"), -32768);
        settings.SetLongIntegerProperty(QStringLiteral("L"), 2147483647);
        // 0.1f has no exact binary form and widened to double would show as 0.10000000149. The
        // file must hold plain 0.1, which reads back as the same float.
        settings.SetSingleProperty(QStringLiteral("S"), 0.1f);
        settings.SetDoubleProperty(QStringLiteral("D"), 1234567.125);
        // The amount is in ten-thousandths, so -12345 is written as -1.2345.
        settings.SetCurrencyProperty(QStringLiteral("C"), -12345);
        QCOMPARE(FileContents(m_path),
                 QByteArray("[APP]\nI=-32768\nL=2147483647\nS=0.1\nD=1234567.125\nC=-1.2345\n"));
        QCOMPARE(settings.GetIntegerProperty(QStringLiteral("I")), -32768);
        QCOMPARE(settings.GetSingleProperty(QStringLiteral("S")), 0.1f);
        QCOMPARE(settings.GetDoubleProperty(QStringLiteral("D")), 1234567.125);
        QCOMPARE(settings.GetCurrencyProperty(QStringLiteral("C")), -12345);
    }

    // A date needs exactly three fields; a date with time takes three, meaning midnight, or six.
    // Other counts give an invalid result.
    void dates_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QDateTime>("dateTime");
        const QDate june13(2016, 6, 13);
        QTest::newRow("date") << QByteArray("2016,6,13") << june13
                              << QDateTime(june13, QTime(0, 0));
        QTest::newRow("leading-zeros")
            << QByteArray("2016,06,013") << june13 << QDateTime(june13, QTime(0, 0));
        // February 2016 has 29 days, so day 30 is one too many and becomes 1 March.
        QTest::newRow("day-rolls-over") << QByteArray("2016,2,30") << QDate(2016, 3, 1)
                                        << QDateTime(QDate(2016, 3, 1), QTime(0, 0));
        QTest::newRow("month-rolls-over") << QByteArray("2016,13,1") << QDate(2017, 1, 1)
                                          << QDateTime(QDate(2017, 1, 1), QTime(0, 0));
        // The date getter refuses the six fields; it does not cut off the time.
        QTest::newRow("date-time")
            << QByteArray("2016,6,13,9,5,0") << QDate() << QDateTime(june13, QTime(9, 5));
        // Hour 25 is one hour into the next day, so the result is 14 June, 01:00:30.
        QTest::newRow("time-rolls-over") << QByteArray("2016,6,13,25,0,30") << QDate()
                                         << QDateTime(QDate(2016, 6, 14), QTime(1, 0, 30));
        QTest::newRow("one-field") << QByteArray("2016") << QDate() << QDateTime();
        QTest::newRow("two-fields") << QByteArray("2016,6") << QDate() << QDateTime();
        QTest::newRow("four-fields") << QByteArray("2016,6,13,9") << QDate() << QDateTime();
        QTest::newRow("five-fields") << QByteArray("2016,6,13,9,5") << QDate() << QDateTime();
        QTest::newRow("not-numbers") << QByteArray("13/06/2016") << QDate() << QDateTime();
        // A field may roll over only while it fits 16 bits: 40000 is above 32767, so the whole
        // value is refused.
        QTest::newRow("beyond-16-bit") << QByteArray("2016,6,40000") << QDate() << QDateTime();
        QTest::newRow("empty") << QByteArray() << QDate() << QDateTime();
    }

    void dates()
    {
        QFETCH(QByteArray, text);
        QFETCH(QDate, date);
        QFETCH(QDateTime, dateTime);
        WriteFileContents(m_path, "[APP]\nWhen=" + text + "\n");
        IProperty settings;
        settings.SetINILocation(m_path);
        QCOMPARE(settings.GetDateProperty(QStringLiteral("When")), date);
        QCOMPARE(settings.GetDateTimeProperty(QStringLiteral("When")), dateTime);
        const QDate fallback(2001, 2, 3);
        // Text that cannot be read as a date gives the fallback just as a missing key does.
        QCOMPARE(settings.GetDateProperty(QStringLiteral("When"), QString(), fallback),
                 date.isValid() ? date : fallback);
        QCOMPARE(settings.GetDateProperty(QStringLiteral("Absent"), QString(), fallback), fallback);
        const QDateTime fallbackTime(fallback, QTime(4, 5, 6));
        QCOMPARE(settings.GetDateTimeProperty(QStringLiteral("Absent"), QString(), fallbackTime),
                 fallbackTime);
    }

    void datesWritten()
    {
        IProperty settings;
        settings.SetINILocation(m_path);
        settings.SetDateProperty(QStringLiteral("D"), QDate(2016, 6, 13));
        settings.SetDateTimeProperty(QStringLiteral("T"),
                                     QDateTime(QDate(2016, 6, 13), QTime(9, 5)));
        // Fields are written without leading zeros, and a time with its seconds even when they are
        // zero: 09:05 becomes 9,5,0.
        QCOMPARE(FileContents(m_path), QByteArray("[APP]\nD=2016,6,13\nT=2016,6,13,9,5,0\n"));
        // An invalid date removes the key, and the group's heading stays behind without entries.
        settings.SetDateProperty(QStringLiteral("D"), QDate());
        settings.SetDateTimeProperty(QStringLiteral("T"), QDateTime());
        QCOMPARE(FileContents(m_path), QByteArray("[APP]\n"));
    }

    void textValues()
    {
        IProperty settings;
        settings.SetINILocation(m_path);
        // An empty default group means APP, as the reads below show.
        settings.SetDefaultGroup(QString());
        settings.SetProperty(QStringLiteral("Padded"), QStringLiteral("  both ends  "));
        settings.SetProperty(QStringLiteral("Other"), QStringLiteral("x"), QStringLiteral("More"));
        QCOMPARE(settings.GetProperty(QStringLiteral("Padded"), QStringLiteral("app")),
                 QStringLiteral("both ends"));
        // An empty name asks for the names of the keys in the group, not for a value.
        QCOMPARE(settings.GetProperty(QString(), QStringLiteral("APP")), QStringLiteral("Padded"));
        QCOMPARE(settings.GetAllGroups(), QStringLiteral("APP,More"));
        QCOMPARE(settings.GetAllItems(QStringLiteral("More")), QStringLiteral("Other"));
        // An empty group lists the groups here; it does not stand for the default group.
        QCOMPARE(settings.GetAllItems(QString()), QStringLiteral("APP,More"));
        // With an empty name the whole group goes, not a single key.
        settings.SetProperty(QString(), QString(), QStringLiteral("More"));
        QCOMPARE(settings.GetAllGroups(), QStringLiteral("APP"));
        settings.SetProperty(QStringLiteral("Padded"), QString());
        QCOMPARE(settings.GetProperty(QStringLiteral("Padded"), QString(), QStringLiteral("gone")),
                 QStringLiteral("gone"));
        settings.SetDefaultGroup(QStringLiteral("System"));
        settings.SetProperty(QStringLiteral("Key"), QStringLiteral("v"));
        // Clears the group in any case of its name. APP has no keys left by now, but its heading
        // must go too.
        settings.ClearGroup(QStringLiteral("app"));
        QCOMPARE(FileContents(m_path), QByteArray("[System]\nKey=v\n"));
        QVERIFY(!settings.HadError());
    }

    // If the first character is a blank, tab, return or quote, a token for it is written and the
    // rest is dropped: "\tx" becomes {TAB}. A lone blank would otherwise be lost, since values are
    // trimmed on reading.
    void characterTokens_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("written");
        QTest::addColumn<QString>("readBack");
        QTest::newRow("blank") << " x" << QByteArray("{ESC}") << " ";
        QTest::newRow("tab") << "\tx" << QByteArray("{TAB}") << "\t";
        QTest::newRow("return") << "\r" << QByteArray("{ENTER}") << "\r";
        QTest::newRow("quote") << "\"q\"" << QByteArray("{QUOTE}") << "\"";
        // The first character needs no token, so the whole text is kept, with the blank inside it.
        QTest::newRow("plain") << "x y" << QByteArray("x y") << "x y";
    }

    void characterTokens()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, written);
        QFETCH(QString, readBack);
        IProperty settings;
        settings.SetINILocation(m_path);
        settings.SetASCIIProperty(QStringLiteral("C"), value);
        QCOMPARE(FileContents(m_path), "[APP]\nC=" + written + "\n");
        QCOMPARE(settings.GetASCIIProperty(QStringLiteral("C")), readBack);
        // Tokens are recognised in any case, so {tab} typed by hand reads like {TAB}.
        WriteFileContents(m_path, "[APP]\nC=" + written.toLower() + "\n");
        QCOMPARE(settings.GetASCIIProperty(QStringLiteral("C")), readBack);
    }

    void returnToken()
    {
        // A second spelling that is understood on reading only; the setter writes a return as
        // {ENTER}.
        WriteFileContents(m_path, "[APP]\nC={Return}\n");
        IProperty settings;
        settings.SetINILocation(m_path);
        QCOMPARE(settings.GetASCIIProperty(QStringLiteral("C")), QStringLiteral("\r"));
    }

    void failuresAreRecordedNotRaised()
    {
        IProperty settings;
        // Attaching an empty path records nothing by itself. The failure comes with the first read
        // or write.
        settings.SetINILocation(QString());
        QVERIFY(settings.IsNew());
        QVERIFY(!settings.HadError());
        QCOMPARE(settings.GetProperty(QStringLiteral("K"), QString(), QStringLiteral("d")),
                 QStringLiteral("d"));
        QVERIFY(settings.HadError());
        QCOMPARE(settings.GetLastError(), SettingsFailure);
        QCOMPARE(settings.GetLastErrorDesc(), QStringLiteral("Application INI not set"));
        // Typed getters give their default too when the store cannot be reached.
        QCOMPARE(settings.GetIntegerProperty(QStringLiteral("K"), QString(), 5), 5);
        settings.ClearError();
        QVERIFY(!settings.HadError());
        QCOMPARE(settings.GetLastErrorDesc(), QString());
        settings.SetBooleanProperty(QStringLiteral("K"), true);
        QCOMPARE(settings.GetLastErrorDesc(), QStringLiteral("Application INI not set"));

        // a later success leaves the failure in place
        settings.SetINILocation(m_path);
        settings.SetProperty(QStringLiteral("K"), QStringLiteral("v"));
        QCOMPARE(settings.GetProperty(QStringLiteral("K")), QStringLiteral("v"));
        QVERIFY(settings.HadError());
        settings.ClearError();

        // the whole-file members drop their failures
        settings.ClearGroup(QString());
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("folder.ini"))));
        settings.SetINILocation(m_dir.filePath(QStringLiteral("folder.ini")));
        // A folder at the path does not count as an existing settings file.
        QVERIFY(settings.IsNew());
        QCOMPARE(settings.GetAllGroups(), QString());
        QCOMPARE(settings.GetAllItems(QStringLiteral("APP")), QString());
        settings.ClearGroup(QStringLiteral("APP"));
        QVERIFY(!settings.HadError());
        // Writing a single value does record its failure, in contrast to the calls above on the
        // same folder.
        settings.SetProperty(QStringLiteral("K"), QStringLiteral("v"));
        QVERIFY(settings.GetLastErrorDesc().startsWith(QStringLiteral("INIFile - ")));
    }

    void registryStore()
    {
        QTemporaryDir config;
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        // Points the store at a temporary folder, so that the test neither finds nor changes the
        // settings of the user who runs it.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        {
            // The block ends the life of both objects before the variable is put back.
            IProperty settings;
            settings.SetINILocation(m_path);
            settings.SetDefaultGroup(QStringLiteral("System"));
            // From here on the store replaces the file set above, which must not even be created.
            settings.SetPersistToRegistry();
            QVERIFY(settings.IsNew());
            settings.SetProperty(QStringLiteral("Options"), QStringLiteral("AutoExecute"));
            // The store keeps an empty value, whereas in an INI file it would remove the key. The
            // read below therefore gives the empty text and not "d".
            settings.SetProperty(QStringLiteral("Empty"), QString());
            settings.SetProperty(
                QStringLiteral("Other"), QStringLiteral("1"), QStringLiteral("GUI"));
            QCOMPARE(settings.GetProperty(QStringLiteral("Options")),
                     QStringLiteral("AutoExecute"));
            QCOMPARE(settings.GetProperty(QStringLiteral("Empty"), QString(), QStringLiteral("d")),
                     QString());
            // The names come back sorted, not in the order in which they were written.
            QCOMPARE(settings.GetAllItems(QStringLiteral("System")),
                     QStringLiteral("Empty,Options"));
            // Groups are not listed for this store: the answer is empty although System and GUI
            // both hold values.
            QCOMPARE(settings.GetAllGroups(), QString());
            settings.ClearGroup(QStringLiteral("GUI"));
            QCOMPARE(settings.GetAllItems(QStringLiteral("GUI")), QString());
            QVERIFY(!settings.HadError());
            QVERIFY(!QFile::exists(m_path));

            // The first object is still alive, so a second one can only see values that were
            // already handed to the store.
            IProperty again;
            again.SetDefaultGroup(QStringLiteral("System"));
            again.SetPersistToRegistry();
            QVERIFY(!again.IsNew());
        }
        // qgetenv gives a null array for a variable that is not set, which tells that case from
        // one set to an empty text.
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

QUARN_TEST_GUILESS_MAIN(tst_IProperty)
#include "tst_IProperty.moc"
