// rfglobal: the rate tables of the DUT command library and the small operations on rates
// and 2.4 GHz channels. Every table is constant, built on first use and shared read-only.
//
//   rfglobal::ratedic.at("mcs7")            -> 23 (throws rfglobal::lookup_error if absent)
//   rfglobal::rate_mode_dic.value("54m")    -> "11g"
//   rfglobal::tx_rate_bps_dic.at("mcs7_40") -> 135.0
//   rfglobal::rate_bps_dict.at(23)          -> 65.0 (keyed by rate index)
#pragma once

#include "wifi_auto_test/baselib/report.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

class userlog;

namespace rfglobal {

// A table has no entry for the key asked for. `key` names the missing symbol.
class lookup_error : public std::runtime_error {
public:
    lookup_error(const QString &table, const QString &key)
        : std::runtime_error(("'" + key + "' is not in " + table).toStdString()), table(table), key(key)
    {}
    QString table;
    QString key;
};

// A token list too short for the position an accessor reads.
class index_error : public std::runtime_error {
public:
    explicit index_error(const QString &msg) : std::runtime_error(msg.toStdString()) {}
};

// A token (or an answer) that is not the number it must be.
class conversion_error : public std::runtime_error {
public:
    explicit conversion_error(const QString &msg) : std::runtime_error(msg.toStdString()) {}
};

// Any other failure of a DUT operation (bad argument, DUT that never finishes, ...).
class command_error : public std::runtime_error {
public:
    explicit command_error(const QString &msg) : std::runtime_error(msg.toStdString()) {}
};

// A decimal number in an answer token (surrounding blanks allowed); conversion_error naming
// `what` otherwise.
int parse_dec(const QString &text, const QString &what);

namespace detail {
template <typename K, typename V> struct TableData {
    QHash<K, V> map;
    QList<K> order;  // keys in the order the table lists them
};
inline QString key_text(const QString &k) { return k; }
inline QString key_text(int k) { return QString::number(k); }
}  // namespace detail

// A constant lookup table. Constant-initialised, so it is usable from any static initialiser.
template <typename K, typename V> class Table {
public:
    using Data = detail::TableData<K, V>;
    using Source = const Data &(*)();
    constexpr Table(const char *name, Source src) : name_(name), src_(src) {}

    // The value for `key`; lookup_error naming the key when it is absent.
    V at(const K &key) const
    {
        const auto &m = src_().map;
        auto it = m.constFind(key);
        if (it == m.constEnd()) throw lookup_error(QString::fromLatin1(name_), detail::key_text(key));
        return it.value();
    }
    V operator[](const K &key) const { return at(key); }
    V value(const K &key, const V &def = V()) const { return src_().map.value(key, def); }
    bool contains(const K &key) const { return src_().map.contains(key); }
    int size() const { return src_().order.size(); }
    // Keys in table order.
    const QList<K> &keys() const { return src_().order; }
    const QHash<K, V> &map() const { return src_().map; }
    const char *name() const { return name_; }

private:
    const char *name_;
    Source src_;
};

namespace detail {
const TableData<QString, int> &ratedic_data();
const TableData<QString, QString> &rate_mode_dic_data();
const TableData<QString, double> &tx_rate_bps_dic_data();
const TableData<int, double> &rate_bps_dict_data();
const TableData<QString, int> &rateCalibrationDic_data();
const TableData<QString, int> &RTL_rate_index_dic_data();
}  // namespace detail

// Rate symbol -> rate index the firmware takes (228 symbols).
inline constexpr Table<QString, int> ratedic{"ratedic", &detail::ratedic_data};
// Rate symbol -> 802.11 mode text ("11b", "11g", "11n_20", "11n_40", "11ax", "11ac",
// "sin_wave", "bt"); 259 symbols.
inline constexpr Table<QString, QString> rate_mode_dic{"rate_mode_dic", &detail::rate_mode_dic_data};
// Rate symbol -> PHY bit rate in Mbit/s (139 symbols).
inline constexpr Table<QString, double> tx_rate_bps_dic{"tx_rate_bps_dic", &detail::tx_rate_bps_dic_data};
// Rate index -> PHY bit rate in Mbit/s.
inline constexpr Table<int, double> rate_bps_dict{"rate_bps_dict", &detail::rate_bps_dict_data};
// Rate symbol -> calibration rate index 0..13.
inline constexpr Table<QString, int> rateCalibrationDic{"rateCalibrationDic",
                                                        &detail::rateCalibrationDic_data};
// Rate symbol -> reference receiver rate code (500 kbit/s units; HT as 128 + MCS).
inline constexpr Table<QString, int> RTL_rate_index_dic{"RTL_rate_index_dic",
                                                        &detail::RTL_rate_index_dic_data};

// Rate index of a symbol; an unknown symbol logs three warnings and gives -1 (never throws).
int ratecheck(const QString &rate_sym, userlog *log);

// Expands rate names and group letters ("a", "b", "bl", "n", "40m", "rifs", "ab", "abn")
// into rate symbols; with a non-empty rx_rate_option every entry gets the option appended.
// Notes the result on `sink`.
QStringList get_ratelst(const QStringList &ratelst, const QString &rx_rate_option, userlog *log,
                        report::Sink &sink = report::null_sink());

// (1, 2) for "mcs0_40".."mcs7_40", else (0, 0).
QPair<int, int> get_cbw40(const QString &rate);

// Centre frequency in MHz of 2.4 GHz channel 1..14; otherwise notes
// "fail to find channel freq!" on `sink` and gives nothing.
std::optional<int> chan2freq(int chan, report::Sink &sink = report::null_sink());

// Analyser parameter list for a rate family and a parameter set.
QVariantList test_para(const QString &para_set = QStringLiteral("default"),
                       const QString &rate = QStringLiteral("mcs7"));

// Register address of a rate: 0x60000504 + 4 * index (index below 8 exclusive-or 3).
// lookup_error for a symbol that ratedic lacks.
quint32 rate2addr(const QString &rate_sym);

// A whole number written the way the DUT writes it: surrounding white space allowed, an
// optional sign, and for base 16 an optional "0x"/"0X" prefix. Nothing when the text is not
// such a number (or does not fit in 64 bits).
std::optional<qint64> parse_int(const QString &text, int base);

}  // namespace rfglobal
