#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QVariant>

#include <cstddef>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Quarn {

// Binds the values of one run of a statement, in order, straight from where
// they are held. Texts are written as UTF-8 into a buffer kept with the
// statement, which SQLite reads in place until they are bound again; a text
// the buffer has no room for is copied by SQLite, and the buffer is made
// large enough for the next run.
class RowBinder
{
public:
    // `wantedRoom` is the room the buffer's statement needed when last
    // bound; this run's need is kept there when the binder ends. Without a
    // buffer (a statement run once), SQLite copies every text.
    RowBinder(sqlite3 *handle,
              sqlite3_stmt *statement,
              const QString &source,
              std::vector<char> *textBuffer = nullptr,
              std::size_t *wantedRoom = nullptr);
    ~RowBinder();
    RowBinder(const RowBinder &) = delete;
    RowBinder &operator=(const RowBinder &) = delete;

    void Null();
    void Integer(qint64 value);
    void Flag(bool value) { Integer(value ? 1 : 0); }
    // An empty text is still a text, never Null.
    void Text(QStringView text);
    // In the storage form of dates (SqlStorage::DateText, DateTimeText).
    void Date(const QDate &date);
    void DateTime(const QDateTime &dateTime);
    // Any value as a statement's values are bound: Null, a number, a text
    // or bytes; anything else by its text.
    void Value(const QVariant &value);

    // How many values have been bound.
    int Count() const { return m_position; }

private:
    void Check(int result) const;

    sqlite3 *m_handle;
    sqlite3_stmt *m_statement;
    const QString &m_source;
    std::vector<char> *m_buffer;
    std::size_t *m_wantedRoom;
    std::size_t m_used = 0;
    std::size_t m_needed = 0;
    int m_position = 0;
};

} // namespace Quarn
