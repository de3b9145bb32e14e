#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <vector>

namespace Quarn {

// One element of a reply (a "VQ7Response"), read value after value as the
// tag searches of XMLUtils read it (the first occurrence of the plain start
// tag in any letter case, the prefixed form only where the plain one is
// absent, nested tags of the same name dropped, entities decoded), but with
// its tags found in one forward pass instead of a search of the element for
// each value: a reply holds a hundred responses of forty values each.
//
// The pass only locates: a value is then read by the same searches from the
// few characters of its own element. An element that holds anything but
// plain tags of ASCII names (prefixes, attributes, comments, a "<" that opens
// no such tag), a value whose prefixed form may stand in its text, and a
// value with tags inside are read by the searches over the whole scope, as
// before; so every element reads exactly as the searches read it.
class ReplyElement
{
public:
    // A part of the element's text, where later values are searched.
    struct Scope
    {
        qsizetype begin = 0;
        qsizetype end = 0;
    };

    // indexed false reads every value by the searches alone (for comparing).
    explicit ReplyElement(const QString &text, bool indexed = true);
    // The empty element, to Read into.
    ReplyElement()
        : ReplyElement(QString())
    {}
    // The same for another element in place of this one: the room of its
    // index is kept, so that reading a reply's hundred elements one after
    // the other takes it once.
    void Read(const QString &text, bool indexed = true);

    Scope Whole() const { return {0, m_text.size()}; }
    // GetElementXml within the scope: the first occurrence, tags included;
    // an empty scope when absent.
    Scope Child(const QString &name, Scope scope) const;
    // GetElementValue, GetElementDate and GetElementBoolean within the scope.
    QString Value(const QString &name,
                  Scope scope,
                  bool applyAsteriskOption = false,
                  bool removeAsterisks = false) const;
    QDateTime Date(const QString &name, Scope scope) const;
    // The day of a date text other than the usual date in digits, as read
    // last: the elements of one reply mostly share such a date (the time of
    // the response), whose reading through local time costs more than the
    // rest of the element. Good for one reply only.
    struct DayMemo
    {
        QString text;
        QDate day;
    };
    // The day of Date (invalid when Date is): a date field keeps no more,
    // and the usual date in digits is read without a local time made for it;
    // a text the memo holds is not read again.
    QDate Day(const QString &name, Scope scope, DayMemo *memo = nullptr) const;
    bool Boolean(const QString &name, Scope scope, bool defaultValue) const;
    // The scope's own text.
    QString Text(Scope scope) const { return m_text.mid(scope.begin, scope.end - scope.begin); }

private:
    struct Tag
    {
        qsizetype at;     // the "<"
        qsizetype after;  // past the ">"
        qsizetype name;   // first character of the name
        qsizetype length; // of the name
        bool closing;
        // The name's key (NameKey), and the next tag whose key falls in the
        // same bucket, in text order (-1: none).
        quint32 key = 0;
        int next = -1;
    };
    // A key of an ASCII name in any letter case, and of whether it closes
    // (equal names, equal keys):
    // a value is found by following the tags of its key's bucket instead of
    // comparing its name with every tag before it (a response asks for forty).
    static quint32 NameKey(QStringView name, bool closing);
    static constexpr int Buckets = 64;
    // The first tag of each bucket (-1: none).
    static std::size_t BucketOf(quint32 key) { return (key * 2654435761u) >> 26; }
    int FirstOfBucket(quint32 key) const { return m_firstOfBucket[BucketOf(key)]; }
    // The first tag from the given one on with the key and the name.
    int Following(int tag, quint32 key, const QString &name) const;
    enum class Found { Element, Absent, Unsure };
    struct Located
    {
        Found found = Found::Unsure;
        Scope element;
        // The text between the tags, when no tag stands there.
        Scope inner = {-1, -1};
    };
    // The first element of the name in the scope, as the searches find it;
    // Unsure when only the searches can tell.
    Located Locate(const QString &name, Scope scope) const;
    // The value of a located element, or Null when only the search of the
    // element's own text can tell.
    QString LeafValue(const QString &name, const Located &located) const;
    bool SameName(const Tag &tag, const QString &name) const;
    bool PrefixedFormMayStand(const QString &name, Scope scope) const;

    QString m_text;
    bool m_indexed = false;
    std::vector<Tag> m_tags;
    std::array<int, Buckets> m_firstOfBucket;
    std::vector<qsizetype> m_colons;
};

} // namespace Quarn
