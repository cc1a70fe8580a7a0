/*
 * Makes the sample power limit inputs of a chip in memory, as sheets of cells encoded to .xls
 * bytes and as a matching PHY init image, and writes them to disk. targets() feeds both the target
 * power sheet and the power bytes of the template, so the two agree. The parameter spreadsheet is
 * read back from that same template. The chip name alone picks the layout: TAV2A and TAV5A have
 * their own, and the others share one with small differences. Errors travel as exceptions.
 */
#include "power_limit_samples/plt_samples.h"

#include "power_limit/generate.h"
#include "power_limit/phy_init_image.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <cmath>
#include <stdexcept>

namespace plt_samples {

namespace {

const xls::BuildFormat kHeader{true, xls::Grey25, true, QString()};
const xls::BuildFormat kLabel{true, -1, true, QString()};
const xls::BuildFormat kCell{false, -1, true, QString()};
const xls::BuildFormat kRef{false, xls::LightGreen, true, QString()};  // fill-group reference cells

// The number after the underscore is the region's code; workbook() parses it to choose the limits
// and lists the same code in Country_Table.
const QStringList kRegions = {"SRRC_1", "FCC_2", "CE_3", "KCC_5", "MIC_6"};

bool is5a(const QString &chip) { return chip == QLatin1String("TAV5A"); }

// Target power labels and values (dBm) of a chip's PowerByRate_TargetPower sheet.
QVector<std::pair<QString, double>> targets(const QString &chip)
{
    // The order of entries is a contract: template_image() copies them to consecutive bytes by
    // position, so inserting or moving a rate shifts the bytes after it.
    QVector<std::pair<QString, double>> t;
    // Each rate sits `step` dB below the one before: "11g" from 18.0 by 0.75 gives 18.0, 17.25,
    // 16.5 and 15.75.
    auto add = [&](const QString &mode, const QStringList &rates, double first, double step) {
        for (int i = 0; i < rates.size(); ++i)
            t.push_back({mode + QLatin1Char('_') + rates[i], first - step * i});
    };
    const QStringList b = {"1M", "11M"}, g = {"6M", "12M", "24M", "54M"},
                      n = {"MCS0", "MCS3", "MCS5", "MCS7"};
    if (chip == QLatin1String("TAV2A")) {
        // Six powers from 20.0 down to 15.0 come first; the eleven entries after them are level
        // numbers, not dBm. template_image() relies on this split at index 6.
        for (int i = 0; i < 6; ++i) t.push_back({QStringLiteral("Power_Level_%1").arg(i), 20.0 - i});
        const QStringList rates = {"1M",  "2M",  "5.5M", "11M",  "6M",  "12M",
                                   "24M", "54M", "MCS0", "MCS4", "MCS7"};
        const int entries[11] = {0, 0, 0, 0, 1, 1, 2, 3, 1, 2, 4};
        for (int i = 0; i < 11; ++i) t.push_back({QStringLiteral("Level_by_rate_") + rates[i], entries[i]});
    } else if (is5a(chip)) {
        // These nine calls add 2+4+4+6+4+4+5+6+4 = 39 entries, the count template_image() copies
        // for this chip. A changed rate list needs that count changed too, or the copy reads past
        // the end or drops entries.
        add("11b", b, 19.0, 0.5);
        add("11g", g, 18.0, 0.75);
        add("11n", n, 17.5, 0.75);
        add("11ax", {"MCS0", "MCS3", "MCS5", "MCS7", "MCS9", "MCS11"}, 17.0, 0.5);
        add("11n_40", n, 16.5, 0.75);
        add("11a_5g", g, 17.0, 0.75);
        add("11n_11ac_5g", {"MCS0", "MCS3", "MCS5", "MCS7", "MCS9"}, 16.5, 0.5);
        add("11ax_5g", {"MCS0", "MCS3", "MCS5", "MCS7", "MCS9", "MCS11"}, 16.0, 0.5);
        add("11n_40_5g", n, 15.5, 0.5);
    } else {
        add("11b", b, 19.0, 0.5);
        add("11g", g, 17.0, 0.75);
        add("HT20", n, 16.0, 0.75);
        if (chip == QLatin1String("TAV4A")) add("HE20", n, 15.5, 0.75);
        if (chip != QLatin1String("TAV4B")) add("HT40", n, 15.0, 0.75);
    }
    return t;
}

// A region's limit for a 2.4 GHz channel of one mode (dBm): lower at the band edges.
double limit24(int region, int mode, int ch)
{
    // Region 2, mode 1 starts at 19.0 - 1.5 - 1.0 = 16.5, so channel 6 gets 16.5, channel 11 gets
    // 15.5 and channel 13 gets 14.5.
    double base = 19.0 - mode * 1.5 - region * 0.5;
    if (ch == 1 || ch == 11) base -= 1.0;
    if (ch >= 12) base -= 2.0;
    return base;
}

// power_sheet() picks reference channels by position in this list, so an inserted channel moves
// them: positions 0, 8 and 19 are channels 36, 100 and 144.
const int k5gChannels[28] = {36,  40,  44,  48,  52,  56,  60,  64,  100, 104, 108, 112, 116, 120,
                             124, 128, 132, 136, 140, 144, 149, 153, 157, 161, 165, 169, 173, 177};
const int k5g40Channels[14] = {38, 46, 54, 62, 102, 110, 118, 126, 134, 142, 151, 159, 167, 175};

// Header, channel labels and every limit of one power sheet. `region` 0 is Default, -1 the
// measured results.
Sheet power_sheet(const QString &chip, const QString &name, int region)
{
    Sheet s;
    s.name = name;
    // Widths are in 1/256 of a character, so this is 12 characters.
    s.widths[0] = 12 * 256;
    const bool measured = region < 0;
    // Measured values stay above the limit of the same mode and channel: mode 1 on channel 5
    // measures 19.25 - 1.5 + 0.5 = 18.25 against a Default limit of 17.5.
    auto value = [&](int mode, int ch) {
        if (measured) return 19.25 - mode * 1.5 + (ch % 3) * 0.25;
        return limit24(region, mode, ch);
    };
    if (chip == QLatin1String("TAV2A")) {
        const QStringList head = {"Channel", "11b", "OFDM_20M", "40M"};
        for (int c = 0; c < head.size(); ++c) s.text(0, c, head[c], kHeader);
        for (int ch = 1; ch <= 14; ++ch) {
            s.num(ch, 0, ch, kLabel);
            // Channel 14 carries no OFDM; TAV2A packs both into one byte, so it stays "NA".
            if (ch == 14) {
                s.text(ch, 1, "NA", kCell);
                s.text(ch, 2, "NA", kCell);
            } else {
                s.num(ch, 1, value(0, ch), kCell);
                s.num(ch, 2, value(1, ch), kCell);
            }
            // The number is the centre of a 40 MHz channel: centre 3 covers channels 1 and 5,
            // centre 11 covers 9 and 13. Other centres get "NA".
            if (ch >= 3 && ch <= 11)
                s.num(ch, 3, value(2, ch), kCell);
            else
                s.text(ch, 3, "NA", kCell);
        }
        return s;
    }
    if (!is5a(chip)) {
        const bool he = chip == QLatin1String("TAV4A");
        const bool n40 = chip != QLatin1String("TAV4B");
        QStringList head = {"Channel", "11b", "11g", "11n_HT20"};
        if (n40) head << "11n_HT40";
        for (int c = 0; c < head.size(); ++c) s.text(0, c, head[c], kHeader);
        for (int ch = 1; ch <= 14; ++ch) {
            s.num(ch, 0, ch, kLabel);
            s.num(ch, 1, value(0, ch), kCell);
            // Mode m goes to column m + 1 because column 0 holds the channel; the 40 MHz mode 3
            // therefore lands in column 4.
            for (int m = 1; m <= 2; ++m) {
                if (ch == 14)
                    s.text(ch, m + 1, "NA", kCell);
                else
                    s.num(ch, m + 1, value(m, ch), kCell);
            }
            if (n40) {
                if (ch >= 3 && ch <= 11)
                    s.num(ch, 4, value(3, ch), kCell);
                else
                    s.text(ch, 4, "NA", kCell);
            }
        }
        if (he) {
            // Rows 15 to 18 are read but hold no channel.
            for (int r = 15; r <= 18; ++r) s.text(r, 0, "-", kLabel);
        }
        return s;
    }
    // TAV5A: 2.4 GHz rows 1..14, 5 GHz title row 16 and rows 17..44.
    const QStringList head = {"Channel", "11b", "11g", "11n_20M", "11ax_20M", "11n_40M"};
    for (int c = 0; c < head.size(); ++c) s.text(0, c, head[c], kHeader);
    // Region sheets give only the fill groups' reference channels; the rest follows them.
    const bool sparse = region > 0 && region % 2 == 0;
    // On a sparse sheet (FCC_2 and MIC_6) a cell that is no reference is written empty but
    // formatted, leaving its limit to be filled from the group's reference. Default, the odd
    // regions and the measured sheet carry every number.
    auto put = [&](int row, int col, double v, bool ref) {
        if (!sparse || ref)
            s.num(row, col, v, ref ? kRef : kCell);
        else
            s.text(row, col, QString(), kCell);
    };
    for (int ch = 1; ch <= 14; ++ch) {
        s.num(ch, 0, ch, kLabel);
        const int pos = ch - 1;
        // Positions 0, 6 and 12 are channels 1, 7 and 13. The 40 MHz column counts from channel 3,
        // so its references are channels 3, 7 and 9.
        const bool ref20 = pos == 0 || pos == 6 || pos == 12;
        for (int m = 0; m < 4; ++m) put(ch, m + 1, value(m, ch), ref20);
        if (ch >= 3 && ch <= 11) {
            const int p40 = ch - 3;
            put(ch, 5, value(3, ch) - 1.0, p40 == 0 || p40 == 4 || p40 == 6);
        } else {
            s.text(ch, 5, "NA", kCell);
        }
    }
    const QStringList head5 = {"Channel_5G", "11a",         "11n_11ac_20M",
                               "11ax_20M",   "Channel_40M", "11n_11ac_40M"};
    for (int c = 0; c < head5.size(); ++c) s.text(16, c, head5[c], kHeader);
    for (int i = 0; i < 28; ++i) {
        const int row = 17 + i;
        s.num(row, 0, k5gChannels[i], kLabel);
        const bool ref = i == 0 || i == 8 || i == 19;
        // For region 2, channel 100 (i = 8) gives 17.0 - 1.0 - 1.0 = 15.0, and the three 20 MHz
        // columns get 15.0, 14.0 and 13.0.
        const double base =
            measured ? 17.25 - (i % 4) * 0.25 : 17.0 - region * 0.5 - (i >= 8 && i < 19 ? 1.0 : 0.0);
        for (int m = 0; m < 3; ++m) put(row, m + 1, base - m, ref);
        // The fourteen 40 MHz channels share the first fourteen rows, so a row pairs unrelated
        // channels: row 21 holds 52 and 102, both valued from that row's base.
        if (i < 14) {
            s.num(row, 4, k5g40Channels[i], kLabel);
            put(row, 5, base - 1.5, i == 0 || i == 4 || i == 10);
        }
    }
    return s;
}

}  // namespace

// Replaces value and format together, so an edit that omits `f` also resets the format the cell
// had.
void Sheet::num(int row, int col, double v, const xls::BuildFormat &f)
{
    cells[{row, col}] = {xls::Value::ofNumber(v), f};
}

// Empty text becomes an empty value, yet the cell stays in the map, so its format still reaches
// the workbook.
void Sheet::text(int row, int col, const QString &t, const xls::BuildFormat &f)
{
    cells[{row, col}] = {t.isEmpty() ? xls::Value() : xls::Value::ofText(t), f};
}

// A cell that was never set stays unset; no empty entry is created for it.
void Sheet::clear(int row, int col)
{
    auto it = cells.find({row, col});
    if (it != cells.end()) it->second.first = xls::Value();
}

xls::Value Sheet::value(int row, int col) const
{
    const auto it = cells.find({row, col});
    return it == cells.end() ? xls::Value() : it->second.first;
}

// Returns a reference into `sheets`, so adding or removing a sheet can leave it dangling. An
// unknown name throws, which exposes a mistyped name at once.
Sheet &Book::sheet(const QString &name)
{
    for (Sheet &s : sheets)
        if (s.name == name) return s;
    throw std::invalid_argument("no sample sheet " + name.toStdString());
}

// An unknown name is ignored. The loop ends right after the removal, since the indexes behind it
// have shifted.
void Book::remove(const QString &name)
{
    for (int i = 0; i < sheets.size(); ++i)
        if (sheets[i].name == name) {
            sheets.remove(i);
            return;
        }
}

// Copies the cells into a fresh builder in row, then column order, the order of the map. The book
// is unchanged, so it can be edited and built again.
QByteArray Book::build() const
{
    xls::BuildBook b;
    for (const Sheet &s : sheets) {
        xls::BuildSheet bs;
        bs.name = s.name;
        bs.columnWidths = s.widths;
        for (const auto &c : s.cells) bs.set(c.first.first, c.first.second, c.second.first, c.second.second);
        b.sheets.push_back(bs);
    }
    return xls::buildWorkbook(b);
}

Book workbook(const QString &chip)
{
    Book book;
    Sheet cfg;
    cfg.name = QStringLiteral("Config_Switch");
    cfg.widths[0] = 18 * 256;
    cfg.text(0, 0, "Switch", kHeader);
    cfg.text(0, 1, "Enable", kHeader);
    cfg.text(1, 0, "Power_By_Rate", kLabel);
    cfg.text(1, 1, "Yes", kCell);
    cfg.text(2, 0, "Power_Limit", kLabel);
    cfg.text(2, 1, "Yes", kCell);
    book.sheets << cfg;

    Sheet pbr;
    pbr.name = QStringLiteral("PowerByRate_TargetPower");
    pbr.widths[0] = 22 * 256;
    pbr.text(0, 0, "Rate", kHeader);
    pbr.text(0, 1, chip == QLatin1String("TAV2A") ? "Power(dBm) / Level" : "Target_Power(dBm)", kHeader);
    const auto t = targets(chip);
    for (int i = 0; i < t.size(); ++i) {
        pbr.text(i + 1, 0, t[i].first, kLabel);
        pbr.num(i + 1, 1, t[i].second, kCell);
    }
    book.sheets << pbr;

    Sheet ct;
    ct.name = QStringLiteral("Country_Table");
    ct.text(0, 0, "Country", kHeader);
    ct.text(0, 1, "Code", kHeader);
    const QStringList names = {"Default", "SRRC", "FCC", "CE", "NCC", "KCC", "MIC", "IC"};
    // The code is the position in the list, so FCC gets 2 and KCC gets 5, as in the sheet names
    // FCC_2 and KCC_5. Reordering the names breaks that match.
    for (int i = 0; i < names.size(); ++i) {
        ct.text(i + 1, 0, names[i], kLabel);
        ct.num(i + 1, 1, i, kCell);
    }
    book.sheets << ct;

    book.sheets << power_sheet(chip, QStringLiteral("Actual_Result"), -1);
    book.sheets << power_sheet(chip, QStringLiteral("Default"), 0);
    // "FCC_2" yields region 2, which sets both how far the limits drop and whether TAV5A leaves
    // the sheet sparse.
    for (const QString &r : kRegions)
        book.sheets << power_sheet(chip, r, r.section(QLatin1Char('_'), 1).toInt());
    return book;
}

QByteArray template_image(const QString &chip)
{
    const phy_init::Layout l = phy_init::layout_for_chip(chip);
    QByteArray block(l.block_size, '\0');
    // PHY settings the tools only copy: a fixed, chip-specific pattern.
    const int seed = chip.at(3).digitValue() * 16 + chip.at(4).unicode();
    // The pattern covers the whole block first, and the power fields below overwrite their part.
    // For TAV2A the seed is 2 * 16 + 65 = 97, so byte 0 is 97 and byte 3 is 136 & 0x7f = 8.
    for (int i = 0; i < l.block_size; ++i) block[i] = char((i * 13 + seed) & 0x7f);
    auto put = [&](int first, const QVector<std::pair<QString, double>> &t, int n) {
        // Powers are stored in quarter dB: 17.25 dBm becomes 69. The targets are all multiples of
        // 0.25, so rounding loses nothing.
        for (int i = 0; i < n; ++i) block[first + i] = char(int(std::lround(t[i].second * 4)));
    };
    const auto t = targets(chip);
    if (chip == QLatin1String("TAV2A")) {
        put(44, t, 6);
        // Level numbers go in unscaled, unlike the six powers before them; t[6] is the first one.
        for (int j = 0; j < 11; ++j) block[50 + j] = char(int(t[6 + j].second));
        block[61] = 0;
        for (int i = 62; i <= 80; ++i) block[i] = 0;
    } else if (is5a(chip)) {
        put(1, t, 39);
        block[40] = 0;
        for (int i = 41; i <= 203; ++i) block[i] = char(64);
    } else {
        const bool he = chip == QLatin1String("TAV4A");
        // The entry count varies by chip: TAV4B fills bytes 2 to 11, TAV4A 2 to 19 and the others
        // 2 to 15. Bytes between the last target and the zeroed one keep the pattern.
        put(2, t, t.size());
        block[he ? 24 : 18] = 0;
        for (int i = he ? 25 : 19; i <= (he ? 75 : 69); ++i) block[i] = char(68);
    }
    // Sealing comes after the last payload write, because a later change to the block would
    // invalidate its CRC.
    phy_init::seal_block(block, 0, 0);
    // Five fixed bytes, the block size with its high byte first and a zero make eight header
    // bytes. default_parameters() finds the block at kHeaderLength, so the two lengths must agree.
    QByteArray img =
        QByteArray::fromHex("5048590100") + char(l.block_size >> 8) + char(l.block_size & 0xff) + char(0);
    img += block;
    img += QByteArray::fromHex("454e4400a55aa55a");
    return img;
}

QByteArray default_parameters(const QString &chip)
{
    const QByteArray img = template_image(chip);
    const phy_init::Layout l = phy_init::layout_for_chip(chip);
    xls::BuildBook b;
    xls::BuildSheet s;
    s.name = QStringLiteral("init_param");
    s.set(0, 0, xls::Value::ofText("Index"), kHeader);
    s.set(0, 1, xls::Value::ofText("Value"), kHeader);
    s.set(0, 2, xls::Value::ofText("Hex"), kHeader);
    for (int i = 0; i < l.block_size; ++i) {
        // The cast keeps bytes from 0x80 up positive: where char is signed, 0x90 would otherwise
        // be listed as -112 instead of 144.
        const int v = uint8_t(img[phy_init::kHeaderLength + i]);
        s.set(i + 1, 0, xls::Value::ofNumber(i), kLabel);
        s.set(i + 1, 1, xls::Value::ofNumber(v), kCell);
        s.set(i + 1, 2, xls::Value::ofText(QStringLiteral("0x%1").arg(v, 2, 16, QLatin1Char('0'))), kCell);
    }
    b.sheets.push_back(s);
    return xls::buildWorkbook(b);
}

QString workbook_name(const QString &chip) { return QStringLiteral("TX_Power_setting_%1.xls").arg(chip); }
QString template_name(const QString &chip) { return QStringLiteral("%1_Init_data_bin_v01.bin").arg(chip); }
QString parameters_name(const QString &chip) { return QStringLiteral("%1_phy_init_param_v01.xls").arg(chip); }

// Existing folders are accepted, so the same root can be filled again. A failure partway leaves
// the files of earlier chips in place.
void write_tool_root(const QString &root)
{
    const QDir r(root);
    if (!r.mkpath(QStringLiteral("TX_Power_setting")))
        throw std::runtime_error("cannot create " + root.toStdString() + "/TX_Power_setting");
    for (const QString &chip : phy_gen::power_limit_chips()) {
        const QString sys = QStringLiteral("system/") + chip;
        if (!r.mkpath(sys)) throw std::runtime_error("cannot create " + r.filePath(sys).toStdString());
        phy_init::write_file_atomic(r.filePath(QStringLiteral("TX_Power_setting/") + workbook_name(chip)),
                                    workbook(chip).build());
        phy_init::write_file_atomic(r.filePath(sys + QLatin1Char('/') + template_name(chip)),
                                    template_image(chip));
        phy_init::write_file_atomic(r.filePath(sys + QLatin1Char('/') + parameters_name(chip)),
                                    default_parameters(chip));
    }
}

}  // namespace plt_samples
