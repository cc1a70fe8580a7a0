// The chip table drives the modules that differ per chip: one case per row, compared with what
// the boot protocol, the flash loader, the download front ends' options, the console's chip
// groups and the PHY image generators use.
#include "catalogue/chip_classification.h"
#include "catalogue/chip_table.h"
#include "download/boot_protocol.h"
#include "download/download_engine.h"
#include "download/tavtool.h"
#include "power_limit/generate.h"
#include "power_limit/phy_init_image.h"

#include <QtTest>

class TestChipTable : public QObject {
    Q_OBJECT
private slots:
    void row_drives_the_modules_data();
    void row_drives_the_modules();
    void power_limit_chips_in_table_order();
    void unknown_chip_has_no_loader();
};

void TestChipTable::row_drives_the_modules_data()
{
    QTest::addColumn<QString>("chip");
    for (const chip_table::Row &r : chip_table::rows()) QTest::newRow(qPrintable(r.name)) << r.name;
}

void TestChipTable::row_drives_the_modules()
{
    QFETCH(QString, chip);
    const chip_table::Row r = chip_table::row(chip);
    QCOMPARE(r.name, chip);

    // Boot protocol: the ROM identity both ways.
    QCOMPARE(boot_protocol::chip_id_of(chip), r.rom_id);
    QCOMPARE(boot_protocol::chip_name_of(r.rom_id), chip);

    // Flash loader: the class the row names, with the row's figures, accepting the row's ROM.
    QCOMPARE(tavtool::has_loader(chip), !r.loader.isEmpty());
    if (const tavtool::ChipTraits *t = tavtool::loader_traits(chip)) {
        QCOMPARE(QString::fromLatin1(t->name), r.loader);
        QVERIFY(std::find(t->chip_ids.begin(), t->chip_ids.end(), r.rom_id) != t->chip_ids.end());
        QCOMPARE(t->ram_block, r.ram_block);
        QCOMPARE(t->rom_flash_write_size, r.rom_flash_block);
        QCOMPARE(t->stub_flash_write_size, r.stub_flash_block);
        QCOMPARE(t->bootloader_offset, r.boot_offset);
    }

    // Console: the serial mode group follows the row.
    QCOMPARE(Chip_classification::in_group(Chip_classification::chip_support_uart_only_manual, chip),
             r.uart_only);
    QVERIFY(Chip_classification::support_chips.contains(chip));

    // Generators: the power limit tool's names and the PHY image block size.
    for (const QString &name : r.power_limit_names) {
        QVERIFY(phy_gen::power_limit_chips().contains(name));
        QCOMPARE(phy_init::layout_for_chip(name).block_size, r.phy_block_size);
        QCOMPARE(chip_table::row_of_power_limit_name(name).name, chip);
    }
}

void TestChipTable::power_limit_chips_in_table_order()
{
    // The window's chip selector order.
    QCOMPARE(phy_gen::power_limit_chips(),
             QStringList({"TAV2A", "TAV2B_ECO0", "TAV2B_ECO1", "TAV3A", "TAV3B", "TAV4A", "TAV4B", "TAV5A"}));
    QCOMPARE(chip_table::chips_where([](const chip_table::Row &) { return true; }).size(),
             Chip_classification::support_chips.size());
}

void TestChipTable::unknown_chip_has_no_loader()
{
    const chip_table::Row r = chip_table::row(QStringLiteral("TAV9Z"));
    QVERIFY(!chip_table::has(QStringLiteral("TAV9Z")));
    QVERIFY(r.loader.isEmpty());
    QCOMPARE(r.test_firmware_address, qint64(-1));
    QVERIFY(!tavtool::has_loader(QStringLiteral("TAV9Z")));
    QVERIFY(!tavtool::has_loader(QStringLiteral("TAV6A")));
    QCOMPARE(boot_protocol::chip_id_of(QStringLiteral("TAV9Z")), quint16(0));
}

QTEST_GUILESS_MAIN(TestChipTable)
#include "tst_chip_table.moc"
