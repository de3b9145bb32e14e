/*
 * Gives a prepared statement its parameter values one after another, each bind taking the next
 * position, and throws a DatabaseError when SQLite refuses one. Texts, including dates in their
 * storage form, share one path that encodes them as UTF-8, either into the buffer kept with the
 * statement or into a scratch one that SQLite copies from. The room a run needs is added up as it
 * binds, and sizes the buffer when the next binder for the statement is made.
 */
#include "store/RowBinder.h"

#include "store/DatabaseError.h"
#include "store/Sql.h"

#include <QStringEncoder>

#include <sqlite3.h>

#include <algorithm>

namespace Quarn {

namespace {

// Room for a text in UTF-8: at most three bytes a character.
std::size_t Utf8Room(QStringView text)
{
    // The euro sign, one UTF-16 unit, takes three bytes; a surrogate pair takes four for its two
    // units, well within the six counted here.
    return static_cast<std::size_t>(text.size()) * 3;
}

// Writes the text as UTF-8 at the given place, which has room for it;
// returns the end of what it wrote.
char *WriteUtf8(char *out, QStringView text)
{
    // Stateless, so that half a surrogate pair ending one text is not held back and joined to the
    // next text this thread encodes.
    thread_local QStringEncoder toUtf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    // Most texts are plain ASCII, copied as they stand.
    qsizetype index = 0;
    for (; index < text.size() && text[index].unicode() < 0x80; ++index)
        *out++ = static_cast<char>(text[index].unicode());
    if (index < text.size())
        out = toUtf8.appendToBuffer(out, text.mid(index));
    return out;
}

// Binds a text SQLite must copy: one made for the binding alone.
int BindTextCopy(sqlite3_stmt *raw, int position, QStringView text)
{
    thread_local std::vector<char> buffer;
    // The extra byte keeps data() from being null even for an empty text: SQLite binds Null when
    // it is given a null pointer.
    buffer.resize(Utf8Room(text) + 1);
    const char *end = WriteUtf8(buffer.data(), text);
    // SQLite takes its copy before this returns, so the next text may overwrite the scratch
    // buffer.
    return sqlite3_bind_text(
        raw, position, buffer.data(), static_cast<int>(end - buffer.data()), SQLITE_TRANSIENT);
}

} // namespace

RowBinder::RowBinder(sqlite3 *handle,
                     sqlite3_stmt *statement,
                     const QString &source,
                     std::vector<char> *textBuffer,
                     std::size_t *wantedRoom)
    : m_handle(handle)
    , m_statement(statement)
    , m_source(source)
    , m_buffer(textBuffer)
    , m_wantedRoom(wantedRoom)
{
    // Growing the buffer moves it, so it grows only here, before any text
    // of this run is bound from it.
    if (m_buffer && m_wantedRoom && m_buffer->size() < *m_wantedRoom)
        m_buffer->resize(*m_wantedRoom);
}

RowBinder::~RowBinder()
{
    // Texts of 10 and 20 characters need 30 + 60 = 90 bytes: with an empty buffer both are copied,
    // 90 is kept here, and the next binder grows the buffer to 90, where both fit. The maximum
    // means a run of short texts never lowers it.
    if (m_wantedRoom)
        *m_wantedRoom = std::max(*m_wantedRoom, m_needed);
}

void RowBinder::Check(int result) const
{
    if (result != SQLITE_OK)
        throw DatabaseError::FromConnection(m_handle, result, m_source);
}

void RowBinder::Null()
{
    Check(sqlite3_bind_null(m_statement, ++m_position));
}

void RowBinder::Integer(qint64 value)
{
    Check(sqlite3_bind_int64(m_statement, ++m_position, value));
}

void RowBinder::Text(QStringView text)
{
    const int position = ++m_position;
    if (text.isEmpty()) {
        // The literal gives SQLite a pointer that is not null, which a null QStringView would not.
        Check(sqlite3_bind_text(m_statement, position, "", 0, SQLITE_STATIC));
        return;
    }
    const std::size_t room = Utf8Room(text);
    // Counted before the test for room, so that texts which did not fit are also provided for in
    // the next run.
    m_needed += room;
    if (!m_buffer || m_used + room > m_buffer->size()) {
        Check(BindTextCopy(m_statement, position, text));
        return;
    }
    char *start = m_buffer->data() + m_used;
    char *end = WriteUtf8(start, text);
    // The whole room is taken, not just the bytes written, so that m_used grows by the same
    // measure as m_needed.
    m_used += room;
    Check(sqlite3_bind_text(
        m_statement, position, start, static_cast<int>(end - start), SQLITE_STATIC));
}

void RowBinder::Date(const QDate &date)
{
    SqlStorage::StorageForm form;
    // The form is a local, which is enough because Text encodes its characters before it returns.
    if (SqlStorage::WriteStorageForm(date, QTime(0, 0), form))
        Text(QStringView(form.data(), static_cast<qsizetype>(form.size())));
    else
        Text(SqlStorage::DateText(date));
}

void RowBinder::DateTime(const QDateTime &dateTime)
{
    SqlStorage::StorageForm form;
    if (dateTime.isValid() && SqlStorage::WriteStorageForm(dateTime.date(), dateTime.time(), form))
        Text(QStringView(form.data(), static_cast<qsizetype>(form.size())));
    else
        Text(SqlStorage::DateTimeText(dateTime));
}

void RowBinder::Value(const QVariant &value)
{
    // In Qt 6 a variant holding a null QString is not itself null, so it goes on to Text and is
    // bound as an empty text.
    if (value.isNull()) {
        Null();
        return;
    }
    const void *data = value.constData();
    switch (value.typeId()) {
    case QMetaType::Bool:
        Flag(*static_cast<const bool *>(data));
        return;
    case QMetaType::Int:
        Integer(*static_cast<const int *>(data));
        return;
    case QMetaType::UInt:
        Integer(*static_cast<const uint *>(data));
        return;
    case QMetaType::Short:
        Integer(*static_cast<const short *>(data));
        return;
    case QMetaType::LongLong:
        Integer(*static_cast<const qlonglong *>(data));
        return;
    case QMetaType::Double:
        Check(sqlite3_bind_double(m_statement, ++m_position, *static_cast<const double *>(data)));
        return;
    case QMetaType::QByteArray: {
        const auto &bytes = *static_cast<const QByteArray *>(data);
        // The bytes belong to the caller's variant, which may be gone when the statement runs, so
        // SQLite copies them.
        Check(sqlite3_bind_blob(m_statement,
                                ++m_position,
                                bytes.constData(),
                                static_cast<int>(bytes.size()),
                                SQLITE_TRANSIENT));
        return;
    }
    case QMetaType::QString:
        Text(*static_cast<const QString *>(data));
        return;
    default:
        Text(value.toString());
        return;
    }
}

} // namespace Quarn
