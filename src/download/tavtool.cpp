// Flash loader: the boot link (framing, acknowledgements, pipelined blocks, timeouts,
// cancellation) and the loader operations on top of it.
#include "download/tavtool.h"

#include "catalogue/chip_table.h"
#include "download/boot_protocol.h"
#include "link/byte_transport.h"
#include "wifi_auto_test/baselib/safe_file.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QThread>

#include <deque>
#include <functional>

namespace tavtool {

using namespace boot_protocol;

namespace {
// Sync: one try waits this long; a round is this many tries after one reset pulse.
constexpr int kSyncTryMs = 100;
// With 100 ms a try, a round listens for about half a second before the chip is reset again.
constexpr int kSyncTriesPerRound = 5;
// Erasing and hashing take time in proportion to the size.
constexpr double kEraseSecondsPerMb = 30.0;
constexpr double kMd5SecondsPerMb = 8.0;
// A fixed figure, because the chip erase command carries no size to scale by.
constexpr double kChipEraseSeconds = 120.0;
// A block may be on the wire while the one before it is acknowledged.
constexpr int kPipelineDepth = 2;
// How often a wait looks at the cancel flag.
constexpr int kWaitSliceMs = 20;

// Counts a megabyte as 1e6 bytes and never goes below DEFAULT_TIMEOUT. Erasing 4194304 bytes at 30
// s per MB allows about 126 s.
double scaled_timeout(double per_mb, quint32 size)
{
    const double t = per_mb * double(size) / 1e6;
    return t < DEFAULT_TIMEOUT ? DEFAULT_TIMEOUT : t;
}

QString hex8(quint32 v) { return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')); }

// Builds a command payload: the words are appended in the order given, which must match the field
// order the chip expects for that opcode.
QByteArray u32s(std::initializer_list<quint32> values)
{
    QByteArray b;
    for (quint32 v : values) put_u32(b, v);
    return b;
}
}  // namespace

// The port and the request/acknowledge machinery; shared by a ROM loader and the stub loader
// that replaces it.
class BootLink {
public:
    // Opens the port at once and throws if that fails, so a constructed link starts out with an
    // open port.
    BootLink(const QString &port_name, int baud, std::shared_ptr<CancelFlag> cancel)
        : cancel_(std::move(cancel)), baud_(baud)
    {
        port_ = serial_link::make_transport(port_name, baud);
        if (!port_->open())
            throw FatalError(
                QStringLiteral("Could not open port %1: %2").arg(port_name, port_->error_string()));
    }
    ~BootLink() { close(); }

    // Null once the port is closed, which callers use as the test for a usable link.
    serial_link::ByteTransport *port() const { return port_ && port_->is_open() ? port_.get() : nullptr; }
    int baud() const { return baud_; }
    quint64 written() const { return written_; }
    bool has_line_control() const { return port_->has_line_control(); }

    // May be called repeatedly: the cancel path, the lost-port path and the destructor all end
    // here. Forgetting the pending blocks keeps a later drain() from waiting for acknowledgements
    // that can no longer arrive.
    void close()
    {
        if (port_ && port_->is_open()) port_->close();
        pending_.clear();
    }

    // Cancelling ends the link for good, since the port is closed before the exception leaves.
    // Every wait and every send passes through here, so a stop request is noticed within about one
    // wait slice.
    void check_cancel()
    {
        if (cancel_ && cancel_->requested.load()) {
            close();
            throw CancelledError(QStringLiteral("Download cancelled"));
        }
    }

    // Drives DTR/RTS; false where the port has no such lines (a pseudo-terminal).
    bool set_lines(bool dtr, bool rts)
    {
        // Both calls are made before the results are combined; joining them directly with && would
        // leave RTS untouched when DTR fails.
        const bool dtr_ok = port_->set_dtr(dtr);
        const bool rts_ok = port_->set_rts(rts);
        return dtr_ok && rts_ok;
    }

    // Sleeps in slices so that a cancel interrupts even a long pause.
    void sleep_ms(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            check_cancel();
            QThread::msleep(quint32(std::min<qint64>(kWaitSliceMs, ms - t.elapsed() + 1)));
        }
    }

    // Clears all three places old input can sit: the port's buffer, the parsed packets and a
    // half-received frame in the decoder. Blocks awaiting acknowledgement are not touched.
    void discard_input()
    {
        if (!port()) return;
        port_->discard_input();
        rx_.clear();
        decoder_.reset();
    }

    // Sends one framed request and returns without waiting. The returned tag is what pairs the
    // answer with this request later.
    quint16 send(quint8 op, const QByteArray &payload)
    {
        check_cancel();
        if (!port()) {
            // A network port whose connection dropped is closed by then: say why.
            if (port_ && port_->is_lost()) lost();
            throw FatalError(QStringLiteral("Port is closed"));
        }
        // Tags run from 1 to 0xFFFE. After 0xFFFE is handed out the counter goes back to 1, so 0
        // and 0xFFFF never label a request.
        const quint16 tag = next_tag_++;
        if (next_tag_ == 0xFFFF) next_tag_ = 1;  // 0xFFFF marks unasked packets
        const QByteArray f = frame(request_body(op, tag, payload));
        if (!port_->write(f)) {
            if (port_->is_lost()) lost();
            throw FatalError(
                QStringLiteral("Write to %1 failed: %2").arg(port_->name(), port_->error_string()));
        }
        // Two counts with different lives: `written_` is the running total for the link, while
        // `unacked_bytes_` shrinks with answers and lengthens the timeouts until then.
        written_ += quint64(f.size());
        unacked_bytes_ += quint64(f.size());
        return tag;
    }

    // Waits for the answer to `tag`; nullopt-like false on timeout. Throws on a lost port.
    bool wait_response(quint16 tag, quint8 op, int timeout_ms, Packet *out)
    {
        return wait_response(QList<quint16>{tag}, op, timeout_ms, out);
    }

    // Waits for the answer to any of `tags` (the first to come).
    bool wait_response(const QList<quint16> &tags, quint8 op, int timeout_ms, Packet *out)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            // The queue is searched before the cancel flag and the clock are looked at, so an
            // answer that has already arrived is delivered even when the time is up. Packets for
            // other tags stay queued for whoever waits for them.
            for (auto it = rx_.begin(); it != rx_.end(); ++it) {
                if (tags.contains(it->tag) && it->op == op) {
                    *out = *it;
                    rx_.erase(it);
                    return true;
                }
            }
            check_cancel();
            if (t.elapsed() >= timeout_ms) return false;
            const int slice = int(std::min<qint64>(kWaitSliceMs, timeout_ms - t.elapsed()));
            // The request may still sit in the output buffer, and the chip cannot answer what it
            // has not received.
            if (port_->bytes_to_write() > 0) port_->wait_for_bytes_written(slice);
            // Input may have come in during the write wait above, so bytes already buffered count
            // as well as newly arrived ones. The slice can have shrunk to zero or less by now,
            // hence the minimum of 1 ms.
            if (port_->wait_for_ready_read(std::max(1, slice)) || port_->bytes_available() > 0) {
                ingest(port_->read_all());
            } else if (port_->is_lost()) {
                // Reached only when there was nothing to read, so the last bytes of a dying port
                // are still taken in before the loss is reported.
                lost();
            }
        }
    }

    // Sends a command and waits for its answer; throws on timeout or an error status.
    Packet command(const QString &what, quint8 op, const QByteArray &payload, double timeout_s)
    {
        // Collects the outstanding block answers first. A block that failed is then reported under
        // its own name, and the command is not sent after it.
        drain();
        const quint16 tag = send(op, payload);
        return expect(what, tag, op, timeout_s);
    }

    // Waits for one answer and turns both silence and an error status into exceptions, so a
    // returned packet has status ST_OK.
    Packet expect(const QString &what, quint16 tag, quint8 op, double timeout_s)
    {
        Packet p;
        // The chip's own time, plus the time the unanswered bytes need on the wire, plus 50 ms of
        // slack. For a 1 s command with 1152 bytes outstanding at 115200 baud that is 1000 + 100 +
        // 50 = 1150 ms.
        const int ms = int(timeout_s * 1000 + wire_ms(unacked_bytes_)) + 50;
        if (!wait_response(tag, op, ms, &p))
            throw FatalError(QStringLiteral("Timed out waiting for the chip to answer %1").arg(what));
        // command() has drained the blocks before sending, so nothing older is outstanding. This
        // also clears the bytes of sync tries, which connect() sends without coming through here.
        unacked_bytes_ = 0;
        check_status(what, p);
        return p;
    }

    // A data block of `data_bytes` bytes: sent at once, acknowledged while the next one is on the
    // wire.
    void send_block(const QString &what, quint8 op, const QByteArray &payload, double timeout_s,
                    quint64 data_bytes)
    {
        // After the push, waiting goes on until fewer than kPipelineDepth blocks are pending, so
        // with a depth of 2 one block is normally still unanswered on return. Its failure shows up
        // in a later call: the next send_block(), drain() or command().
        const quint16 tag = send(op, payload);
        pending_.push_back(Pending{what, tag, op, timeout_s, quint64(payload.size()), data_bytes});
        while (int(pending_.size()) >= kPipelineDepth) wait_oldest();
    }

    // Returns once every sent block is acknowledged, or throws at the first that timed out or
    // failed.
    void drain()
    {
        while (!pending_.empty()) wait_oldest();
    }

    // A command the ROM does not know gets its own exception type, so callers can tell a missing
    // feature from a real failure.
    static void check_status(const QString &what, const Packet &p)
    {
        if (p.status == ST_OK) return;
        const QString text = QStringLiteral("%1 failed: %2").arg(what, status_text(p.status));
        if (p.status == ST_NOT_IN_ROM) throw NotImplementedInROMError(text);
        throw FatalError(text);
    }

    // False where the line's rate cannot be changed from here (raw TCP) or the change failed.
    bool set_baud(int baud)
    {
        // `baud_` changes only after the port has followed, because the timeouts are computed from
        // it and must match the real line rate.
        if (!port_->set_baud_rate(baud)) return false;
        baud_ = baud;
        return true;
    }

    // Replaces any earlier listener. It runs on the thread that is waiting for acknowledgements,
    // once per accepted block, with that block's data size.
    void set_ack_listener(std::function<void(quint64)> listener) { acked_ = std::move(listener); }

    // Waits for an unasked packet (the stub's announcement).
    bool wait_unasked(quint8 op, int timeout_ms, Packet *out)
    {
        // ingest() files the stub's announcement under tag 0xFFFF, so the ordinary tag matching
        // finds it.
        return wait_response(0xFFFF, op, timeout_ms, out);
    }

private:
    // What is needed to wait for a block's answer after send_block() has returned, including the
    // name to use in an error text.
    struct Pending {
        QString what;
        quint16 tag;
        quint8 op;
        double timeout_s;
        quint64 bytes;  // on the wire
        quint64 data;   // of the image
    };

    // Ten bits per byte: a start bit, eight data bits and a stop bit. 11520 bytes at 115200 baud
    // take 1000 ms.
    double wire_ms(quint64 bytes) const { return double(bytes) * 10.0 * 1000.0 / double(baud_); }

    void wait_oldest()
    {
        // A copy, since the entry is removed from the queue before its name and data size are last
        // used.
        const Pending p = pending_.front();
        Packet r;
        // Everything still unacknowledged may be ahead of this answer on a slow wire.
        const int ms = int(p.timeout_s * 1000 + wire_ms(unacked_bytes_)) + 50;
        if (!wait_response(p.tag, p.op, ms, &r))
            throw FatalError(QStringLiteral("Timed out waiting for the chip to acknowledge %1").arg(p.what));
        // Removed before the status is checked, so a block that failed is not waited for a second
        // time.
        pending_.pop_front();
        // The count is unsigned, so it is held at zero instead of being allowed to wrap to a huge
        // timeout.
        unacked_bytes_ = unacked_bytes_ > p.bytes ? unacked_bytes_ - p.bytes : 0;
        check_status(p.what, r);
        // Comes after the status check, so progress counts only blocks the chip has accepted.
        if (acked_) acked_(p.data);
    }

    void ingest(const QByteArray &bytes)
    {
        decoder_.feed(bytes, [this](const QByteArray &body, int) {
            Packet p;
            if (!parse_body(body, &p) || p.request) return;  // firmware text, noise, our own echo
            // Whatever tag the announcement carries is overwritten, since it answers no request
            // and wait_unasked() looks for 0xFFFF.
            if (p.op == OP_STUB_READY) p.tag = 0xFFFF;
            rx_.push_back(std::move(p));
        });
        while (rx_.size() > 64) rx_.pop_front();  // stale answers nobody waits for
    }

    // The port went away under the run (unplugged, the network connection dropped).
    [[noreturn]] void lost()
    {
        // Taken before the port is closed, as closing it may change what it reports.
        const QString why = port_->error_string();
        check_cancel();  // a port closed by a stop request is a cancel, not a failure
        close();
        throw FatalError(QStringLiteral("Serial port lost: %1").arg(why));
    }

    std::unique_ptr<serial_link::ByteTransport> port_;
    std::shared_ptr<CancelFlag> cancel_;
    int baud_;
    FrameDecoder decoder_;
    std::deque<Packet> rx_;
    std::deque<Pending> pending_;
    quint16 next_tag_ = 1;
    quint64 written_ = 0;
    quint64 unacked_bytes_ = 0;
    std::function<void(quint64)> acked_;
};

// ---- loader classes --------------------------------------------------------------------

namespace {
// A loader class's figures, from the chip table's row of its chip; it talks to every ROM whose
// row names it as the loader.
ChipTraits traits_from_table(const char *name)
{
    // The loader's own row supplies the block sizes and the boot offset; the loop below adds the
    // ROM ids of all chips that share it. These ids are what connect() and LoadFirmwareImage()
    // accept.
    const chip_table::Row r = chip_table::row(QString::fromLatin1(name));
    std::vector<quint16> ids;
    for (const chip_table::Row &other : chip_table::rows())
        if (other.loader == r.name) ids.push_back(other.rom_id);
    return ChipTraits{name, ids, r.ram_block, r.rom_flash_block, r.stub_flash_block, r.boot_offset};
}
}  // namespace

// Generates traits() and the constructor for one loader class. The traits are a function-local
// static: the chip table is read on the first call, and the returned reference stays valid until
// the program ends.
#define TAVTOOL_DEFINE(cls, chip)                                                                            \
    const ChipTraits &cls::traits()                                                                          \
    {                                                                                                        \
        static const ChipTraits t = traits_from_table(#chip);                                                \
        return t;                                                                                            \
    }                                                                                                        \
    cls::cls(const QString &port, int baud, std::shared_ptr<CancelFlag> cancel)                              \
        : TavROM(traits(), port, baud, std::move(cancel))                                                    \
    {}
TAVTOOL_LOADER_CLASSES(TAVTOOL_DEFINE)
#undef TAVTOOL_DEFINE

namespace {
// The address of a constructor cannot be taken, so this gives each class an ordinary function with
// one common signature for the table below.
template <class Loader>
std::unique_ptr<TavROM> build_loader(const QString &port, int baud, std::shared_ptr<CancelFlag> cancel)
{
    return std::make_unique<Loader>(port, baud, std::move(cancel));
}

// The loader classes by the chip they are named after.
struct LoaderEntry {
    const char *chip;
    // Held as a function, not as a finished value, so filling this table does not read the chip
    // table during static initialisation.
    const ChipTraits &(*traits)();
    std::unique_ptr<TavROM> (*build)(const QString &, int, std::shared_ptr<CancelFlag>);
};
#define TAVTOOL_ENTRY(cls, chip) {#chip, &cls::traits, &build_loader<cls>},
// Built from the same class list as the definitions above, so a class added to that list is found
// here without further work.
const LoaderEntry kLoaders[] = {TAVTOOL_LOADER_CLASSES(TAVTOOL_ENTRY)};
#undef TAVTOOL_ENTRY

// The loader class of a chip: the one its table row names.
const LoaderEntry *loader_entry(const QString &chip)
{
    // Several chips may name the same loader, so the lookup goes by the row's loader and not by
    // the chip name itself. An empty name means there is none, and the result is null.
    const QString loader = chip_table::row(chip).loader;
    if (loader.isEmpty()) return nullptr;
    for (const auto &e : kLoaders)
        if (loader == QLatin1String(e.chip)) return &e;
    return nullptr;
}

const ChipTraits *traits_of(const QString &chip)
{
    const LoaderEntry *e = loader_entry(chip);
    return e ? &e->traits() : nullptr;
}
}  // namespace

bool has_loader(const QString &chip) { return loader_entry(chip) != nullptr; }

const ChipTraits *loader_traits(const QString &chip) { return traits_of(chip); }

// Building the loader also opens the port, so a FatalError can mean either a chip without a loader
// or a port that would not open.
std::unique_ptr<TavROM> make_loader(const QString &chip, const QString &port, int baud,
                                    std::shared_ptr<CancelFlag> cancel)
{
    const LoaderEntry *e = loader_entry(chip);
    if (!e) throw FatalError(QStringLiteral("Chip %1 has no flash loader").arg(chip));
    return e->build(port, baud, std::move(cancel));
}

// Starts a ROM loader on a freshly opened link; the other constructor takes over a link that
// exists already.
TavROM::TavROM(const ChipTraits &traits, const QString &port, int baud, std::shared_ptr<CancelFlag> cancel)
    : TavROM(traits, std::make_shared<BootLink>(port, baud, std::move(cancel)), false)
{}

// The flag picks the flash block size, as ROM and stub take different ones. Members are
// initialised in declaration order, so `_port` has to be declared before `link_`: it reads `link`,
// which the last initialiser moves from.
TavROM::TavROM(const ChipTraits &traits, std::shared_ptr<BootLink> link, bool stub)
    : CHIP_NAME(QString::fromLatin1(traits.name)), TAV_RAM_BLOCK(traits.ram_block),
      FLASH_WRITE_SIZE(stub ? traits.stub_flash_write_size : traits.rom_flash_write_size), IS_STUB(stub),
      BOOTLOADER_FLASH_OFFSET(traits.bootloader_offset), _port(link->port()), traits_(traits),
      link_(std::move(link))
{}

// The link is shared between a ROM loader and its stub loader, so the port closes when the last
// holder lets go of it.
TavROM::~TavROM() = default;

// Each attempt is one reset followed by a round of sync tries; a mode other than "usb_reset" gets
// the plain reset sequence. The results of set_lines() are not used, so a port without control
// lines still gets its sync tries, which succeed if the chip is already in its boot loader.
void TavROM::connect(const QString &mode, int attempts)
{
    for (int round = 0; round < attempts; ++round) {
        // Adapter wiring: DTR holds the boot strap low, RTS holds the chip in reset.
        if (mode == QLatin1String("usb_reset")) {
            // The chip's own USB serial reads the line pair as a command sequence.
            link_->set_lines(false, false);
            link_->sleep_ms(50);
            link_->set_lines(true, false);
            link_->sleep_ms(50);
            link_->set_lines(false, true);
            link_->sleep_ms(50);
            link_->set_lines(false, false);
        } else {
            link_->set_lines(false, true);  // into reset
            link_->sleep_ms(100);
            link_->set_lines(true, false);  // out of reset with the boot strap held
            link_->sleep_ms(50);
            link_->set_lines(false, false);  // release the strap
        }
        // Drops whatever the chip printed while it was being reset, and late answers from the
        // round before, whose tags are no longer in the list.
        link_->discard_input();
        // An answer to an earlier try of this round that comes late (a busy host reads it late)
        // proves the ROM listens as well as one to the latest.
        QList<quint16> tags;
        for (int i = 0; i < kSyncTriesPerRound; ++i) {
            tags << link_->send(OP_SYNC, sync_payload());
            Packet p;
            // A bad status or an answer too short to hold the chip id counts as a failed try, not
            // as an error.
            if (!link_->wait_response(tags, OP_SYNC, kSyncTryMs, &p) || p.status != ST_OK ||
                p.payload.size() < 2)
                continue;
            chip_id_ = get_u16(p.payload, 0);
            // A wrong id is a definite answer, so this gives up at once without using the
            // remaining attempts.
            if (std::find(traits_.chip_ids.begin(), traits_.chip_ids.end(), chip_id_) ==
                traits_.chip_ids.end())
                throw FatalError(QStringLiteral("This chip is %1, not %2. Wrong chip type selected?")
                                     .arg(chip_name_of(chip_id_), CHIP_NAME));
            link_->discard_input();  // answers to earlier tries that came late
            return;
        }
    }
    // Also reached straight away when `attempts` is zero or less.
    throw FatalError(QStringLiteral("Failed to connect to %1: no answer to sync").arg(CHIP_NAME));
}

// Asks the chip once and keeps the answer for the getters below. The flag is set last, so after a
// failed or short answer the next call asks again.
void TavROM::read_chip_info()
{
    if (have_info_) return;
    const Packet p = link_->command(QStringLiteral("chip info"), OP_CHIP_INFO, QByteArray(), DEFAULT_TIMEOUT);
    if (p.payload.size() < 18) throw FatalError(QStringLiteral("Chip info answer is too short"));
    // Layout of the answer: bytes 0 and 1 chip id, 2 revision, 3 crystal, 4 to 7 feature bits, 8
    // to 13 MAC address.
    chip_id_ = get_u16(p.payload, 0);
    revision_ = quint8(p.payload[2]);
    crystal_ = quint8(p.payload[3]);
    features_ = get_u32(p.payload, 4);
    for (int i = 0; i < 6; ++i) mac_[size_t(i)] = quint8(p.payload[8 + i]);
    have_info_ = true;
}

// One loader class can serve several chips, so the reported id is more exact than CHIP_NAME. The
// class name stands in while the id is still 0.
QString TavROM::connected_chip() const { return chip_id_ ? chip_name_of(chip_id_) : CHIP_NAME; }

QString TavROM::get_chip_description()
{
    read_chip_info();
    return QStringLiteral("%1 (revision %2)").arg(connected_chip()).arg(revision_);
}

QStringList TavROM::get_chip_features()
{
    read_chip_info();
    static const struct {
        quint32 bit;
        const char *text;
    } names[] = {{FEAT_WIFI, "WiFi"},
                 {FEAT_WIFI_5G, "5GHz WiFi"},
                 {FEAT_BT, "BT"},
                 {FEAT_BLE, "BLE"},
                 {FEAT_15_4, "IEEE802.15.4"},
                 {FEAT_DUAL_CORE, "Dual Core"},
                 {FEAT_EMB_FLASH, "Embedded Flash"}};
    QStringList out;
    // The list follows the table's order; feature bits without an entry are passed over.
    for (const auto &n : names)
        if (features_ & n.bit) out << QString::fromLatin1(n.text);
    return out;
}

int TavROM::get_crystal_freq()
{
    read_chip_info();
    return crystal_;
}

std::array<quint8, 6> TavROM::read_mac()
{
    read_chip_info();
    return mac_;
}

void TavROM::change_baud(int baud)
{
    // The request and its answer both travel at the old rate, so the port may switch only after
    // command() has returned. The payload is the new rate followed by the current one.
    link_->command(QStringLiteral("baud change"), OP_SET_BAUD, u32s({quint32(baud), quint32(link_->baud())}),
                   DEFAULT_TIMEOUT);
    // From here the two ends would be talking at different rates, so the run cannot go on.
    if (!link_->set_baud(baud))
        throw FatalError(
            QStringLiteral("The chip changed to %1 baud but the port could not follow").arg(baud));
    link_->sleep_ms(20);  // the chip switches after its answer has left
    // Bytes received around the switch may be garbled.
    link_->discard_input();
}

void TavROM::flash_spi_attach(quint32 config)
{
    link_->command(QStringLiteral("SPI attach"), OP_SPI_ATTACH, u32s({config}), DEFAULT_TIMEOUT);
}

// Loads the stub into RAM block by block, starts it and waits for its announcement. The returned
// loader talks over the same link, so the port stays open across the change and keeps its line
// rate.
std::unique_ptr<TavROM> TavROM::run_stub(report::Sink &sink)
{
    // The stub is already running, so nothing is uploaded; the caller just gets another stub
    // loader on this link.
    if (IS_STUB) return std::unique_ptr<TavROM>(new TavROM(traits_, link_, true));
    // The stub is built for the chip that answered, so connect() should have run first; before
    // that, connected_chip() is only the class name.
    const firmware_image::FirmwareImage stub =
        firmware_image::parse(firmware_image::stub_image(connected_chip()), QStringLiteral("stub"));
    sink.note(QStringLiteral("Uploading stub..."));
    for (const auto &seg : stub.segments) {
        const quint32 blocks = quint32(div_roundup(seg.data.size(), TAV_RAM_BLOCK));
        mem_begin(quint32(seg.data.size()), blocks, quint32(TAV_RAM_BLOCK), seg.addr);
        // The last block may be shorter than TAV_RAM_BLOCK, since mid() stops at the end of the
        // data and no padding is added.
        for (quint32 seq = 0; seq < blocks; ++seq)
            mem_block(seg.data.mid(int(seq) * TAV_RAM_BLOCK, TAV_RAM_BLOCK), seq);
    }
    sink.note(QStringLiteral("Running stub..."));
    // This is a command, so it first waits for the blocks still unacknowledged. The stub is not
    // started before the whole segment has been accepted.
    mem_finish(stub.entrypoint);
    Packet p;
    // The announcement may come in together with the answer to the start command. It is then
    // already queued, and this finds it there.
    if (!link_->wait_unasked(OP_STUB_READY, int(DEFAULT_TIMEOUT * 1000), &p) ||
        p.payload != stub_ready_payload())
        throw FatalError(QStringLiteral("Failed to start stub: it did not announce itself"));
    sink.note(QStringLiteral("Stub running..."));
    auto stub_loader = std::unique_ptr<TavROM>(new TavROM(traits_, link_, true));
    // The stub loader never goes through connect(), so it has to be told which chip answered.
    stub_loader->chip_id_ = chip_id_;
    return stub_loader;
}

void TavROM::mem_begin(quint32 size, quint32 blocks, quint32 blocksize, quint32 offset)
{
    link_->command(QStringLiteral("RAM download begin"), OP_MEM_BEGIN,
                   u32s({size, blocks, blocksize, offset}), DEFAULT_TIMEOUT);
}

void TavROM::mem_block(const QByteArray &data, quint32 seq)
{
    // The sequence number goes ahead of the data on the wire but is left out of the size reported
    // to the acknowledgement listener.
    link_->send_block(QStringLiteral("RAM block %1").arg(seq), OP_MEM_DATA, u32s({seq}) + data,
                      DEFAULT_TIMEOUT, quint64(data.size()));
}

// The first word tells the chip whether to start the code: 1 with an entry point, 0 when
// `entrypoint` is zero.
void TavROM::mem_finish(quint32 entrypoint)
{
    link_->command(QStringLiteral("RAM download end"), OP_MEM_END,
                   u32s({entrypoint != 0 ? 1u : 0u, entrypoint}), DEFAULT_TIMEOUT);
}

// Announces a flash write and returns the number of blocks the caller has to send. The timeout
// uses the erase rate, so it grows with the size.
int TavROM::flash_begin(quint32 size, quint32 offset)
{
    const quint32 blocks = quint32(div_roundup(size, FLASH_WRITE_SIZE));
    link_->command(QStringLiteral("flash begin"), OP_FLASH_BEGIN,
                   u32s({size, blocks, quint32(FLASH_WRITE_SIZE), offset}),
                   scaled_timeout(kEraseSecondsPerMb, size));
    return int(blocks);
}

int TavROM::flash_defl_begin(quint32 size, quint32 compsize, quint32 offset)
{
    // Blocks are counted from the compressed size, because that is what is sent. The timeout below
    // goes by the uncompressed size, the amount of flash to be written.
    const quint32 blocks = quint32(div_roundup(compsize, FLASH_WRITE_SIZE));
    link_->command(QStringLiteral("compressed flash begin"), OP_DEFL_BEGIN,
                   u32s({size, blocks, quint32(FLASH_WRITE_SIZE), offset, compsize}),
                   scaled_timeout(kEraseSecondsPerMb, size));
    return int(blocks);
}

// Returns while the block may still be unacknowledged, so an exception thrown here can be about
// the block before it.
void TavROM::flash_block(const QByteArray &data, quint32 seq, double timeout)
{
    link_->send_block(QStringLiteral("flash block %1").arg(seq), OP_FLASH_DATA, u32s({seq}) + data, timeout,
                      quint64(data.size()));
}

void TavROM::flash_encrypt_block(const QByteArray &data, quint32 seq, double timeout)
{
    // Differs from flash_block() in the opcode and the error text; the payload has the same form.
    link_->send_block(QStringLiteral("encrypted flash block %1").arg(seq), OP_FLASH_ENC_DATA,
                      u32s({seq}) + data, timeout, quint64(data.size()));
}

void TavROM::flash_defl_block(const QByteArray &data, quint32 seq, double timeout)
{
    // The size given to the listener is that of the compressed data, so progress for such a write
    // has to be measured against the compressed total.
    link_->send_block(QStringLiteral("compressed flash block %1").arg(seq), OP_DEFL_DATA, u32s({seq}) + data,
                      timeout, quint64(data.size()));
}

// Waits for the outstanding blocks before it ends the write, as every command does, so a failure
// in the last block is reported here.
void TavROM::flash_finish(bool reboot)
{
    link_->command(QStringLiteral("flash end"), OP_FLASH_END, u32s({reboot ? 1u : 0u}), DEFAULT_TIMEOUT);
}

void TavROM::flash_defl_finish(bool reboot)
{
    link_->command(QStringLiteral("compressed flash end"), OP_DEFL_END, u32s({reboot ? 1u : 0u}),
                   DEFAULT_TIMEOUT);
}

QString TavROM::flash_md5sum(quint32 addr, quint32 size)
{
    const Packet p = link_->command(QStringLiteral("flash MD5"), OP_FLASH_MD5, u32s({addr, size}),
                                    scaled_timeout(kMd5SecondsPerMb, size));
    if (p.payload.size() != 16)
        throw FatalError(QStringLiteral("Flash MD5 answer has %1 bytes").arg(p.payload.size()));
    // The 16 raw bytes become 32 lower-case hex digits, the same form verify_flash() computes for
    // comparison.
    return QString::fromLatin1(p.payload.toHex());
}

quint32 TavROM::get_flash_crypt_config()
{
    const Packet p =
        link_->command(QStringLiteral("security info"), OP_READ_SECURITY, QByteArray(), DEFAULT_TIMEOUT);
    if (p.payload.size() < 5) throw FatalError(QStringLiteral("Security info answer is too short"));
    // The same answer serves two getters: the configuration is in bytes 0 to 3, the key flag in
    // byte 4. It is not cached, so each call asks the chip again.
    return get_u32(p.payload, 0);
}

bool TavROM::is_flash_encryption_key_valid()
{
    const Packet p =
        link_->command(QStringLiteral("security info"), OP_READ_SECURITY, QByteArray(), DEFAULT_TIMEOUT);
    if (p.payload.size() < 5) throw FatalError(QStringLiteral("Security info answer is too short"));
    return p.payload[4] != 0;
}

void TavROM::erase_chip()
{
    link_->command(QStringLiteral("chip erase"), OP_ERASE_CHIP, QByteArray(), kChipEraseSeconds);
}

void TavROM::erase_region(quint32 offset, quint32 size)
{
    link_->command(QStringLiteral("region erase"), OP_ERASE_REGION, u32s({offset, size}),
                   scaled_timeout(kEraseSecondsPerMb, size));
}

// Needed after the last block when no command follows: until then a late failure goes unseen and
// the listener has not been told of every block.
void TavROM::wait_blocks() { link_->drain(); }

// The listener belongs to the link, so it also applies to a stub loader sharing it. It must not
// outlive what it captures; an empty function switches it off.
void TavROM::on_block_acknowledged(std::function<void(quint64)> listener)
{
    link_->set_ack_listener(std::move(listener));
}

// Closes the port for every loader that shares the link.
void TavROM::close_port()
{
    link_->close();
    _port = nullptr;
}

// Counts whole frames, sync tries and commands included, so it is larger than the sum of the data.
// The count carries on when the stub loader takes over the link.
quint64 TavROM::wire_bytes_written() const { return link_->written(); }

int TavROM::current_baud() const { return link_->baud(); }

bool TavROM::has_line_control() const { return link_->has_line_control(); }

// ---- images and helper routines -------------------------------------------------------

firmware_image::FirmwareImage LoadFirmwareImage(const QString &chip_name, const QString &path)
{
    // A device or FIFO is refused before it is opened, an image larger than any flash too.
    const QString why = safe_file::why_unreadable(path, safe_file::kMaxFirmwareBytes);
    // A path that does not exist is let through to open(), whose own error text then gives the
    // reason.
    if (!why.isEmpty() && QFileInfo::exists(path))
        throw FatalError(QStringLiteral("Could not open %1: %2").arg(path, why));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FatalError(QStringLiteral("Could not open %1: %2").arg(path, f.errorString()));
    const QByteArray bytes = f.read(safe_file::kMaxFirmwareBytes);
    firmware_image::FirmwareImage img;
    try {
        img = firmware_image::parse(bytes, QFileInfo(path).fileName());
    } catch (const firmware_image::ImageError &e) {
        // Callers then have a single exception type to handle, whether the file, the format or the
        // chip is at fault.
        throw FatalError(QString::fromUtf8(e.what()));
    }
    const ChipTraits *t = traits_of(chip_name);
    // An image with chip id 0 is accepted for any chip. The check is also skipped for a chip
    // without a loader, as there are no ids to compare with.
    if (img.chip_id != 0 && t &&
        std::find(t->chip_ids.begin(), t->chip_ids.end(), img.chip_id) == t->chip_ids.end())
        throw FatalError(
            QStringLiteral("%1 is an image for %2, not %3")
                .arg(QFileInfo(path).fileName(), boot_protocol::chip_name_of(img.chip_id), chip_name));
    return img;
}

// Division rounded up, for `a` not negative and `b` above zero: with b = 4096, 4096 gives 1, 4097
// gives 2 and 0 gives 0.
qint64 div_roundup(qint64 a, qint64 b) { return (a + b - 1) / b; }

QByteArray pad_to(const QByteArray &data, int alignment, char pad_character)
{
    // The outer remainder turns a full `alignment` into 0, so aligned data gets no padding. For an
    // alignment of 4, 10 bytes get (4 - 2) % 4 = 2 and 8 bytes get (4 - 0) % 4 = 0.
    const int pad = (alignment - data.size() % alignment) % alignment;
    return pad ? data + QByteArray(pad, pad_character) : data;
}

qint64 flash_size_bytes(const QString &size)
{
    // At most six digits and no leading zero, so the multiplication below cannot overflow 64 bits.
    static const QRegularExpression re(QStringLiteral("^([1-9][0-9]{0,5})(MB|KB)$"));
    const QRegularExpressionMatch m = re.match(size);
    if (m.hasMatch()) {
        const qint64 n = m.captured(1).toLongLong();
        const qint64 bytes = n * (m.captured(2) == QLatin1String("MB") ? 1024 * 1024 : 1024);
        // The form alone is not enough: "512KB" gives 524288, while "256MB" fits the pattern but
        // is over the 128 MB limit and ends in the error.
        if (bytes <= qint64(128) * 1024 * 1024) return bytes;
    }
    throw FatalError(QStringLiteral("Unknown flash size %1").arg(size));
}

QByteArray _update_image_flash_params(TavROM &loader, qint64 address, const flash_params &args,
                                      const QByteArray &image)
{
    // Only an image at the boot loader's offset is changed; other files are returned byte for
    // byte. The length is tested too, because the magic alone does not prove that bytes 6 and 7
    // exist.
    if (address != qint64(loader.BOOTLOADER_FLASH_OFFSET) || !firmware_image::looks_like_image(image) ||
        image.size() < firmware_image::kHeaderSize)
        return image;
    QByteArray out = image;
    if (args.flash_mode != QLatin1String("keep")) {
        const int m = firmware_image::flash_mode_code(args.flash_mode);
        if (m < 0) throw FatalError(QStringLiteral("Unknown flash mode %1").arg(args.flash_mode));
        out[firmware_image::kFlashModeOffset] = char(m);
    }
    // Two settings share this byte, so each is replaced under a mask that keeps the other.
    // Starting from 0x20, "80m" gives 0x2F, and "8MB" then gives 0x3F.
    quint8 sf = quint8(out[firmware_image::kFlashSizeFreqOffset]);
    if (args.flash_freq != QLatin1String("keep")) {
        const int f = firmware_image::flash_freq_code(args.flash_freq);
        if (f < 0) throw FatalError(QStringLiteral("Unknown flash frequency %1").arg(args.flash_freq));
        sf = quint8((sf & 0xF0) | f);
    }
    if (args.flash_size != QLatin1String("keep")) {
        const int s = firmware_image::flash_size_code(args.flash_size);
        if (s < 0) throw FatalError(QStringLiteral("Unknown flash size %1").arg(args.flash_size));
        sf = quint8((sf & 0x0F) | (s << 4));
    }
    out[firmware_image::kFlashSizeFreqOffset] = char(sf);
    return out;
}

void erase_flash(TavROM &loader, report::Sink &sink)
{
    sink.note(QStringLiteral("Erasing flash (this may take a while)..."));
    QElapsedTimer t;
    t.start();
    loader.erase_chip();
    sink.note(
        QStringLiteral("Chip erase completed successfully in %1s").arg(t.elapsed() / 1000.0, 0, 'f', 1));
}

void verify_flash(TavROM &loader, const std::vector<addr_file> &files, const flash_params &flash,
                  bool encrypt, report::Sink &sink)
{
    bool differ = false;
    for (const addr_file &e : files) {
        // The digest must be taken over what flash should hold, not over the file as it is, so the
        // padding and the header change are applied before hashing.
        QByteArray image = pad_to(e.content, encrypt ? 32 : 4);
        image = _update_image_flash_params(loader, e.address, flash, image);
        sink.note(QStringLiteral("Verifying 0x%1 (%2) bytes @ 0x%3 in flash against %4...")
                      .arg(image.size(), 0, 16)
                      .arg(image.size())
                      .arg(hex8(quint32(e.address)), e.filename));
        const QString want =
            QString::fromLatin1(QCryptographicHash::hash(image, QCryptographicHash::Md5).toHex());
        // The chip hashes its own flash and only the digest crosses the wire, which is far quicker
        // than reading the data back.
        const QString got = loader.flash_md5sum(quint32(e.address), quint32(image.size()));
        if (got == want) {
            sink.note(QStringLiteral("-- verify OK (digest matched)"));
        } else {
            sink.note(QStringLiteral("-- verify FAILED (digest mismatch)"));
            // A mismatch does not stop the loop: the remaining files are still checked and
            // reported, and the exception follows at the end.
            differ = true;
        }
    }
    if (differ) throw FatalError(QStringLiteral("Verify failed."));
}

QString read_mac(TavROM &loader, report::Sink &sink)
{
    const auto m = loader.read_mac();
    QStringList parts;
    // Two digits a byte with a leading zero, so the value 5 is shown as "05".
    for (quint8 b : m) parts << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
    const QString mac = parts.join(QLatin1Char(':'));
    sink.note(QStringLiteral("MAC: ") + mac);
    return mac;
}

}  // namespace tavtool
