/*
 * Holds the chip facts as one constant table and answers lookups over it. The rows are listed
 * once, each pointing at the shared record of its firmware generation, and the result is kept for
 * the whole run. The lookup functions walk the table from the top and compare names exactly. A
 * name or generation number that is not found gives a default row or kNoFamily instead of an
 * error, so a caller that must tell the difference has to ask has().
 */
#include "catalogue/chip_table.h"

#include <algorithm>

namespace chip_table {

namespace {

// ---- generations ---------------------------------------------------------------------------------

// clang-format off
constexpr Family kGen1{.rf_generation = 1, .old_sdk = true, .wifi_20m_only = true,
                       .wifi_tests = true, .legacy_tx = true};
// TAV2A and TAV2B share this record although only TAV2A has Bluetooth: the radios belong to the
// row, not to the generation.
constexpr Family kGen2{.rf_generation = 2,
                       .wifi_tests = true, .cbw40_command = true};
constexpr Family kGen3{.rf_generation = 3,
                       .wifi_tests = true, .cbw40_command = true,
                       .ble50_old_form = true};
// TAV4A and TAV4B share this record, he_tx_set included, while only TAV4A's row sets wifi_11ax.
// Whether a chip offers 11ax must therefore be read from its row.
constexpr Family kGen4{.rf_generation = 4,
                       .wifi_tests = true, .cbw40_command = true, .he_tx_set = true, .he_station_id = true};
// band_switch is set in this generation alone. TAV6A in kGen6 has a 5 GHz band too but leaves it
// unset, so a 5 GHz band does not imply the switch command.
constexpr Family kGen5{.rf_generation = 5,
                       .wifi_tests = true, .cbw40_command = true, .band_switch = true, .he_tx_set = true,
                       .he_station_id = true, .freq_channel_5g = true};
constexpr Family kGen6{.rf_generation = 6,
                       .wifi_tests = true, .tx_rx_config = true, .he_station_id = true,
                       .freq_channel_5g = true, .freq_channel_6g = true};
constexpr Family kGen7{.rf_generation = 7};  // Bluetooth and 802.15.4 only
// clang-format on

constexpr const Family *kFamilies[] = {&kGen1, &kGen2, &kGen3, &kGen4, &kGen5, &kGen6, &kGen7};

// ---- chips, in the chip selector's order ------------------------------------------------------

// The oldest two share one ROM loader, are written uncompressed without an MD5 check and, like
// TAV2A, talk over a UART only. The power limit tool makes images for the chips with a
// generator; the TAV2B name stands for two revisions with one block layout. TAV6A has no flash
// loader and no test firmware download.
QVector<Row> build()
{
    // Designated initialisers must follow the declaration order of Row, so a new column goes at
    // the same place in both. A column left out takes Row's default: TAV3A gets a rom_flash_block
    // of 0x4000, while TAV1A overrides it with 0x1000. The order of the rows matters as well,
    // because default_wifi_test_chip() takes the first one and the name lists follow it.
    return {
        // clang-format off
        // Each row: name and generation; boot ROM and loader; download; radios; console and
        // commands; PHY init data images; certification push.
        {.name = "TAV1A", .family = &kGen1,
         .rom_id = 0x1A01, .loader = "TAV1A", .rom_flash_block = 0x1000, .boot_offset = 0x0,
         .flashed_uncompressed = true, .md5_check = false, .test_firmware_address = 0,
         .radios = {"wifi"}, .wifi_bands = {"2.4G"}, .obw = {"20m"}, .format = {"11b/g/n"},
         .uart_only = true, .temp_sensor = false},
        {.name = "TAV1B", .family = &kGen1,
         .rom_id = 0x1B01, .loader = "TAV1A", .rom_flash_block = 0x1000, .boot_offset = 0x0,
         .flashed_uncompressed = true, .md5_check = false, .flash_mode = "dout", .test_firmware_address = 0,
         .radios = {"wifi"}, .wifi_bands = {"2.4G"}, .obw = {"20m"}, .format = {"11b/g/n"},
         .uart_only = true},
        {.name = "TAV2A", .family = &kGen2,
         .rom_id = 0x2A01, .loader = "TAV2A", .boot_offset = 0x1000,
         .tool_window_uncompressed = true, .test_firmware_address = 0x1000,
         .radios = {"wifi", "bt", "ble42"}, .wifi_bands = {"2.4G"}, .obw = {"20m", "40m"}, .format = {"11b/g/n"},
         .uart_only = true, .temp_sensor = false,
         .power_limit_names = {"TAV2A"}, .phy_generator = PhyGenerator::tav2a, .power_limit_menu_rank = 0,
         .cert_push = CertPush::tav2a, .limit_switch = LimitSwitch::fcc_limit_set_en},
        {.name = "TAV2B", .family = &kGen2,
         .rom_id = 0x2B01, .loader = "TAV2B", .boot_offset = 0x1000,
         .test_firmware_address = 0x1000,
         .radios = {"wifi"}, .wifi_bands = {"2.4G"}, .obw = {"20m", "40m"}, .format = {"11b/g/n"},
         .power_limit_names = {"TAV2B_ECO0", "TAV2B_ECO1"}, .phy_generator = PhyGenerator::tav4a,
         .power_limit_menu_rank = 1,
         .cert_push = CertPush::shared},
        {.name = "TAV3A", .family = &kGen3,
         .rom_id = 0x3A01, .loader = "TAV3A", .boot_offset = 0x0,
         .test_firmware_address = 0,
         .radios = {"wifi", "ble50"}, .wifi_bands = {"2.4G"}, .obw = {"20m", "40m"}, .format = {"11b/g/n"},
         .power_limit_names = {"TAV3A"}, .phy_generator = PhyGenerator::tav4a, .power_limit_menu_rank = 2,
         .cert_push = CertPush::shared, .limit_switch = LimitSwitch::fcc_limit_set_en_tav3a},
        {.name = "TAV3B", .family = &kGen3,
         .rom_id = 0x3B01, .loader = "TAV3B", .boot_offset = 0x0,
         .test_firmware_address = 0,
         .radios = {"wifi", "ble50"}, .wifi_bands = {"2.4G"}, .obw = {"20m", "40m"}, .format = {"11b/g/n"},
         .power_limit_names = {"TAV3B"}, .phy_generator = PhyGenerator::tav4a, .power_limit_menu_rank = 3,
         .cert_push = CertPush::shared},
        {.name = "TAV4A", .family = &kGen4,
         .rom_id = 0x4A01, .loader = "TAV4A", .boot_offset = 0x0,
         .test_firmware_address = 0,
         .radios = {"wifi", "ble50", "zigbee"}, .wifi_bands = {"2.4G"}, .wifi_11ax = true,
         .obw = {"20m", "40m"}, .format = {"11b/g/n/ax"},
         .power_limit_names = {"TAV4A"}, .phy_generator = PhyGenerator::tav4a, .power_limit_menu_rank = 5,
         .cert_push = CertPush::tav4a},
        {.name = "TAV7A", .family = &kGen7,
         .rom_id = 0x7A01, .loader = "TAV7A", .boot_offset = 0x0,
         .test_firmware_address = 0,
         .radios = {"ble50", "zigbee"}},
        // Listed before TAV4A in the power limit tool; its sheets have 20 MHz limits only.
        {.name = "TAV4B", .family = &kGen4,
         .rom_id = 0x4B01, .loader = "TAV4B", .boot_offset = 0x0,
         .test_firmware_address = 0,
         .radios = {"wifi", "ble50"}, .wifi_bands = {"2.4G"}, .obw = {"20m"}, .format = {"11b/g/n"},
         .power_limit_names = {"TAV4B"}, .phy_generator = PhyGenerator::tav4a, .power_limit_menu_rank = 4,
         .phy_40m_limits = false,
         .cert_push = CertPush::shared},
        {.name = "TAV5A", .family = &kGen5,
         .rom_id = 0x5A01, .loader = "TAV5A", .boot_offset = 0x2000,
         .test_firmware_address = 0x2000,
         .radios = {"wifi", "ble50", "zigbee"}, .wifi_bands = {"2.4G", "5G"}, .wifi_11ax = true,
         .obw = {"20m", "40m"}, .format = {"11b/g/n/ax"},
         .power_limit_names = {"TAV5A"}, .phy_block_size = 256, .phy_generator = PhyGenerator::tav5a,
         .power_limit_menu_rank = 6,
         .cert_push = CertPush::tav5a, .wide_flash_read = true},
        {.name = "TAV6A", .family = &kGen6,
         .rom_id = 0x6A01, .boot_offset = 0x0,
         .radios = {"wifi", "ble50", "zigbee"}, .wifi_bands = {"2.4G", "5G", "6G"}, .wifi_mimo = true,
         .wifi_11ax = true, .obw = {"20m", "40m", "80m", "160m"}, .format = {"11b/g/n/ac/ax"}},
        // clang-format on
    };
}

}  // namespace

const QVector<Row> &rows()
{
    // A function-local static is built on the first call, once even with several threads. Static
    // objects of other source files can therefore use the table while they are being initialised.
    // It is never changed afterwards, so references and pointers to its rows stay valid.
    static const QVector<Row> table = build();
    return table;
}

// The comparison is case-sensitive: "TAV2A" is found, "tav2a" is not.
bool has(const QString &chip)
{
    for (const Row &r : rows())
        if (r.name == chip) return true;
    return false;
}

// Returns a reference to a constant that lives for the whole run, so callers may keep it. Number 0
// matches no entry of kFamilies and also ends at kNoFamily.
const Family &family(int rf_generation)
{
    for (const Family *f : kFamilies)
        if (f->rf_generation == rf_generation) return *f;
    return kNoFamily;
}

// Searches the tool names first: "TAV2B_ECO0" and "TAV2B_ECO1" both lead to the TAV2B row.
Row row_of_power_limit_name(const QString &name)
{
    for (const Row &r : rows())
        if (r.power_limit_names.contains(name)) return r;
    // The plain name "TAV2B" is in no power_limit_names list and is found here by chip name. An
    // unknown name yields a default row that carries it.
    return row(name);
}

QStringList power_limit_chips()
{
    QStringList out;
    // Appending a list adds its elements one by one, so TAV2B contributes two names and a chip
    // with an empty list none.
    for (const Row &r : rows()) out << r.power_limit_names;
    return out;
}

QStringList power_limit_menu()
{
    // Pointers avoid copying whole rows for the sort; they stay valid because the table does not
    // change.
    QVector<const Row *> listed;
    // A chip needs both a rank and at least one tool name to be listed; TAV1A, with rank -1 and no
    // names, has neither.
    for (const Row &r : rows())
        if (r.power_limit_menu_rank >= 0 && !r.power_limit_names.isEmpty()) listed << &r;
    // Ranks may have gaps, and the stable sort keeps table order for equal ones. TAV4B (rank 4)
    // moves ahead of TAV4A (rank 5) although its row comes later.
    std::stable_sort(listed.begin(), listed.end(), [](const Row *a, const Row *b) {
        return a->power_limit_menu_rank < b->power_limit_menu_rank;
    });
    QStringList out;
    for (const Row *r : listed) out << r->power_limit_names;
    return out;
}

// Returns a copy, so a caller can change it without touching the table.
Row row(const QString &chip)
{
    for (const Row &r : rows())
        if (r.name == chip) return r;
    // Only the name is filled in, so the family pointer refers to kNoFamily and is never null.
    Row unknown;
    unknown.name = chip;
    return unknown;
}

QString default_wifi_test_chip() { return rows().first().name; }
// This name and the literals below are not checked against the table. If a row is renamed without
// them, row() quietly returns a default row for the old name.
QString default_bt_test_chip() { return QStringLiteral("TAV2A"); }
QString default_download_chip() { return QStringLiteral("TAV2A"); }
QString default_sensor_chip() { return QStringLiteral("TAV3A"); }

QString default_phy_chip(PhyGenerator generator)
{
    switch (generator) {
    case PhyGenerator::tav2a: return QStringLiteral("TAV2A");
    // Several chips share this generator, and its default is TAV3A, not the chip the enumerator is
    // named after.
    case PhyGenerator::tav4a: return QStringLiteral("TAV3A");
    case PhyGenerator::tav5a: return QStringLiteral("TAV5A");
    case PhyGenerator::none: break;
    }
    // Reached for PhyGenerator::none: the null string means there is no default chip.
    return QString();
}

}  // namespace chip_table
