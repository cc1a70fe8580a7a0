/*
 * Builds PHY init images byte by byte: block() fills and seals one payload, single_image() wraps
 * it in a header and trailer, and combined_image() hands phy_init::combine() a default image plus
 * one block per country.
 */
#include "phy_fixtures/phy_fixtures.h"

namespace phy_fixtures {

QByteArray block(int block_size, int code, int multi_flag)
{
    QByteArray b(block_size, '\0');
    // 29 is odd, so any two codes from 0 to 255 differ in every patterned byte: code 0 starts 3,
    // 10 and code 1 starts 32, 39.
    for (int i = 0; i < block_size; ++i) b[i] = char((i * 7 + code * 29 + 3) & 0xff);
    phy_init::seal_block(b, multi_flag, code);
    return b;
}

QByteArray single_image(const QString &chip, int code, int multi_flag)
{
    const phy_init::Layout l = phy_init::layout_for_chip(chip);
    QByteArray img;
    img += char(phy_init::kImageMagic);
    for (int i = 1; i < phy_init::kHeaderLength; ++i) img += char(0x10 + i);
    img += block(l.block_size, code, multi_flag);
    for (int i = 0; i < phy_init::kTrailerLength; ++i) img += char(0xa0 + i);
    return img;
}

QByteArray combined_image(const QString &chip, const QVector<int> &countries, int default_code)
{
    const phy_init::Layout l = phy_init::layout_for_chip(chip);
    QVector<phy_init::CountryBlock> blocks;
    for (int code : countries) blocks.push_back({code, block(l.block_size, code, 1)});
    return phy_init::combine(single_image(chip, default_code, 1), blocks, l);
}

}  // namespace phy_fixtures
