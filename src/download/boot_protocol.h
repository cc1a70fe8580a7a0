// Boot-loader wire protocol shared by the flash loader (host side) and the simulated boot
// loader: frame delimiting with byte stuffing, request/response packets with a CRC-32, the
// opcodes and status codes, and the chip identities a ROM reports. PROTOCOL.md describes it.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace boot_protocol {

// Every frame starts and ends with kMark; kMark and kEsc inside a frame are sent as kEsc
// followed by the byte XOR kEscXor.
constexpr char kMark = char(0xA5);
constexpr char kEsc = char(0xA6);
constexpr quint8 kEscXor = 0x20;

constexpr quint8 kRequest = 0x3C;   // '<' host to device
constexpr quint8 kResponse = 0x3E;  // '>' device to host

enum Op : quint8 {
    OP_SYNC = 0x01,
    OP_CHIP_INFO = 0x02,
    OP_SET_BAUD = 0x03,
    OP_SPI_ATTACH = 0x04,
    OP_READ_SECURITY = 0x05,
    OP_MEM_BEGIN = 0x10,
    OP_MEM_DATA = 0x11,
    OP_MEM_END = 0x12,
    OP_FLASH_BEGIN = 0x20,
    OP_FLASH_DATA = 0x21,
    OP_FLASH_END = 0x22,
    OP_DEFL_BEGIN = 0x23,
    OP_DEFL_DATA = 0x24,
    OP_DEFL_END = 0x25,
    OP_FLASH_MD5 = 0x26,
    OP_ERASE_CHIP = 0x27,
    OP_ERASE_REGION = 0x28,
    OP_FLASH_ENC_DATA = 0x29,
    OP_STUB_READY = 0x7F,  // sent once, unasked, by a freshly started stub
};

enum Status : quint8 {
    ST_OK = 0,
    ST_BAD_CRC = 1,
    ST_BAD_OPCODE = 2,
    ST_BAD_ARG = 3,
    ST_BAD_SEQ = 4,
    ST_NOT_IN_ROM = 5,
    ST_FLASH_ERROR = 6,
    ST_INFLATE_ERROR = 7,
    ST_NOT_BEGUN = 8,
    ST_OUT_OF_RANGE = 9,
};
QString status_text(quint8 status);

// The 32 bytes a SYNC request carries; a device answers only a SYNC with exactly this payload.
QByteArray sync_payload();
// Payload of the stub's STUB_READY announcement.
QByteArray stub_ready_payload();

// Chip identity a ROM reports in its SYNC answer (0 for an unknown name).
quint16 chip_id_of(const QString &chip);
QString chip_name_of(quint16 id);

// Feature bits of CHIP_INFO.
enum Feature : quint32 {
    FEAT_WIFI = 1u << 0,
    FEAT_BT = 1u << 1,
    FEAT_BLE = 1u << 2,
    FEAT_15_4 = 1u << 3,
    FEAT_DUAL_CORE = 1u << 4,
    FEAT_WIFI_5G = 1u << 5,
    FEAT_EMB_FLASH = 1u << 6,
};

struct Packet {
    bool request = true;
    quint8 op = 0;
    quint16 tag = 0;
    quint8 status = 0;  // responses only
    QByteArray payload;
};

// Packet bodies (before stuffing) and whole frames (marks and stuffing added).
QByteArray request_body(quint8 op, quint16 tag, const QByteArray &payload);
QByteArray response_body(quint8 op, quint16 tag, quint8 status, const QByteArray &payload);
QByteArray frame(const QByteArray &body);
// Parses a body; false for a short body, a bad direction byte, a length that does not match or
// a CRC mismatch (`crc_bad` tells the last apart, so a device can answer it).
bool parse_body(const QByteArray &body, Packet *out, bool *crc_bad = nullptr);

// Cuts a byte stream into frame bodies (unstuffed). Bytes outside frames, such as the text a
// running firmware prints, end up in short or broken bodies that parse_body rejects.
class FrameDecoder {
public:
    // Feeds bytes; `on_body(body, index)` is called for each completed body with the index in
    // `bytes` of its closing mark.
    void feed(const QByteArray &bytes, const std::function<void(const QByteArray &, int)> &on_body);
    void reset();
    // Longest body kept; longer runs are dropped until the next mark.
    static constexpr int kMaxBody = 1 << 20;

private:
    QByteArray cur_;
    bool esc_ = false;
    bool overflow_ = false;
};

// Little-endian helpers.
void put_u16(QByteArray &b, quint16 v);
void put_u32(QByteArray &b, quint32 v);
quint16 get_u16(const QByteArray &b, int at);
quint32 get_u32(const QByteArray &b, int at);

}  // namespace boot_protocol
