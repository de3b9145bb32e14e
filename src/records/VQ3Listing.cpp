#include "records/VQ3Listing.h"

#include "foundation/AppError.h"
#include "store/CDataBase.h"
#include "store/Sql.h"

#include <QStringView>

#include <algorithm>
#include <limits>
#include <optional>

namespace Quarn {

namespace {

constexpr qint64 NoDate = std::numeric_limits<qint64>::min();

// Keys and marks are plain ASCII as a rule, which is appended as it stands.
void AppendUtf8(QString &texts, QByteArrayView utf8)
{
    const bool ascii =
        std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<uchar>(c) < 0x80; });
    if (ascii)
        texts.append(QLatin1StringView(utf8.data(), utf8.size()));
    else
        texts.append(QString::fromUtf8(utf8));
}

} // namespace

const VQ3Listing::Row &VQ3Listing::At(qsizetype row) const
{
    if (row < 0 || row >= Count())
        throw AppError(9, QStringLiteral("Subscript out of range"), QStringLiteral("VQ3Listing"));
    return m_rows[static_cast<std::size_t>(row)];
}

QString VQ3Listing::Key(qsizetype row) const
{
    const Row &held = At(row);
    return QStringView(m_texts).mid(held.textStart, held.keyLength).toString();
}

QString VQ3Listing::VRM(qsizetype row) const
{
    const Row &held = At(row);
    return QStringView(m_texts).mid(held.textStart + held.keyLength, held.vrmLength).toString();
}

QDate VQ3Listing::DateOfEvent(qsizetype row) const
{
    const Row &held = At(row);
    return held.dateOfEvent == NoDate ? QDate() : QDate::fromJulianDay(held.dateOfEvent);
}

qsizetype VQ3Listing::RowOf(const QString &key) const
{
    for (qsizetype row = 0; row < Count(); ++row) {
        const Row &held = m_rows[static_cast<std::size_t>(row)];
        if (QStringView(m_texts)
                .mid(held.textStart, held.keyLength)
                .compare(key, Qt::CaseInsensitive)
            == 0)
            return row;
    }
    return -1;
}

VQ3Listing::Row
VQ3Listing::MakeRow(const QString &key, const QString &vrm, const QDate &dateOfEvent)
{
    Row row{m_texts.size(),
            static_cast<qint32>(key.size()),
            static_cast<qint32>(vrm.size()),
            dateOfEvent.isValid() ? dateOfEvent.toJulianDay() : NoDate};
    m_texts += key;
    m_texts += vrm;
    return row;
}

void VQ3Listing::Read(CDataBase &database, const Sql &query)
{
    Clear();
    database.ReadTextRows(query, [&](const RowTexts &columns) {
        const qsizetype start = m_texts.size();
        AppendUtf8(m_texts, columns.Text(0));
        const qsizetype vrmStart = m_texts.size();
        AppendUtf8(m_texts, columns.Text(1));
        std::optional<QDate> date;
        if (!columns.IsNull(2))
            date = SqlStorage::DateFromStorageText(columns.Text(2));
        m_rows.push_back({start,
                          static_cast<qint32>(vrmStart - start),
                          static_cast<qint32>(m_texts.size() - vrmStart),
                          date ? date->toJulianDay() : NoDate});
    });
    m_texts.squeeze();
    m_rows.shrink_to_fit();
}

void VQ3Listing::Append(const QString &key, const QString &vrm, const QDate &dateOfEvent)
{
    m_rows.push_back(MakeRow(key, vrm, dateOfEvent));
}

void VQ3Listing::Update(qsizetype row, const QString &vrm, const QDate &dateOfEvent)
{
    const QString key = Key(row);
    m_rows[static_cast<std::size_t>(row)] = MakeRow(key, vrm, dateOfEvent);
}

void VQ3Listing::Remove(qsizetype row)
{
    At(row);
    m_rows.erase(m_rows.begin() + row);
}

void VQ3Listing::Clear()
{
    m_rows.clear();
    m_texts.clear();
}

} // namespace Quarn
