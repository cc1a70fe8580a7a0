// Framing and packet coding of the boot-loader protocol.
#include "download/boot_protocol.h"

#include "catalogue/chip_table.h"

#include <zlib.h>

namespace boot_protocol {

namespace {
constexpr int kReqHeader = 8;   // dir, op, tag(2), len(4)
// In both headers the length is the last field, which lets parse_body find it at header - 4 for
// either direction.
constexpr int kRespHeader = 9;  // dir, op, tag(2), status, len(4)
constexpr int kCrcSize = 4;

quint32 crc_of(const QByteArray &b, int len)
{
    // `len` can be less than the whole array, so a received body is summed without its trailing
    // checksum.
    return quint32(crc32(0L, reinterpret_cast<const Bytef *>(b.constData()), uInt(len)));
}
}  // namespace

QString status_text(quint8 status)
{
    switch (status) {
    case ST_OK: return QStringLiteral("ok");
    case ST_BAD_CRC: return QStringLiteral("packet checksum error");
    case ST_BAD_OPCODE: return QStringLiteral("unknown command");
    case ST_BAD_ARG: return QStringLiteral("bad argument");
    case ST_BAD_SEQ: return QStringLiteral("block out of sequence");
    case ST_NOT_IN_ROM: return QStringLiteral("not supported by this loader");
    case ST_FLASH_ERROR: return QStringLiteral("flash write error");
    case ST_INFLATE_ERROR: return QStringLiteral("compressed data error");
    case ST_NOT_BEGUN: return QStringLiteral("no transfer begun");
    case ST_OUT_OF_RANGE: return QStringLiteral("address out of range");
    default: return QStringLiteral("status %1").arg(status);
    }
}

QByteArray sync_payload()
{
    QByteArray p("TAV-SYNC");
    // The 8 characters and 24 filler bytes make up the 32 bytes of the payload.
    p.append(24, char(0x5A));
    return p;
}

QByteArray stub_ready_payload() { return QByteArray("TAVSTUB!"); }

quint16 chip_id_of(const QString &chip)
{
    // An unknown name is caught before the table row is fetched and gives 0.
    return chip_table::has(chip) ? chip_table::row(chip).rom_id : quint16(0);
}

QString chip_name_of(quint16 id)
{
    for (const chip_table::Row &r : chip_table::rows())
        if (r.rom_id == id) return r.name;
    return QStringLiteral("unknown chip 0x%1").arg(id, 4, 16, QLatin1Char('0'));
}

void put_u16(QByteArray &b, quint16 v)
{
    // Low byte first: 0x1234 is sent as 34 12.
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

void put_u32(QByteArray &b, quint32 v)
{
    for (int i = 0; i < 4; ++i) b.append(char((v >> (8 * i)) & 0xFF));
}

// The casts to quint8 matter where char is signed: a byte such as 0x80 would otherwise extend its
// sign into the upper bits. The caller must make sure that `at` + 1 lies inside the array.
quint16 get_u16(const QByteArray &b, int at) { return quint16(quint8(b[at]) | (quint8(b[at + 1]) << 8)); }

quint32 get_u32(const QByteArray &b, int at)
{
    return quint32(quint8(b[at])) | (quint32(quint8(b[at + 1])) << 8) | (quint32(quint8(b[at + 2])) << 16) |
           (quint32(quint8(b[at + 3])) << 24);
}

QByteArray request_body(quint8 op, quint16 tag, const QByteArray &payload)
{
    QByteArray b;
    b.reserve(kReqHeader + payload.size() + kCrcSize);
    b.append(char(kRequest));
    b.append(char(op));
    put_u16(b, tag);
    put_u32(b, quint32(payload.size()));
    b.append(payload);
    // The checksum is computed before put_u32 appends it, so it covers the header and payload but
    // not itself. An empty payload gives a body of 12 bytes.
    put_u32(b, crc_of(b, b.size()));
    return b;
}

QByteArray response_body(quint8 op, quint16 tag, quint8 status, const QByteArray &payload)
{
    QByteArray b;
    b.reserve(kRespHeader + payload.size() + kCrcSize);
    b.append(char(kResponse));
    b.append(char(op));
    put_u16(b, tag);
    b.append(char(status));
    put_u32(b, quint32(payload.size()));
    b.append(payload);
    put_u32(b, crc_of(b, b.size()));
    return b;
}

QByteArray frame(const QByteArray &body)
{
    QByteArray out;
    // Only an estimate that leaves room for some escapes; the array grows if the body holds more.
    out.reserve(body.size() + body.size() / 64 + 2);
    out.append(kMark);
    for (char c : body) {
        // 0xA5 goes out as A6 85 and 0xA6 as A6 86, so a mark on the line is always a frame
        // boundary.
        if (c == kMark || c == kEsc) {
            out.append(kEsc);
            out.append(char(quint8(c) ^ kEscXor));
        } else {
            out.append(c);
        }
    }
    out.append(kMark);
    return out;
}

// `out` is written only when the whole body has passed, so on false it keeps its old content.
bool parse_body(const QByteArray &body, Packet *out, bool *crc_bad)
{
    if (crc_bad) *crc_bad = false;
    if (body.isEmpty()) return false;
    const quint8 dir = quint8(body[0]);
    const int header = dir == kRequest ? kReqHeader : dir == kResponse ? kRespHeader : -1;
    // This must come before the reads below, which do not check their range.
    if (header < 0 || body.size() < header + kCrcSize) return false;
    const quint32 len = get_u32(body, header - 4);
    // The sum is done in 64 bits so that a garbled length near 0xFFFFFFFF cannot wrap round and
    // match. Passing it also proves that `len` fits the int used for the payload.
    if (quint64(len) + header + kCrcSize != quint64(body.size())) return false;
    const int crc_at = body.size() - kCrcSize;
    if (get_u32(body, crc_at) != crc_of(body, crc_at)) {
        if (crc_bad) *crc_bad = true;
        return false;
    }
    out->request = dir == kRequest;
    out->op = quint8(body[1]);
    out->tag = get_u16(body, 2);
    // In a request, byte 4 already belongs to the length, so it is not read as a status.
    out->status = out->request ? 0 : quint8(body[4]);
    out->payload = body.mid(header, int(len));
    return true;
}

// State is kept between calls, so a frame, or even an escape pair, may be split over several
// reads. The body passed to `on_body` is the decoder's own buffer, cleared after the callback
// returns.
void FrameDecoder::feed(const QByteArray &bytes, const std::function<void(const QByteArray &, int)> &on_body)
{
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == kMark) {
            // A mark both ends one body and opens the next. The empty run between the closing mark
            // of one frame and the opening mark of another is skipped here.
            if (!cur_.isEmpty() && !overflow_) on_body(cur_, i);
            cur_.clear();
            esc_ = false;
            overflow_ = false;
            continue;
        }
        if (overflow_) continue;
        if (c == kEsc) {
            esc_ = true;
            continue;
        }
        cur_.append(esc_ ? char(quint8(c) ^ kEscXor) : c);
        esc_ = false;
        // Dropping the buffer at once bounds the memory that a stream without marks can take. The
        // flag then discards the rest, so the tail is not taken for a body of its own.
        if (cur_.size() > kMaxBody) {
            overflow_ = true;
            cur_.clear();
        }
    }
}

void FrameDecoder::reset()
{
    cur_.clear();
    esc_ = false;
    overflow_ = false;
}

}  // namespace boot_protocol
