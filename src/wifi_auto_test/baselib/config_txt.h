// config_txt: reader of the INI-style configuration text files under ./config and ./help.
//
// File syntax:
//   - a line whose first non-blank character is '#' or ';' is a comment (no end-of-line comments);
//   - "[name]" opens a section (name kept with its case; text after ']' ignored); "[DEFAULT]" opens
//     the default section, whose keys are visible in every section;
//   - "key = value" or "key: value" (split at the first '=' or ':'), both trimmed; keys lower-cased;
//   - a line indented deeper than its key line continues the value (joined with '\n'); empty lines
//     inside a value stay, trailing ones are dropped;
//   - a repeated section or key in one file, or a key before any section, fails the read at once;
//     other unreadable lines fail the read after the whole file has been scanned;
//   - values read through get_items expand "%%" to '%' and "%(name)s" to another key's value (same
//     section or DEFAULT), up to 10 levels deep and up to 64 KiB per expanded value; any other '%'
//     fails the read of that section.
#pragma once

#include "wifi_auto_test/baselib/report.h"
#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <stdexcept>
#include <string>

class QIODevice;
class QTextStream;
class userlog;

namespace ini {

// A small insertion-ordered map: callers rely on the file order of sections and keys. A hash of
// the positions keeps lookups constant-time so that files with tens of thousands of keys or
// sections read in linear time.
template <typename V> class OrderedMap {
public:
    using Item = QPair<QString, V>;
    using const_iterator = typename QVector<Item>::const_iterator;

    bool contains(const QString &key) const { return index_.contains(key); }
    int indexOf(const QString &key) const { return index_.value(key, -1); }
    // Value for `key`, or `fallback` when the key is absent.
    V value(const QString &key, const V &fallback = V()) const
    {
        const int i = indexOf(key);
        return i >= 0 ? items_[i].second : fallback;
    }
    // Throws std::out_of_range when the key is absent.
    const V &at(const QString &key) const
    {
        const int i = indexOf(key);
        if (i < 0) throw std::out_of_range("no such key: " + key.toStdString());
        return items_[i].second;
    }
    // Replaces the value in place (the key keeps its position) or appends a new key at the end.
    void insert(const QString &key, const V &v)
    {
        const int i = indexOf(key);
        if (i >= 0)
            items_[i].second = v;
        else
            append(key, v);
    }
    // Reference to the value of `key`, appending a default value first when absent.
    V &operator[](const QString &key)
    {
        int i = indexOf(key);
        if (i < 0) i = append(key, V());
        return items_[i].second;
    }
    bool remove(const QString &key)
    {
        const int i = indexOf(key);
        if (i < 0) return false;
        items_.remove(i);
        index_.remove(key);
        for (int j = i; j < items_.size(); ++j) index_[items_[j].first] = j;
        return true;
    }
    QStringList keys() const
    {
        QStringList k;
        k.reserve(items_.size());
        for (const Item &it : items_) k << it.first;
        return k;
    }
    QVector<V> values() const
    {
        QVector<V> v;
        v.reserve(items_.size());
        for (const Item &it : items_) v << it.second;
        return v;
    }
    int size() const { return items_.size(); }
    bool isEmpty() const { return items_.isEmpty(); }
    void clear()
    {
        items_.clear();
        index_.clear();
    }
    const_iterator begin() const { return items_.cbegin(); }
    const_iterator end() const { return items_.cend(); }
    const QVector<Item> &items() const { return items_; }
    bool operator==(const OrderedMap &o) const { return items_ == o.items_; }
    bool operator!=(const OrderedMap &o) const { return !(*this == o); }

private:
    int append(const QString &key, const V &v)
    {
        items_.append(Item(key, v));
        index_.insert(key, items_.size() - 1);
        return items_.size() - 1;
    }

    QVector<Item> items_;
    QHash<QString, int> index_;
};

using Items = OrderedMap<QString>;  // key -> value text
using Content = OrderedMap<Items>;  // section name -> its items

// Every failure of the reader derives from this one.
class ConfigError : public std::runtime_error {
public:
    explicit ConfigError(const QString &what) : std::runtime_error(what.toStdString()) {}
};

// Lookup of a section that was never read.
class NoSectionError : public ConfigError {
public:
    explicit NoSectionError(const QString &section)
        : ConfigError(QStringLiteral("No section: '%1'").arg(section)), section(section)
    {}
    QString section;
};

// A syntax error in a file; `file` and `line` (1-based) name the first offending line.
class ParseError : public ConfigError {
public:
    ParseError(const QString &what, const QString &file, int line) : ConfigError(what), file(file), line(line)
    {}
    QString file;
    int line;
};

// A value that cannot be expanded (lone '%', unknown reference, references nested too deep).
class InterpolationError : public ConfigError {
public:
    explicit InterpolationError(const QString &what) : ConfigError(what) {}
};

}  // namespace ini

class config_txt {
public:
    // `log` is not owned; without one a default logger is made (a failure to make it is noted on
    // `sink` and the reader goes on without). A missing or unreadable `file_name` is skipped
    // silently. Throws ini::ParseError for a file with a syntax error.
    explicit config_txt(userlog *log = nullptr, const QString &file_name = QString(),
                        report::Sink &sink = report::null_sink());
    explicit config_txt(const QString &file_name) : config_txt(nullptr, file_name) {}
    ~config_txt();
    config_txt(const config_txt &) = delete;
    config_txt &operator=(const config_txt &) = delete;

    userlog *log = nullptr;

    // Reads one more file and merges it: new sections and keys are added, repeated keys take the
    // new value. A file that does not exist or cannot be opened leaves the content unchanged.
    // A file with a syntax error throws ini::ParseError and leaves the content unchanged.
    void read_file(const QString &file_name);

    QStringList get_sections() const;
    // Keys of the section in file order, then the DEFAULT keys the section does not set.
    QStringList get_options(const QString &section) const;
    // Expanded values: DEFAULT keys first (overridden by the section's values), then the section's
    // other keys in file order. Throws NoSectionError or InterpolationError (also when all the
    // values together expand past kMaxExpansionWork characters, however small each one is).
    ini::Items get_items(const QString &section) const;
    // Every section (file order) with its get_items map.
    ini::Content get_file_content() const;
    ini::Content read_config_setting() const { return get_file_content(); }
    // Sets `option` (stored lower-cased) in an existing section or in "DEFAULT". Throws
    // NoSectionError for an unknown section, InterpolationError for a value with a lone '%'.
    void setOptionValue(const QString &section, const QString &option, const QString &value);
    // Writes the raw content back in the file syntax.
    void write(QTextStream &file) const;
    void write(QIODevice &file) const;

    // The DEFAULT section's raw keys and the raw (unexpanded) sections, for callers that need them.
    const ini::Items &defaults() const { return defaults_; }
    const ini::Content &raw_sections() const { return sections_; }

    static const QString default_section;  // "DEFAULT"
    // Bound of the substitution work of one get_items / get_file_content call, in characters
    // copied: a file built to expand (thousands of keys each expanding to the limit of one value)
    // fails at once instead of stalling the start-up for seconds and gigabytes.
    static constexpr qint64 kMaxExpansionWork = 8 * 1024 * 1024;

private:
    // `work` counts the characters copied by every substitution of one get_items or
    // get_file_content call (at every level); past kMaxExpansionWork the call fails.
    QString expand(const QString &option, const QString &value, const ini::Items &scope,
                   const QString &section, int depth, qint64 &work) const;
    ini::Items expand_section(const QString &section, qint64 &work) const;
    ini::Items merged_scope(const QString &section) const;
    // The file that last set `option` in `section` (or in DEFAULT), for error messages.
    QString origin(const QString &section, const QString &option) const;

    std::unique_ptr<userlog> own_log_;
    ini::Items defaults_;
    ini::Content sections_;
    QHash<QString, QString> origins_;  // "section\nkey" -> file that set it
};
