/*
 * Turns a file's version resource into texts ready for display. SetFullPathName stores the
 * absolute path and calls Refresh, which asks the reader for the resource and hands it first to
 * ReadFixedPart, then to ReadStringTable. The fixed part's numbers become words and version texts
 * through the helpers at the top; the string table's entries are looked up by a path built from
 * language and code page. The results stay in the object's members, so the getters and
 * PredefinedValue do no reading of their own.
 */
#include "foundation/CFileVersionInfo.h"

#include <QFileInfo>

#include <array>

namespace Quarn {

namespace {

// The halves of a 32-bit number, each read as a signed 16-bit number.
qint16 High(quint32 value)
{
    // The shift leaves at most 0xFFFF, so the cast alone decides the sign: 0xFFFF0000 gives -1,
    // 0x00020000 gives 2.
    return static_cast<qint16>(value >> 16);
}

// The mask drops the high half before the cast, so 0x0001FFFF gives -1 whatever the upper bits
// hold.
qint16 Low(quint32 value)
{
    return static_cast<qint16>(value & 0xFFFFu);
}

// A signed number with at least `digits` digits, the sign before them.
QString Padded(qint16 value, int digits)
{
    // Widening to int before std::abs lets -32768 become 32768, which a qint16 can't hold. The
    // zeros are filled in on the absolute value, so -7 with two digits becomes "-07" and not
    // "0-7".
    const QString number =
        QStringLiteral("%1").arg(std::abs(int(value)), digits, 10, QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + number : number;
}

QString Hex4(quint32 value)
{
    // The mask caps the number at four hexadecimal digits and the fill keeps it from having fewer,
    // so the table path has a fixed width: 0x409 gives "0409", 0x4E4 gives "04E4".
    return QStringLiteral("%1").arg(value & 0xFFFFu, 4, 16, QLatin1Char('0')).toUpper();
}

// Bit n selects words[n], so the order of the words is the order of the bits. Each word carries
// its own trailing space and trimmed drops the last one: flags 0x5 give "Debug Patched". Zero
// gives an empty text, and bits above the sixth add nothing.
QString FlagWords(quint32 flags)
{
    static const std::array<const char *, 6> words{
        "Debug ", "PreRel ", "Patched ", "Private ", "Info ", "Special "};
    QString text;
    for (std::size_t bit = 0; bit < words.size(); ++bit) {
        if (flags & (1u << bit))
            text += QLatin1String(words[bit]);
    }
    return text.trimmed();
}

// The number is matched whole, not by its halves, so 0x00040000 without its low half gives
// "Unknown".
QString OperatingSystemName(quint32 os)
{
    switch (os) {
    case 0x00010001u:
        return QStringLiteral("DOS-Win16");
    case 0x00010004u:
        return QStringLiteral("DOS-Win32");
    case 0x00020002u:
        return QStringLiteral("OS/2-16 PM-16");
    case 0x00030003u:
        return QStringLiteral("OS/2-16 PM-32");
    case 0x00040004u:
        return QStringLiteral("NT-Win32");
    default:
        return QStringLiteral("Unknown");
    }
}

// The numbering has a gap: 6 gives "Unknown", just as 0 and everything above 7 do.
QString FileTypeName(quint32 type)
{
    switch (type) {
    case 1:
        return QStringLiteral("Application");
    case 2:
        return QStringLiteral("DLL");
    case 3:
        return QStringLiteral("Driver");
    case 4:
        return QStringLiteral("Font");
    case 5:
        return QStringLiteral("VxD");
    case 7:
        return QStringLiteral("Lib");
    default:
        return QStringLiteral("Unknown");
    }
}

constexpr quint32 DriverType = 3;
constexpr quint32 FontType = 4;

// The subtype's name, or none when it leaves the property as it was.
std::optional<QString> SubTypeName(quint32 type, quint32 subtype)
{
    static const std::array<const char *, 11> drivers{"Unknown",
                                                      "Printer drv",
                                                      "Keyboard drv",
                                                      "Language drv",
                                                      "Display drv",
                                                      "Mouse drv",
                                                      "Network drv",
                                                      "System drv",
                                                      "Installable",
                                                      "Sound drv",
                                                      "Comm drv"};
    static const std::array<const char *, 3> fonts{"Raster Font", "Vector Font", "TrueType Font"};
    // Driver subtypes count from 0, where the first entry is itself "Unknown"; font subtypes count
    // from 1. Driver subtype 4 is therefore drivers[4], "Display drv", while font subtype 3 is
    // fonts[2], "TrueType Font".
    if (type == DriverType && subtype < drivers.size())
        return QString::fromLatin1(drivers[subtype]);
    if (type == FontType && subtype >= 1 && subtype <= fonts.size())
        return QString::fromLatin1(fonts[subtype - 1]);
    return std::nullopt;
}

// The order must match the pointer list in PredefinedValue entry by entry, since callers pair a
// name with a value by index alone. Insert, remove or move an entry in both places at once.
const std::array<const char *, 15> PredefinedNames{"Language",
                                                   "Comments",
                                                   "Company Name",
                                                   "File Description",
                                                   "File Version",
                                                   "Internal Name",
                                                   "Legal Copyright",
                                                   "Legal Trademarks",
                                                   "Original Filename",
                                                   "Product Name",
                                                   "Product Version",
                                                   "Private Build",
                                                   "Special Build",
                                                   "LegalTrademarks1",
                                                   "LegalTrademarks2"};

} // namespace

IVersionResource::~IVersionResource() = default;
IVersionResourceReader::~IVersionResourceReader() = default;

std::unique_ptr<IVersionResource> NoVersionResources::Read(const QString & /*fullPath*/) const
{
    return nullptr;
}

// A null reader is replaced here, so m_reader is never null after construction and Refresh calls
// it without a check. The condition is evaluated before the move, so testing and moving the same
// pointer is in order.
CFileVersionInfo::CFileVersionInfo(std::shared_ptr<const IVersionResourceReader> reader)
    : m_reader(reader ? std::move(reader) : std::make_shared<NoVersionResources>())
{}

void CFileVersionInfo::SetFullPathName(const QString &fileName)
{
    if (fileName.isEmpty())
        return;
    // The path is made absolute against the current directory of this moment, so a later Refresh
    // still reads the same file after the program changes directory.
    m_fullPathName = QFileInfo(fileName).absoluteFilePath();
    Refresh();
}

QString CFileVersionInfo::PredefinedName(int index)
{
    if (index < 0 || index >= static_cast<int>(PredefinedNames.size()))
        return QString();
    return QString::fromLatin1(PredefinedNames[static_cast<std::size_t>(index)]);
}

// The list is built on each call because its pointers lead into this very object; a static one
// would stay tied to the first object asked. It follows the order of PredefinedNames, and it is
// the only way to read m_legalTrademarks1 and m_legalTrademarks2, which have no getter.
QString CFileVersionInfo::PredefinedValue(int index) const
{
    const std::array<const QString *, 15> values{&m_language,
                                                 &m_comments,
                                                 &m_companyName,
                                                 &m_fileDescription,
                                                 &m_fileVersion,
                                                 &m_internalName,
                                                 &m_legalCopyright,
                                                 &m_legalTrademarks,
                                                 &m_originalFilename,
                                                 &m_productName,
                                                 &m_productVersion,
                                                 &m_privateBuild,
                                                 &m_specialBuild,
                                                 &m_legalTrademarks1,
                                                 &m_legalTrademarks2};
    if (index < 0 || index >= static_cast<int>(values.size()))
        return QString();
    return *values[static_cast<std::size_t>(index)];
}

QString CFileVersionInfo::VersionText(quint32 high, quint32 low)
{
    QString text =
        QString::number(High(high)) + QLatin1Char('.') + Padded(Low(high), 2) + QLatin1Char('.');
    // A third part that is zero or negative as a signed number is left out, and the fourth part
    // takes all four places. With 0x000A0003 and 0x0001000C the third part is 1, so this branch is
    // passed over and the text is "10.03.0112".
    if (High(low) <= 0)
        return text + Padded(Low(low), 4);
    // Two digits are a minimum, not a limit: 1.2.10.1234 gives "1.02.101234".
    return text + Padded(High(low), 2) + Padded(Low(low), 2);
}

void CFileVersionInfo::Refresh()
{
    // The resource lives only until this method returns, so both readers below must copy what they
    // need into the members.
    const std::unique_ptr<IVersionResource> resource = m_reader->Read(m_fullPathName);
    if (!resource) {
        m_available = false;
        return;
    }
    // Set before either part is read: it tells that a resource was found, not that any text was
    // filled in.
    m_available = true;
    // A resource without its fixed part still has its string table.
    if (const auto fixed = resource->FixedPart())
        ReadFixedPart(*fixed);
    ReadStringTable(*resource);
}

void CFileVersionInfo::ReadFixedPart(const FixedFileInfo &fixed)
{
    // Unlike the two versions below, this one isn't padded: 0x00010000 gives "1.0".
    m_verStructure = QString::number(High(fixed.StrucVersion)) + QLatin1Char('.')
                     + QString::number(Low(fixed.StrucVersion));
    m_verFile = VersionText(fixed.FileVersionMS, fixed.FileVersionLS);
    m_verProduct = VersionText(fixed.ProductVersionMS, fixed.ProductVersionLS);
    m_fileFlags = FlagWords(fixed.FileFlags);
    m_fileOS = OperatingSystemName(fixed.FileOS);
    m_fileType = FileTypeName(fixed.FileType);
    if (const auto subType = SubTypeName(fixed.FileType, fixed.FileSubtype))
        m_fileSubType = *subType;
}

void CFileVersionInfo::ReadStringTable(const IVersionResource &resource)
{
    // Without a translation no table path can be built, so the language and all the string members
    // stay as they were.
    const auto translation = resource.Translation();
    if (!translation)
        return;
    // For example 0x04B00409 splits into language 0x0409 and code page 0x04B0, which gives the
    // path "\StringFileInfo\040904B0\".
    const quint32 languageId = *translation & 0xFFFFu;
    const quint32 codePage = *translation >> 16;
    m_language = resource.LanguageName(static_cast<quint16>(languageId));

    // Only the language is a parameter; the code page is captured, so the US English attempt below
    // still uses the code page the file lists.
    auto tablePath = [codePage](quint32 language) {
        return QStringLiteral("\\StringFileInfo\\") + Hex4(language) + Hex4(codePage)
               + QLatin1Char('\\');
    };
    QString path = tablePath(languageId);
    m_companyName = resource.StringValue(path + QStringLiteral("CompanyName"));
    // The company name serves as the probe that picks the table for all the entries below. If US
    // English has no company name either, path stays on the listed language. m_language isn't
    // touched by the switch and goes on naming the listed one.
    if (m_companyName.isEmpty()) {
        // Many files keep their strings under US English whatever they list.
        const QString english = tablePath(0x0409);
        m_companyName = resource.StringValue(english + QStringLiteral("CompanyName"));
        if (!m_companyName.isEmpty())
            path = english;
    }
    // Captures path by reference, so the choice of table must be finished before the first call.
    auto value = [&resource, &path](const char *entry) {
        return resource.StringValue(path + QLatin1String(entry));
    };
    // From here on each member is overwritten even when its entry is missing, so an empty text
    // replaces what an earlier file left there.
    m_comments = value("Comments");
    m_fileDescription = value("FileDescription");
    m_fileVersion = value("FileVersion");
    m_internalName = value("InternalName");
    m_legalCopyright = value("LegalCopyright");
    m_legalTrademarks = value("LegalTrademarks");
    m_originalFilename = value("OriginalFilename");
    m_productName = value("ProductName");
    m_productVersion = value("ProductVersion");
    m_privateBuild = value("PrivateBuild");
    m_specialBuild = value("SpecialBuild");
    m_legalTrademarks1 = value("LegalTrademarks1");
    m_legalTrademarks2 = value("LegalTrademarks2");
}

} // namespace Quarn
