// Download throughput through the simulated boot loader with wire pacing (every byte takes
// 10 bits / baud): flash of a 1 MiB image (half compressible, half random) and RAM load of a
// 256 KiB image, at 115200 and 921600 baud.
//
// Wire utilisation = bytes the host put on the wire / (elapsed × baud / 10). For the flash
// transfer it is measured from the first block to the last acknowledgement; for whole runs it
// includes connecting, MD5 and so on.
#include "bench_report.h"
#include "download/download_engine.h"
#include "download/firmware_image.h"
#include "support/image_files.h"
#include "support/sim_chip.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdio>
#include <iostream>
#include <sstream>

namespace {

// A run's time and its floor: the time the bytes it put on the wire take at the baud rate.
struct Run {
    double secs = 0, wire_secs = 0;
};

QByteArray deflate9(const QByteArray &in)
{
    uLongf cap = compressBound(uLong(in.size()));
    QByteArray out(int(cap), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef *>(out.data()), &cap, reinterpret_cast<const Bytef *>(in.constData()),
              uLong(in.size()), 9);
    out.resize(int(cap));
    return out;
}

// The flash transfer alone, driven through the loader as the engine drives it.
Run flash_transfer(int baud, const QByteArray &image)
{
    SimChip chip(figures_chip());
    if (!chip.start(nullptr, true)) return {};
    auto tav = tavtool::make_loader(figures_chip(), chip.port());
    tav->connect();
    if (baud > 115200) tav->change_baud(baud);
    const QByteArray data = deflate9(image);
    const double ratio = double(image.size()) / data.size();
    const int blocks = tav->flash_defl_begin(quint32(image.size()), quint32(data.size()), 0);
    const quint64 before = tav->wire_bytes_written();
    QElapsedTimer t;
    t.start();
    for (int seq = 0; seq < blocks; ++seq)
        tav->flash_defl_block(data.mid(seq * tav->FLASH_WRITE_SIZE, tav->FLASH_WRITE_SIZE), quint32(seq),
                              tavtool::DEFAULT_TIMEOUT * ratio * 2);
    tav->wait_blocks();
    const double secs = t.nsecsElapsed() / 1e9;
    const quint64 wire = tav->wire_bytes_written() - before;
    std::printf("flash transfer  %7d baud: %7d bytes -> %7d compressed, %8llu on the wire in %6.2f s: "
                "utilisation %5.1f %%, effective %7.1f kbit/s (uncompressed)\n",
                baud, int(image.size()), int(data.size()), (unsigned long long)wire, secs,
                100.0 * double(wire) * 10.0 / (secs * baud), image.size() * 8.0 / secs / 1000.0);
    tav->close_port();
    return {secs, double(wire) * 10.0 / baud};
}

// A whole engine run (connect, baud change, transfer, MD5 / start).
Run whole_run(int baud, int mode, const QString &path, qint64 file_size, const char *what)
{
    SimChip chip(figures_chip());
    if (!chip.start(nullptr, true)) return {};
    userlog log(QStringLiteral("bench_download"));
    log.close_Handler();
    tav_param args;
    args.chip_type = figures_chip();
    args.port = chip.port();
    args.port_baud = baud;
    args.tav_download_mode = mode;
    if (mode == 1)
        args.filename_ram = path;
    else
        args.add_file(0, path);
    int final_status = 0;
    download_owner owner;
    owner.download_status = [&final_status](int s) { final_status = s; };
    QElapsedTimer t;
    t.start();
    download_bin(owner, args, log);
    const double secs = t.nsecsElapsed() / 1e9;
    const quint64 wire = chip.rom().wire_bytes_in();
    std::printf(
        "%-15s %7d baud: %7lld bytes, %8llu on the wire in %6.2f s (status %d): utilisation %5.1f %%, "
        "effective %7.1f kbit/s\n",
        what, baud, (long long)file_size, (unsigned long long)wire, secs, final_status,
        100.0 * double(wire) * 10.0 / (secs * baud), file_size * 8.0 / secs / 1000.0);
    return {secs, double(wire) * 10.0 / baud};
}
}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QByteArray flash_image = figures_flash_image();
    const QString flash_path = write_image(dir, QStringLiteral("flash.bin"), flash_image);
    const QByteArray ram_image = firmware_image::sample_test_firmware(figures_chip(), 256 * 1024 - 4096);
    const QString ram_path = write_image(dir, QStringLiteral("ram.bin"), ram_image);
    Run transfer, flash;
    for (int baud : {115200, 921600}) {
        transfer = flash_transfer(baud, flash_image);
        flash = whole_run(baud, 2, flash_path, flash_image.size(), "flash run");
        whole_run(baud, 1, ram_path, ram_image.size(), "RAM run");
    }
    // At 921600 baud: at least 95 % of the wire for a whole flash run.
    bench::report({"download_flash_transfer_921600", transfer.secs, "s", transfer.wire_secs,
                   bench::Judge::RatioAtMost, 1 / 0.95});
    bench::report(
        {"download_flash_run_921600", flash.secs, "s", flash.wire_secs, bench::Judge::RatioAtMost, 1 / 0.95});
    return 0;
}
