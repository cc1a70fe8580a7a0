// chip_table: the facts that differ from chip to chip of the TAV family, one row per chip and a
// field or flag per fact. The modules that behave differently per chip (the download engine and
// its flash loader, the console's download pane, the download tool window, the console's chip
// groups, the certification push, the power limit window and the PHY image generators) ask this
// table instead of keeping their own lists. The DUT simulator keeps its own chip personalities
// on purpose: it plays the hardware.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

namespace chip_table {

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

struct Row {
    QString name;
    // ---- boot ROM and flash loader ---------------------------------------------------------
    quint16 rom_id = 0;             // identity the boot ROM answers a sync with
    QString loader;                 // chip whose loader class talks to this ROM (empty: none)
    int ram_block = 0x1800;         // bytes per RAM download block
    int rom_flash_block = 0x4000;   // bytes per flash block with the ROM
    int stub_flash_block = 0x4000;  // bytes per flash block with the RAM stub
    quint32 boot_offset = 0;        // flash address of the image the ROM boots
    // ---- download --------------------------------------------------------------------------
    bool flashed_uncompressed = false;           // flash files always go out uncompressed
    bool md5_check = true;                       // the written flash is checked by MD5
    QString flash_mode = QStringLiteral("dio");  // flash mode written into the boot image
    qint64 test_firmware_address = -1;           // where the console writes the test firmware (-1: none)
    // ---- radios ------------------------------------------------------------------------------
    // Of "wifi", "bt" (Bluetooth Classic), "ble42", "ble50" (the BLE 4.2 or 5.0 command set) and
    // "zigbee" (802.15.4), in that order.
    QStringList radios;
    // Wi-Fi bands as the console's band selector names them ("2.4G", "5G", "6G"; empty: no Wi-Fi).
    QStringList wifi_bands;
    bool wifi_mimo = false;  // two RF chains, the chain chosen when the console connects
    // ---- console -----------------------------------------------------------------------------
    bool uart_only = false;  // the console offers only the UART serial mode
    // ---- PHY init data images ----------------------------------------------------------------
    QStringList power_limit_names;  // the chip's names in the power limit tool (empty: not there)
    int phy_block_size = 128;       // bytes of one country block of its PHY init data image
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

}  // namespace chip_table
