#pragma once

#include "store/KeyedCollection.h"

#include <QString>

#include <utility>
#include <vector>

namespace Quarn {

// The lists of the server documents, which hold values rather than stored
// records: items in the order added, each under the key it was given when
// added (a prefix and the number of items held before it), reached by key
// (any letter case) or by position from 1, with the errors of every keyed list.
template<typename T>
class KeyedList
{
public:
    explicit KeyedList(QString keyPrefix)
        : m_keyPrefix(std::move(keyPrefix))
    {}

    int Count() const { return static_cast<int>(m_items.size()); }
    bool Exists(const QString &key) const { return Find(key) >= 0; }

    T &Item(int position) { return m_items[Index(position)].second; }
    const T &Item(int position) const { return m_items[Index(position)].second; }
    T &Item(const QString &key) { return m_items[Index(key)].second; }
    const T &Item(const QString &key) const { return m_items[Index(key)].second; }
    QString Key(int position) const { return m_items[Index(position)].first; }

    void Clear() { m_items.clear(); }

    // Returns the key the item was given.
    QString Add(T item)
    {
        // Nothing is ever removed singly, so the count never repeats a key.
        QString key = m_keyPrefix + QString::number(m_items.size());
        m_items.emplace_back(key, std::move(item));
        return key;
    }

    // The items in order, without their keys.
    std::vector<T> Items() const
    {
        std::vector<T> items;
        items.reserve(m_items.size());
        for (const auto &entry : m_items)
            items.push_back(entry.second);
        return items;
    }

private:
    int Find(const QString &key) const
    {
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i].first.compare(key, Qt::CaseInsensitive) == 0)
                return static_cast<int>(i);
        }
        return -1;
    }

    std::size_t Index(const QString &key) const
    {
        const int found = Find(key);
        if (found < 0)
            throw CollectionKeyError();
        return static_cast<std::size_t>(found);
    }

    std::size_t Index(int position) const
    {
        if (position < 1 || position > Count())
            throw CollectionPositionError();
        return static_cast<std::size_t>(position - 1);
    }

    QString m_keyPrefix;
    std::vector<std::pair<QString, T>> m_items;
};

} // namespace Quarn
