/*
 * Pages through a database selection by remembered position and keeps the rows read in compact
 * form: offsets and lengths in a vector, the texts in one shared string. Open counts the
 * selection, then reads and adds its first page; after that a caller asks ReadPage for rows and
 * hands them to AddPage. The sort values and key of the last row read carry the position from one
 * query to the next. Holding m_database is the sign that rows may be left, so letting go of it
 * ends the reading.
 */
#include "records/VQ3Listing.h"

#include "foundation/AppError.h"
#include "foundation/Utils.h"
#include "store/CDataBase.h"
#include "store/RecordSet.h"

#include <QScopeGuard>
#include <QStringView>

#include <algorithm>
#include <limits>
#include <optional>

namespace Quarn {

namespace {

constexpr qint64 NoDate = std::numeric_limits<qint64>::min();

} // namespace

// At least one row a page: with LIMIT 0 no query would count as short, and the loop in ReadPage
// would not end.
VQ3Listing::VQ3Listing(qsizetype pageSize)
    : m_pageSize(std::max<qsizetype>(pageSize, 1))
{}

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
    // The start is taken before the texts are appended. With 20 characters in the buffer, a key of
    // 5 and a VRM of 7 give a start of 20, and VRM() then reads from 25.
    Row row{m_texts.size(),
            static_cast<qint32>(key.size()),
            static_cast<qint32>(vrm.size()),
            dateOfEvent.isValid() ? dateOfEvent.toJulianDay() : NoDate};
    m_texts += key;
    m_texts += vrm;
    return row;
}

void VQ3Listing::Open(std::shared_ptr<CDataBase> database, ListingSelection selection)
{
    Clear();
    // Counted before the database is kept, so that a count that raises leaves an empty listing
    // with nothing more to read.
    auto counted =
        database->OpenRecordSet("SELECT COUNT(*) " + selection.from + selection.condition);
    const qint64 total = counted->HasRow() ? counted->Value(0).toLongLong() : 0;
    database->CloseRecordSet(counted);
    m_database = std::move(database);
    m_selection = std::move(selection);
    AddPage(ReadPage());
    m_total = total;
}

Sql VQ3Listing::PageQuery() const
{
    Sql select = "SELECT " + m_selection.columns;
    Sql order = " ORDER BY ";
    for (const auto &sort : m_selection.sortValues) {
        select += "," + sort.value;
        order += sort.value + (sort.descending ? Sql(" DESC,") : Sql(","));
    }
    order += m_selection.key;

    Sql condition = m_selection.condition;
    if (m_lastKey) {
        // Each sort value beyond the last row's, or equal to it and the rest
        // beyond; the first value's bound alone lets the index start there.
        Sql after = m_selection.key + ">" + Sql::Text(*m_lastKey);
        // Built from the last sort value outwards. For a ascending, b descending and a last row of
        // 5, 3 and key K: key>K, then (b<3 OR (b=3 AND key>K)), then (a>5 OR (a=5 AND that)). The
        // bound a>=5 goes in front of it below.
        for (auto place = m_selection.sortValues.size(); place-- > 0;) {
            const auto &sort = m_selection.sortValues[place];
            const Sql last = Sql::Text(m_lastSortValues.at(static_cast<qsizetype>(place)));
            after = "(" + sort.value + (sort.descending ? Sql("<") : Sql(">")) + last + " OR ("
                    + sort.value + "=" + last + " AND " + after + "))";
        }
        if (!m_selection.sortValues.empty()) {
            const auto &first = m_selection.sortValues.front();
            after = first.value + (first.descending ? Sql("<=") : Sql(">="))
                    + Sql::Text(m_lastSortValues.constFirst()) + " AND " + after;
        }
        condition = Sql::ConcatWhereClause(condition, after);
    }
    return select + " " + m_selection.from + condition + order + " LIMIT "
           + Sql::Integer(m_pageSize);
}

std::vector<VQ3Listing::PageRow> VQ3Listing::ReadPage()
{
    std::vector<PageRow> page;
    const int sortCount = static_cast<int>(m_selection.sortValues.size());
    // Rows held already may fill a whole page: read on to one with a row
    // not held, or to the end.
    while (page.empty() && m_database) {
        qsizetype read = 0;
        std::optional<QString> lastKey;
        QStringList lastSortValues;
        // A page that cannot be read ends the reading: the rows held stay.
        auto stop = qScopeGuard([this] { m_database.reset(); });
        m_database->ReadTextRows(PageQuery(), [&](const RowTexts &columns) {
            ++read;
            const QString key = QString::fromUtf8(columns.Text(0));
            // Noted before held rows are skipped: a page made up of them must still move the
            // position, or the next query would read it again.
            lastKey = key;
            lastSortValues.clear();
            for (int value = 0; value < sortCount; ++value)
                lastSortValues.append(QString::fromUtf8(columns.Text(3 + value)));
            if (!m_heldElsewhere.isEmpty() && m_heldElsewhere.contains(CaseKey(key)))
                return;
            std::optional<QDate> date;
            if (!columns.IsNull(2))
                date = SqlStorage::DateFromStorageText(columns.Text(2));
            page.push_back({key, QString::fromUtf8(columns.Text(1)), date.value_or(QDate())});
        });
        stop.dismiss();
        // Moved on only once the whole page is read. The next call starts after these rows, so a
        // page that is not given to AddPage is not offered again.
        if (lastKey) {
            m_lastKey = lastKey;
            m_lastSortValues = lastSortValues;
        }
        // Skipped rows count as read, so a short page means the end. With pages of 200, a
        // selection of 450 ends at the third query's 50 rows; one of 400 needs a third query that
        // finds none.
        if (read < m_pageSize)
            m_database.reset();
    }
    return page;
}

// The total stays as it is, since the count made by Open includes these rows already.
void VQ3Listing::AddPage(const std::vector<PageRow> &rows)
{
    std::vector<Row> held;
    held.reserve(rows.size());
    for (const PageRow &row : rows)
        held.push_back(MakeRow(row.key, row.vrm, row.dateOfEvent));
    m_rows.insert(m_rows.end(), held.begin(), held.end());
}

void VQ3Listing::Append(const QString &key, const QString &vrm, const QDate &dateOfEvent)
{
    m_rows.push_back(MakeRow(key, vrm, dateOfEvent));
    ++m_total;
    // The selection may reach this enquiry on a later page; ReadPage then leaves it out instead of
    // listing it twice.
    m_heldElsewhere.insert(CaseKey(key));
}

void VQ3Listing::Update(qsizetype row, const QString &vrm, const QDate &dateOfEvent)
{
    // Key checks the row and copies the text out of the buffer before MakeRow appends to it. The
    // row keeps its place even if its new values would sort elsewhere, perhaps beyond the last row
    // read, which is why its key is noted too.
    const QString key = Key(row);
    m_rows[static_cast<std::size_t>(row)] = MakeRow(key, vrm, dateOfEvent);
    m_heldElsewhere.insert(CaseKey(key));
}

void VQ3Listing::Remove(qsizetype row)
{
    // Called for its range check alone, as erase makes none.
    At(row);
    m_rows.erase(m_rows.begin() + row);
    m_total = std::max<qsizetype>(m_total - 1, 0);
}

void VQ3Listing::Clear()
{
    m_rows.clear();
    m_texts.clear();
    m_total = 0;
    m_database.reset();
    m_selection = {};
    m_lastSortValues.clear();
    m_lastKey.reset();
    m_heldElsewhere.clear();
}

} // namespace Quarn
