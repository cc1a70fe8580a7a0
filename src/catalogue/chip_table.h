// chip_table: every fact that differs from chip to chip of the TAV family, as a table: one row
// per chip (in the chip selector's order) and a column per fact, and the generations the rows
// point at for what a chip shares with the others of its test firmware generation (the Wi-Fi
// command set, the old firmware's limits, the BLE 5.0 command form).
//
// The modules that behave differently per chip read their column here: the console's chip
// groups and chip records (chip_classification.h, views of this table), the Wi-Fi, Bluetooth
// and adaptivity sequences and their chip rules, the command library, the boot protocol, the
// flash loader and the download engine with its front ends, the certification push, the power
// limit window and the PHY image generators. Outside the catalogue only the window forms spell
// a chip name (their chip lists are fixed texts); a test fails on any other chip name literal
// under src/, so that a chip of a known generation with a known loader class is one row here.
// The DUT simulator keeps its own chip personalities on purpose: it plays the hardware.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace chip_table {

// What a generation of the TAV test firmware does alike on each of its chips. The Wi-Fi
// sequences ask these capabilities, never the generation number.
struct Family {
    int rf_generation = 0;  // the chip records' number of the generation (0: none)
    // The first test firmware: no certification settings, socket id 0 and acknowledgement-free
    // UDP on the adaptivity pages.
    bool old_sdk = false;
    bool wifi_20m_only = false;  // Wi-Fi at 20 MHz only: no wider bandwidth offered or sent
    // ---- the Wi-Fi start sequence -------------------------------------------------------------
    bool wifi_tests = false;       // the Wi-Fi sequences know this firmware's commands
    bool legacy_tx = false;        // continuous TX by wifitxout2; no pause after the preamble
    bool cbw40_command = false;    // the bandwidth goes out by cbw40m_en before every test
    bool band_switch = false;      // test_5g switches 2.4/5 GHz (and back before a Bluetooth test)
    bool he_tx_set = false;        // phy_11ax_tx_set before a TX (0 for a rate that is no 11ax)
    bool tx_rx_config = false;     // tav_tx_config before a TX, tav_rx_config before an RX
    bool he_station_id = false;    // phy_11ax_rx_set with the station id before an HE-MU RX
    bool freq_channel_5g = false;  // the channel goes out as its frequency on 5 GHz
    bool freq_channel_6g = false;  // ... and on 6 GHz
    // ---- Bluetooth ------------------------------------------------------------------------------
    bool ble50_old_form = false;  // the older BLE 5.0 command form (one argument fewer)
};

// The row of a chip the table lacks points here: no generation, no capability.
inline constexpr Family kNoFamily{};

// Which PHY init data image generator builds a chip's images: the TAV2A layout, the TAV5A one
// (two bands, 256-byte blocks) or the TAV4A one that the other chips share.
enum class PhyGenerator { none, tav2a, tav4a, tav5a };

// How the console pushes a country block of the PHY init data image into the running firmware:
// not at all, through the per-channel limit commands plus the TAV2A parameter range, as the
// whole TAV4A or TAV5A parameter range, or as the range the other chips share (with the
// limit switch written in between).
enum class CertPush { none, tav2a, tav4a, tav5a, shared };

// The command that switches the firmware's certification limits off, when the chip has one
// besides the init selection.
enum class LimitSwitch { none, fcc_limit_set_en, fcc_limit_set_en_tav3a };

// One chip. The defaults are those of a chip the table lacks; the rows name what differs (every
// member has an initialiser, so a row leaves out what it does not change).
struct Row {
    QString name{};
    const Family *family = &kNoFamily;  // its test firmware generation
    // ---- boot ROM and flash loader ---------------------------------------------------------
    quint16 rom_id = 0;             // identity the boot ROM answers a sync with
    QString loader{};               // chip whose loader class talks to this ROM (empty: none)
    int ram_block = 0x1800;         // bytes per RAM download block
    int rom_flash_block = 0x4000;   // bytes per flash block with the ROM
    int stub_flash_block = 0x4000;  // bytes per flash block with the RAM stub
    quint32 boot_offset = 0;        // flash address of the image the ROM boots
    // ---- download --------------------------------------------------------------------------
    bool flashed_uncompressed = false;           // flash files always go out uncompressed
    bool tool_window_uncompressed = false;       // ... and from the download tool window as well
    bool md5_check = true;                       // the written flash is checked by MD5
    QString flash_mode = QStringLiteral("dio");  // flash mode written into the boot image
    qint64 test_firmware_address = -1;           // where the console writes the test firmware (-1: none)
    // ---- radios ------------------------------------------------------------------------------
    // Of "wifi", "bt" (Bluetooth Classic), "ble42", "ble50" (the BLE 4.2 or 5.0 command set) and
    // "zigbee" (802.15.4), in that order.
    QStringList radios{};
    // Wi-Fi bands as the console's band selector names them ("2.4G", "5G", "6G"; empty: no Wi-Fi).
    QStringList wifi_bands{};
    bool wifi_mimo = false;  // two RF chains, the chain chosen when the console connects
    bool wifi_11ax = false;  // the 11ax rate lists and controls
    // Occupied bandwidths ("20m", ...) and Wi-Fi formats ("11b/g/n/ax") as the chip records
    // describe them (empty: no Wi-Fi); nothing decides by them.
    QStringList obw{};
    QStringList format{};
    // ---- console and commands --------------------------------------------------------------------
    bool uart_only = false;   // the console offers only the UART serial mode
    bool temp_sensor = true;  // the firmware answers temp_read
    // ---- PHY init data images ----------------------------------------------------------------
    QStringList power_limit_names{};  // the chip's names in the power limit tool (empty: not there)
    int phy_block_size = 128;         // bytes of one country block of its PHY init data image
    PhyGenerator phy_generator = PhyGenerator::none;
    // Place of the chip in the power limit tool's chip selector (-1: not there).
    int power_limit_menu_rank = -1;
    bool phy_40m_limits = true;  // its power limit sheets carry 40 MHz limits
    // ---- certification push from the console ---------------------------------------------------
    CertPush cert_push = CertPush::none;
    bool wide_flash_read = false;  // the image is read back with the TAV5A flash read command
    LimitSwitch limit_switch = LimitSwitch::none;

    bool has_radio(const QString &radio) const { return radios.contains(radio); }
    bool has_band(const QString &band) const { return wifi_bands.contains(band); }
};

// Every row, in the chip selector's order.
const QVector<Row> &rows();
// The row of `chip`; for a chip the table lacks, a row with only the name, no loader, no test
// firmware address and the defaults.
Row row(const QString &chip);
// Whether the table has a row for `chip`.
bool has(const QString &chip);
// The generation whose rf_generation is `rf_generation`; kNoFamily for a number no row uses.
const Family &family(int rf_generation);
// The row whose power limit tool names hold `name` (or whose chip is `name`); row(name) else.
Row row_of_power_limit_name(const QString &name);
// Every chip name of the power limit tool, in table order.
QStringList power_limit_chips();
// The same names in the order of the power limit tool's chip selector.
QStringList power_limit_menu();
// The names of the chips whose row satisfies `pred`, in table order.
template <class Pred> QStringList chips_where(Pred pred)
{
    QStringList out;
    for (const Row &r : rows())
        if (pred(r)) out << r.name;
    return out;
}

// ---- the chip a record names until one is chosen -----------------------------------------------
// Each record's own default, kept beside the rows so that no other module spells a chip.
QString default_wifi_test_chip();  // a Wi-Fi test: the chip selector's first chip
QString default_bt_test_chip();    // a Bluetooth test
QString default_download_chip();   // a download run's record
QString default_sensor_chip();     // the chip temp_read is asked for when none is named
// The chip a PHY image generator builds for when it is given none.
QString default_phy_chip(PhyGenerator generator);

}  // namespace chip_table
