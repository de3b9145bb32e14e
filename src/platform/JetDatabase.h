#pragma once

#include "platform/LegacyDatabase.h"

namespace Quarn {

struct JetHandle;

// A Jet (Access 97 to 2019) file read through libmdb. The library gives every
// value as text; the column's type says what kind it becomes here.
class JetDatabase : public LegacyDatabase
{
public:
    // Empty, with errorString, when libmdb cannot read the file or its catalog.
    static std::unique_ptr<JetDatabase> Open(const QString &path, QString &errorString);
    ~JetDatabase() override;

    QString Format() const override;
    QStringList TableNames() const override;
    std::optional<LegacyTable> ReadTable(const QString &name) override;

private:
    JetDatabase(const QString &path, std::unique_ptr<JetHandle> handle);

    std::unique_ptr<JetHandle> m_handle;
    QStringList m_tables;
};

} // namespace Quarn
