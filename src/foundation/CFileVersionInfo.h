#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace Quarn {

// The fixed part of a file's version resource: thirteen unsigned 32-bit
// numbers, a version written as its high and its low half.
struct FixedFileInfo
{
    quint32 Signature = 0;
    quint32 StrucVersion = 0;
    quint32 FileVersionMS = 0;
    quint32 FileVersionLS = 0;
    quint32 ProductVersionMS = 0;
    quint32 ProductVersionLS = 0;
    quint32 FileFlagsMask = 0;
    quint32 FileFlags = 0;
    quint32 FileOS = 0;
    quint32 FileType = 0;
    quint32 FileSubtype = 0;
    quint32 FileDateMS = 0;
    quint32 FileDateLS = 0;
};

// One file's version resource, as far as CFileVersionInfo reads it.
class IVersionResource
{
public:
    virtual ~IVersionResource();
    // The fixed part, when the resource has one.
    virtual std::optional<FixedFileInfo> FixedPart() const = 0;
    // The first translation: the language id in the low half, the code page
    // in the high half; none when the resource lists none.
    virtual std::optional<quint32> Translation() const = 0;
    // The name of a language id; empty when it has none.
    virtual QString LanguageName(quint16 languageId) const = 0;
    // A value of the string table: the path "\StringFileInfo\<language and
    // code page as eight hexadecimal digits>\<entry>"; empty when none.
    virtual QString StringValue(const QString &path) const = 0;
};

// Finds the version resource of a file.
class IVersionResourceReader
{
public:
    virtual ~IVersionResourceReader();
    // Null when the file has no version resource (or does not exist).
    virtual std::unique_ptr<IVersionResource> Read(const QString &fullPath) const = 0;
};

// The reader of this platform: its executables and libraries carry no
// version resource, so it never finds one.
class NoVersionResources : public IVersionResourceReader
{
public:
    std::unique_ptr<IVersionResource> Read(const QString &fullPath) const override;
};

// The version information of one file as texts. After a Refresh that found
// no resource, Available is false and the other properties keep the values
// of the last Refresh that found one.
class CFileVersionInfo
{
public:
    // Without a reader, the platform's.
    explicit CFileVersionInfo(std::shared_ptr<const IVersionResourceReader> reader = {});

    QString FullPathName() const { return m_fullPathName; }
    // Expands the name to a full path and reads its resource; a name that
    // cannot be expanded (an empty one) changes nothing.
    void SetFullPathName(const QString &fileName);

    bool Available() const { return m_available; }
    QString FileFlags() const { return m_fileFlags; }
    QString FileOS() const { return m_fileOS; }
    QString FileType() const { return m_fileType; }
    QString FileSubType() const { return m_fileSubType; }
    QString VerFile() const { return m_verFile; }
    QString VerProduct() const { return m_verProduct; }
    QString VerStructure() const { return m_verStructure; }

    // Index 0 to 14: a display name and its value ("Language", "Company
    // Name", ..., "LegalTrademarks2"); an empty text for any other index.
    static QString PredefinedName(int index);
    QString PredefinedValue(int index) const;

    QString Comments() const { return m_comments; }
    QString CompanyName() const { return m_companyName; }
    QString FileDescription() const { return m_fileDescription; }
    QString FileVersion() const { return m_fileVersion; }
    QString InternalName() const { return m_internalName; }
    QString Language() const { return m_language; }
    QString LegalCopyright() const { return m_legalCopyright; }
    QString LegalTrademarks() const { return m_legalTrademarks; }
    QString OriginalFilename() const { return m_originalFilename; }
    QString ProductName() const { return m_productName; }
    QString ProductVersion() const { return m_productVersion; }
    QString PrivateBuild() const { return m_privateBuild; }
    QString SpecialBuild() const { return m_specialBuild; }

    // Reads the resource of FullPathName again.
    void Refresh();

    // "1.02.0007" for 1.2.0.7, "1.02.0304" for 1.2.3.4.
    static QString VersionText(quint32 high, quint32 low);

private:
    void ReadFixedPart(const FixedFileInfo &fixed);
    void ReadStringTable(const IVersionResource &resource);

    std::shared_ptr<const IVersionResourceReader> m_reader;
    QString m_fullPathName;
    bool m_available = false;
    QString m_verStructure;
    QString m_verFile;
    QString m_verProduct;
    QString m_fileFlags;
    QString m_fileOS;
    QString m_fileType;
    QString m_fileSubType;
    QString m_language;
    QString m_comments;
    QString m_companyName;
    QString m_fileDescription;
    QString m_fileVersion;
    QString m_internalName;
    QString m_legalCopyright;
    QString m_legalTrademarks;
    QString m_originalFilename;
    QString m_productName;
    QString m_productVersion;
    QString m_privateBuild;
    QString m_specialBuild;
    QString m_legalTrademarks1;
    QString m_legalTrademarks2;
};

} // namespace Quarn
