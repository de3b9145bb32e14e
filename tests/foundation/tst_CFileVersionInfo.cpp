/*
 * Checks how CFileVersionInfo turns the numbers and strings of a version resource into text. A
 * test fills a FakeReader with resources by path, hands it to a CFileVersionInfo and calls
 * SetFullPathName, which reads the file; the getters then give the results. An object can be
 * pointed at one file after another, and several tests pin which values survive such a change.
 * Objects built without a reader use the platform's own, which finds no resources here.
 */
#include "TestMain.h"
#include "foundation/CFileVersionInfo.h"

#include <QHash>

using namespace Qt::StringLiterals;

using namespace Quarn;

namespace {

// A version resource given in the test: a fixed part, a translation and a
// string table under full paths.
struct FakeResource
{
    // Left empty by a resource without a fixed part; likewise the translation below, which the
    // fixedPart tests leave out.
    std::optional<FixedFileInfo> fixed;
    std::optional<quint32> translation;
    // Keyed by the full path, such as \StringFileInfo\040904B0\CompanyName, so a test decides
    // which language tables exist simply by what it inserts.
    QHash<QString, QString> strings;
};

// Stands in for the file system: a path is found only if a test has put it in files, and that has
// to happen before SetFullPathName asks for it.
class FakeReader : public IVersionResourceReader
{
public:
    QHash<QString, FakeResource> files;

    std::unique_ptr<IVersionResource> Read(const QString &fullPath) const override
    {
        // Null means the file has no version resource, which CFileVersionInfo reports as not
        // Available.
        if (!files.contains(fullPath))
            return nullptr;
        class Resource : public IVersionResource
        {
        public:
            explicit Resource(FakeResource data)
                : m_data(std::move(data))
            {}
            std::optional<FixedFileInfo> FixedPart() const override { return m_data.fixed; }
            std::optional<quint32> Translation() const override { return m_data.translation; }
            QString LanguageName(quint16 languageId) const override
            {
                // Only 0x0809 gets the British name, so that name in a result shows the id was cut
                // correctly out of the translation.
                return languageId == 0x0809 ? QStringLiteral("English (United Kingdom)")
                                            : QStringLiteral("English (United States)");
            }
            QString StringValue(const QString &path) const override
            {
                // A path that was not inserted gives an empty string, which is how the test's
                // resource says that a table lacks an entry.
                return m_data.strings.value(path);
            }

        private:
            FakeResource m_data;
        };
        // The resource gets its own copy of the data and does not depend on the reader's table
        // afterwards.
        return std::make_unique<Resource>(files.value(fullPath));
    }
};

// Takes the fields that vary between tests and fixes the versions. File and product version differ
// only in their low half, giving 1.02.0007 and 1.02.0304, so a getter that read the wrong pair
// would show.
FixedFileInfo Fixed(quint32 flags, quint32 os, quint32 type, quint32 subtype)
{
    FixedFileInfo fixed;
    fixed.StrucVersion = 0x00010000;
    fixed.FileVersionMS = 0x00010002;
    fixed.FileVersionLS = 0x00000007;
    fixed.ProductVersionMS = 0x00010002;
    fixed.ProductVersionLS = 0x00030004;
    fixed.FileFlags = flags;
    fixed.FileOS = os;
    fixed.FileType = type;
    fixed.FileSubtype = subtype;
    return fixed;
}

} // namespace

class tst_CFileVersionInfo : public QObject
{
    Q_OBJECT

private slots:
    void thisPlatformHasNoVersionResources()
    {
        CFileVersionInfo info;
        QVERIFY(!info.Available());
        QVERIFY(info.VerFile().isEmpty() && info.CompanyName().isEmpty());
        info.SetFullPathName(QCoreApplication::applicationFilePath());
        // The name is kept although nothing could be read from the file: it says what was asked
        // for, and Available says whether anything was found.
        QCOMPARE(info.FullPathName(), QCoreApplication::applicationFilePath());
        QVERIFY(!info.Available());
    }

    void versionText_data()
    {
        QTest::addColumn<quint32>("high");
        QTest::addColumn<quint32>("low");
        QTest::addColumn<QString>("text");
        // Each number holds two 16-bit halves. The first is written plainly, the other three with
        // at least two digits, and no dot parts the last two: 1, 2, 0 and 7 give 1.02.0007.
        QTest::newRow("1.2.0.7") << 0x00010002u << 0x00000007u << "1.02.0007";
        QTest::newRow("1.2.3.4") << 0x00010002u << 0x00030004u << "1.02.0304";
        // Two digits are a minimum, not a limit: 0x000C is 12, 0x0123 is 291, 0x0010 is 16 and
        // 0x0456 is 1110, so the last two run together as 161110.
        QTest::newRow("wide-parts") << 0x000C0123u << 0x00100456u << "12.291.161110";
        // 0xFFFF is -1 as a signed 16-bit half. It counts as 0, so the last part reads 0005.
        QTest::newRow("negative-build-half") << 0x00010002u << 0xFFFF0005u << "1.02.0005";
    }
    void versionText()
    {
        QFETCH(quint32, high);
        QFETCH(quint32, low);
        QFETCH(QString, text);
        QCOMPARE(CFileVersionInfo::VersionText(high, low), text);
    }

    void fixedPart_data()
    {
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<quint32>("os");
        QTest::addColumn<quint32>("type");
        QTest::addColumn<quint32>("subtype");
        QTest::addColumn<QStringList>("expected"); // flags, OS, type, subtype
        QTest::newRow("plain-application")
            << 0u << 0x00040004u << 1u << 0u
            << QStringList{u""_s, u"NT-Win32"_s, u"Application"_s, u""_s};
        // 0x3F sets all six flags, and their names come out from the lowest bit up, parted by
        // spaces. A DLL has no subtype text, so the 5 is ignored.
        QTest::newRow("every-flag-win16-dll")
            << 0x3Fu << 0x00010001u << 2u << 5u
            << QStringList{
                   u"Debug PreRel Patched Private Info Special"_s, u"DOS-Win16"_s, u"DLL"_s, u""_s};
        // 0x0A is 0x02 + 0x08, hence the second and fourth flag names.
        QTest::newRow("prerel-private-driver")
            << 0x0Au << 0x00010004u << 3u << 10u
            << QStringList{u"PreRel Private"_s, u"DOS-Win32"_s, u"Driver"_s, u"Comm drv"_s};
        // Drivers and fonts are the types whose subtype is named. For them an unlisted number
        // gives Unknown, whereas other types leave the text empty.
        QTest::newRow("unknown-driver-subtype")
            << 0u << 0x00020002u << 3u << 0u
            << QStringList{u""_s, u"OS/2-16 PM-16"_s, u"Driver"_s, u"Unknown"_s};
        QTest::newRow("truetype-font")
            << 0u << 0x00030003u << 4u << 3u
            << QStringList{u""_s, u"OS/2-16 PM-32"_s, u"Font"_s, u"TrueType Font"_s};
        // The system is matched as a whole number: 0x00000004 is also the low half of DOS-Win32
        // and NT-Win32, but alone it is Unknown.
        QTest::newRow("other-os-vxd")
            << 0u << 0x00000004u << 5u << 1u << QStringList{u""_s, u"Unknown"_s, u"VxD"_s, u""_s};
        QTest::newRow("lib") << 0u << 0u << 7u << 0u
                             << QStringList{u""_s, u"Unknown"_s, u"Lib"_s, u""_s};
        QTest::newRow("other-type")
            << 0u << 0u << 6u << 0u << QStringList{u""_s, u"Unknown"_s, u"Unknown"_s, u""_s};
    }
    void fixedPart()
    {
        QFETCH(quint32, flags);
        QFETCH(quint32, os);
        QFETCH(quint32, type);
        QFETCH(quint32, subtype);
        QFETCH(QStringList, expected);
        auto reader = std::make_shared<FakeReader>();
        reader->files.insert(u"/bin/tool.exe"_s,
                             {Fixed(flags, os, type, subtype), std::nullopt, {}});
        CFileVersionInfo info(reader);
        info.SetFullPathName(u"/bin/tool.exe"_s);
        QVERIFY(info.Available());
        QCOMPARE(info.VerStructure(), QStringLiteral("1.0"));
        QCOMPARE(info.VerFile(), QStringLiteral("1.02.0007"));
        QCOMPARE(info.VerProduct(), QStringLiteral("1.02.0304"));
        QCOMPARE(
            (QStringList{info.FileFlags(), info.FileOS(), info.FileType(), info.FileSubType()}),
            expected);
    }

    // Both files have subtype 4, but only a driver or font sets the text. The DLL leaves the
    // driver's "Display drv" standing, so the subtype means something only when read together with
    // FileType.
    void subtypeOfOtherTypesKeepsTheLastValue()
    {
        auto reader = std::make_shared<FakeReader>();
        reader->files.insert(u"/a.drv"_s, {Fixed(0, 0, 3, 4), std::nullopt, {}});
        reader->files.insert(u"/b.dll"_s, {Fixed(0, 0, 2, 4), std::nullopt, {}});
        CFileVersionInfo info(reader);
        info.SetFullPathName(u"/a.drv"_s);
        info.SetFullPathName(u"/b.dll"_s);
        QCOMPARE(info.FileType(), QStringLiteral("DLL"));
        QCOMPARE(info.FileSubType(), QStringLiteral("Display drv"));
    }

    void stringTable_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("listed-language") << "080904E4";
        // The resource names British English but has strings only under 0409, so the lookup has to
        // try US English with the same code page.
        QTest::newRow("us-english-fallback") << "040904E4";
    }
    void stringTable()
    {
        QFETCH(QString, table);
        const QString path = u"\\StringFileInfo\\"_s + table + u"\\"_s;
        const QStringList entries{u"Comments"_s,
                                  u"CompanyName"_s,
                                  u"FileDescription"_s,
                                  u"FileVersion"_s,
                                  u"InternalName"_s,
                                  u"LegalCopyright"_s,
                                  u"LegalTrademarks"_s,
                                  u"OriginalFilename"_s,
                                  u"ProductName"_s,
                                  u"ProductVersion"_s,
                                  u"PrivateBuild"_s,
                                  u"SpecialBuild"_s,
                                  u"LegalTrademarks1"_s,
                                  u"LegalTrademarks2"_s};
        // The low half of the translation is the language and the high half the code page, while a
        // table's name puts the language first: 0x04E40809 leads to 080904E4.
        FakeResource resource{Fixed(0, 0x00040004, 1, 0), 0x04E40809u, {}};
        for (const QString &entry : entries)
            resource.strings.insert(path + entry, u"value of "_s + entry);
        auto reader = std::make_shared<FakeReader>();
        reader->files.insert(u"/app.exe"_s, resource);
        CFileVersionInfo info(reader);
        info.SetFullPathName(u"/app.exe"_s);
        // The name follows the translation, so it stays British even in the row whose strings come
        // from the US table.
        QCOMPARE(info.Language(), QStringLiteral("English (United Kingdom)"));
        QCOMPARE(CFileVersionInfo::PredefinedName(0), QStringLiteral("Language"));
        QCOMPARE(info.PredefinedValue(0), info.Language());
        const QStringList names{u"Comments"_s,
                                u"Company Name"_s,
                                u"File Description"_s,
                                u"File Version"_s,
                                u"Internal Name"_s,
                                u"Legal Copyright"_s,
                                u"Legal Trademarks"_s,
                                u"Original Filename"_s,
                                u"Product Name"_s,
                                u"Product Version"_s,
                                u"Private Build"_s,
                                u"Special Build"_s,
                                u"LegalTrademarks1"_s,
                                u"LegalTrademarks2"_s};
        // Index 0 is the language, so the fourteen strings start at 1 and both lists are read at
        // index - 1. Their order has to match the numbering of PredefinedName.
        for (int index = 1; index <= 14; ++index) {
            QCOMPARE(CFileVersionInfo::PredefinedName(index), names.at(index - 1));
            QCOMPARE(info.PredefinedValue(index), u"value of "_s + entries.at(index - 1));
        }
        QCOMPARE(info.CompanyName(), QStringLiteral("value of CompanyName"));
        // Past either end the result is an empty string, so a caller can run over the range
        // without a check of its own.
        QCOMPARE(CFileVersionInfo::PredefinedName(15), QString());
        QCOMPARE(info.PredefinedValue(15), QString());
        QCOMPARE(info.PredefinedValue(-1), QString());
    }

    void fileWithoutResourceKeepsTheLastValues()
    {
        auto reader = std::make_shared<FakeReader>();
        // 0x04B00409 splits into language 0409 and code page 04B0, which gives the table 040904B0
        // used below.
        FakeResource resource{Fixed(0, 0, 1, 0), 0x04B00409u, {}};
        resource.strings.insert(u"\\StringFileInfo\\040904B0\\CompanyName"_s, u"Torv"_s);
        reader->files.insert(u"/app.exe"_s, resource);
        CFileVersionInfo info(reader);
        info.SetFullPathName(u"/app.exe"_s);
        info.SetFullPathName(u"/missing.exe"_s);
        QCOMPARE(info.FullPathName(), QStringLiteral("/missing.exe"));
        QVERIFY(!info.Available());
        // The texts still belong to /app.exe while FullPathName already gives the missing file. A
        // caller has to ask Available before taking them for the current file's.
        QCOMPARE(info.CompanyName(), QStringLiteral("Torv"));
        QCOMPARE(info.VerFile(), QStringLiteral("1.02.0007"));
        // A name that cannot be expanded changes nothing.
        info.SetFullPathName(QString());
        QCOMPARE(info.FullPathName(), QStringLiteral("/missing.exe"));
    }

    void relativeNameIsExpanded()
    {
        CFileVersionInfo info;
        info.SetFullPathName(u"quarn.exe"_s);
        // Expansion works on the current directory and does not need the file to exist.
        QCOMPARE(info.FullPathName(), QDir::current().absoluteFilePath(u"quarn.exe"_s));
    }
};

// No window is opened here, but an application object is still needed, since applicationFilePath()
// depends on one.
QUARN_TEST_GUILESS_MAIN(tst_CFileVersionInfo)
#include "tst_CFileVersionInfo.moc"
