// Download engine: the run, the RAM download and the flash write.
#include "download/download_engine.h"

#include "catalogue/chip_table.h"
#include "download/deflate_cache.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>

#include <future>

using namespace tavtool;

namespace {
// The rate every run starts at. A higher args.port_baud is applied only after the chip has
// answered; one at or below this value changes nothing.
constexpr int kInitialBaud = 115200;

QString md5_hex(const QByteArray &b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Md5).toHex());
}

// The image deflated once for every engine of the process that sends the same bytes.
QByteArray deflate9(const QByteArray &in)
{
    try {
        return deflate_cache::deflated(in);
    } catch (const std::runtime_error &) {
        // Only a std::runtime_error is translated here; write_flash lets the FatalError through to
        // download_bin, whose result carries the text as its reason.
        throw FatalError(QStringLiteral("Compression failed"));
    }
}

// Both deflate_ahead and write_flash ask this, so images are prepared early only for chips whose
// load will really use them.
bool uncompressed_chip(const QString &chip, const download_options &o)
{
    const chip_table::Row r = chip_table::row(chip);
    return r.flashed_uncompressed || (o.tool_window_uncompressed && r.tool_window_uncompressed);
}

// Starts deflating a flash load's images (as write_flash will make them) on a thread of their
// own while the chip is being reached, so that the transfer starts as soon as the link is up:
// write_flash then finds them in the cache. Nothing is started when the load goes uncompressed;
// an image that cannot be made is left for write_flash to report.
std::future<void> deflate_ahead(TavROM &tav, const tav_param &run_args, const download_options &o)
{
    // Works on its own copy, because flash_mode is filled in below and the run's record must not
    // change yet.
    tav_param args = run_args;
    if (args.tav_download_mode != kFlashLoad || args.encrypt || uncompressed_chip(args.chip_type, o))
        return {};
    // Has to agree with the way write_flash settles the same fields: an explicit `compress` wins,
    // otherwise compression is on unless no_compress or no_stub is set.
    if (!args.compress.value_or(!args.no_compress && !args.no_stub)) return {};
    // The cache finds images by content, so the steps here must give the same bytes as
    // write_flash: same flash_mode, same padding to 4, same parameter update. A difference would
    // not corrupt anything, but the early work would be wasted and the image deflated again.
    args.flash_mode = chip_table::row(args.chip_type).flash_mode;
    QVector<QByteArray> images;
    try {
        for (const addr_file &e : args.addr_filename) {
            const QByteArray image = pad_to(e.content, 4);
            if (!image.isEmpty()) images << _update_image_flash_params(tav, e.address, args, image);
        }
    } catch (const std::exception &) {
        return {};
    }
    if (images.isEmpty()) return {};
    // The images are captured by value, so the thread touches neither the loader nor the run's
    // arguments. A future from std::async blocks in its destructor until the task ends, so the
    // caller must keep it: dropping it at once would make the call synchronous.
    return std::async(std::launch::async, [images] {
        for (const QByteArray &image : images) {
            try {
                deflate_cache::deflated(image);
            } catch (const std::exception &) {
                // write_flash deflates it again and reports the failure
            }
        }
    });
}

// Stops a run between phases once the owner has asked for it.
void check_cancel(const download_owner &owner)
{
    if (owner.cancelled()) throw CancelledError(QStringLiteral("Download cancelled"));
}

// The share of a load the chip has acknowledged. 100 is reported once, when the run has
// succeeded: until then the bar shows at most 99.
int running_percent(qint64 done, qint64 total)
{
    if (total <= 0) return 0;
    // The product is taken in 64 bits, since 100 times a 30 MB image no longer fits an int. For
    // example 500 of 2000 bytes gives 25, and 2000 of 2000 gives 100, held down to 99.
    return int(qMin<qint64>(99, 100 * done / total));
}

// Passes the chip's block acknowledgements to `listener` for as long as it lives.
class AckListener {
public:
    AckListener(TavROM &tav, std::function<void(quint64)> listener) : tav_(tav)
    {
        tav_.on_block_acknowledged(std::move(listener));
    }
    // The listeners capture locals of the function that made them, so the loader must not keep one
    // past this scope. Declare an AckListener after everything its lambda refers to: it is then
    // destroyed first, also when an exception unwinds the scope. Copying is disabled because a
    // copy's destructor would remove the listener early.
    ~AckListener() { tav_.on_block_acknowledged({}); }
    AckListener(const AckListener &) = delete;
    AckListener &operator=(const AckListener &) = delete;

private:
    TavROM &tav_;
};
}  // namespace

// ---- owner callbacks -----------------------------------------------------------------------

void download_owner::status(int code) const
{
    // The flag is read at each call, so a stop silences the callbacks from that moment. The second
    // test lets a front end leave a callback unset, as calling an empty std::function throws. The
    // four methods below follow the same pattern.
    if (!cancelled() && download_status) download_status(code);
}

void download_owner::progress(int percent) const
{
    if (!cancelled() && download_progressBar) download_progressBar(percent);
}

void download_owner::mac(const QString &text) const
{
    if (!cancelled() && get_mac) get_mac(text);
}

void download_owner::done() const
{
    if (!cancelled() && download_done) download_done();
}

// Sent by an erase run only, in addition to done(), which follows once the port is closed.
void download_owner::erased() const
{
    if (!cancelled() && erase_done) erase_done();
}

// ---- the run -------------------------------------------------------------------------------

download_result download_bin(const download_owner &owner, tav_param args, userlog &log)
{
    download_result result;
    QElapsedTimer clock;
    clock.start();
    report::Sink &sink = *owner.sink;
    const download_options &opt = owner.options;
    // Every way out of the run: a success or a stop (finish) or a failure with its reason (fail),
    // and the time it took.
    auto finish = [&]() {
        // Reads the flag at the moment of leaving, so a stop that arrives late still turns the
        // result into a cancelled one, with ok false.
        result.cancelled = owner.cancelled();
        result.ok = !result.cancelled;
        if (result.cancelled) result.reason = QStringLiteral("Download cancelled");
        result.seconds = clock.elapsed() / 1000.0;
        return result;
    };
    auto fail = [&](const QString &reason) {
        // finish() fills in the time and the cancelled state first, then ok is forced to false. A
        // cancelled run keeps "Download cancelled" as its reason instead of the error that the
        // stop provoked.
        finish();
        result.ok = false;
        if (!result.cancelled) result.reason = reason.isEmpty() ? QStringLiteral("Download failed") : reason;
        return result;
    };
    int initial_baud = kInitialBaud;
    sink.note(opt.announce_port ? args.port : args.chip_type);

    std::unique_ptr<TavROM> tav;
    try {
        // The loader shares the owner's cancel flag, so a stop can reach it inside a long call and
        // not just at the check_cancel points.
        tav = make_loader(args.chip_type, args.port, initial_baud, owner.cancel);
    } catch (const std::exception &e) {
        log.error(e.what());
        return fail(QString::fromUtf8(e.what()));
    }

    // Waited for (by its destructor) before the run returns, whatever way it ends.
    const std::future<void> deflating = deflate_ahead(*tav, args, opt);
    owner.status(DL_SYNC);
    owner.progress(0);
    // Only a warning: the run still tries to connect, which can work if the chip was put into its
    // boot ROM by other means.
    if (!tav->has_line_control())
        sink.warning(
            QStringLiteral("WARNING: %1 is a raw TCP port: the reset and boot lines cannot be driven. "
                           "The chip must already wait in its boot ROM")
                .arg(args.port));
    try {
        tav->connect(args.before);
        if (tav->chip_reported()) result.chip = tav->connected_chip();
    } catch (const std::exception &e) {
        // A connect can fail after the chip has named itself, for instance when it is not the chip
        // asked for, so the name is recorded on this path too.
        if (tav->chip_reported()) result.chip = tav->connected_chip();
        tav->close_port();
        // Tested before anything is logged, here and in the handlers below: a stop also surfaces
        // as an exception, and it must not be reported as a failed sync or load.
        if (owner.cancelled()) return finish();
        if (opt.log_sync_error) log.error(e.what());
        log.warn("Sync fail...");
        owner.status(DL_FAIL);
        return fail(QString::fromUtf8(e.what()));
    }

    try {
        log.debug(QStringLiteral("Chip is %1").arg(tav->get_chip_description()));
        log.debug(QStringLiteral("Features: %1").arg(tav->get_chip_features().join(QStringLiteral(", "))));
        log.debug(QStringLiteral("Crystal is %1MHz").arg(tav->get_crystal_freq()));

        // Lower case without dashes, so "AB-12" becomes "ab12".
        args.chip = args.chip_type.toLower().remove(QLatin1Char('-'));
        result.mac = read_mac(*tav, sink);
        const QString mac = QStringLiteral("MAC:") + result.mac;
        log.debug(mac);
        owner.mac(mac);
        if (opt.load_status_after_mac) owner.status(DL_LOAD);

        if (args.port_baud > initial_baud && !tav->has_line_control()) {
            // A raw TCP port carries bytes only: the chip must stay at the rate the port has.
            sink.warning(QStringLiteral("WARNING: %1 is a raw TCP port: its baud rate cannot be changed from "
                                        "here. Keeping initial baud rate %2")
                             .arg(args.port)
                             .arg(initial_baud));
        } else if (args.port_baud > initial_baud) {
            try {
                // Only the ROM's lack of this command is tolerated, and the run goes on at the
                // initial rate. Any other error reaches the outer handler and ends the run.
                tav->change_baud(args.port_baud);
            } catch (const NotImplementedInROMError &) {
                log.warn(QStringLiteral(
                             "WARNING: ROM doesn't support changing baud rate. Keeping initial baud rate %1")
                             .arg(initial_baud));
            }
        }
        check_cancel(owner);

        const int mode = args.tav_download_mode;
        if (mode == kRamLoad) {
            sink.note(QStringLiteral("Enabling default SPI flash mode..."));
            tav->flash_spi_attach(0);
            if (!opt.load_status_after_mac) owner.status(DL_LOAD);
            log.debug("Load ram...");
            check_cancel(owner);
            // load_ram reports failure through its return value and has already closed the port
            // and logged the reason, so this branch only sets the status. result.bytes follows the
            // acknowledged bytes and keeps the partial count if the load breaks off.
            const report::Result r = load_ram(*tav, args.filename_ram, log, owner, &result.bytes);
            if (!r) {
                if (owner.cancelled()) return finish();
                owner.status(DL_FAIL);
                return fail(r.reason);
            }
        } else if (mode == kFlashLoad) {
            if (!opt.load_status_after_mac) owner.status(DL_LOAD);
            // The loader object is replaced by the one that run_stub returns, so no reference to
            // the earlier object may be kept across this line. If run_stub throws, the assignment
            // does not happen and the outer handler closes the port through the old object.
            if (!args.no_stub) tav = tav->run_stub(sink);
            log.debug("Load flash...");
            args.flash_mode = chip_table::row(args.chip_type).flash_mode;
            try {
                // bytes is assigned only when write_flash returns; after an exception it stays 0,
                // even if some files were already written.
                result.bytes = write_flash(*tav, args, log, owner);
            } catch (const std::exception &e) {
                tav->close_port();
                if (owner.cancelled()) return finish();
                log.debug(e.what());
                owner.status(DL_FAIL);
                log.warn("Load bin fail...");
                return fail(QString::fromUtf8(e.what()));
            }
        } else if (mode == kFlashErase) {
            owner.status(DL_ERASING);
            try {
                // An erase goes through the stub whatever args.no_stub says.
                tav = tav->run_stub(sink);
                log.debug("Erase flash...");
                erase_flash(*tav, sink);
                // Closed before erased() is called, so the owner hears of the erase when the port
                // has been released.
                tav->close_port();
                owner.erased();
            } catch (const std::exception &e) {
                tav->close_port();
                if (owner.cancelled()) return finish();
                log.warn(e.what());
                log.warn("Erase flash fail...");
                owner.status(DL_FAIL);
                return fail(QString::fromUtf8(e.what()));
            }
        } else {
            // Thrown inside the outer try, so an unknown mode takes the common failure exit that
            // closes the port and sets DL_FAIL.
            throw FatalError(QStringLiteral("Unknown download mode %1").arg(mode));
        }
    } catch (const std::exception &e) {
        tav->close_port();
        if (owner.cancelled()) return finish();
        owner.status(DL_FAIL);
        log.debug(e.what());
        log.warn("Load bin fail...");
        return fail(QString::fromUtf8(e.what()));
    }
    // load_ram, write_flash and the erase branch have closed the port already on success, so
    // close_port has to tolerate repeated calls.
    tav->close_port();
    if (owner.cancelled()) return finish();
    // The order seen by the owner is done() first, then DL_SUCC.
    owner.done();
    owner.status(DL_SUCC);
    return finish();
}

// Sends each segment of the image in numbered blocks, then has the chip jump to the entry point.
// Exceptions stop here: they become a failure result, with the port closed.
report::Result load_ram(TavROM &tav, const QString &path, userlog &log, const download_owner &owner,
                        qint64 *bytes)
{
    try {
        owner.sink->note(tav.CHIP_NAME);
        const firmware_image::FirmwareImage image = LoadFirmwareImage(tav.CHIP_NAME, path);
        log.debug("RAM boot...");
        // The whole file's size is the base for the progress, while only segment data is
        // acknowledged, so headers and the like keep the share slightly below the real one. The
        // final 100 is sent explicitly after the jump.
        const qint64 total = QFileInfo(path).size();
        log.debug(QStringLiteral("Bin file size:%1").arg(total));
        // Progress follows the bytes the chip acknowledged, as a share of the file.
        qint64 acked = 0;
        const AckListener listen(tav, [&](quint64 n) {
            acked += qint64(n);
            if (bytes) *bytes = acked;
            owner.progress(running_percent(acked, total));
        });
        for (const firmware_image::Segment &seg : image.segments) {
            log.debug(QString::asprintf("Downloading %d bytes at %08x...", int(seg.data.size()), seg.addr));
            // Rounded up so that a partial last block is counted. With a block size of 1000, a
            // segment of 2500 bytes gives 3 blocks, and mid() returns just the remaining 500 bytes
            // for the last; RAM blocks are not padded.
            const quint32 blocks = quint32(div_roundup(seg.data.size(), tav.TAV_RAM_BLOCK));
            tav.mem_begin(quint32(seg.data.size()), blocks, quint32(tav.TAV_RAM_BLOCK), seg.addr);
            for (quint32 seq = 0; seq < blocks; ++seq) {
                check_cancel(owner);
                const QByteArray slice = seg.data.mid(int(seq) * tav.TAV_RAM_BLOCK, tav.TAV_RAM_BLOCK);
                tav.mem_block(slice, seq);
            }
            // Acknowledgements still outstanding are collected before the next segment is
            // announced or the image is started.
            tav.wait_blocks();
            log.debug("done!");
        }
        // The last point at which a stop keeps the image from being started.
        check_cancel(owner);
        log.debug(QString::asprintf("All segments done, executing at %08x", image.entrypoint));
        tav.mem_finish(image.entrypoint);
        tav.close_port();
        log.debug("Load bin success!");
        owner.progress(100);
        return report::Result::success();
    } catch (const std::exception &e) {
        tav.close_port();
        // download_bin checks the flag itself after a failure, so this text is for other callers;
        // the early return keeps a stop out of the log's warnings.
        if (owner.cancelled()) return report::Result::failure(QStringLiteral("Download cancelled"));
        log.warn(e.what());
        log.warn("Load bin failed!!");
        return report::Result::failure(QString::fromUtf8(e.what()));
    }
}

// Settles the options, checks them, then writes the files one after another and compares each with
// its MD5 where the chip's row asks for it. Failures are thrown, and the port is then left for the
// caller to close; on success it is closed here. `args` is changed: compress ends up holding the
// settled choice.
qint64 write_flash(TavROM &tav, tav_param &args, userlog &log, const download_owner &owner)
{
    qint64 total_written = 0;
    // An explicit `compress` is left alone, even next to no_compress. With neither set,
    // compression follows the stub; with only no_compress set, value_or below gives false.
    if (!args.compress.has_value() && !args.no_compress) args.compress = !args.no_stub;
    bool compress = args.compress.value_or(false);

    if (args.encrypt) {
        // All three checks run before the decision, so the log names every problem at once.
        // ignore_flash_encryption_efuse_setting overrides the refusal but not the warnings.
        bool do_write = true;
        const quint32 crypt_cfg = tav.get_flash_crypt_config();
        if (crypt_cfg != 15) {
            log.warn(
                QStringLiteral("WARNING: Unexpected FLASH_CRYPT_CONFIG value 0x%1").arg(crypt_cfg, 0, 16));
            log.warn(
                "Make sure flash encryption is enabled correctly, refer to Flash Encryption documentation");
            do_write = false;
        }
        if (!tav.is_flash_encryption_key_valid()) {
            log.warn("Flash encryption key is not programmed");
            log.warn(
                "Make sure flash encryption is enabled correctly, refer to Flash Encryption documentation");
            do_write = false;
        }
        if (tav.FLASH_WRITE_SIZE % 32 != 0) {
            log.warn("WARNING - Flash write address is not aligned to the recommeded 32 bytes");
            do_write = false;
        }
        if (!do_write && !args.ignore_flash_encryption_efuse_setting)
            throw FatalError(QStringLiteral("Incorrect efuse setting: aborting flash write"));
    }

    if (args.flash_size != QLatin1String("keep")) {
        const qint64 flash_end = flash_size_bytes(args.flash_size);
        for (const addr_file &e : args.addr_filename) {
            // Every file is checked before anything is erased or written. In 0x400000 bytes of
            // flash, 0x1000 bytes at 0x3FF000 end exactly at the limit and pass, while the same
            // file at 0x3FF800 would end at 0x400800 and is refused. With "keep" the size is not
            // known here, so nothing is checked.
            if (e.address + e.content.size() > flash_end)
                throw FatalError(
                    QStringLiteral("File %1 (length %2) at offset %3 will not fit in %4 bytes of flash. "
                                   "Use --flash-size argument, or change flashing address.")
                        .arg(e.filename)
                        .arg(e.content.size())
                        .arg(e.address)
                        .arg(flash_end));
        }
    }

    if (args.erase_all) erase_flash(tav, *owner.sink);

    if (args.encrypt && compress) {
        log.warn("WARNING: - compress and encrypt options are mutually exclusive ");
        log.warn("Will flash uncompressed");
        // Encryption wins over compression, even when compression was asked for explicitly.
        compress = false;
    }
    // Written back so that the later calls which receive `args` see the settled value.
    args.compress = compress;

    if (args.addr_filename.empty()) throw FatalError(QStringLiteral("Bin file is empty!"));

    // The owner's progress is the share of the run's image bytes the chip acknowledged (a file's
    // acknowledged blocks count for their part of its image); the sink's names the file and
    // counts its own blocks.
    qint64 run_total = 0, run_done = 0;
    for (const addr_file &e : args.addr_filename)
        run_total += pad_to(e.content, args.encrypt ? 32 : 4).size();

    for (const addr_file &e : args.addr_filename) {
        check_cancel(owner);
        const quint32 address = quint32(e.address);
        if (args.no_stub) {
            log.debug("Erasing flash...");
            log.debug("Enabling default SPI flash mode...");
            tav.flash_spi_attach(0);
        }
        QByteArray image = pad_to(e.content, args.encrypt ? 32 : 4);
        // An empty file is no error. It added nothing to run_total, so skipping it leaves the
        // progress right.
        if (image.isEmpty()) {
            log.warn(QStringLiteral("WARNING: File %1 is empty").arg(e.filename));
            continue;
        }
        image = _update_image_flash_params(tav, e.address, args, image);
        // Taken after the parameter update, because flash will hold the updated bytes and not
        // those of the file.
        const QString calcmd5 = md5_hex(image);
        const quint32 uncsize = quint32(image.size());

        QByteArray data;
        double ratio = 1.0;
        int blocks = 0;
        if (compress && !uncompressed_chip(args.chip_type, owner.options)) {
            data = deflate9(image);
            // One compressed block expands to about `ratio` times its size on the chip, so the
            // block timeout below grows with it. For 400000 bytes deflated to 100000 the ratio is
            // 4, and each block gets 4 * 2 = 8 times DEFAULT_TIMEOUT.
            ratio = double(uncsize) / double(data.size());
            blocks = tav.flash_defl_begin(uncsize, quint32(data.size()), address);
        } else {
            data = image;
            blocks = tav.flash_begin(uncsize, address);
        }

        const int fws = tav.FLASH_WRITE_SIZE;
        const bool deflated = compress && !uncompressed_chip(args.chip_type, owner.options);
        int seq = 0;
        qint64 written = 0;
        const QString name = QFileInfo(e.filename).fileName();
        owner.sink->progress(0, name);
        int acked_blocks = 0;
        // The acknowledged byte count is ignored, since for deflated data it would not measure
        // image bytes; blocks are counted instead. With run_total 3000, run_done 1000 and a
        // 2000-byte image at 5 of 10 blocks, the owner gets (1000 + 1000) / 3000, so 66, and the
        // sink gets 50. qMin keeps surplus acknowledgements from passing the file's share, and
        // qMax avoids a division by zero.
        const AckListener listen(tav, [&](quint64) {
            ++acked_blocks;
            const qint64 file_done = qint64(uncsize) * qMin(acked_blocks, blocks) / qMax(blocks, 1);
            owner.progress(running_percent(run_done + file_done, run_total));
            owner.sink->progress(int(100LL * qMin(acked_blocks, blocks) / qMax(blocks, 1)), name);
        });
        QElapsedTimer timer;
        timer.start();
        for (int at = 0; at < data.size(); at += fws) {
            check_cancel(owner);
            const int p = int(100LL * (seq + 1) / blocks);
            log.debug(
                QString::asprintf("Writing at 0x%08x... (%d %%)", address + quint32(seq) * quint32(fws), p));
            QByteArray block = data.mid(at, fws);
            if (deflated) {
                tav.flash_defl_block(block, quint32(seq), DEFAULT_TIMEOUT * ratio * 2);
            } else {
                // An uncompressed last block is filled up to the full write size with 0xFF, the
                // value of erased flash. A deflated block is sent at its real length, since
                // padding would add bytes to the zlib stream.
                if (block.size() < fws) block.append(QByteArray(fws - block.size(), char(0xFF)));
                if (args.encrypt)
                    tav.flash_encrypt_block(block, quint32(seq));
                else
                    tav.flash_block(block, quint32(seq));
            }
            ++seq;
            written += block.size();
        }
        // Has to come before run_done moves on: an acknowledgement arriving later would count this
        // file twice in the owner's progress. It also makes the time measured below cover the
        // whole transfer.
        tav.wait_blocks();
        run_done += uncsize;
        // Counts image bytes, neither the deflated size nor the 0xFF filling of the last block.
        total_written += uncsize;
        const double t = timer.elapsed() / 1000.0;
        if (compress) {
            const QString speed =
                t > 0 ? QString::asprintf(" (effective %.1f kbit/s)", uncsize / t * 8 / 1000) : QString();
            log.debug(QString::asprintf("Wrote %d bytes (%d compressed) at 0x%08x in %.1f seconds",
                                        int(uncsize), int(written), address, t) +
                      speed + QStringLiteral("..."));
        } else {
            const QString speed =
                t > 0 ? QString::asprintf(" (%.1f kbit/s)", written / t * 8 / 1000) : QString();
            log.debug(
                QString::asprintf("Wrote %d bytes at 0x%08x in %.1f seconds", int(written), address, t) +
                speed + QStringLiteral("..."));
        }

        // Skipped for encrypted writes, where the data in flash is not the plain image that
        // calcmd5 describes.
        if (!args.encrypt && chip_table::row(args.chip_type).md5_check) {
            try {
                // A loader that cannot compute the hash raises NotImplementedInROMError, and the
                // file is then accepted without this comparison. A mismatch throws FatalError and
                // ends the whole run, so later files are not written.
                const QString res = tav.flash_md5sum(address, uncsize);
                if (res != calcmd5) {
                    log.debug(QStringLiteral("File  md5: %1").arg(calcmd5));
                    log.debug(QStringLiteral("Flash md5: %1").arg(res));
                    // A diagnostic aid: if the hash read from flash equals this one, the region
                    // reads as erased, which points to data that never arrived rather than to
                    // damaged data.
                    log.debug(QStringLiteral("MD5 of 0xFF is %1")
                                  .arg(md5_hex(QByteArray(int(uncsize), char(0xFF)))));
                    throw FatalError(QStringLiteral("MD5 of file does not match data in flash!"));
                }
                log.warn("Hash of data verified.");
            } catch (const NotImplementedInROMError &) {
            }
        }
    }

    log.debug("Leaving...");
    if (tav.IS_STUB) {
        // Closes the stub's write session with an empty begin and a finish. The false argument
        // asks for no restart, so the chip stays in the loader; starting the new firmware is left
        // to the front end.
        tav.flash_begin(0, 0);
        if (compress)
            tav.flash_defl_finish(false);
        else
            tav.flash_finish(false);
    }

    if (args.verify) {
        log.debug("Verifying just-written flash...");
        log.debug("(This option is deprecated, flash contents are now always read back after flashing.)");
        verify_flash(tav, args.addr_filename, args, args.encrypt, *owner.sink);
    }

    // The flash has been written and checked by now, so an exception from reporting or closing is
    // dropped rather than turning the run into a failure.
    try {
        log.debug("Load bin success!");
        owner.progress(100);
        tav.close_port();
    } catch (...) {
    }
    return total_written;
}

// ---- worker --------------------------------------------------------------------------------

download_worker::download_worker(download_owner owner, const tav_param &args, userlog &log, QObject *parent)
    : QThread(parent), owner_(std::move(owner)), args_(args), log_(log)
{}

// run() uses the members of this object, so the thread must end before they are destroyed. This
// does not ask the run to stop: without an earlier stop() the destructor blocks until the download
// has ended by itself.
download_worker::~download_worker() { wait(); }

void download_worker::stop()
{
    // Only sets the flag and returns at once. The loader and each copy of the owner share the same
    // flag object, so the running thread sees it; use wait() to know that the port has been
    // released.
    if (owner_.cancel) owner_.cancel->requested = true;
}

void download_worker::run()
{
    try {
        // result_ is written without a lock, so result() may be read only after the thread has
        // finished.
        result_ = download_bin(owner_, args_, log_);
    } catch (const std::exception &e) {
        // Catches what download_bin's own handlers do not cover, such as std::async failing to
        // start its thread. An exception must not leave run(). The result starts afresh, so ok is
        // false and nothing half filled remains, and the reason goes to the sink with the front
        // end's prefix.
        result_ = download_result();
        result_.reason = QString::fromUtf8(e.what());
        owner_.sink->error(owner_.options.escaped_exception_prefix + result_.reason);
    }
}
