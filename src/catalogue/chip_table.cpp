#include "catalogue/chip_table.h"

#include <algorithm>

namespace chip_table {

namespace {
Row make(const char *name, quint16 rom_id, const char *loader, int rom_flash_block, quint32 boot_offset,
         qint64 firmware_address)
{
    Row r;
    r.name = QString::fromLatin1(name);
    r.rom_id = rom_id;
    r.loader = QString::fromLatin1(loader);
    r.rom_flash_block = rom_flash_block;
    r.boot_offset = boot_offset;
    r.test_firmware_address = firmware_address;
    r.wifi_bands = QStringList{QStringLiteral("2.4G")};
    return r;
}

Row &radios(Row &r, QStringList radios)
{
    r.radios = std::move(radios);
    if (!r.has_radio(QStringLiteral("wifi"))) r.wifi_bands.clear();
    return r;
}

QVector<Row> build()
{
    QVector<Row> t;
    // The oldest two share one ROM loader, are written uncompressed in dout mode without an MD5
    // check, and, like TAV2A, talk over a UART only.
    Row r = make("TAV1A", 0x1A01, "TAV1A", 0x1000, 0x0, 0);
    r.flashed_uncompressed = true;
    r.md5_check = false;
    r.uart_only = true;
    t << radios(r, {"wifi"});
    r = make("TAV1B", 0x1B01, "TAV1A", 0x1000, 0x0, 0);
    r.flashed_uncompressed = true;
    r.md5_check = false;
    r.flash_mode = QStringLiteral("dout");
    r.uart_only = true;
    t << radios(r, {"wifi"});
    r = make("TAV2A", 0x2A01, "TAV2A", 0x4000, 0x1000, 0x1000);
    r.uart_only = true;
    r.phy_generator = PhyGenerator::tav2a;
    r.power_limit_menu_rank = 0;
    r.cert_push = CertPush::tav2a;
    r.limit_switch = LimitSwitch::fcc_limit_set_en;
    t << radios(r, {"wifi", "bt", "ble42"});
    r = make("TAV2B", 0x2B01, "TAV2B", 0x4000, 0x1000, 0x1000);
    // Two revisions with one block layout, told apart by the power limit tool.
    r.power_limit_names = QStringList{QStringLiteral("TAV2B_ECO0"), QStringLiteral("TAV2B_ECO1")};
    r.phy_generator = PhyGenerator::tav4a;
    r.power_limit_menu_rank = 1;
    r.cert_push = CertPush::shared;
    t << radios(r, {"wifi"});
    r = make("TAV3A", 0x3A01, "TAV3A", 0x4000, 0x0, 0);
    r.phy_generator = PhyGenerator::tav4a;
    r.power_limit_menu_rank = 2;
    r.cert_push = CertPush::shared;
    r.limit_switch = LimitSwitch::fcc_limit_set_en_tav3a;
    t << radios(r, {"wifi", "ble50"});
    r = make("TAV3B", 0x3B01, "TAV3B", 0x4000, 0x0, 0);
    r.phy_generator = PhyGenerator::tav4a;
    r.power_limit_menu_rank = 3;
    r.cert_push = CertPush::shared;
    t << radios(r, {"wifi", "ble50"});
    r = make("TAV4A", 0x4A01, "TAV4A", 0x4000, 0x0, 0);
    r.phy_generator = PhyGenerator::tav4a;
    r.power_limit_menu_rank = 5;
    r.cert_push = CertPush::tav4a;
    t << radios(r, {"wifi", "ble50", "zigbee"});
    r = make("TAV7A", 0x7A01, "TAV7A", 0x4000, 0x0, 0);
    t << radios(r, {"ble50", "zigbee"});
    r = make("TAV4B", 0x4B01, "TAV4B", 0x4000, 0x0, 0);
    r.phy_generator = PhyGenerator::tav4a;
    // Listed before TAV4A in the power limit tool; its sheets have 20 MHz limits only.
    r.power_limit_menu_rank = 4;
    r.phy_40m_limits = false;
    r.cert_push = CertPush::shared;
    t << radios(r, {"wifi", "ble50"});
    r = make("TAV5A", 0x5A01, "TAV5A", 0x4000, 0x2000, 0x2000);
    r.phy_block_size = 256;
    r.phy_generator = PhyGenerator::tav5a;
    r.power_limit_menu_rank = 6;
    r.cert_push = CertPush::tav5a;
    r.wide_flash_read = true;
    r.wifi_bands << QStringLiteral("5G");
    t << radios(r, {"wifi", "ble50", "zigbee"});
    // No flash loader and no test firmware download for TAV6A.
    r = make("TAV6A", 0x6A01, "", 0x4000, 0x0, -1);
    r.wifi_bands << QStringLiteral("5G") << QStringLiteral("6G");
    r.wifi_mimo = true;
    t << radios(r, {"wifi", "ble50", "zigbee"});
    // The power limit tool makes images for the chips with a generator, under their own names
    // unless the row gives others.
    for (Row &row : t)
        if (row.power_limit_names.isEmpty() && row.phy_generator != PhyGenerator::none)
            row.power_limit_names << row.name;
    return t;
}
}  // namespace

const QVector<Row> &rows()
{
    static const QVector<Row> table = build();
    return table;
}

bool has(const QString &chip)
{
    for (const Row &r : rows())
        if (r.name == chip) return true;
    return false;
}

Row row_of_power_limit_name(const QString &name)
{
    for (const Row &r : rows())
        if (r.power_limit_names.contains(name)) return r;
    return row(name);
}

QStringList power_limit_chips()
{
    QStringList out;
    for (const Row &r : rows()) out << r.power_limit_names;
    return out;
}

QStringList power_limit_menu()
{
    QVector<const Row *> listed;
    for (const Row &r : rows())
        if (r.power_limit_menu_rank >= 0 && !r.power_limit_names.isEmpty()) listed << &r;
    std::stable_sort(listed.begin(), listed.end(), [](const Row *a, const Row *b) {
        return a->power_limit_menu_rank < b->power_limit_menu_rank;
    });
    QStringList out;
    for (const Row *r : listed) out << r->power_limit_names;
    return out;
}

Row row(const QString &chip)
{
    for (const Row &r : rows())
        if (r.name == chip) return r;
    Row unknown;
    unknown.name = chip;
    return unknown;
}

}  // namespace chip_table
