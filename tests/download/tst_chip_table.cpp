// The chip table drives the modules that differ per chip: one case per row, compared with what
// the boot protocol, the flash loader, the download front ends' options, the console's chip
// groups and the PHY image generators use; and no source under src/ outside the catalogue and
// the window forms spells a chip name, so that a new chip stays one row of the table.
#include "catalogue/chip_classification.h"
#include "catalogue/chip_table.h"
#include "download/boot_protocol.h"
#include "download/download_engine.h"
#include "download/tavtool.h"
#include "power_limit/generate.h"
#include "power_limit/phy_init_image.h"

#include <QDirIterator>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The string literals of a C++ source with their line numbers; comments, character literals
// and raw strings' delimiters are skipped.
QVector<QPair<int, QString>> string_literals(const QString &src)
{
    QVector<QPair<int, QString>> out;
    int line = 1;
    const int n = src.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = src[i];
        if (c == '\n') {
            ++line;
        } else if (c == '/' && i + 1 < n && src[i + 1] == '/') {
            while (i < n && src[i] != '\n') ++i;
            ++line;
        } else if (c == '/' && i + 1 < n && src[i + 1] == '*') {
            for (i += 2; i + 1 < n && !(src[i] == '*' && src[i + 1] == '/'); ++i)
                if (src[i] == '\n') ++line;
            ++i;
        } else if (c == 'R' && i + 1 < n && src[i + 1] == '"' && (i == 0 || !src[i - 1].isLetterOrNumber())) {
            const int open = src.indexOf('(', i + 2);
            const QString end = ')' + src.mid(i + 2, open - i - 2) + '"';
            const int close = open < 0 ? -1 : src.indexOf(end, open);
            if (close < 0) break;  // not a raw string after all; nothing readable follows
            out.append({line, src.mid(open + 1, close - open - 1)});
            line += src.mid(i, close - i).count('\n');
            i = close + end.size() - 1;
        } else if (c == '"' || (c == '\'' && !(i > 0 && src[i - 1].isDigit()))) {
            QString text;
            for (++i; i < n && src[i] != c && src[i] != '\n'; ++i) {
                if (src[i] == '\\' && i + 1 < n) ++i;
                text += src[i];
            }
            if (c == '"') out.append({line, text});
            if (i < n && src[i] == '\n') ++line;
        }
    }
    return out;
}

// A chip name as a whole literal ("TAV4A"), or a power limit tool name ("TAV2B_ECO0").
bool is_chip_name(const QString &text)
{
    static const QRegularExpression name(QStringLiteral("^TAV[0-9][A-Z](_[A-Z0-9]+)*$"));
    return name.match(text).hasMatch();
}

}  // namespace

class TestChipTable : public QObject {
    Q_OBJECT
private slots:
    void row_drives_the_modules_data();
    void row_drives_the_modules();
    void radios_bands_and_generator_data();
    void radios_bands_and_generator();
    void power_limit_chips_in_table_order();
    void unknown_chip_has_no_loader();
    void chip_name_literals_are_found_data();
    void chip_name_literals_are_found();
    void no_chip_name_outside_the_table();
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

Q_DECLARE_METATYPE(chip_table::PhyGenerator)

void TestChipTable::radios_bands_and_generator_data()
{
    using G = chip_table::PhyGenerator;
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QStringList>("radios");
    QTest::addColumn<QStringList>("bands");
    QTest::addColumn<bool>("mimo");
    QTest::addColumn<G>("generator");
    const QStringList g24{"2.4G"};
    QTest::newRow("TAV1A") << "TAV1A" << QStringList{"wifi"} << g24 << false << G::none;
    QTest::newRow("TAV1B") << "TAV1B" << QStringList{"wifi"} << g24 << false << G::none;
    QTest::newRow("TAV2A") << "TAV2A" << QStringList{"wifi", "bt", "ble42"} << g24 << false << G::tav2a;
    QTest::newRow("TAV2B") << "TAV2B" << QStringList{"wifi"} << g24 << false << G::tav4a;
    QTest::newRow("TAV3A") << "TAV3A" << QStringList{"wifi", "ble50"} << g24 << false << G::tav4a;
    QTest::newRow("TAV3B") << "TAV3B" << QStringList{"wifi", "ble50"} << g24 << false << G::tav4a;
    QTest::newRow("TAV4A") << "TAV4A" << QStringList{"wifi", "ble50", "zigbee"} << g24 << false << G::tav4a;
    QTest::newRow("TAV7A") << "TAV7A" << QStringList{"ble50", "zigbee"} << QStringList{} << false << G::none;
    QTest::newRow("TAV4B") << "TAV4B" << QStringList{"wifi", "ble50"} << g24 << false << G::tav4a;
    QTest::newRow("TAV5A") << "TAV5A" << QStringList{"wifi", "ble50", "zigbee"} << QStringList{"2.4G", "5G"}
                           << false << G::tav5a;
    QTest::newRow("TAV6A") << "TAV6A" << QStringList{"wifi", "ble50", "zigbee"}
                           << QStringList{"2.4G", "5G", "6G"} << true << G::none;
}

void TestChipTable::radios_bands_and_generator()
{
    using C = Chip_classification;
    QFETCH(QString, chip);
    QFETCH(QStringList, radios);
    QFETCH(QStringList, bands);
    QFETCH(bool, mimo);
    QFETCH(chip_table::PhyGenerator, generator);
    const chip_table::Row r = chip_table::row(chip);
    QCOMPARE(r.radios, radios);
    QCOMPARE(r.wifi_bands, bands);
    QCOMPARE(r.wifi_mimo, mimo);
    QCOMPARE(r.phy_generator, generator);

    // The console's groups and chip records follow the row.
    const bool bt_or_ble = radios.contains("bt") || radios.contains("ble42") || radios.contains("ble50");
    QCOMPARE(C::in_group(C::chip_wo_bt_ble_manual, chip), !bt_or_ble);
    QCOMPARE(C::in_group(C::chip_wi_wifi_bt_ble42_manual, chip),
             radios.contains("wifi") && radios.contains("bt"));
    QCOMPARE(C::in_group(C::chip_wi_wifi_ble50_manual, chip),
             radios.contains("wifi") && radios.contains("ble50"));
    QCOMPARE(C::in_group(C::chip_wo_wifi_wi_ble50_manual, chip),
             !radios.contains("wifi") && radios.contains("ble50"));
    QCOMPARE(C::in_group(C::chip_wi_zigbee_manual, chip), radios.contains("zigbee"));
    QCOMPARE(C::in_group(C::chip_wi_ble50_manual, chip), radios.contains("ble50"));
    QCOMPARE(C::in_group(C::chip_wi_ble42_manual, chip), radios.contains("ble42"));
    QCOMPARE(C::in_group(C::chip_support_wifi6_2g4_5g_manual, chip), bands.contains("5G") && !mimo);
    QCOMPARE(C::in_group(C::chip_support_wifi6_2g4_5g_mimo_manual, chip), bands.contains("5G") && mimo);
    QCOMPARE(C::in_group(C::chip_support_wifi6_6g_mimo_manual, chip), bands.contains("6G") && mimo);
    QCOMPARE(C::chip_dic.at(chip).mode, radios);
    QCOMPARE(C::chip_dic.at(chip).freq_band.join(','), bands.isEmpty() ? "2.4g" : bands.join(',').toLower());

    // The power limit tool offers exactly the chips with a generator.
    QCOMPARE(r.power_limit_names.isEmpty(), generator == chip_table::PhyGenerator::none);
}

void TestChipTable::power_limit_chips_in_table_order()
{
    // The generators' chip list follows the table's order (the power limit window orders its
    // selector by its own rank, tested with the window).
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

void TestChipTable::chip_name_literals_are_found_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("found");  // "line:name"
    QTest::newRow("compared") << "if (chip == QLatin1String(\"TAV2A\")) return;" << QStringList{"1:TAV2A"};
    QTest::newRow("power limit name") << "x;\nlist << \"TAV2B_ECO1\";" << QStringList{"2:TAV2B_ECO1"};
    QTest::newRow("comments") << "// \"TAV1A\"\n/* \"TAV1B\"\n */ \"TAV3A\"" << QStringList{"3:TAV3A"};
    QTest::newRow("inside a text") << "f(\"TAV2A_Init_data.bin\", \"the TAV5A\");" << QStringList{};
    QTest::newRow("escaped quote") << "\"a \\\"TAV1A\\\" b\", \"TAV6A\"" << QStringList{"1:TAV6A"};
    QTest::newRow("character and raw")
        << "c = '\"'; s = R\"x(\"TAV4B\")x\"; t = \"TAV7A\";" << QStringList{"1:TAV7A"};
}

void TestChipTable::chip_name_literals_are_found()
{
    QFETCH(QString, source);
    QFETCH(QStringList, found);
    QStringList got;
    for (const auto &lit : string_literals(source))
        if (is_chip_name(lit.second)) got << QStringLiteral("%1:%2").arg(lit.first).arg(lit.second);
    QCOMPARE(got, found);
}

void TestChipTable::no_chip_name_outside_the_table()
{
    // The catalogue holds the rows (and the chip a record names until one is chosen); the window
    // forms list their chip selectors' items as fixed texts.
    const QDir root(QStringLiteral(TAV_SOURCE_ROOT));
    QVERIFY(root.exists(QStringLiteral("catalogue/chip_table.cpp")));
    QStringList found;
    int files = 0;
    QDirIterator it(root.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = root.relativeFilePath(path);
        if (rel.startsWith(QLatin1String("catalogue/")) || it.fileName().startsWith(QLatin1String("Ui_")))
            continue;
        QFile f(path);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
        ++files;
        for (const auto &lit : string_literals(QString::fromUtf8(f.readAll())))
            if (is_chip_name(lit.second))
                found << QStringLiteral("%1:%2: \"%3\"").arg(rel).arg(lit.first).arg(lit.second);
    }
    QVERIFY(files > 50);
    QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("chip names outside the chip table (add a column "
                                                        "to the table instead):\n  ") +
                                         found.join(QStringLiteral("\n  "))));
}

QTEST_GUILESS_MAIN(TestChipTable)
#include "tst_chip_table.moc"
