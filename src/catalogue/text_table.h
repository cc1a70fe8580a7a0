// text_table: a fixed, ordered table from a name to a text (or number) value. The selectors
// are filled in table order, so the order of construction is kept; a lookup of a name the
// table lacks raises lookup_error naming the table and the name.
#pragma once

#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <initializer_list>
#include <stdexcept>

class lookup_error : public std::out_of_range {
public:
    lookup_error(const QString &table, const QString &key);
    const QString &table() const { return table_; }
    const QString &key() const { return key_; }

private:
    QString table_;
    QString key_;
};

template <typename V> class ordered_table {
public:
    using entry = QPair<QString, V>;

    ordered_table(const QString &name, std::initializer_list<entry> entries) : name_(name)
    {
        for (const entry &e : entries) insert(e.first, e.second);
    }
    ordered_table(const QString &name, const QVector<entry> &entries) : name_(name)
    {
        for (const entry &e : entries) insert(e.first, e.second);
    }

    // Adds a name at the end, or replaces the value of a name already there (keeping its place).
    void insert(const QString &key, const V &value)
    {
        auto it = index_.constFind(key);
        if (it != index_.constEnd()) {
            entries_[*it].second = value;
            return;
        }
        index_.insert(key, entries_.size());
        entries_.append(entry(key, value));
    }

    // Value of a name; raises lookup_error when the table lacks it.
    const V &at(const QString &key) const
    {
        auto it = index_.constFind(key);
        if (it == index_.constEnd()) throw lookup_error(name_, key);
        return entries_[*it].second;
    }
    const V &operator[](const QString &key) const { return at(key); }
    V value(const QString &key, const V &fallback = V()) const
    {
        auto it = index_.constFind(key);
        return it == index_.constEnd() ? fallback : entries_[*it].second;
    }
    bool contains(const QString &key) const { return index_.contains(key); }

    QStringList keys() const
    {
        QStringList out;
        out.reserve(entries_.size());
        for (const entry &e : entries_) out << e.first;
        return out;
    }
    QVector<V> values() const
    {
        QVector<V> out;
        out.reserve(entries_.size());
        for (const entry &e : entries_) out << e.second;
        return out;
    }
    int size() const { return entries_.size(); }
    const QString &name() const { return name_; }

    typename QVector<entry>::const_iterator begin() const { return entries_.cbegin(); }
    typename QVector<entry>::const_iterator end() const { return entries_.cend(); }

private:
    QString name_;
    QVector<entry> entries_;
    QHash<QString, int> index_;
};

using text_table = ordered_table<QString>;
