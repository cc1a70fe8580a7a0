// Certification limits into a running DUT: read the PHY init data image from the DUT's flash,
// pick the block of one country and write it, parameter by parameter, into the firmware's
// init parameters. GUI-free: the console's certification settings and the command line call the
// same steps, each as a job of the DUT session that owns the port.
#pragma once

#include "power_limit/phy_init_image.h"
#include "wifi_auto_test/baselib/report.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>
#include <stdexcept>

class wifi;
class userlog;

namespace cert {

// A push or a read that cannot go on; the text says why.
class cert_error : public std::runtime_error {
public:
    explicit cert_error(const QString &msg) : std::runtime_error(msg.toStdString()) {}
};

constexpr qint64 kDefaultPhyInitAddr = 0x1fc000;

// Flash address text as typed ("0x1fc000", "1fc000"); throws cert_error for anything else.
qint64 parse_flash_address(const QString &text);

// What the DUT's flash holds at the address.
struct FlashImage {
    bool combined = false;
    QMap<int, QByteArray> blocks;  // code -> block (the default block of a combined image under 0)
    QStringList countries;         // selector names, in image order
    QStringList problems;          // CRC mismatches (phy_init::Image::problems)
    QVector<int> bad_blocks;       // codes of blocks whose CRC-8 does not match
};

// Reads the image at `addr` (read_flash, or read_flash_tav5a for the chips whose chip table row
// asks for the wide read) and takes it apart.
// Gives nothing, after the warning "***** The flsh address of phy init data bin is wrong,
// please check! *****", when the first byte is not 0x50. Throws for short reads, a count
// beyond the data, and codes without a country name in `bin_code_dic`. What it finds (country
// count, length read) is noted on `sink` (null: the command library's sink).
std::optional<FlashImage> read_phy_init_bin(wifi &w, const QString &chip, qint64 addr,
                                            const QMap<int, QString> &bin_code_dic, userlog &log,
                                            report::Sink *sink = nullptr);

// The block to push for `code`: throws when the image has none, or when its CRC-8 does not
// match (a corrupt block is never pushed). Other CRC problems of the image are logged as
// warnings first.
QByteArray block_for(const FlashImage &img, int code, userlog &log);

// Whether the chip table gives the chip a way to push. "TAV2B", the selector's name for both
// TAV2B variants, takes the row of TAV2B_ECO0/ECO1 (same block layout).
bool can_push(const QString &chip);
// The block size the chip's images use.
int block_size(const QString &chip);

// Writes the block into the running firmware the way the chip's chip table row names. Throws the
// command library's errors or cert_error (no row for the chip, block too short). `keep_going`,
// when given, is asked before every command: once it says false the push ends there (the
// command in flight has finished) with cert_error "certification push stopped". Returns the
// number of parameters sent.
int push_block(wifi &w, const QString &chip, const QByteArray &block,
               const std::function<bool()> &keep_going = {});

// Switches the limits off and makes the firmware use its built-in init data.
void disable_limits(wifi &w, const QString &chip, qint64 addr);

// A push that a stop request ended: the half-pushed limits were switched off (the firmware's
// built-in init data), or `off_failure` says why they could not be.
class push_stopped : public cert_error {
public:
    explicit push_stopped(const QString &off_failure);
    QString off_failure;
};

// push_block for a push the user may stop: when `keep_going` says no, the push ends between two
// commands and the limits are switched off at `addr` (half a country's limits are no state to
// leave a DUT in), then push_stopped is thrown. Every other failure is thrown as push_block
// throws it.
int push_block_or_switch_off(wifi &w, const QString &chip, const QByteArray &block, qint64 addr,
                             const std::function<bool()> &keep_going);

}  // namespace cert
