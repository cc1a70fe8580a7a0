/*
 * Supplies the chip groups, rate-name lists and certification codes, partly built in and partly
 * read from support files. The chip groups are filters over the chip table, evaluated once before
 * main. The file readers share one path: open_support_file, then section_items, then a conversion,
 * with every problem they detect raised as support_file_error. read_support_files and
 * _read_certification_codes gather their results in locals and assign members last, so a failure
 * leaves the earlier values in place.
 */
#include "catalogue/chip_classification.h"

#include "catalogue/chip_table.h"

#include "wifi_auto_test/baselib/config_txt.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QVector>

#include <algorithm>
#include <memory>

namespace {

// "<mode> Mcs<first>_<fmt>" ... "<mode> Mcs<last>_<fmt>" (fmt empty: "<mode> Mcs<n>").
QStringList mcs_range(const QString &mode, int first, int last, const QString &fmt = QString())
{
    // Both ends are included, so 0 to 7 gives eight names; first greater than last gives an empty
    // list.
    QStringList out;
    for (int n = first; n <= last; ++n) {
        QString name = QStringLiteral("%1 Mcs%2").arg(mode).arg(n);
        if (!fmt.isEmpty()) name += QLatin1Char('_') + fmt;
        out << name;
    }
    return out;
}

QStringList ofdm_names(const QString &mode)
{
    QStringList out;
    for (const char *r : {"6M", "9M", "12M", "18M", "24M", "36M", "48M", "54M"})
        out << mode + QLatin1Char(' ') + QLatin1String(r);
    return out;
}

// Twenty names: four 11b, eight 11g and eight 11n. The 2.4 GHz transmit and receive lists both
// start with them.
QStringList wifi4_names()
{
    return QStringList{"11b 1M", "11b 2M", "11b 5.5M", "11b 11M"} + ofdm_names("11g") +
           mcs_range("11n", 0, 7);
}

// 5 GHz / 6 GHz lists: the eight 11a rates, 11n MCS 0-7, then the 11ax and 11ac runs.
QStringList five_g_names(int hesu_last, const QString &multi_fmt, int multi_last, int vht_last)
{
    // The order of the runs is the order of the list. With (7, "Hetb", 7, 7) the lengths are 8 + 8
    // + 8 + 3 + 8 + 8 = 43 names; Heer always stops at MCS 2.
    return ofdm_names("11a") + mcs_range("11n", 0, 7) + mcs_range("11ax", 0, hesu_last, "Hesu") +
           mcs_range("11ax", 0, 2, "Heer") + mcs_range("11ax", 0, multi_last, multi_fmt) +
           mcs_range("11ac", 0, vht_last, "vht");
}

// Keys are lower case and carry no mode, such as "mcs3_hesu", unlike the rate names with their
// "Mcs3_Hesu". QMap lookups are case-sensitive, so a caller has to use this spelling.
QMap<QString, int> he_sig_a1_defaults()
{
    QMap<QString, int> out;
    for (const char *fmt : {"hesu", "hetb"}) {
        // The value grows by 8 per MCS and stops growing at 7: MCS 3 gives 2121735 + 24 = 2121759,
        // while 7, 8 and 9 all give 2121791.
        for (int n = 0; n <= 9; ++n)
            out.insert(QStringLiteral("mcs%1_%2").arg(n).arg(QLatin1String(fmt)), 2121735 + 8 * qMin(n, 7));
    }
    out.insert(QStringLiteral("mcs0_heer"), 2121735);
    // The heer entries do not follow the loop's formula: MCS 1 and 2 share one value.
    out.insert(QStringLiteral("mcs1_heer"), 2121743);
    out.insert(QStringLiteral("mcs2_heer"), 2121743);
    return out;
}

// ---- reading the support files through the INI reader ------------------------------------

QString quoted(const QString &s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

// Opens one support file with the INI reader. A file that is missing or unreadable, or
// whose syntax the reader rejects, raises support_file_error naming the file.
std::unique_ptr<config_txt> open_support_file(const QString &path, userlog *log)
{
    // Probing first gives a missing file, a directory or a file without read permission its own
    // message, instead of whatever the INI reader would report.
    QFile probe(path);
    if (!QFileInfo(path).isFile() || !probe.open(QIODevice::ReadOnly)) {
        throw support_file_error(
            QStringLiteral("The support file %1 is missing or cannot be read: the RF test "
                           "tool cannot start without it.")
                .arg(quoted(path))
                .toStdString());
    }
    probe.close();
    try {
        // The caller owns the reader. Its exceptions are rethrown as support_file_error with the
        // path added, so callers handle one type and the user learns which file is at fault.
        return std::make_unique<config_txt>(log, path);
    } catch (const std::exception &e) {
        throw support_file_error(QStringLiteral("The support file %1 cannot be read: %2")
                                     .arg(quoted(path), QString::fromUtf8(e.what()))
                                     .toStdString());
    }
}

// Entries of one section in file order; a missing section raises support_file_error.
QVector<QPair<QString, QString>> section_items(config_txt &cfg, const QString &path, const QString &section)
{
    // Checked separately so that a missing section and an unreadable one give different messages.
    if (!cfg.get_sections().contains(section)) {
        throw support_file_error(QStringLiteral("Section [%1] is missing from the support file %2.")
                                     .arg(section, quoted(path))
                                     .toStdString());
    }
    QVector<QPair<QString, QString>> out;
    try {
        const ini::Items items = cfg.get_items(section);
        for (const auto &item : items) out.append({item.first, item.second});
    } catch (const std::exception &e) {
        throw support_file_error(QStringLiteral("Section [%1] of the support file %2 cannot be read: %3")
                                     .arg(section, quoted(path), QString::fromUtf8(e.what()))
                                     .toStdString());
    }
    return out;
}

// A decimal integer (optional sign) or nothing.
bool parse_decimal(const QString &text, int *value)
{
    // Surrounding blanks are allowed: " -12 " gives -12. On an early return *value is left
    // untouched, so callers should rely on the result only when this returns true.
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        // isDigit() also accepts digits of other scripts, hence the limit to ASCII. A sign counts
        // only as the first character, so "1-2" and "0x10" are rejected here.
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && (c == '+' || c == '-'))) return false;
    }
    // toInt catches what the character check lets through: a lone sign, and numbers outside the
    // int range such as 2147483648.
    bool ok = false;
    *value = t.toInt(&ok, 10);
    return ok;
}

}  // namespace

// ---- chips -------------------------------------------------------------------------------

namespace {
using chip_table::Row;
bool has(const Row &r, const char *radio) { return r.has_radio(QLatin1String(radio)); }

// chip_dic: one record per row, by chip name. The radios and bands are the row's (bands in
// lower case here); Bluetooth and 802.15.4 work in 2.4 GHz only: that is the band of a chip
// without Wi-Fi.
QVector<ordered_table<chip_record>::entry> chip_records()
{
    QVector<ordered_table<chip_record>::entry> out;
    for (const Row &r : chip_table::rows()) {
        QStringList bands;
        // Lower case applies only to the records. The group filters further down ask the row
        // itself and use "5G" and "6G".
        for (const QString &b : r.wifi_bands) bands << b.toLower();
        if (bands.isEmpty()) bands << QStringLiteral("2.4g");
        out.append({r.name, chip_record{r.family->rf_generation, r.radios, bands, r.obw, r.format}});
    }
    // Sorts by name, so chip_dic runs in a different order from support_chips, which keeps the
    // table's order.
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return out;
}
}  // namespace

// The chips and their groups are views of the chip table, in its (the chip selector's) order.
const QStringList Chip_classification::support_chips =
    chip_table::chips_where([](const Row &) { return true; });
// Like the other lists here, this is filled during static initialisation. chips_where therefore
// must not depend on a static object of another source file, whose construction order is not fixed
// relative to this one.
const QStringList Chip_classification::chip_wo_bt_ble_manual = chip_table::chips_where(
    [](const Row &r) { return !has(r, "bt") && !has(r, "ble42") && !has(r, "ble50"); });
const QStringList Chip_classification::chip_wi_wifi_bt_ble42_manual =
    chip_table::chips_where([](const Row &r) { return has(r, "wifi") && has(r, "bt") && has(r, "ble42"); });
const QStringList Chip_classification::chip_wi_wifi_ble50_manual =
    chip_table::chips_where([](const Row &r) { return has(r, "wifi") && has(r, "ble50"); });
const QStringList Chip_classification::chip_wo_wifi_wi_ble50_manual =
    chip_table::chips_where([](const Row &r) { return !has(r, "wifi") && has(r, "ble50"); });
const QStringList Chip_classification::chip_wi_zigbee_manual =
    chip_table::chips_where([](const Row &r) { return has(r, "zigbee"); });
const QStringList Chip_classification::chip_11n_20_only_manual =
    chip_table::chips_where([](const Row &r) { return r.family->wifi_20m_only; });
const QStringList Chip_classification::chip_support_11ax_20_manual =
    chip_table::chips_where([](const Row &r) { return r.wifi_11ax; });
const QStringList Chip_classification::chip_wi_ble50_manual =
    chip_table::chips_where([](const Row &r) { return has(r, "ble50"); });
// This list and the next split the ble50 chips by the family's ble50_old_form flag: a chip with
// ble50 is in exactly one of them.
const QStringList Chip_classification::chip_wi_ble50_old_manual =
    chip_table::chips_where([](const Row &r) { return has(r, "ble50") && r.family->ble50_old_form; });
const QStringList Chip_classification::chip_wi_ble50_new_manual =
    chip_table::chips_where([](const Row &r) { return has(r, "ble50") && !r.family->ble50_old_form; });
const QStringList Chip_classification::chip_support_uart_only_manual =
    chip_table::chips_where([](const Row &r) { return r.uart_only; });
const QStringList Chip_classification::chip_old_sdk_manual =
    chip_table::chips_where([](const Row &r) { return r.family->old_sdk; });
const QStringList Chip_classification::chip_wi_ble42_manual =
    chip_table::chips_where([](const Row &r) { return has(r, "ble42"); });
// 2.4 and 5 GHz on one chain; 2.4 and 5 GHz with two chains; 6 GHz (which comes with two chains).
const QStringList Chip_classification::chip_support_wifi6_2g4_5g_manual =
    chip_table::chips_where([](const Row &r) { return r.has_band(QStringLiteral("5G")) && !r.wifi_mimo; });
// Together with the list before it this divides the 5G chips by wifi_mimo, so a chip cannot be in
// both.
const QStringList Chip_classification::chip_support_wifi6_2g4_5g_mimo_manual =
    chip_table::chips_where([](const Row &r) { return r.has_band(QStringLiteral("5G")) && r.wifi_mimo; });
// Not exclusive with the 5 GHz list above: a two-chain chip with both bands appears in both.
const QStringList Chip_classification::chip_support_wifi6_6g_mimo_manual =
    chip_table::chips_where([](const Row &r) { return r.has_band(QStringLiteral("6G")) && r.wifi_mimo; });

const ordered_table<chip_record> Chip_classification::chip_dic(QStringLiteral("chip_dic"), chip_records());

// ---- other fixed choices -------------------------------------------------------------------

const QStringList Chip_classification::support_baud_rate = {"74880", "115200", "138240", "custom"};
const QStringList Chip_classification::freq_band = {"2.4G", "5G", "6G"};
const QStringList Chip_classification::support_chain_sel = {"C0", "C1", "MIMO"};

// ---- rate-name lists -----------------------------------------------------------------------

const QStringList Chip_classification::support_rate_wifi4 = wifi4_names();
// Transmit and receive differ only in the last run, Hetb here and Hemu in the receive list. Both
// hold 20 + 10 + 3 + 10 = 43 names.
const QStringList Chip_classification::support_tx_rate_wifi6 =
    wifi4_names() + mcs_range("11ax", 0, 9, "Hesu") + mcs_range("11ax", 0, 2, "Heer") +
    mcs_range("11ax", 0, 9, "Hetb");
const QStringList Chip_classification::support_rx_rate_wifi6 =
    wifi4_names() + mcs_range("11ax", 0, 9, "Hesu") + mcs_range("11ax", 0, 2, "Heer") +
    mcs_range("11ax", 0, 9, "Hemu");

// The builtin lists are constants that read_support_files does not touch; it replaces the support
// lists of similar names instead.
const QStringList Chip_classification::builtin_tx_rate_5g_wifi6 = five_g_names(7, "Hetb", 7, 7);
const QStringList Chip_classification::builtin_rx_rate_5g_wifi6 = five_g_names(7, "Hemu", 7, 7);
// The tav6a lists go further in MCS: 8 + 8 + 12 + 3 + 10 + 10 = 51 names.
const QStringList Chip_classification::builtin_tx_rate_5g_wifi6_tav6a = five_g_names(11, "Hetb", 9, 9);
const QStringList Chip_classification::builtin_rx_rate_5g_wifi6_tav6a = five_g_names(11, "Hemu", 9, 9);
const QStringList Chip_classification::builtin_tx_rate_6g_wifi6_tav6a = five_g_names(11, "Hetb", 9, 9);
// The one list whose Hemu run reaches MCS 11, which makes it 53 names long.
const QStringList Chip_classification::builtin_rx_rate_6g_wifi6_tav6a = five_g_names(11, "Hemu", 11, 9);

// The order is fixed: read_support_files assigns the lists by position, so moving a section here
// means moving its index there too.
const QStringList Chip_classification::support_rate_sections = {
    "support_tx_rate_5g_wifi6",       "support_rx_rate_5g_wifi6",       "support_tx_rate_5g_wifi6_tav6a",
    "support_rx_rate_5g_wifi6_tav6a", "support_tx_rate_6g_wifi6_tav6a", "support_rx_rate_6g_wifi6_tav6a"};

// ---- 11ax defaults -------------------------------------------------------------------------

const QMap<QString, int> Chip_classification::he_sig_a1_default_dic = he_sig_a1_defaults();

// ---- paths ---------------------------------------------------------------------------------

const QString Chip_classification::config_path = QStringLiteral("./config");
// Like the other paths here it is relative, so it resolves against the working directory of the
// process, not the folder of the program.
const QString Chip_classification::bin_path = QStringLiteral("./Bin");
const QString Chip_classification::config_power_limit_file =
    QStringLiteral("./config/PowerLimitConfig/CountryCodeConfig.txt");
const QString Chip_classification::config_support_wifi_rate_file =
    QStringLiteral("./config/RFSupportConfig/RFSupportRateConfig.txt");
const QString Chip_classification::config_support_wifi_chan_file =
    QStringLiteral("./config/RFSupportConfig/RFSupportChanConfig.txt");

// ---- object --------------------------------------------------------------------------------

Chip_classification::Chip_classification(userlog *log)
    : bin_type_dic{{"Default", 0}, {"SRRC", 1}, {"FCC", 2}, {"CE", 3},
                   {"NCC", 4},     {"KCC", 5},  {"MIC", 6}, {"IC", 7}},
      bin_code_dic{{0, "Default"}, {1, "SRRC"}, {2, "FCC"}, {3, "CE"},
                   {4, "NCC"},     {5, "KCC"},  {6, "MIC"}, {7, "IC"}},
      cfg_log(log)
{}

namespace {
// One section of the rate file: every entry's comma-separated names, in file order.
QStringList rate_names(config_txt &cfg, const QString &path, const QString &section)
{
    QStringList rates;
    // Only the values count; the entry names merely have to be there. A section may spread its
    // rates over several entries, which are joined in file order.
    for (const auto &kv : section_items(cfg, path, section)) {
        // Blanks around a name are dropped, but empty pieces stay: "a,,b" gives three names, the
        // middle one empty.
        for (const QString &piece : kv.second.split(QLatin1Char(','))) rates << piece.trimmed();
    }
    return rates;
}
}  // namespace

// Opens the file anew and returns a single section without changing any member. For all six
// sections read_support_files is cheaper.
QStringList Chip_classification::_read_wifi_support_rate(const QString &section) const
{
    auto cfg = open_support_file(config_support_wifi_rate_file, cfg_log);
    return rate_names(*cfg, config_support_wifi_rate_file, section);
}

// Returns the number as it stands in the file; its range is not checked. A missing entry raises an
// error and does not fall back to a default.
int Chip_classification::_read_wifi_support_chan() const
{
    const QString &path = config_support_wifi_chan_file;
    auto cfg = open_support_file(path, cfg_log);
    const auto items = section_items(*cfg, path, QStringLiteral("RemoveFCC"));
    for (const auto &kv : items) {
        // The name is compared with case, and the first match decides, since the loop returns from
        // there.
        if (kv.first != QLatin1String("flag")) continue;
        int flag = 0;
        if (!parse_decimal(kv.second, &flag)) {
            throw support_file_error(
                QStringLiteral("The entry \"flag\" of section [RemoveFCC] in the support file %1 "
                               "must be a decimal integer, not \"%2\".")
                    .arg(quoted(path), kv.second)
                    .toStdString());
        }
        return flag;
    }
    throw support_file_error(
        QStringLiteral("The entry \"flag\" of section [RemoveFCC] is missing from the support file %1.")
            .arg(quoted(path))
            .toStdString());
}

// Replaces the six support lists from the rate file and returns the flag from the channel file.
int Chip_classification::read_support_files()
{
    // The rate file is read once for all six lists: it is part of every console start.
    auto cfg = open_support_file(config_support_wifi_rate_file, cfg_log);
    QVector<QStringList> lists;
    for (const QString &section : support_rate_sections)
        lists << rate_names(*cfg, config_support_wifi_rate_file, section);
    // Read before the first assignment because it can throw. Up to here only locals have changed,
    // so a broken channel file cannot leave the new rate lists half installed.
    const int flag = _read_wifi_support_chan();
    support_tx_rate_5g_wifi6 = lists[0];
    support_rx_rate_5g_wifi6 = lists[1];
    support_tx_rate_5g_wifi6_tav6a = lists[2];
    support_rx_rate_5g_wifi6_tav6a = lists[3];
    support_tx_rate_6g_wifi6_tav6a = lists[4];
    support_rx_rate_6g_wifi6_tav6a = lists[5];
    return flag;
}

// Merges the file into the present codes rather than replacing them: a known name or code gets the
// file's value, a new one is added, and the rest stay.
void Chip_classification::_read_certification_codes(const QString &path)
{
    auto cfg = open_support_file(path, cfg_log);
    const auto types = section_items(*cfg, path, QStringLiteral("Bin_type_dic"));
    const auto codes = section_items(*cfg, path, QStringLiteral("Bin_code_dic"));
    // Builds the exception and leaves the throw to the caller. It holds path by reference, which
    // is fine as it is used only within this method.
    auto bad_code = [&path](const QString &section, const QString &text) {
        return support_file_error(
            QStringLiteral("Section [%1] of %2: \"%3\" is not a decimal certification code.")
                .arg(section, quoted(path), text)
                .toStdString());
    };
    // Work on copies, so that a bad code in either section leaves both maps as they were.
    QMap<QString, int> new_types = bin_type_dic;
    QMap<int, QString> new_codes = bin_code_dic;
    for (const auto &kv : types) {
        int code = 0;
        if (!parse_decimal(kv.second, &code)) throw bad_code(QStringLiteral("Bin_type_dic"), kv.second);
        new_types.insert(kv.first, code);
    }
    // Here the number is the entry name and the text its value, the reverse of Bin_type_dic. The
    // two sections are merged independently, so a new certification needs a line in each to be
    // found both ways.
    for (const auto &kv : codes) {
        int code = 0;
        if (!parse_decimal(kv.first, &code)) throw bad_code(QStringLiteral("Bin_code_dic"), kv.first);
        // The key is the parsed number, so "2" and "+2" mean the same code and the later entry
        // wins.
        new_codes.insert(code, kv.second);
    }
    // From here on nothing is left to parse, so both maps change together.
    bin_type_dic = new_types;
    bin_code_dic = new_codes;
}
