// Firmware image format of the TAV chips: what a RAM download loads and what the boot ROM
// starts from flash. Layout (little-endian):
//
//   offset 0   "TVFW"           magic
//          4   u8  version      1
//          5   u8  segments     number of segments that follow the header
//          6   u8  flash mode   0 qio, 1 qout, 2 dio, 3 dout
//          7   u8  size | freq  high nibble flash size code, low nibble flash frequency code
//          8   u32 entry point
//         12   u16 chip id      as reported by the chip's ROM (boot_protocol.h)
//         14   u16 reserved     0
//         16   segments         each: u32 load address, u32 length, `length` data bytes
//          …   u32 CRC-32       of every byte from offset 16 up to here
//          …   any padding      ignored
//
// Bytes 6 and 7 are outside the checksum so that a flash tool may rewrite them to suit the
// board's flash without re-signing the image.
#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <vector>

namespace firmware_image {

constexpr int kHeaderSize = 16;
constexpr int kFlashModeOffset = 6;
constexpr int kFlashSizeFreqOffset = 7;

class ImageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Segment {
    quint32 addr = 0;
    QByteArray data;
};

struct FirmwareImage {
    quint8 version = 1;
    quint8 flash_mode = 2;
    quint8 flash_size_freq = 0x20;
    quint32 entrypoint = 0;
    quint16 chip_id = 0;
    std::vector<Segment> segments;
};

// Parses an image held in memory; `what` names it in error texts. Throws ImageError for a
// foreign file, a truncated one or a checksum mismatch.
FirmwareImage parse(const QByteArray &bytes, const QString &what = QStringLiteral("image"));
QByteArray build(const FirmwareImage &image);
// True when `bytes` starts like an image of this format.
bool looks_like_image(const QByteArray &bytes);

// Flash mode / frequency / size names and their header codes; -1 for an unknown name.
int flash_mode_code(const QString &mode);
int flash_freq_code(const QString &freq);
int flash_size_code(const QString &size);

// Our own sample RF test firmware for `chip`: a RAM image whose data segment carries the banner
// the simulated chip looks for before it starts the firmware. `code_bytes` sizes the code
// segment (the whole file is a little larger). Padded with 0xFF to a multiple of 16 bytes.
QByteArray sample_test_firmware(const QString &chip, int code_bytes = 48 * 1024);
// The banner a started test firmware image carries.
QByteArray test_firmware_banner(const QString &chip);
// The flash loader's RAM stub for `chip`, in the same format.
QByteArray stub_image(const QString &chip);
QByteArray stub_banner(const QString &chip);

}  // namespace firmware_image
