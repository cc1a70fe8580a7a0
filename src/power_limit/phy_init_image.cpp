/*
 * Builds, reads and checks PHY init data images, single and combined. On the way out, combin_bin
 * collects the single images of a folder and combine puts the bare country blocks behind a control
 * area with two CRC-32s. On the way in, image_length learns the size from the flag and count
 * bytes, then parse_image cuts the data up and keeps stored beside computed checksums, which
 * problems() turns into text. Positions depend on the block size, so a Layout has to be settled
 * before anything is cut.
 */
#include "power_limit/phy_init_image.h"

#include "catalogue/chip_table.h"
#include "wifi_auto_test/baselib/safe_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <zlib.h>

namespace phy_init {

namespace {

// The cast keeps bytes from 0x80 up positive: where char is signed they would otherwise be
// sign-extended and spoil the shifts and comparisons built on this.
uint8_t at(const QByteArray &d, int i) { return static_cast<uint8_t>(d.at(i)); }

QString hex32(uint32_t v)
{
    // toUpper applies to the digits only, so the prefix keeps its small x: 0x00AB12CD.
    return QStringLiteral("0x") + QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

uint32_t be32(const QByteArray &d, int off)
{
    return (uint32_t(at(d, off)) << 24) | (uint32_t(at(d, off + 1)) << 16) | (uint32_t(at(d, off + 2)) << 8) |
           uint32_t(at(d, off + 3));
}

}  // namespace

Layout layout_for_chip(const QString &chip)
{
    Layout l;
    l.block_size = chip_table::row_of_power_limit_name(chip).phy_block_size;
    return l;
}

Layout layout_for_block_size(int block_size)
{
    // Every Layout position is derived from the block size, so a wrong size is stopped here before
    // it becomes an index.
    if (block_size != 128 && block_size != 256)
        throw image_error(
            QStringLiteral("a PHY init data block has 128 or 256 bytes, not %1").arg(block_size));
    Layout l;
    l.block_size = block_size;
    return l;
}

uint8_t crc8(const QByteArray &data, uint8_t poly)
{
    uint8_t crc = 0;
    for (char c : data) {
        crc ^= static_cast<uint8_t>(c);
        // The lowest bit leaves first, and the polynomial is applied when that bit was 1. A single
        // byte 0x01 runs through 8C, 46, 23, 9D, C2, 61, BC and ends as 5E.
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? uint8_t((crc >> 1) ^ poly) : uint8_t(crc >> 1);
    }
    return crc;
}

// An empty block gives 0. The last byte is left out because it is where the result is stored, so
// sealing and checking compute over the same bytes.
uint8_t tav_crc8(const QByteArray &block) { return block.isEmpty() ? 0 : crc8(block.left(block.size() - 1)); }

uint32_t CRC_32_cal(const QByteArray &data)
{
    // With a null buffer zlib returns its starting value, which the second call continues from;
    // empty data therefore gives 0.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
    return uint32_t(crc);
}

QByteArray crc_to_bytes(uint32_t crc)
{
    QByteArray out(4, '\0');
    out[0] = char((crc >> 24) & 0xff);
    out[1] = char((crc >> 16) & 0xff);
    out[2] = char((crc >> 8) & 0xff);
    out[3] = char(crc & 0xff);
    return out;
}

QByteArray int_to_two_bytes(int value)
{
    // Both ends are excluded, so 0 and 65535 throw too. The block sizes become 00 80 for 128 and
    // 01 00 for 256.
    if (!(value > 0 && value < 65535))
        throw image_error(QStringLiteral("number must be between 0 and 65535"));
    QByteArray out(2, '\0');
    out[0] = char((value >> 8) & 0xff);
    out[1] = char(value & 0xff);
    return out;
}

void seal_block(QByteArray &block, int multi_flag, int code)
{
    // The size and the code are both checked before the first write, so a block that is refused
    // stays unchanged.
    const Layout l = layout_for_block_size(block.size());
    if (code < 0 || code > 255)
        throw image_error(QStringLiteral("certification code %1 does not fit in one byte").arg(code));
    // Any nonzero flag is stored as 1, the one value image_length and parse_image take as
    // combined.
    block[l.flag_index()] = char(multi_flag ? 1 : 0);
    block[l.code_index()] = char(code);
    block[l.crc_index()] = char(tav_crc8(block));
}

QByteArray values_to_bytes(const QVector<int> &values)
{
    QByteArray out(values.size(), '\0');
    for (int i = 0; i < values.size(); ++i) {
        const int v = values[i];
        // Below -128 the two's complement byte would read back as another positive value.
        if (v < -128 || v > 255)
            throw image_error(QStringLiteral("value %1 at byte %2 does not fit in one byte").arg(v).arg(i));
        // Adding 256 gives the two's complement byte: -1 becomes 0xFF and -128 becomes 0x80.
        // Values from 128 to 255 are stored as they are, so a reader cannot tell 255 from -1.
        out[i] = char(v < 0 ? v + 256 : v);
    }
    return out;
}

void make_bin(const QVector<int> &values, const QString &path)
{
    // The conversion finishes before the write starts, so a value out of range throws with the
    // file untouched.
    write_file_atomic(path, values_to_bytes(values));
}

QByteArray read_image_bytes(const QString &path)
{
    try {
        return safe_file::read_bounded(path, kMaxImageFileBytes, QStringLiteral("the PHY image"));
    } catch (const safe_file::Error &e) {
        // Callers here handle image_error only (read_image_file adds the path to one), so file
        // errors are turned into that type with their text kept.
        throw image_error(e.text());
    }
}

void write_file_atomic(const QString &path, const QByteArray &bytes)
{
    // A temporary file beside the target, every write checked, renamed once complete: a failed
    // write never leaves a half image under the final name.
    try {
        safe_file::write_file(path, bytes);
    } catch (const safe_file::Error &e) {
        throw image_error(e.text());
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

QByteArray combine(const QByteArray &default_image, QVector<CountryBlock> countries, const Layout &layout)
{
    // This size check also makes the flag offset below a valid position in the copy.
    if (default_image.size() != layout.single_size())
        throw image_error(QStringLiteral("the default image has %1 bytes, not %2")
                              .arg(default_image.size())
                              .arg(layout.single_size()));
    // The count is stored in a single byte, so 255 is the most it can announce.
    if (countries.size() > 255)
        throw image_error(
            QStringLiteral("%1 country blocks do not fit in one combined image").arg(countries.size()));
    // The list was passed by value, so sorting leaves the caller's order alone.
    std::stable_sort(countries.begin(), countries.end(),
                     [](const CountryBlock &a, const CountryBlock &b) { return a.code < b.code; });
    QByteArray blocks;
    blocks.reserve(layout.block_size * countries.size());
    for (const CountryBlock &c : countries) {
        // A reader finds block k by multiplying k by the block size, so one block of another
        // length would shift all that follow it.
        if (c.block.size() != layout.block_size)
            throw image_error(QStringLiteral("the block of code %1 has %2 bytes, not %3")
                                  .arg(c.code)
                                  .arg(c.block.size())
                                  .arg(layout.block_size));
        blocks += c.block;
    }
    // These 28 bytes follow the control area's own CRC-32. Counted from the start of that area,
    // the CRC of the blocks lies at 4 to 7, the count at 10 and the block size at 11 and 12, where
    // Layout and parse_image look for them. The zero padding fills the area to
    // kMultiControlLength; changing its length would move the country blocks.
    QByteArray info;
    info += crc_to_bytes(CRC_32_cal(blocks));
    info += char(1);
    info += char(0);
    info += char(countries.size());
    info += int_to_two_bytes(layout.block_size);
    info += QByteArray(19, '\0');
    QByteArray out = default_image;
    out[layout.flag_offset()] = char(1);
    // The control CRC can be taken only now, as it covers the CRC of the blocks, the count and the
    // size. With 128-byte blocks and two countries the result has 144 + 4 + 28 + 256 = 432 bytes,
    // the same as combined_size(2).
    out += crc_to_bytes(CRC_32_cal(info));
    out += info;
    out += blocks;
    return out;
}

int code_from_file_name(const QString &fileName, const QString &chip)
{
    const QString prefix = chip + QStringLiteral("_init_data_");
    const int start = fileName.indexOf(prefix);
    if (start < 0) return -1;
    // The last 20 characters are the time stamp with its underscores and the extension, as in
    // "_20240101_120000.bin". Cutting them keeps the date from being taken for a code: for
    // "TAV3A_init_data_FCC_2_20240101_120000.bin" the middle is "FCC_2", which gives 2.
    const QString middle = fileName.mid(start + prefix.size(), fileName.size() - start - prefix.size() - 20);
    static const QRegularExpression re(QStringLiteral("[A-Za-z]+_(\\d+)"));
    const QRegularExpressionMatch m = re.match(middle);
    if (!m.hasMatch()) return -1;
    bool ok = false;
    const int code = m.captured(1).toInt(&ok);
    // Digits too large for an int also give -1, the same as a name without a code.
    return ok ? code : -1;
}

void combin_bin(const QString &outPath, const QString &folder, const QString &chip)
{
    const Layout layout = layout_for_chip(chip);
    const QDir dir(folder);
    if (!dir.exists()) throw image_error(QStringLiteral("no folder \"%1\" to combine").arg(folder));
    const QString prefix = chip + QStringLiteral("_init_data_");
    const QStringList names = dir.entryList({prefix + QLatin1String("*.bin")}, QDir::Files, QDir::Name);
    QString defaultName;
    QByteArray default_image;
    QVector<CountryBlock> countries;
    QMap<int, QString> seen;
    for (const QString &name : names) {
        const QByteArray data = read_image_bytes(dir.filePath(name));
        // Checked before anything is cut out, so each block taken below is complete. A combined
        // image is at least 32 bytes longer than a single one, so one left in this folder under a
        // matching name stops the run here.
        if (data.size() != layout.single_size())
            throw image_error(QStringLiteral("\"%1\" has %2 bytes; a single %3 image has %4")
                                  .arg(name)
                                  .arg(data.size())
                                  .arg(chip)
                                  .arg(layout.single_size()));
        // The match is case-sensitive. A default image needs no code in its name, as it leaves the
        // loop before the code is read.
        if (name.contains(QLatin1String("Default"))) {
            if (!defaultName.isEmpty())
                throw image_error(QStringLiteral("two default images to combine: \"%1\" and \"%2\"")
                                      .arg(defaultName, name));
            defaultName = name;
            default_image = data;
            continue;
        }
        const int code = code_from_file_name(name, chip);
        if (code < 0) throw image_error(QStringLiteral("no certification code in the name \"%1\"").arg(name));
        // The reader keys blocks by code: a second block of one code would never be reachable.
        if (seen.contains(code))
            throw image_error(QStringLiteral("two images of certification code %1: \"%2\" and \"%3\"")
                                  .arg(code)
                                  .arg(seen.value(code), name));
        seen.insert(code, name);
        // Only the block is kept: country blocks stand in a combined image without header or
        // trailer. The code from the file name is used for ordering and is not compared with the
        // code byte inside the block.
        countries.push_back({code, data.mid(kHeaderLength, layout.block_size)});
    }
    if (defaultName.isEmpty())
        throw image_error(
            QStringLiteral("no \"Default\" image in \"%1\" to start the combined image").arg(folder));
    write_file_atomic(outPath, combine(default_image, countries, layout));
}

QStringList Image::problems() const
{
    QStringList out;
    // Block 0 is the default or single block, so the loop index is also the country's number in
    // the text, counted from 1.
    for (int i = 0; i < blocks.size(); ++i) {
        const Block &b = blocks[i];
        if (!b.crc_ok)
            out << QStringLiteral("CRC-8 of the %1 block (code %2) is 0x%3, the block stores 0x%4")
                       .arg(i == 0 ? (combined ? QStringLiteral("default") : QStringLiteral("single"))
                                   : QStringLiteral("country %1").arg(i))
                       .arg(b.code)
                       .arg(tav_crc8(b.bytes), 2, 16, QLatin1Char('0'))
                       .arg(at(b.bytes, layout.crc_index()), 2, 16, QLatin1Char('0'));
    }
    // A single image has no control area and these fields keep their initial values, so they are
    // compared for combined images only.
    if (combined) {
        if (c1_stored != c1_computed)
            out << QStringLiteral("CRC-32 of the multi control info is %1, the image stores %2")
                       .arg(hex32(c1_computed), hex32(c1_stored));
        if (c2_stored != c2_computed)
            out << QStringLiteral("CRC-32 of the country blocks is %1, the image stores %2")
                       .arg(hex32(c2_computed), hex32(c2_stored));
        if (!size_field_ok)
            out << QStringLiteral("the multi control info does not give the block size %1")
                       .arg(layout.block_size);
    }
    // Too few bytes never reach this point, since parse_image throws on them; only a surplus is
    // left to report, and only for a file.
    if (exact_length && trailing > 0)
        out << QStringLiteral("%1 bytes follow the image: a %2 image with %3-byte blocks%4 is %5 bytes, the "
                              "file holds %6")
                   .arg(trailing)
                   .arg(combined ? QStringLiteral("combined") : QStringLiteral("single"))
                   .arg(layout.block_size)
                   .arg(combined ? QStringLiteral(" and %1 country blocks").arg(count) : QString())
                   .arg(length)
                   .arg(length + trailing);
    return out;
}

bool looks_like_image(const QByteArray &data) { return !data.isEmpty() && at(data, 0) == kImageMagic; }

int image_length(const QByteArray &probe, const Layout &layout)
{
    // The order of the checks matters: each length is confirmed before a byte at that depth is
    // read, first up to the flag, then up to the count.
    if (!looks_like_image(probe))
        throw image_error(QStringLiteral("no PHY init data image: the first byte is not 0x50"));
    if (probe.size() < layout.single_size())
        throw image_error(QStringLiteral("a PHY init data image needs %1 bytes, only %2 were read")
                              .arg(layout.single_size())
                              .arg(probe.size()));
    // Any flag other than 1 means a single image, and nothing behind it is looked at.
    if (at(probe, layout.flag_offset()) != 1) return layout.single_size();
    if (probe.size() < layout.probe_size())
        throw image_error(
            QStringLiteral("a combined image needs %1 bytes before its country blocks, only %2 were read")
                .arg(layout.probe_size())
                .arg(probe.size()));
    // The count byte alone fixes the length: with 128-byte blocks and a count of 3 it is 176 + 384
    // = 560.
    return layout.combined_size(at(probe, layout.count_offset()));
}

Image parse_image(const QByteArray &data, const Layout &layout)
{
    const int length = image_length(data, layout);
    // Only a combined image can fail here, because image_length has already confirmed a single
    // image's size; the count byte used in the message is therefore within the data.
    if (data.size() < length)
        throw image_error(
            QStringLiteral("the image announces %1 country blocks (%2 bytes), only %3 bytes were read")
                .arg(at(data, layout.count_offset()))
                .arg(length)
                .arg(data.size()));
    Image img;
    img.layout = layout;
    img.length = length;
    img.trailing = data.size() - length;
    img.header = data.left(kHeaderLength);
    img.trailer = data.mid(kHeaderLength + layout.block_size, kTrailerLength);
    img.combined = at(data, layout.flag_offset()) == 1;
    // A wrong CRC-8 is recorded, not thrown, so a damaged image can still be taken apart and
    // shown.
    auto blockAt = [&](int off) {
        Block b;
        b.bytes = data.mid(off, layout.block_size);
        b.code = at(b.bytes, layout.code_index());
        b.crc_ok = tav_crc8(b.bytes) == at(b.bytes, layout.crc_index());
        return b;
    };
    // The default block goes in first, which problems() relies on; a combined image ends up with
    // count + 1 blocks.
    img.blocks.push_back(blockAt(kHeaderLength));
    if (!img.combined) return img;
    const int ctl = layout.control_offset();
    img.count = at(data, layout.count_offset());
    img.c1_stored = be32(data, ctl);
    img.c2_stored = be32(data, ctl + 4);
    // The stored control CRC cannot cover itself, so the computation starts 4 bytes in and takes
    // the remaining 28, as combine did.
    img.c1_computed = CRC_32_cal(data.mid(ctl + 4, kMultiControlLength - 4));
    img.c2_computed = CRC_32_cal(data.mid(layout.first_country_offset(), layout.block_size * img.count));
    // The size is compared with the layout in use, so an image read with the wrong block size
    // shows up here as well.
    img.size_field_ok = ((at(data, ctl + 11) << 8) | at(data, ctl + 12)) == layout.block_size;
    for (int k = 0; k < img.count; ++k)
        img.blocks.push_back(blockAt(layout.first_country_offset() + layout.block_size * k));
    return img;
}

Image read_image_file(const QString &path, const QString &chip)
{
    const QByteArray data = read_image_bytes(path);
    // The format fixes an image's length, so the block size whose image fills the file exactly
    // is the file's; a length both fit (304, 560, 816...) is settled by the control info.
    const auto fills_file = [&data](int block_size) {
        try {
            // Bytes that make no image under this block size count as a misfit, so the other size
            // can still be tried.
            return image_length(data, layout_for_block_size(block_size)) == data.size();
        } catch (const image_error &) {
            return false;
        }
    };
    // Uses the positions of the 256-byte layout: flag at 261, control area at 272 and the size
    // 0x0100 in its bytes 11 and 12. The length test comes first to keep these reads within the
    // data.
    const bool big_control = data.size() >= 304 && looks_like_image(data) && at(data, 261) == 1 &&
                             at(data, 272 + 11) == 0x01 && at(data, 272 + 12) == 0x00;
    const bool fits_small = fills_file(128), fits_big = fills_file(256);
    Layout layout;
    // A given chip decides even when the length suggests the other size. Without one, an exact fit
    // decides, and big_control breaks a tie: 304 bytes are either 128-byte blocks with one country
    // or 256-byte blocks with none.
    if (!chip.isEmpty())
        layout = layout_for_chip(chip);
    else if (fits_big && (!fits_small || big_control))
        layout = layout_for_block_size(256);
    else if (fits_small)
        layout = layout_for_block_size(128);
    else if (data.size() == 272 || big_control)
        layout = layout_for_block_size(256);
    else
        layout = layout_for_block_size(128);
    try {
        Image img = parse_image(data, layout);
        // Set only after parsing: it changes no result of parse_image and only makes problems()
        // report trailing bytes.
        img.exact_length = true;
        return img;
    } catch (const image_error &e) {
        throw image_error(QStringLiteral("\"%1\": %2").arg(path, QString::fromUtf8(e.what())));
    }
}

}  // namespace phy_init
