// Simulated boot ROM and RAM stub: protocol handling, per-chip personality, simulated RAM and
// flash, on-chip inflate, MD5, wire pacing and scripted faults.
#include "dut_sim/sim_boot_loader.h"
#include "dut_sim/sim_flash.h"
#include "dut_sim/sim_identity.h"

#include "download/boot_protocol.h"
#include "download/firmware_image.h"

#include <QCryptographicHash>

#include <zlib.h>

#include <cmath>
#include <map>
#include <mutex>

using namespace boot_protocol;

namespace {

// What one chip reports about itself and what its ROM can do without help. rom_baud and rom_md5
// matter only until the RAM stub runs: feed lets the stub change baud and hash flash on every
// chip.
struct Personality {
    const char *chip;
    quint8 revision;
    quint8 crystal_mhz;
    quint32 features;
    int flash_size;
    bool rom_baud;  // the ROM can change baud
    bool rom_md5;   // the ROM can hash flash
};

const Personality kPersonalities[] = {
    {"TAV1A", 1, 26, FEAT_WIFI, 1 << 20, false, false},
    {"TAV1B", 1, 26, FEAT_WIFI, 2 << 20, false, false},
    {"TAV2A", 3, 40, FEAT_WIFI | FEAT_BT | FEAT_BLE | FEAT_DUAL_CORE, 4 << 20, false, true},
    {"TAV2B", 1, 40, FEAT_WIFI | FEAT_BLE, 4 << 20, true, true},
    {"TAV3A", 2, 40, FEAT_WIFI | FEAT_BLE, 4 << 20, true, true},
    {"TAV3B", 1, 40, FEAT_WIFI | FEAT_BLE | FEAT_EMB_FLASH, 4 << 20, true, true},
    {"TAV4A", 1, 40, FEAT_WIFI | FEAT_BLE | FEAT_15_4, 4 << 20, true, true},
    {"TAV4B", 1, 40, FEAT_WIFI | FEAT_BLE | FEAT_15_4, 8 << 20, true, true},
    {"TAV5A", 1, 40, FEAT_WIFI | FEAT_WIFI_5G | FEAT_BLE, 4 << 20, true, true},
    {"TAV6A", 1, 40, FEAT_WIFI | FEAT_BLE | FEAT_15_4, 4 << 20, true, true},
    {"TAV7A", 1, 40, FEAT_WIFI | FEAT_BLE, 4 << 20, true, true},
};

// Exact, case-sensitive match on the chip name. An unknown name gets the TAV2A row instead of an
// error.
const Personality &personality_of(const QString &chip)
{
    for (const auto &p : kPersonalities)
        if (chip == QLatin1String(p.chip)) return p;
    // Index 2 is the TAV2A row, so a row inserted above it would silently change the fallback.
    return kPersonalities[2];
}

constexpr int kSector = kSimFlashSector;
// Upper limit of 1 MiB on the size a MEM_BEGIN may declare. MEM_DATA holds the segment to that
// declared size, which bounds the memory one segment can take.
constexpr quint32 kMaxRamLoad = 1u << 20;

QByteArray u32s(std::initializer_list<quint32> values)
{
    QByteArray b;
    for (quint32 v : values) put_u32(b, v);
    return b;
}
}  // namespace

int sim_flash_size_of(const QString &chip) { return personality_of(chip).flash_size; }

// Everything the simulated chip remembers between calls of feed. The boot flag decides who gets
// incoming bytes: the text command side while it is false, the frame decoder while it is true.
struct SimBootLoader::State {
    SimBootFaults faults;
    bool pacing = false;
    bool boot = false;
    // Set once a RAM image carrying the stub banner has been started. It lifts the ROM's limits on
    // baud change, MD5 and erase requests.
    bool stub = false;
    int baud = 115200;
    FrameDecoder decoder;
    QStringList requests;

    // RAM loads since the chip entered its ROM.
    std::vector<firmware_image::Segment> ram;
    // While this is true, ram holds at least one segment, because MEM_BEGIN sets it and pushes the
    // segment together. MEM_DATA relies on that when it takes ram.back().
    bool mem_open = false;
    quint32 mem_addr = 0, mem_size = 0, mem_block = 0, mem_seq = 0;

    // Flash transfer in progress.
    enum { NONE, PLAIN, DEFL } flash_mode = NONE;
    // fl_ptr is where the next byte lands and fl_seq is the block number expected next. fl_offset
    // + fl_size is the end that inflated output may not pass.
    quint32 fl_offset = 0, fl_size = 0, fl_ptr = 0, fl_seq = 0;
    // zlib's internal state points back at this struct, so State must stay at one address while a
    // stream is open. Holding it through st_ ensures that.
    z_stream zs{};
    bool zs_open = false;

    // Counts RAM and flash blocks together, for drop_link_at_block. It restarts at 0 when the chip
    // enters its ROM, whereas bytes_in keeps growing.
    int data_blocks = 0;
    quint64 bytes_in = 0;

    // Wire clocks (ns): when the receive wire is free, when the chip is free, when the last
    // answer byte has left.
    qint64 rx_free = 0, busy_until = 0, tx_last = 0;

    ~State() { end_inflate(); }
    // May be called at any time and repeatedly: zs_open keeps inflateEnd away from a stream that
    // was never opened or is already closed. Each path that abandons a transfer calls it, so
    // zlib's memory is released.
    void end_inflate()
    {
        if (zs_open) inflateEnd(&zs);
        zs_open = false;
    }
};

SimBootLoader::SimBootLoader(DutSimulator &sim) : st_(new State), sim_(sim) {}

// Defined here because State is an incomplete type in the header, and unique_ptr needs the
// complete type to delete it.
SimBootLoader::~SimBootLoader() = default;

SimBootFaults &SimBootLoader::faults() { return st_->faults; }

void SimBootLoader::set_pacing(bool on)
{
    std::lock_guard<std::mutex> g(lock_);
    st_->pacing = on;
}

int SimBootLoader::baud() const
{
    std::lock_guard<std::mutex> g(lock_);
    return st_->baud;
}

bool SimBootLoader::in_boot_mode() const
{
    std::lock_guard<std::mutex> g(lock_);
    return st_->boot;
}

bool SimBootLoader::stub_running() const
{
    std::lock_guard<std::mutex> g(lock_);
    return st_->stub;
}

// Unlike restart, this does not look at the flash and leaves the baud as it was; the next entry
// into the ROM sets 115200 again. The inner scope releases lock_ before the call into the
// simulator.
void SimBootLoader::reset_to_firmware()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        st_->boot = false;
        st_->stub = false;
        st_->end_inflate();
        st_->decoder.reset();
    }
    // Answers of a paced transfer still waiting for their wire time die with the reset; left
    // queued, they would hold back the answers to the next sync beyond the host's sync window.
    sim_.drop_pending_output();
}

// A range running past the end is shortened, and one starting at or beyond the end gives an empty
// array. On a 4 MiB flash, offset 0x3FFFF0 with size 4096 returns 16 bytes.
QByteArray SimBootLoader::flash(quint32 offset, quint32 size) const
{
    const SimFlash &f = sim_flash(sim_);
    const qint64 n = f.size();
    if (offset >= n) return QByteArray();
    return f.read(offset, std::min<qint64>(size, n - offset));
}

int SimBootLoader::flash_size() const { return personality_of(sim_.chip()).flash_size; }

// Goes straight to the simulated flash: no sector is erased first, no request is recorded and no
// scripted fault applies.
void SimBootLoader::fill_flash(quint32 offset, const QByteArray &bytes)
{
    sim_flash(sim_).write(offset, bytes);
}

QStringList SimBootLoader::requests() const
{
    std::lock_guard<std::mutex> g(lock_);
    return st_->requests;
}

quint64 SimBootLoader::wire_bytes_in() const
{
    std::lock_guard<std::mutex> g(lock_);
    return st_->bytes_in;
}

void SimBootLoader::clear_requests()
{
    std::lock_guard<std::mutex> g(lock_);
    st_->requests.clear();
}

// Takes a chunk as it came off the line and returns text for the command side, answers with their
// delays, and whether the line dies. A chunk may hold several frames or part of one, since the
// decoder keeps an unfinished frame until the next call. lock_ is held throughout, so code called
// from here must not use the public methods that lock it again.
DutRawOutcome SimBootLoader::feed(const QByteArray &bytes, qint64 now)
{
    std::lock_guard<std::mutex> g(lock_);
    State &s = *st_;
    DutRawOutcome out;
    const QString chip = sim_.chip();
    const Personality &pers = personality_of(chip);
    SimFlash &fl = sim_flash(sim_);
    const qint64 flash_size = fl.size();

    int from = 0;
    if (!s.boot) {
        // The first kMark byte is what switches the chip into its ROM. Text ahead of it in the
        // same chunk still goes to the command side; the mark and all that follows go to the
        // decoder.
        const int mark = bytes.indexOf(kMark);
        if (mark < 0) {
            out.for_lines = bytes;
            return out;
        }
        // The host has put the chip into its ROM.
        out.for_lines = bytes.left(mark);
        from = mark;
        s.boot = true;
        s.stub = false;
        s.baud = 115200;
        s.decoder.reset();
        s.ram.clear();
        s.mem_open = false;
        s.flash_mode = State::NONE;
        s.end_inflate();
        s.data_blocks = 0;
        s.rx_free = s.busy_until = s.tx_last = now;
    }
    const QByteArray mine = bytes.mid(from);
    s.bytes_in += quint64(mine.size());

    // A byte takes 10 bits on the wire, so 115200 baud gives about 86806 ns per byte; without
    // pacing it takes no time. The baud is read at each call, so a change made by SET_BAUD counts
    // at once.
    auto ns_per_byte = [&s] { return s.pacing ? 10.0e9 / double(s.baud) : 0.0; };
    // Bytes cannot overtake those of an earlier chunk still on the wire, so this chunk starts when
    // the wire is free.
    const qint64 rx_start = std::max(now, s.rx_free);
    qint64 rx_base = rx_start;  // wire time where bytes at the current baud started
    int rx_base_index = 0;
    double rx_ns_per_byte = ns_per_byte();
    s.rx_free = rx_start + qint64(std::llround(double(mine.size()) * rx_ns_per_byte));

    bool leave_after = false;      // start the test firmware after the answers
    bool run_flash_after = false;  // the host asked the chip to leave the loader and run from flash
    // Reply delays are relative to the chunk before, so send needs the absolute time reached so
    // far to turn a due time into a delay.
    qint64 last_due = std::max(now, s.tx_last);

    // The chip starts on an answer when the request is in and earlier work is done, and is free
    // again before the answer has left the wire. Delays are whole milliseconds: at 115200 a
    // 100-byte answer needs 8.68 ms and gets 9. last_due advances by the rounded 9 ms, so the next
    // delay makes up the difference and rounding errors do not add up.
    auto send = [&](const QByteArray &frame_bytes, qint64 ready_ns, int extra_delay_ms) {
        qint64 due = std::max(ready_ns, s.busy_until) + qint64(extra_delay_ms) * 1000000;
        s.busy_until = due;
        due += qint64(std::llround(double(frame_bytes.size()) * ns_per_byte()));
        const qint64 delay_ms = std::max<qint64>(0, (due - last_due + 500000) / 1000000);
        out.reply.delay(int(delay_ms));
        out.reply.raw(frame_bytes);
        last_due += delay_ms * 1000000;
        s.tx_last = last_due;
    };

    s.decoder.feed(mine, [&](const QByteArray &body, int index) {
        // Once the line has died, the remaining frames of this chunk are neither handled nor
        // answered.
        if (out.drop_link) return;
        // The moment the last byte of this frame has arrived, counted from the point where the
        // current baud took effect. index is that byte's position in mine.
        const qint64 done =
            rx_base + qint64(std::llround(double(index + 1 - rx_base_index) * rx_ns_per_byte));
        Packet p;
        bool crc_bad = false;
        if (!parse_body(body, &p, &crc_bad)) {
            // A damaged request is answered only if its body is long enough to hold the opcode and
            // tag that the answer must repeat. Other unreadable bodies are dropped in silence.
            if (crc_bad && body.size() >= 4 && quint8(body[0]) == kRequest)
                send(frame(response_body(quint8(body[1]), get_u16(body, 2), ST_BAD_CRC, QByteArray())), done,
                     0);
            return;
        }
        if (!p.request) return;
        auto reply = [&](quint8 status, const QByteArray &payload = QByteArray(), int delay_ms = 0) {
            send(frame(response_body(p.op, p.tag, status, payload)), done, delay_ms);
        };
        const QByteArray &a = p.payload;
        // Argument words lie back to back, 4 bytes each. Check the length with need, or as
        // FLASH_END does, before reading one.
        auto arg = [&a](int i) { return get_u32(a, 4 * i); };
        // Sends the ST_BAD_ARG answer itself, so a caller just returns when this is false.
        auto need = [&](int words) {
            if (a.size() >= 4 * words) return true;
            reply(ST_BAD_ARG);
            return false;
        };
        // Widens the range to whole sectors and clips it to the flash. With 4096-byte sectors,
        // offset 0x1800 and size 0x1000 erase 0x1000 up to 0x3000. The sum is taken in 64 bits so
        // that it cannot wrap.
        auto erase = [&](quint32 offset, quint32 size) {
            const quint32 start = offset / kSector * kSector;
            const quint64 end = std::min<quint64>(quint64(flash_size),
                                                  (quint64(offset) + size + kSector - 1) / kSector * kSector);
            if (end > start) fl.erase(start, qint64(end - start));
        };
        // Writes at fl_ptr and moves it on by the full length, even where the end of the flash
        // cuts the data short. For the block chosen by corrupt_block, the lowest bit of the middle
        // byte is flipped while the host still gets ST_OK, so the damage shows up only when the
        // flash is hashed or read back.
        auto write_flash = [&](const QByteArray &data, quint32 seq) {
            const quint64 room = quint64(flash_size) > s.fl_ptr ? quint64(flash_size) - s.fl_ptr : 0;
            const int n = int(std::min<quint64>(room, quint64(data.size())));
            QByteArray landed = data.left(n);
            if (int(seq) == s.faults.corrupt_block && n > 0) landed[n / 2] = char(landed.at(n / 2) ^ 0x01);
            if (n > 0) fl.write(s.fl_ptr, landed);
            s.fl_ptr += quint32(data.size());
        };
        // Compares before counting, so with drop_link_at_block = 2 blocks 0 and 1 are handled and
        // the third one kills the line, unanswered and unrecorded. It runs before the sequence
        // checks, so refused blocks count too.
        auto count_block = [&] {
            if (s.data_blocks++ == s.faults.drop_link_at_block) {
                out.drop_link = true;
                return false;
            }
            return true;
        };

        // Requests are recorded before they are judged, so requests() also lists those refused for
        // their state or range. Ones with too few arguments are answered but not recorded.
        switch (p.op) {
        case OP_SYNC: {
            // A sync with the wrong payload gets silence, not an error, and leaves no entry in
            // requests().
            if (s.faults.no_sync_answer || a != sync_payload()) return;
            s.requests << QStringLiteral("SYNC");
            QByteArray r;
            put_u16(r, chip_id_of(chip));
            r.append(char(pers.revision));
            // Tells the host whether the stub or the ROM is answering.
            r.append(char(s.stub ? 1 : 0));
            reply(ST_OK, r);
            break;
        }
        case OP_CHIP_INFO: {
            s.requests << QStringLiteral("CHIP_INFO");
            const quint16 id = chip_id_of(chip);
            QByteArray r;
            put_u16(r, id);
            r.append(char(pers.revision));
            r.append(char(pers.crystal_mhz));
            put_u32(r, pers.features);
            // The chip has one MAC: the ROM reads out the one the test firmware answers with.
            r.append(QByteArray::fromHex(sim_mac(sim_).remove(QLatin1Char(':')).toLatin1()));
            put_u32(r, quint32(pers.flash_size));
            reply(ST_OK, r);
            break;
        }
        case OP_SET_BAUD: {
            if (!need(1)) return;
            s.requests << QStringLiteral("SET_BAUD %1").arg(arg(0));
            if (!s.stub && (!pers.rom_baud || s.faults.refuse_baud_change)) {
                reply(ST_NOT_IN_ROM);
                return;
            }
            if (arg(0) < 300 || arg(0) > 4000000) {
                reply(ST_BAD_ARG);
                return;
            }
            // Must come before the baud is changed: send computes wire time from the current baud,
            // and this answer still leaves at the old speed.
            reply(ST_OK);
            // Bytes after this request come at the new speed.
            s.baud = int(arg(0));
            // The rest of this chunk is timed afresh from here. Going from 115200 to 921600, each
            // later byte takes about 10851 ns instead of 86806, and rx_free is recomputed to
            // match.
            rx_base = done;
            rx_base_index = index + 1;
            rx_ns_per_byte = ns_per_byte();
            s.rx_free = done + qint64(std::llround(double(mine.size() - index - 1) * rx_ns_per_byte));
            break;
        }
        case OP_SPI_ATTACH:
            s.requests << QStringLiteral("SPI_ATTACH");
            reply(ST_OK);
            break;
        case OP_READ_SECURITY:
            s.requests << QStringLiteral("READ_SECURITY");
            reply(ST_OK, u32s({0}) + QByteArray(1, '\0'));
            break;
        case OP_MEM_BEGIN: {
            if (!need(4)) return;
            s.requests << QStringLiteral("MEM_BEGIN %1 %2").arg(arg(0)).arg(arg(3), 8, 16, QLatin1Char('0'));
            if (arg(0) > kMaxRamLoad || arg(2) == 0) {
                reply(ST_BAD_ARG);
                return;
            }
            s.mem_open = true;
            s.mem_size = arg(0);
            s.mem_block = arg(2);
            s.mem_addr = arg(3);
            s.mem_seq = 0;
            // Each MEM_BEGIN adds a segment and keeps the earlier ones, so an image of several
            // segments is complete in ram by the time MEM_END looks for a banner.
            s.ram.push_back(firmware_image::Segment{s.mem_addr, QByteArray()});
            reply(ST_OK);
            break;
        }
        case OP_MEM_DATA: {
            if (!need(1)) return;
            if (!count_block()) return;
            s.requests << QStringLiteral("MEM_DATA %1").arg(arg(0));
            if (!s.mem_open) return reply(ST_NOT_BEGUN);
            // A block that was already accepted and is sent again is refused here, so its bytes
            // are not appended twice.
            if (arg(0) != s.mem_seq) return reply(ST_BAD_SEQ);
            QByteArray &seg = s.ram.back().data;
            // The first 4 bytes are the sequence number, not data. With 6144 bytes declared and
            // 4096 stored, a block of 2048 still fits and one of 2049 is refused.
            if (quint64(seg.size()) + quint64(a.size() - 4) > s.mem_size) return reply(ST_BAD_ARG);
            seg.append(a.mid(4));
            ++s.mem_seq;
            reply(ST_OK);
            break;
        }
        case OP_MEM_END: {
            if (!need(2)) return;
            s.requests << QStringLiteral("MEM_END %1").arg(arg(1), 8, 16, QLatin1Char('0'));
            s.mem_open = false;
            reply(ST_OK);
            // A zero first word only closes the load, and the segments stay for a later start. The
            // entry address in the second word is recorded but does not affect what runs.
            if (!arg(0)) return;
            const QByteArray stub_mark = firmware_image::stub_banner(chip);
            const QByteArray fw_mark = firmware_image::test_firmware_banner(chip);
            bool is_stub = false, is_fw = false;
            // The image is recognised by its banner text, which must lie whole within one segment.
            // If both banners are found, the stub wins.
            for (const auto &seg : s.ram) {
                is_stub = is_stub || seg.data.contains(stub_mark);
                is_fw = is_fw || seg.data.contains(fw_mark);
            }
            if (is_stub) {
                s.stub = true;
                s.ram.clear();
                // Sent unasked, 5 ms after the MEM_END answer. boot stays true, because the stub
                // speaks the same protocol on the same line.
                send(frame(response_body(OP_STUB_READY, 0, ST_OK, stub_ready_payload())), done, 5);
            } else {
                // Our test firmware starts; anything else runs silently.
                leave_after = is_fw;
                s.boot = false;
                s.stub = false;
            }
            break;
        }
        case OP_FLASH_BEGIN:
        case OP_DEFL_BEGIN: {
            const bool defl = p.op == OP_DEFL_BEGIN;
            if (!need(defl ? 5 : 4)) return;
            s.requests << QStringLiteral("%1 %2 %3")
                              .arg(defl ? "DEFL_BEGIN" : "FLASH_BEGIN")
                              .arg(arg(0))
                              .arg(arg(3), 0, 16);
            // Added in 64 bits: offset 0xFFFFF000 plus size 0x2000 would wrap to 0x1000 in 32 bits
            // and pass the check.
            if (quint64(arg(3)) + arg(0) > quint64(flash_size)) return reply(ST_OUT_OF_RANGE);
            // The whole range is erased here, once, so the data blocks that follow only write.
            erase(arg(3), arg(0));
            // A transfer left unfinished by the host may still have an open stream, which must be
            // closed before zs is overwritten below.
            s.end_inflate();
            s.flash_mode = defl ? State::DEFL : State::PLAIN;
            s.fl_offset = s.fl_ptr = arg(3);
            s.fl_size = arg(0);
            s.fl_seq = 0;
            if (defl) {
                s.zs = z_stream{};
                inflateInit(&s.zs);
                s.zs_open = true;
            }
            reply(ST_OK, QByteArray(), arg(0) ? s.faults.erase_delay_ms : 0);
            break;
        }
        // FLASH_ENC_DATA is stored exactly as it arrives, like FLASH_DATA; no encryption is
        // simulated.
        case OP_FLASH_DATA:
        case OP_FLASH_ENC_DATA:
        case OP_DEFL_DATA: {
            if (!need(1)) return;
            if (!count_block()) return;
            const bool defl = p.op == OP_DEFL_DATA;
            s.requests << QStringLiteral("%1 %2")
                              .arg(defl                    ? "DEFL_DATA"
                                   : p.op == OP_FLASH_DATA ? "FLASH_DATA"
                                                           : "FLASH_ENC_DATA")
                              .arg(arg(0));
            if (s.flash_mode != (defl ? State::DEFL : State::PLAIN)) return reply(ST_NOT_BEGUN);
            if (arg(0) != s.fl_seq) return reply(ST_BAD_SEQ);
            // Advanced before the data is unpacked, so after ST_INFLATE_ERROR a repeat of the same
            // block gets ST_BAD_SEQ. The host has to begin the transfer again.
            ++s.fl_seq;
            if (!defl) {
                write_flash(a.mid(4), arg(0));
                return reply(ST_OK);
            }
            QByteArray in = a.mid(4);
            // One zlib stream runs across all blocks of the transfer, so a block may end anywhere
            // in it. Only the input pointer is set anew, since each block's buffer is gone after
            // its case.
            s.zs.next_in = reinterpret_cast<Bytef *>(in.data());
            s.zs.avail_in = uInt(in.size());
            char buf[16384];
            // A block can inflate to more than buf holds, so it is unpacked and written in passes
            // of up to 16384 bytes.
            while (s.zs.avail_in > 0) {
                s.zs.next_out = reinterpret_cast<Bytef *>(buf);
                s.zs.avail_out = sizeof buf;
                const int rc = inflate(&s.zs, Z_NO_FLUSH);
                const int produced = int(sizeof buf - s.zs.avail_out);
                if (rc != Z_OK && rc != Z_STREAM_END) return reply(ST_INFLATE_ERROR);
                // Checked before each write, while earlier passes stay in flash. With 20000 bytes
                // declared, a first pass of 16384 is written and a second of 4000 is refused, as
                // 20384 exceeds the limit.
                if (s.fl_ptr + quint32(produced) > s.fl_offset + s.fl_size) return reply(ST_INFLATE_ERROR);
                write_flash(QByteArray(buf, produced), arg(0));
                if (rc == Z_STREAM_END) break;
            }
            reply(ST_OK);
            break;
        }
        case OP_FLASH_END:
        case OP_DEFL_END:
            s.requests << (p.op == OP_FLASH_END ? QStringLiteral("FLASH_END") : QStringLiteral("DEFL_END"));
            s.flash_mode = State::NONE;
            s.end_inflate();
            reply(ST_OK);
            // The argument is optional here, hence the length check in place of need. The restart
            // waits until the whole chunk is handled, so the OK goes out ahead of the boot text.
            if (a.size() >= 4 && arg(0)) run_flash_after = true;
            break;
        case OP_FLASH_MD5: {
            if (!need(2)) return;
            s.requests << QStringLiteral("FLASH_MD5 %1 %2").arg(arg(0), 0, 16).arg(arg(1));
            // Some ROMs cannot hash flash; with the stub running every chip can.
            if (!s.stub && !pers.rom_md5) return reply(ST_NOT_IN_ROM);
            if (quint64(arg(0)) + arg(1) > quint64(flash_size)) return reply(ST_OUT_OF_RANGE);
            reply(ST_OK, QCryptographicHash::hash(fl.read(arg(0), arg(1)), QCryptographicHash::Md5));
            break;
        }
        case OP_ERASE_CHIP:
            s.requests << QStringLiteral("ERASE_CHIP");
            if (!s.stub) return reply(ST_NOT_IN_ROM);
            fl.erase_all();
            reply(ST_OK, QByteArray(), s.faults.erase_delay_ms);
            break;
        case OP_ERASE_REGION:
            if (!need(2)) return;
            s.requests << QStringLiteral("ERASE_REGION %1 %2").arg(arg(0), 0, 16).arg(arg(1));
            if (!s.stub) return reply(ST_NOT_IN_ROM);
            if (quint64(arg(0)) + arg(1) > quint64(flash_size)) return reply(ST_OUT_OF_RANGE);
            // Rounded outwards to whole sectors like any erase, so data next to an unaligned
            // region is lost as well.
            erase(arg(0), arg(1));
            reply(ST_OK, QByteArray(), s.faults.erase_delay_ms);
            break;
        default: s.requests << QStringLiteral("OP %1").arg(p.op); reply(ST_BAD_OPCODE);
        }
    });

    if (leave_after) {
        // The started firmware takes a moment before it prints.
        out.reply.delay(100);
        out.reply.lines(sim_.boot_lines());
        s.decoder.reset();
    } else if (run_flash_after && !out.drop_link) {
        // Leaving the loader resets the chip with the boot strap released.
        const DutReply boot = boot_from_flash(QStringLiteral("run request"));
        // Appended to the same reply with their own delays, so the boot text follows the answers
        // already queued.
        for (const auto &c : boot.chunks()) {
            out.reply.delay(c.delay_ms);
            out.reply.raw(c.bytes);
        }
    }
    return out;
}

DutReply SimBootLoader::restart(const QString &cause)
{
    std::lock_guard<std::mutex> g(lock_);
    return boot_from_flash(cause);
}

// Clears the loader state, then ends in one of three ways: no usable image, a foreign program, or
// the test firmware with its boot text. It does not take lock_, because feed calls it with the
// lock held and std::mutex cannot be locked twice by one thread.
DutReply SimBootLoader::boot_from_flash(const QString &cause)
{
    State &s = *st_;
    s.boot = false;
    s.stub = false;
    s.mem_open = false;
    s.flash_mode = State::NONE;
    s.end_inflate();
    s.decoder.reset();
    s.ram.clear();
    s.baud = 115200;

    const QString chip = sim_.chip();
    const Personality &pers = personality_of(chip);
    const qint64 at = sim_boot_address(chip);
    const SimFlash &fl = sim_flash(sim_);
    DutReply r;
    r.delay(20);
    r.line(
        QStringLiteral("TAV boot ROM 1.0 - %1 rev %2 - reset: %3").arg(chip).arg(pers.revision).arg(cause));
    const QString where = QStringLiteral("0x%1").arg(at, 6, 16, QLatin1Char('0'));
    firmware_image::FirmwareImage img;
    QString fault;
    try {
        // The image length is not known yet, so the parser gets everything from the boot address
        // to the end of the flash. Its ImageError becomes the reason printed on the boot line.
        img = firmware_image::parse(fl.read(at, fl.size() - at), QStringLiteral("flash at %1").arg(where));
        if (img.chip_id != chip_id_of(chip)) fault = QStringLiteral("built for another chip");
    } catch (const firmware_image::ImageError &e) {
        fault = QString::fromUtf8(e.what());
    }
    if (!fault.isEmpty()) {
        // Nothing to start: the ROM waits for a download, silent to text commands.
        r.line(QStringLiteral("boot: no firmware to start at %1 (%2); waiting for a download")
                   .arg(where, fault));
        // With boot already true, feed skips its ROM entry steps at the next mark. That is why the
        // baud, the RAM segments and the block count are reset in this method.
        s.boot = true;
        s.data_blocks = 0;
        return r;
    }
    r.line(QStringLiteral("boot: firmware at %1, entry 0x%2")
               .arg(where)
               .arg(img.entrypoint, 8, 16, QLatin1Char('0')));
    const QByteArray fw_mark = firmware_image::test_firmware_banner(chip);
    bool is_fw = false;
    // Same banner test as for a RAM start in MEM_END.
    for (const auto &seg : img.segments) is_fw = is_fw || seg.data.contains(fw_mark);
    if (!is_fw) {
        // Some other program runs: it does not speak the test commands.
        s.boot = true;
        s.data_blocks = 0;
        return r;
    }
    // The started firmware takes a moment before it prints.
    r.delay(100);
    r.lines(sim_.boot_lines());
    return r;
}

namespace {
// SimBootLoader needs its simulator to be constructed, so the family state holds this
// default-constructible wrapper and the loader is made on first use.
struct BootLoaderHolder {
    std::once_flag once;
    std::unique_ptr<SimBootLoader> loader;
};
}  // namespace

SimBootLoader &sim_boot_loader(DutSimulator &sim)
{
    auto &h = sim.family_state<BootLoaderHolder>("bootloader");
    // If several threads ask first at the same time, one creates the loader and the others wait
    // for it.
    std::call_once(h.once, [&] { h.loader.reset(new SimBootLoader(sim)); });
    return *h.loader;
}

// Hooks the loader into the simulator: restarts go to restart, and incoming bytes pass through
// feed before they can become text commands. The handlers keep a reference to the loader held in
// the simulator's family state, so they must not be called after that state is gone.
void register_bootloader_commands(DutSimulator &sim)
{
    SimBootLoader &rom = sim_boot_loader(sim);
    sim.set_restart_handler([&rom](const QString &cause) { return rom.restart(cause); });
    sim.set_raw_filter([&rom](const QByteArray &bytes, qint64 now_ns) { return rom.feed(bytes, now_ns); });
}
