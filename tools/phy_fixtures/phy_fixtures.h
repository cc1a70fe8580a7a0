// Valid PHY init data images made from plain patterns, for the simulated DUT's flash and for
// tests: every block differs by its code, so a reader that picks the wrong block is caught.
#pragma once

#include "power_limit/phy_init_image.h"

#include <QByteArray>
#include <QString>
#include <QVector>

namespace phy_fixtures {

// A block of `block_size` bytes whose payload depends on `code`, sealed with the flag and the
// code (CRC-8 valid).
QByteArray block(int block_size, int code, int multi_flag);
// A single image (header starting 0x50, block, trailer) of the chip's block size.
QByteArray single_image(const QString &chip, int code, int multi_flag = 0);
// A combined image: the default image (code `default_code`) and one block per code of `countries`.
QByteArray combined_image(const QString &chip, const QVector<int> &countries, int default_code = 0);

}  // namespace phy_fixtures
