// tavtool: the flash loader of the TAV chips. Talks to a chip's serial boot ROM and to the RAM
// stub it can start, over the framed protocol of boot_protocol.h (see PROTOCOL.md). GUI-free;
// every call blocks on the calling thread and fails by throwing.
//
// The loader classes differ only in their chip's figures; `make_loader` picks one by chip name.
#pragma once

#include "download/firmware_image.h"
#include "download/tav_param.h"
#include "wifi_auto_test/baselib/report.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace serial_link {
class ByteTransport;
}

namespace tavtool {

// Seconds a plain command may take; block and erase timeouts are scaled from it.
constexpr double DEFAULT_TIMEOUT = 3.0;

class FatalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit FatalError(const QString &what) : std::runtime_error(what.toStdString()) {}
};
// The connected loader (usually a ROM) cannot do this.
class NotImplementedInROMError : public FatalError {
public:
    using FatalError::FatalError;
};
// The owner asked the run to stop; the port has been closed.
class CancelledError : public FatalError {
public:
    using FatalError::FatalError;
};

// Set by the owner to stop a run; every wait of the loader looks at it.
struct CancelFlag {
    std::atomic<bool> requested{false};
};

class BootLink;

// What distinguishes the chips' loaders.
struct ChipTraits {
    const char *name;               // CHIP_NAME
    std::vector<quint16> chip_ids;  // ROM identities this class talks to
    int ram_block;                  // TAV_RAM_BLOCK
    int rom_flash_write_size;       // FLASH_WRITE_SIZE with the ROM
    int stub_flash_write_size;      // FLASH_WRITE_SIZE with the stub
    quint32 bootloader_offset;      // flash address of the image the ROM boots
};

class TavROM {
public:
    virtual ~TavROM();
    TavROM(const TavROM &) = delete;
    TavROM &operator=(const TavROM &) = delete;

    QString CHIP_NAME;
    int TAV_RAM_BLOCK = 0;
    int FLASH_WRITE_SIZE = 0;
    bool IS_STUB = false;
    quint32 BOOTLOADER_FLASH_OFFSET = 0;
    // The open port (owned by the loader's link; null once closed).
    serial_link::ByteTransport *_port = nullptr;

    // Resets the chip into its boot ROM with `mode` ("default_reset" through an adapter's DTR/RTS
    // lines, "usb_reset" through the chip's own USB serial) and syncs. Where the lines cannot be
    // driven (a pseudo-terminal) the sync alone decides. Throws FatalError when the chip does not
    // answer or is not a chip of this class.
    void connect(const QString &mode = QStringLiteral("default_reset"), int attempts = 3);

    QString get_chip_description();
    QStringList get_chip_features();
    int get_crystal_freq();
    std::array<quint8, 6> read_mac();
    // Name of the chip the ROM reported at sync (the loader's own before any sync answer).
    QString connected_chip() const;
    // Whether the ROM has said at sync what chip it is (also when it is not this loader's chip).
    bool chip_reported() const { return chip_id_ != 0; }

    void change_baud(int baud);
    void flash_spi_attach(quint32 config);
    // Uploads and starts the RAM stub (its steps noted on `sink`).
    std::unique_ptr<TavROM> run_stub(report::Sink &sink = report::null_sink());

    void mem_begin(quint32 size, quint32 blocks, quint32 blocksize, quint32 offset);
    void mem_block(const QByteArray &data, quint32 seq);
    void mem_finish(quint32 entrypoint = 0);

    int flash_begin(quint32 size, quint32 offset);
    int flash_defl_begin(quint32 size, quint32 compsize, quint32 offset);
    void flash_block(const QByteArray &data, quint32 seq, double timeout = DEFAULT_TIMEOUT);
    void flash_encrypt_block(const QByteArray &data, quint32 seq, double timeout = DEFAULT_TIMEOUT);
    void flash_defl_block(const QByteArray &data, quint32 seq, double timeout = DEFAULT_TIMEOUT);
    void flash_finish(bool reboot = false);
    void flash_defl_finish(bool reboot = false);
    // Lower-case hexadecimal MD5 of a flash range, computed by the chip.
    QString flash_md5sum(quint32 addr, quint32 size);

    quint32 get_flash_crypt_config();
    bool is_flash_encryption_key_valid();
    void erase_chip();
    void erase_region(quint32 offset, quint32 size);

    // Blocks go out while earlier ones are still being acknowledged; this waits until every
    // block sent so far is acknowledged (and throws for one the chip refused).
    void wait_blocks();
    // Called on the calling thread, from inside the block calls and `wait_blocks`, each time the
    // chip acknowledges a RAM or flash data block, with the block's data bytes (as sent: padded
    // or compressed). An empty function stops the calls. The stub loader shares the ROM's.
    void on_block_acknowledged(std::function<void(quint64 bytes)> listener);
    // Closes the port; idempotent.
    void close_port();
    // Bytes written to the wire so far by this link (frames, stuffing and all).
    quint64 wire_bytes_written() const;
    int current_baud() const;
    // Whether the port's rate and reset lines can be driven (not on a raw TCP port); without,
    // change_baud must not be asked and connect() relies on the chip already being in its ROM.
    bool has_line_control() const;

protected:
    TavROM(const ChipTraits &traits, const QString &port, int baud, std::shared_ptr<CancelFlag> cancel);

private:
    TavROM(const ChipTraits &traits, std::shared_ptr<BootLink> link, bool stub);
    void read_chip_info();
    void check_stub_op(const char *what) const;

    ChipTraits traits_;
    std::shared_ptr<BootLink> link_;
    quint16 chip_id_ = 0;
    bool have_info_ = false;
    quint8 revision_ = 0;
    quint8 crystal_ = 0;
    quint32 features_ = 0;
    std::array<quint8, 6> mac_{};
};

// The loader classes, one line each: the class and the chip it is named after, whose chip table
// row gives its figures. A chip uses the class of the chip its row names as its loader; this is
// the one list of them (declared here, defined and looked up in tavtool.cpp).
#define TAVTOOL_LOADER_CLASSES(X)                                                                            \
    X(TAV1AROM, TAV1A)                                                                                       \
    X(TAV2AROM, TAV2A)                                                                                       \
    X(TAV2BROM, TAV2B)                                                                                       \
    X(TAV3AROM, TAV3A)                                                                                       \
    X(TAV3BROM, TAV3B)                                                                                       \
    X(TAV4AROM, TAV4A)                                                                                       \
    X(TAV4BROM, TAV4B)                                                                                       \
    X(TAV5AROM, TAV5A)                                                                                       \
    X(TAV7ABETA2ROM, TAV7A)

#define TAVTOOL_LOADER_CLASS(cls, chip)                                                                      \
    class cls : public TavROM {                                                                              \
    public:                                                                                                  \
        cls(const QString &port, int baud = 115200, std::shared_ptr<CancelFlag> cancel = {});                \
        static const ChipTraits &traits();                                                                   \
    };
TAVTOOL_LOADER_CLASSES(TAVTOOL_LOADER_CLASS)
#undef TAVTOOL_LOADER_CLASS

// Builds the loader class of `chip` on `port` (opening it). Throws FatalError for a chip without
// a loader class (TAV6A) or a port that cannot be opened.
std::unique_ptr<TavROM> make_loader(const QString &chip, const QString &port, int baud = 115200,
                                    std::shared_ptr<CancelFlag> cancel = {});
// Whether `chip` has a loader class.
bool has_loader(const QString &chip);
// The figures of `chip`'s loader class; null for a chip without one.
const ChipTraits *loader_traits(const QString &chip);

// The image of `path` for `chip_name` (a loader's CHIP_NAME). Throws FatalError for a missing,
// foreign, truncated or corrupt file, or an image built for a chip of another class.
firmware_image::FirmwareImage LoadFirmwareImage(const QString &chip_name, const QString &path);

// Helper routines.
qint64 div_roundup(qint64 a, qint64 b);
QByteArray pad_to(const QByteArray &data, int alignment, char pad_character = char(0xFF));
// "1MB", "2MB", "4MB", "8MB", "16MB", "256KB", "512KB" in bytes; FatalError otherwise.
qint64 flash_size_bytes(const QString &size);
// Rewrites the flash mode/frequency/size bytes of an image written where the ROM boots from,
// as `flash` asks ("keep" leaves a byte alone). Other data is returned unchanged.
QByteArray _update_image_flash_params(TavROM &loader, qint64 address, const flash_params &flash,
                                      const QByteArray &image);
// Erases the whole flash, noting the start and the time it took on `sink`.
void erase_flash(TavROM &loader, report::Sink &sink);
// Compares each of `files` (as written: padded for an `encrypt`ed write, its header rewritten as
// `flash` asks) with the flash; notes each verdict; FatalError on a mismatch.
void verify_flash(TavROM &loader, const std::vector<addr_file> &files, const flash_params &flash,
                  bool encrypt, report::Sink &sink);
// The chip's MAC "xx:xx:xx:xx:xx:xx", also noted on `sink` as "MAC: xx:xx:xx:xx:xx:xx".
QString read_mac(TavROM &loader, report::Sink &sink);

}  // namespace tavtool
