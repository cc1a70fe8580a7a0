/*
 * Holds the lookup tables for Wi-Fi and Bluetooth rate names and the helpers that turn a rate name
 * into an index, a parameter set, a register address or a list of names. Each table is built on
 * the first call of its function and then stays unchanged; put fills it and records the order in
 * which keys were added. The index from ratedic ties the parts together: test_para and rate2addr
 * branch on its ranges, and rate_bps_dict_data is keyed by the same numbers. The number parsers at
 * the end either return nothing or throw on text that is not wholly a number.
 */
#include "wifi_auto_test/wifi_lib/rfglobal.h"

#include "wifi_auto_test/baselib/userlog.h"

namespace rfglobal {
namespace detail {
namespace {

// A repeated key gets the new value but keeps its first place in the order, so the order list
// never holds a key twice.
template <typename K, typename V> void put(TableData<K, V> &t, const K &k, const V &v)
{
    if (!t.map.contains(k)) t.order.append(k);
    t.map.insert(k, v);
}

// mcs(7, "_40") gives "mcs7_40"; the suffix must match the table keys exactly, including case.
QString mcs(int n, const char *suffix = "")
{
    return QStringLiteral("mcs%1%2").arg(n).arg(QLatin1String(suffix));
}

}  // namespace

// Several names share one index, because bandwidth and guard interval are not part of it, so an
// index cannot be turned back into one name. Indices below 8 are 11b and 8..15 are OFDM; test_para
// and rate2addr rely on these limits.
const TableData<QString, int> &ratedic_data()
{
    static const TableData<QString, int> t = [] {
        TableData<QString, int> d;
        const QStringList b = {"1m", "2m", "5.5m", "11m"};
        for (int i = 0; i < 4; ++i) put(d, b[i], i);
        put(d, QStringLiteral("2ml"), 1);
        put(d, QStringLiteral("5.5ml"), 2);
        put(d, QStringLiteral("11ml"), 3);
        // The "s" names sit 4 above their "l" partners (2ml is 1, 2ms is 5), and the plain names
        // equal the "l" ones.
        put(d, QStringLiteral("2ms"), 5);
        put(d, QStringLiteral("5.5ms"), 6);
        put(d, QStringLiteral("11ms"), 7);
        // OFDM: the 4-bit RATE code of the SIGNAL field.
        const QStringList ofdm = {"6m", "9m", "12m", "18m", "24m", "36m", "48m", "54m"};
        // Paired with the names by position: 6m gets 11 and 54m gets 12.
        const int ofdm_idx[] = {11, 15, 10, 14, 9, 13, 8, 12};
        for (int i = 0; i < 8; ++i) put(d, ofdm[i], ofdm_idx[i]);
        // The suffix does not change the index: mcs7, mcs7_40 and mcs7r are all 23.
        for (const char *suf : {"", "_40", "_sgi", "_40_sgi", "r"})
            for (int n = 0; n < 8; ++n) put(d, mcs(n, suf), 16 + n);
        // Not a plain run: lr0 to lr5 reuse indices of the mcs names, while 25 and 26 belong to
        // lr6 and lr7 alone.
        const int lr_idx[] = {16, 17, 18, 19, 21, 22, 25, 26};
        for (int n = 0; n < 8; ++n) put(d, QStringLiteral("lr%1").arg(n), lr_idx[n]);
        put(d, QStringLiteral("test"), 23);
        // HE names take 32..43 whatever their bandwidth, and the VHT names below take 48..57.
        for (const char *suf : {"_hesu", "_hesu_40", "_hesu_80", "_hesu_160"})
            for (int n = 0; n < 12; ++n) put(d, mcs(n, suf), 32 + n);
        for (int n = 0; n < 3; ++n) put(d, mcs(n, "_heer"), 32 + n);
        for (int n = 0; n < 12; ++n) put(d, mcs(n, "_hemu"), 32 + n);
        for (const char *suf : {"_hetb", "_hetb_40", "_hetb_80", "_hetb_160"})
            for (int n = 0; n < 12; ++n) put(d, mcs(n, suf), 32 + n);
        for (const char *suf : {"_vht", "_vht_20", "_vht_40", "_vht_80", "_vht_160"})
            for (int n = 0; n < 10; ++n) put(d, mcs(n, suf), 48 + n);
        return d;
    }();
    return t;
}

// The names differ from those of ratedic: lr0..lr7 and the mcs names ending in "r" have no mode
// here, while the tone and Bluetooth names appear only here. A name found in one table therefore
// need not be in the other.
const TableData<QString, QString> &rate_mode_dic_data()
{
    static const TableData<QString, QString> t = [] {
        TableData<QString, QString> d;
        auto mode = [&d](const QString &sym, const char *m) { put(d, sym, QString::fromLatin1(m)); };
        for (const char *s : {"1m", "2m", "5.5m", "11m", "2ml", "5.5ml", "11ml", "2ms", "5.5ms", "11ms"})
            mode(QString::fromLatin1(s), "11b");
        for (const char *s : {"6m", "9m", "12m", "18m", "24m", "36m", "48m", "54m"})
            mode(QString::fromLatin1(s), "11g");
        for (int n = 0; n < 8; ++n) mode(mcs(n), "11n_20");
        for (int n = 0; n < 8; ++n) mode(mcs(n, "_sgi"), "11n_20");
        mode(QStringLiteral("test"), "11n_20");
        for (int n = 0; n < 8; ++n) mode(mcs(n, "_40"), "11n_40");
        for (int n = 0; n < 8; ++n) mode(mcs(n, "_40_sgi"), "11n_40");
        for (const char *suf : {"_hesu", "_hesu_40", "_hesu_80", "_hesu_160"})
            for (int n = 0; n < 12; ++n) mode(mcs(n, suf), "11ax");
        for (int n = 0; n < 3; ++n) mode(mcs(n, "_heer"), "11ax");
        for (int n = 0; n < 12; ++n) mode(mcs(n, "_hemu"), "11ax");
        for (int n = 0; n < 12; ++n) mode(mcs(n, "_hetb"), "11ax");
        for (const char *suf : {"_vht", "_vht_40", "_vht_80", "_vht_160"})
            for (int n = 0; n < 10; ++n) mode(mcs(n, suf), "11ac");
        // Separate keys from the "_vht" names above, since lookups are case-sensitive; these run
        // to mcs11, the lower-case ones to mcs9.
        for (const char *suf : {"_VHT20", "_VHT40", "_VHT80", "_VHT160"})
            for (int n = 0; n < 12; ++n) mode(mcs(n, suf), "11ac");
        mode(QStringLiteral("tone"), "sin_wave");
        // Builds 27 names, rate by packet type by pattern, such as "1M_DH1_1010".
        for (const char *rate : {"1M_", "2M_", "3M_"})
            for (const char *pkt : {"DH1_", "DH3_", "DH5_"})
                for (const char *pat : {"1010", "00001111", "prbs9"})
                    mode(QString::fromLatin1(rate) + QLatin1String(pkt) + QLatin1String(pat), "bt");
        for (const char *pre : {"LE_", "LE_1M_", "LE_2M_"})
            for (const char *pat : {"1010", "00001111", "prbs9"})
                mode(QString::fromLatin1(pre) + QLatin1String(pat), "bt");
        for (const char *pre : {"LE_S8_", "LE_S2_"})
            for (const char *pat : {"1111", "1010", "00001111", "prbs9"})
                mode(QString::fromLatin1(pre) + QLatin1String(pat), "bt");
        return d;
    }();
    return t;
}

// Values are in Mbit/s: 1m is 1 and mcs7 is 65.
const TableData<QString, double> &tx_rate_bps_dic_data()
{
    static const TableData<QString, double> t = [] {
        TableData<QString, double> d;
        // Pairs names and values by position, so there must be at least as many names as values.
        auto row = [&d](const QStringList &syms, std::initializer_list<double> vals) {
            int i = 0;
            for (double v : vals) put(d, syms[i++], v);
        };
        // The length of the value list decides the highest MCS. "_vht" has nine values and ends at
        // mcs8, while "_vht_40" has ten and reaches mcs9.
        auto mcs_row = [&d](const char *suf, std::initializer_list<double> vals) {
            int n = 0;
            for (double v : vals) put(d, mcs(n++, suf), v);
        };
        row({"1m", "2m", "5.5m", "11m"}, {1, 2, 5.5, 11});
        row({"6m", "9m", "12m", "18m", "24m", "36m", "48m", "54m"}, {6, 9, 12, 18, 24, 36, 48, 54});
        mcs_row("", {6.5, 13, 19.5, 26, 39, 52, 58.5, 65});
        mcs_row("_40", {13.5, 27, 40.5, 54, 81, 108, 121.5, 135});
        mcs_row("_vht", {6.5, 13, 19.5, 26, 39, 52, 58.5, 65, 78});
        mcs_row("_vht_20", {6.5, 13, 19.5, 26, 39, 52, 58.5, 65, 78});
        mcs_row("_vht_40", {13.5, 27, 40.5, 54, 81, 108, 121.5, 135, 162, 180});
        mcs_row("_vht_80", {29.3, 58.5, 87.8, 117, 175.5, 234, 263.3, 292.5, 351, 390});
        mcs_row("_vht_160", {58.5, 117, 175.5, 234, 351, 468, 526.5, 585, 702, 780});
        mcs_row("_hesu", {8.6, 17.2, 25.8, 34.4, 51.6, 68.8, 77.4, 86, 103.2, 114.7, 129, 143.4});
        mcs_row("_hesu_40", {17.2, 34.4, 51.6, 68.8, 103.2, 137.6, 154.8, 172, 206.5, 229.4, 258, 286.8});
        mcs_row("_hesu_80", {36, 72.1, 108.1, 144.1, 216.2, 288.2, 324.3, 360.3, 432.4, 480.4, 540.5, 600.5});
        mcs_row("_hesu_160",
                {72.1, 144.2, 216.2, 288.2, 432.4, 576.5, 648.5, 720.6, 864.8, 960.8, 1081, 1201});
        mcs_row("_heer", {3.6, 7.3, 10.9});
        mcs_row("_heer_20", {3.6, 7.3, 10.9});
        mcs_row("_heer_40", {7.3, 14.6, 21.9});
        mcs_row("_heer_80", {15, 30, 45});
        mcs_row("_heer_160", {30, 60, 90});
        return d;
    }();
    return t;
}

// Keyed by the ratedic index, in Mbit/s. As the index carries no bandwidth, the value is the 20
// MHz one: mcs7_40 has index 23 and finds 65 here, while the table by name gives 135. HE entries
// end at index 41, which is mcs9, and the VHT indices have no entry.
const TableData<int, double> &rate_bps_dict_data()
{
    static const TableData<int, double> t = [] {
        TableData<int, double> d;
        const std::initializer_list<std::pair<int, double>> rows = {
            {0, 1},      {4, 1},      {1, 2},      {5, 2},      {2, 5.5},     {6, 5.5},    {3, 11},
            {7, 11},     {11, 6},     {15, 9},     {10, 12},    {14, 18},     {9, 24},     {13, 36},
            {8, 48},     {12, 54},    {16, 6.5},   {17, 13},    {18, 19.5},   {19, 26},    {20, 39},
            {21, 52},    {22, 58.5},  {23, 65},    {32, 8.6},   {33, 17.21},  {34, 25.81}, {35, 34.41},
            {36, 51.62}, {37, 68.82}, {38, 77.43}, {39, 86.03}, {40, 103.24}, {41, 114.71}};
        for (const auto &r : rows) put(d, r.first, r.second);
        return d;
    }();
    return t;
}

const TableData<QString, int> &rateCalibrationDic_data()
{
    static const TableData<QString, int> t = [] {
        TableData<QString, int> d;
        const char *syms[] = {"1m",  "2m",  "5.5m", "11m", "6m",  "9m",
                              "12m", "18m", "24m",  "36m", "48m", "54m"};
        int i = 0;
        // Integer division puts two neighbouring rates in one slot: 1m and 2m get 0, 48m and 54m
        // get 5. The mcs names go on with 6..9 and their "_40" forms with 10..13, so reordering
        // the names would move rates to other slots.
        for (const char *s : syms) put(d, QString::fromLatin1(s), i++ / 2);
        for (int n = 0; n < 8; ++n) put(d, mcs(n), 6 + n / 2);
        for (int n = 0; n < 8; ++n) put(d, mcs(n, "_40"), 10 + n / 2);
        return d;
    }();
    return t;
}

// The legacy values are the rate in units of 500 kbit/s: 5.5m is 11 and 54m is 108. The mcs names
// start at 128, above all of these, so the two groups cannot collide.
const TableData<QString, int> &RTL_rate_index_dic_data()
{
    static const TableData<QString, int> t = [] {
        TableData<QString, int> d;
        const std::initializer_list<std::pair<const char *, int>> rows = {
            {"1m", 2},   {"2m", 4},   {"5.5m", 11}, {"11m", 22}, {"6m", 12},  {"9m", 18},
            {"12m", 24}, {"18m", 36}, {"24m", 48},  {"36m", 72}, {"48m", 96}, {"54m", 108}};
        for (const auto &r : rows) put(d, QString::fromLatin1(r.first), r.second);
        for (int n = 0; n < 8; ++n) put(d, mcs(n), 128 + n);
        return d;
    }();
    return t;
}

}  // namespace detail

// An unknown name gives -1, which no table entry uses, so callers can test for it. The match is
// exact, and the hint is logged only when a log is given.
int ratecheck(const QString &rate_sym, userlog *log)
{
    const auto &m = ratedic.map();
    auto it = m.constFind(rate_sym);
    if (it != m.constEnd()) return it.value();
    if (log) {
        log->warn(QStringLiteral("Rate error, only rate available:"));
        log->warn(QStringLiteral("1m,2m,2ms,2ml,5.5m,5.5ms,5.5ml,11m,11ms,11ml,"));
        log->warn(QStringLiteral("6m,9m,12m,18m,24m,36m,48m,54m,mcs0-7"));
    }
    return -1;
}

namespace {

QStringList range_syms(const char *suffix)
{
    QStringList out;
    for (int n = 0; n < 8; ++n) out << detail::mcs(n, suffix);
    return out;
}

QStringList ofdm_syms() { return {"6m", "9m", "12m", "18m", "24m", "36m", "48m", "54m"}; }

QStringList lr_syms()
{
    QStringList out;
    for (int n = 0; n < 8; ++n) out << QStringLiteral("lr%1").arg(n);
    return out;
}

// The single symbols get_ratelst accepts as they are (67 of them).
const QStringList &single_syms()
{
    static const QStringList s = [] {
        QStringList l = {"1m", "2m", "2ms", "2ml", "5.5m", "5.5ms", "5.5ml", "11m", "11ms", "11ml"};
        l << ofdm_syms() << range_syms("") << range_syms("_40") << range_syms("_sgi") << range_syms("_40_sgi")
          << range_syms("r") << lr_syms() << QStringLiteral("test");
        return l;
    }();
    return s;
}

// Leaves out 2m, 5.5m and 11m, whose indices the "l" names already cover.
QStringList ab_syms()
{
    QStringList l = {"1m", "2ms", "2ml", "5.5ms", "5.5ml", "11ms", "11ml"};
    l << ofdm_syms();
    return l;
}

}  // namespace

QStringList get_ratelst(const QStringList &ratelst, const QString &rx_rate_option, userlog *log,
                        report::Sink &sink)
{
    QStringList out;
    // With an option set, entries are neither checked nor expanded: "mcs0" with "_40" becomes
    // "mcs0_40", and a group name such as "a" just gets the suffix too.
    if (!rx_rate_option.isEmpty()) {
        for (const QString &r : ratelst) out << r + rx_rate_option;
    } else {
        for (const QString &r : ratelst) {
            if (single_syms().contains(r)) {
                out << r;
            } else if (r == QLatin1String("a")) {
                out << ofdm_syms();
            } else if (r == QLatin1String("b")) {
                out << QStringList{"1m", "2ms", "2ml", "5.5ms", "5.5ml", "11ms", "11ml"} << lr_syms();
            } else if (r == QLatin1String("bl")) {
                out << QStringList{"1m", "2ml", "5.5ml", "11ml"};
            } else if (r == QLatin1String("n")) {
                out << range_syms("");
            } else if (r == QLatin1String("40m")) {
                out << range_syms("_40");
            } else if (r == QLatin1String("rifs")) {
                out << range_syms("r");
            } else if (r == QLatin1String("ab")) {
                // Assigns where the shorter groups append, so results of earlier entries are
                // replaced: {"n", "ab"} ends as the ab list alone, while {"ab", "n"} holds both.
                // "abn" behaves the same way.
                out = ab_syms();
            } else if (r == QLatin1String("abn")) {
                out = ab_syms() + range_syms("");
            } else if (log) {
                // An unknown entry adds nothing and the rest of the list still counts; without a
                // log it is skipped silently.
                log->warn(QStringLiteral("ratelst has unknown rate"));
            }
        }
    }
    sink.note(logging::to_text(out));
    return out;
}

// Only mcs0_40 to mcs7_40 give (1, 2). Other names, including "mcs7_40_sgi" and the HE and VHT
// ones, give (0, 0).
QPair<int, int> get_cbw40(const QString &rate)
{
    if (range_syms("_40").contains(rate)) return qMakePair(1, 2);
    return qMakePair(0, 0);
}

std::optional<int> chan2freq(int chan, report::Sink &sink)
{
    // 2.4 GHz channels lie 5 MHz apart, so channel 1 is 2412 and channel 13 is 2472. Channel 14
    // breaks the pattern: the formula would give 2477 instead of 2484.
    if (chan >= 1 && chan <= 13) return 2407 + 5 * chan;
    if (chan == 14) return 2484;
    sink.note(QStringLiteral("fail to find channel freq!"));
    return std::nullopt;
}

// The rate class sets the length of the list: three entries for 11b, five for OFDM, nine from
// index 16 up. Code that reads the list by position must know the class. para_set has no effect
// for 11b, and elsewhere an unrecognised one selects the last list of its class.
QVariantList test_para(const QString &para_set, const QString &rate)
{
    const int idx = ratedic.at(rate);
    if (idx < 8) return {QStringLiteral("7_taps"), QStringLiteral("off"), QStringLiteral("std_tx_gac")};
    const bool is_default = para_set == QLatin1String("default");
    const bool is_normal = para_set == QLatin1String("normal");
    const bool is_better = para_set == QLatin1String("better");
    if (idx < 16) {
        if (is_default) return {"sym_by_sym", "raw_long", "on", "long_train", "off"};
        if (is_normal) return {"sym_by_sym", "raw_long", "on", "long_train", "on"};
        if (is_better) return {"sym_by_sym", "2nd_ord", "on", "long_train", "on"};
        return {"sym_by_sym", "raw_full", "on", "full_packet", "on"};
    }
    // Across these four lists only the fifth, seventh and last entries change.
    if (is_default) return {"EWC", "nxn", 1, 1, 0, 1, 0, "auto_detect", "ltf"};
    if (is_normal) return {"EWC", "nxn", 1, 1, 1, 1, 0, "auto_detect", "ltf_sig"};
    if (is_better) return {"EWC", "nxn", 1, 1, 1, 1, 0, "auto_detect", "full"};
    return {"EWC", "nxn", 1, 1, 1, 1, 1, "auto_detect", "full"};
}

quint32 rate2addr(const QString &rate_sym)
{
    int idx = ratedic.at(rate_sym);
    // Reverses the order within each group of four, 0 with 3 and 1 with 2, likewise 4..7. So 1m,
    // index 0, becomes 3 and gives 0x60000510, while 6m keeps index 11 and gives 0x60000530. Names
    // that share an index share the address.
    if (idx < 8) idx ^= 3;
    return 0x60000504u + 4u * static_cast<quint32>(idx);
}

// Accepts surrounding blanks, one sign and, in base 16, one 0x prefix: " -0x1F " gives -31. A sign
// or prefix with no digits after it gives nothing.
std::optional<qint64> parse_int(const QString &text, int base)
{
    QString t = text.trimmed();
    bool neg = false;
    if (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-'))) {
        neg = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    if (base == 16 && (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X"))))
        t.remove(0, 2);
    if (t.isEmpty()) return std::nullopt;
    // Checked by hand because toLongLong takes a sign of its own, which would let "+-5" through.
    // The limit of 127 refuses non-ASCII digits that isDigit accepts.
    for (QChar c : t) {
        const bool ok =
            base == 16 ? (c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
                       : (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        if (!ok || c.unicode() > 127) return std::nullopt;
    }
    bool ok = false;
    // Overflow gives nothing. The sign is already off here, so the smallest 64-bit value, whose
    // magnitude does not fit, is refused as well.
    const qint64 v = t.toLongLong(&ok, base);
    if (!ok) return std::nullopt;
    return neg ? -v : v;
}

}  // namespace rfglobal

// Throws where parse_int returns nothing, and the result must fit an int: "3000000000" and "0x10"
// both fail. The message quotes the text untrimmed, with `what` naming the field.
int rfglobal::parse_dec(const QString &text, const QString &what)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    if (!ok) throw conversion_error(QStringLiteral("%1: \"%2\" is not a decimal number").arg(what, text));
    return v;
}
