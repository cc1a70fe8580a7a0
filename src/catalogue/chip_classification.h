// Chip_classification: which chip of the TAV family has which radios, bands, bandwidths and
// rates, and the console's fixed tables: chip, baud, band and chain choices, the Wi-Fi rate
// name lists, the 11ax defaults, the certification code maps and the configuration paths.
// Every console pane decides its behaviour by exact-text membership of the chosen chip name
// in the groups below. The chip list, the groups and chip_dic are views of the chip table
// (chip_table.h), computed from its columns in its order; they hold no chip fact of their own.
// GUI-free: the console window carries one of these.
#pragma once

#include "catalogue/text_table.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <stdexcept>

class userlog;

// A support file (or a section or entry of it) the console cannot start without.
class support_file_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Descriptive record of one chip (its chip table row's generation, radios, bands, bandwidths
// and formats). A chip without Wi-Fi (TAV7A) has no obw and no format: those lists are empty.
struct chip_record {
    int rf_generation = 0;
    QStringList mode;
    QStringList freq_band;
    QStringList obw;
    QStringList format;
};

class Chip_classification {
public:
    // Builds the catalogue with the built-in rate lists (the support files are read later,
    // by read_support_files). `log` (not owned, may be null) becomes cfg_log.
    explicit Chip_classification(userlog *log = nullptr);
    virtual ~Chip_classification() = default;

    // ---- chips ---------------------------------------------------------------------------
    static const QStringList support_chips;  // order of the chip selector
    static const QStringList chip_wo_bt_ble_manual;
    static const QStringList chip_wi_wifi_bt_ble42_manual;
    static const QStringList chip_wi_wifi_ble50_manual;
    static const QStringList chip_wo_wifi_wi_ble50_manual;
    static const QStringList chip_wi_zigbee_manual;
    static const QStringList chip_11n_20_only_manual;
    static const QStringList chip_support_11ax_20_manual;
    static const QStringList chip_wi_ble50_manual;
    static const QStringList chip_wi_ble50_old_manual;
    static const QStringList chip_wi_ble50_new_manual;
    static const QStringList chip_support_uart_only_manual;
    static const QStringList chip_old_sdk_manual;
    static const QStringList chip_wi_ble42_manual;
    static const QStringList chip_support_wifi6_2g4_5g_manual;
    static const QStringList chip_support_wifi6_2g4_5g_mimo_manual;
    static const QStringList chip_support_wifi6_6g_mimo_manual;
    static const ordered_table<chip_record> chip_dic;  // by chip name

    // ---- other fixed choices ---------------------------------------------------------------
    static const QStringList support_baud_rate;  // "74880", "115200", "138240", "custom"
    static const QStringList freq_band;          // "2.4G", "5G", "6G"
    static const QStringList support_chain_sel;  // "C0", "C1", "MIMO"

    // ---- Wi-Fi rate-name lists ---------------------------------------------------------------
    static const QStringList support_rate_wifi4;     // 20
    static const QStringList support_tx_rate_wifi6;  // 43
    static const QStringList support_rx_rate_wifi6;  // 43
    // Built-in values of the six lists that the support rate file replaces at start-up.
    static const QStringList builtin_tx_rate_5g_wifi6;        // 43
    static const QStringList builtin_rx_rate_5g_wifi6;        // 43
    static const QStringList builtin_tx_rate_5g_wifi6_tav6a;  // 51
    static const QStringList builtin_rx_rate_5g_wifi6_tav6a;  // 51
    static const QStringList builtin_tx_rate_6g_wifi6_tav6a;  // 51
    static const QStringList builtin_rx_rate_6g_wifi6_tav6a;  // 53
    // The six section names, in the order they are read.
    static const QStringList support_rate_sections;

    QStringList support_tx_rate_5g_wifi6 = builtin_tx_rate_5g_wifi6;
    QStringList support_rx_rate_5g_wifi6 = builtin_rx_rate_5g_wifi6;
    QStringList support_tx_rate_5g_wifi6_tav6a = builtin_tx_rate_5g_wifi6_tav6a;
    QStringList support_rx_rate_5g_wifi6_tav6a = builtin_rx_rate_5g_wifi6_tav6a;
    QStringList support_tx_rate_6g_wifi6_tav6a = builtin_tx_rate_6g_wifi6_tav6a;
    QStringList support_rx_rate_6g_wifi6_tav6a = builtin_rx_rate_6g_wifi6_tav6a;

    // ---- 11ax defaults -----------------------------------------------------------------------
    static const QMap<QString, int> he_sig_a1_default_dic;  // rate symbol -> HE-SIG-A1 word
    int he_sig_a2_default = 16384;                          // 0x4000
    int nominal_pe = 16;
    int giltf_num = 1;
    int ru_allocation_tb = 61;

    // ---- certification codes (extended from the country code file) ------------------------
    QMap<QString, int> bin_type_dic;  // name -> code
    QMap<int, QString> bin_code_dic;  // code -> name

    // ---- paths, relative to the working directory -----------------------------------------------
    static const QString config_path;
    static const QString bin_path;
    static const QString config_power_limit_file;
    static const QString config_support_wifi_rate_file;
    static const QString config_support_wifi_chan_file;

    // ---- support files --------------------------------------------------------------------------
    // Rate names of one section of the support rate file: the values of all its entries in
    // file order, split at every comma, each piece trimmed (an empty piece stays).
    // Raises support_file_error when the file or the section is missing.
    QStringList
    _read_wifi_support_rate(const QString &section = QStringLiteral("support_tx_rate_5g_wifi6")) const;
    // The 2.4 GHz channel removal flag: entry "flag" of section "RemoveFCC" of the support
    // channel file, a decimal integer. Raises support_file_error when the file, section or
    // entry is missing or the flag is not a decimal integer.
    int _read_wifi_support_chan() const;
    // Start-up step: replaces the six rate lists from the support rate file (in the order of
    // support_rate_sections) and returns the removal flag. Nothing is replaced unless every
    // section and the flag could be read.
    int read_support_files();

    // Adds the entries of the country code file to bin_type_dic (section "Bin_type_dic",
    // name = decimal code) and bin_code_dic (section "Bin_code_dic", decimal code = name).
    // Raises support_file_error when the file or a section is missing or a code is not a
    // decimal integer; the maps are then left as they were. `path` names another copy of the
    // file (the command line reads the one beside its executable, wherever it is started).
    void _read_certification_codes(const QString &path = config_power_limit_file);

    // Whether a chip belongs to a group: plain exact-text membership.
    static bool in_group(const QStringList &group, const QString &chip) { return group.contains(chip); }
    // RF generation of a chip (lookup_error for a name not in chip_dic).
    static int rf_generation(const QString &chip) { return chip_dic.at(chip).rf_generation; }

    // Logger handed to the INI reader (not owned). Without one the reader makes its own default
    // logger for every file it opens, so the window sets its own here once it has one.
    userlog *cfg_log = nullptr;
};
