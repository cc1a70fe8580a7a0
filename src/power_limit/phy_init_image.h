// PHY init data images: the one place that knows their layout.
//
// An image carries a chip's RF init parameters into the DUT's flash: an 8-byte header, the
// init data block (128 bytes, or 256 for TAV5A) and an 8-byte trailer. The last three block
// bytes are the multi-country flag, the certification code and a CRC-8 over the rest. A
// combined image holds a whole default image, 32 bytes of multi control info (two CRC-32s,
// the block count and size) and the bare blocks of the other countries in code order.
//
// The generators write images through make_bin/combine/combin_bin, the console's
// certification push and the command line take them apart with parse_image.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>
#include <stdexcept>

namespace phy_init {

// Anything wrong with an image, a value or a file; the text says what and where.
class image_error : public std::runtime_error {
public:
    explicit image_error(const QString &msg) : std::runtime_error(msg.toStdString()) {}
};

constexpr int kHeaderLength = 8;
constexpr int kTrailerLength = 8;
constexpr int kMultiControlLength = 32;  // multi_control_info_length
constexpr uint8_t kImageMagic = 0x50;    // first header byte of every image

// Positions of one block size. Block positions count from the first block byte; file offsets
// from the first byte of the image.
struct Layout {
    int block_size = 128;
    int single_size() const { return kHeaderLength + block_size + kTrailerLength; }   // 144 / 272
    int flag_index() const { return block_size - 3; }                                 // 125 / 253
    int code_index() const { return block_size - 2; }                                 // 126 / 254
    int crc_index() const { return block_size - 1; }                                  // 127 / 255
    int flag_offset() const { return kHeaderLength + flag_index(); }                  // 133 / 261
    int code_offset() const { return kHeaderLength + code_index(); }                  // 134 / 262
    int control_offset() const { return single_size(); }                              // 144 / 272
    int count_offset() const { return single_size() + 10; }                           // 154 / 282
    int first_country_offset() const { return single_size() + kMultiControlLength; }  // 176 / 304
    // What to read first from flash to learn which kind of image lies there.
    int probe_size() const { return first_country_offset(); }
    int combined_size(int countries) const { return first_country_offset() + block_size * countries; }
};

// 256-byte blocks for TAV5A, 128 bytes for every other chip.
Layout layout_for_chip(const QString &chip);
// Throws image_error for a size other than 128 or 256.
Layout layout_for_block_size(int block_size);

// CRC-8/MAXIM (reflected 0x8C, init 0, no final XOR) over all of `data`.
uint8_t crc8(const QByteArray &data, uint8_t poly = 0x8C);
// The CRC-8 a block stores in its last byte: over every byte but the last.
uint8_t tav_crc8(const QByteArray &block);
// CRC-32 of IEEE 802.3 / zlib over `data`.
uint32_t CRC_32_cal(const QByteArray &data);
// Four bytes, most significant first (how every CRC-32 is written into a file).
QByteArray crc_to_bytes(uint32_t crc);
// Two bytes, high first, for 0 < value < 65535; else "number must be between 0 and 65535".
QByteArray int_to_two_bytes(int value);

// Sets flag, code and CRC-8 of a block (in that order: the CRC covers the other two).
void seal_block(QByteArray &block, int multi_flag, int code);

// Bytes of a list of values, a negative value as its two's complement. A value outside
// -128..255 cannot be stored in one byte and throws, naming its position.
QByteArray values_to_bytes(const QVector<int> &values);
// Writes the values (see values_to_bytes) to `path`. The file appears under its name only
// once complete: a failed write leaves no file, and an existing file stays as it was.
void make_bin(const QVector<int> &values, const QString &path);
// A PHY image file's bytes: a regular file of at most kMaxImageFileBytes (far more than any
// image of the format: 255 country blocks of the larger size are under 100 KiB), else
// image_error naming the file and the reason. Whether the length is exactly the format's is the
// parser's check.
constexpr qint64 kMaxImageFileBytes = 1024 * 1024;
QByteArray read_image_bytes(const QString &path);

// The same for bytes already made.
void write_file_atomic(const QString &path, const QByteArray &bytes);

// One country block of a combined image: its certification code and its block bytes.
struct CountryBlock {
    int code = 0;
    QByteArray block;
};

// A combined image: the default single image (its flag byte set to 1 here), the multi control
// info and the country blocks in ascending code order (equal codes keep their given order).
QByteArray combine(const QByteArray &default_image, QVector<CountryBlock> countries, const Layout &layout);

// Builds a combined image from the single images in `folder` (see combine): the file whose name
// holds "Default" gives the default image, every other "<chip>_init_data_*.bin" a country
// block, ordered by the number after the first "LETTERS_" of its name between that prefix and
// the time stamp. Throws when the folder holds no or two default images, two country images of
// one code, an image of the wrong size or a name without a code; nothing is written then.
void combin_bin(const QString &outPath, const QString &folder, const QString &chip);
// The certification code in the name of a single image ("TAV3A_init_data_FCC_2_20240101_120000.bin"
// gives 2), or -1 when the name holds none.
int code_from_file_name(const QString &fileName, const QString &chip);

// One block found in an image.
struct Block {
    int code = 0;        // the block's own certification code byte
    QByteArray bytes;    // the whole block
    bool crc_ok = true;  // its CRC-8 matches
};

// An image taken apart.
struct Image {
    Layout layout;
    bool combined = false;  // multi-country flag of the default image is 1
    QByteArray header, trailer;
    QVector<Block> blocks;  // [0]: the single block or the default block; then the countries
    int count = 0;          // country blocks announced in the multi control info
    uint32_t c1_stored = 0, c1_computed = 0, c2_stored = 0, c2_computed = 0;
    bool size_field_ok = true;  // the control info names this layout's block size
    int length = 0;             // what the format fixes: the single size, or the combined size for `count`
    // Bytes given after the image. Flash holds whatever follows an image, so a read from flash
    // has them; a file is the image and nothing else, so read_image_file counts them as wrong.
    int trailing = 0;
    bool exact_length = false;  // set by read_image_file: trailing bytes are a problem

    // A line for every CRC or control-info mismatch (and, for a file, a length other than the
    // one the format fixes); empty when the image is sound.
    QStringList problems() const;
};

// True when `data` starts like an image (first byte 0x50).
bool looks_like_image(const QByteArray &data);
// From the first probe_size() bytes: the whole length of the image there (single size, or the
// combined size for the block count announced). Throws when the data is too short or no image.
int image_length(const QByteArray &probe, const Layout &layout);
// Takes an image apart. Throws image_error when the first byte is not 0x50 or the data are
// shorter than the image they announce; CRC mismatches are reported through problems().
Image parse_image(const QByteArray &data, const Layout &layout);
// Reads a file and parses it; the block size is taken from the chip when given, else from the
// file (the block size whose image is exactly as long as the file; the control info's size
// field when both are). A file longer than its image reports that through problems().
Image read_image_file(const QString &path, const QString &chip = QString());

}  // namespace phy_init
