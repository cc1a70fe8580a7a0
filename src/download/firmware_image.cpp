// Firmware image parsing and building; sample images and the RAM stub.
#include "download/firmware_image.h"

#include "catalogue/chip_table.h"
#include "download/boot_protocol.h"

#include <zlib.h>

namespace firmware_image {

using boot_protocol::get_u16;
using boot_protocol::get_u32;
using boot_protocol::put_u16;
using boot_protocol::put_u32;

namespace {
const QByteArray kMagic("TVFW");

// The range is half-open: `to` itself is not covered, so a caller can pass the current size as the
// end.
quint32 crc_range(const QByteArray &b, int from, int to)
{
    return quint32(crc32(0L, reinterpret_cast<const Bytef *>(b.constData() + from), uInt(to - from)));
}

// Deterministic filler that looks like code (so it compresses about as well as real code).
QByteArray code_like(int n, quint32 seed)
{
    QByteArray out;
    out.reserve(n);
    // A xorshift generator started at zero yields nothing but zeros, so a zero seed is replaced by
    // 1.
    quint32 x = seed ? seed : 1u;
    static const char ops[] = {char(0x12), char(0x34), char(0x00), char(0x60), char(0xA0), char(0x01)};
    while (out.size() < n) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // About one byte in four comes from the six-entry table; these repeats are what a
        // compressor can work on. The rest take the top byte of the state.
        if ((x & 3) == 0)
            out.append(ops[(x >> 8) % sizeof ops]);
        else
            out.append(char(x >> 24));
    }
    return out;
}

// An array already at a multiple of 16, an empty one included, comes back unchanged.
QByteArray pad16(QByteArray b)
{
    while (b.size() % 16) b.append(char(0xFF));
    return b;
}
}  // namespace

bool looks_like_image(const QByteArray &bytes) { return bytes.startsWith(kMagic); }

FirmwareImage parse(const QByteArray &bytes, const QString &what)
{
    if (!looks_like_image(bytes))
        throw ImageError(
            QStringLiteral("%1 is not a TAV firmware image (no \"TVFW\" header)").arg(what).toStdString());
    // The magic check passes with only four bytes present, so the full header length must be
    // established before the fixed offsets below are read.
    if (bytes.size() < kHeaderSize)
        throw ImageError(QStringLiteral("%1 is truncated: the header is incomplete").arg(what).toStdString());
    FirmwareImage img;
    img.version = quint8(bytes[4]);
    if (img.version != 1)
        throw ImageError(QStringLiteral("%1 has image format version %2; this tool reads version 1")
                             .arg(what)
                             .arg(img.version)
                             .toStdString());
    const int count = quint8(bytes[5]);
    img.flash_mode = quint8(bytes[kFlashModeOffset]);
    img.flash_size_freq = quint8(bytes[kFlashSizeFreqOffset]);
    img.entrypoint = get_u32(bytes, 8);
    img.chip_id = get_u16(bytes, 12);
    qint64 at = kHeaderSize;
    for (int i = 0; i < count; ++i) {
        if (at + 8 > bytes.size())
            throw ImageError(QStringLiteral("%1 is truncated: segment %2 of %3 is missing")
                                 .arg(what)
                                 .arg(i + 1)
                                 .arg(count)
                                 .toStdString());
        Segment s;
        s.addr = get_u32(bytes, int(at));
        const quint32 len = get_u32(bytes, int(at) + 4);
        at += 8;
        // The sum is taken in 64 bits, so a length near 0xFFFFFFFF cannot wrap round and pass.
        // Only after this check is `len` narrowed for mid().
        if (quint64(at) + len > quint64(bytes.size()))
            throw ImageError(
                QStringLiteral("%1 is truncated: segment %2 (%3 bytes at %4) runs past the end of the file")
                    .arg(what)
                    .arg(i + 1)
                    .arg(len)
                    .arg(s.addr, 8, 16, QLatin1Char('0'))
                    .toStdString());
        s.data = bytes.mid(int(at), int(len));
        at += len;
        img.segments.push_back(std::move(s));
    }
    // Asks for at least four more bytes, not exactly four, which is how trailing padding gets
    // through.
    if (at + 4 > bytes.size())
        throw ImageError(QStringLiteral("%1 is truncated: the checksum is missing").arg(what).toStdString());
    // With one segment of 100 bytes, `at` is 16 + 8 + 100 = 124 here: the sum covers bytes 16 to
    // 123 and is stored at 124 to 127.
    if (get_u32(bytes, int(at)) != crc_range(bytes, kHeaderSize, int(at)))
        throw ImageError(QStringLiteral("%1 is corrupt: checksum mismatch").arg(what).toStdString());
    return img;
}

// Writes the fields in the order parse() reads them. The segment count goes out as one byte, so an
// image can hold at most 255 segments.
QByteArray build(const FirmwareImage &image)
{
    QByteArray b(kMagic);
    b.append(char(image.version));
    b.append(char(quint8(image.segments.size())));
    b.append(char(image.flash_mode));
    b.append(char(image.flash_size_freq));
    put_u32(b, image.entrypoint);
    put_u16(b, image.chip_id);
    // The reserved word brings the header to kHeaderSize: 4 + 4 + 4 + 2 + 2 = 16 bytes.
    put_u16(b, 0);
    for (const Segment &s : image.segments) {
        put_u32(b, s.addr);
        put_u32(b, quint32(s.data.size()));
        b.append(s.data);
    }
    // The sum is worked out before put_u32 appends to `b`, so it does not cover itself.
    put_u32(b, crc_range(b, kHeaderSize, b.size()));
    return b;
}

int flash_mode_code(const QString &mode)
{
    // The position in the array is the header code, so the order must stay as it is.
    static const char *names[] = {"qio", "qout", "dio", "dout"};
    for (int i = 0; i < 4; ++i)
        if (mode == QLatin1String(names[i])) return i;
    return -1;
}

int flash_freq_code(const QString &freq)
{
    if (freq == QLatin1String("40m")) return 0;
    if (freq == QLatin1String("26m")) return 1;
    if (freq == QLatin1String("20m")) return 2;
    // The codes are not consecutive, which is why this is not a lookup by position like the other
    // two.
    if (freq == QLatin1String("80m")) return 0xF;
    return -1;
}

// Returns the bare code; the caller shifts it into the high nibble. "4MB" gives 2, hence 0x20 when
// combined with "40m".
int flash_size_code(const QString &size)
{
    static const char *names[] = {"1MB", "2MB", "4MB", "8MB", "16MB"};
    for (int i = 0; i < 5; ++i)
        if (size == QLatin1String(names[i])) return i;
    return -1;
}

QByteArray test_firmware_banner(const QString &chip)
{
    return QByteArray("TAV RF TEST FIRMWARE ") + chip.toLatin1() + '\0';
}

QByteArray stub_banner(const QString &chip)
{
    return boot_protocol::stub_ready_payload() + chip.toLatin1() + '\0';
}

QByteArray sample_test_firmware(const QString &chip, int code_bytes)
{
    FirmwareImage img;
    img.chip_id = boot_protocol::chip_id_of(chip);
    img.flash_mode = quint8(flash_mode_code(chip_table::row(chip).flash_mode));
    img.entrypoint = 0x20010010;
    img.segments.push_back(Segment{0x20010000, code_like(code_bytes, img.chip_id)});
    QByteArray data = test_firmware_banner(chip);
    // The explicit length of 19 keeps the closing zero, which a plain C string conversion would
    // drop.
    data += QByteArray("rf test mode ready\0", 19);
    // Fills up to a 4096-byte boundary. A six-letter chip name gives 28 + 19 = 47 bytes of text,
    // so 4049 zeros follow.
    data.append(QByteArray(4096 - data.size() % 4096, '\0'));
    img.segments.push_back(Segment{0x20080000, data});
    // The padding goes on after the checksum, so parse() still accepts the result.
    return pad16(build(img));
}

QByteArray stub_image(const QString &chip)
{
    FirmwareImage img;
    img.chip_id = boot_protocol::chip_id_of(chip);
    img.entrypoint = 0x200C0020;
    QByteArray code = stub_banner(chip);
    // The banner stays at the start of the segment. Mixing a constant into the seed makes this
    // filler differ from the one in the same chip's sample firmware.
    code += code_like(3072, 0x57AB ^ img.chip_id);
    img.segments.push_back(Segment{0x200C0000, code});
    return build(img);
}

}  // namespace firmware_image
