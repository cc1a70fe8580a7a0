// tavrf flash / ram / erase / read-mac: the download engine on one or more DUTs. Every port gets
// an engine of its own on its own thread, so several DUTs load at the pace of their own wires;
// the main thread only draws the progress (a bar per port on a terminal, plain lines
// otherwise) and the summary table at the end.
#include "cli_common.h"
#include "subcommands.h"

#include "download/chip_reset.h"
#include "download/download_engine.h"
#include "download/tavtool.h"
#include "wifi_auto_test/baselib/safe_file.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>

#ifdef _WIN32
#include <io.h>
// Windows spells the call with a leading underscore; the macro lets run_job use one name on both
// platforms.
#define tavrf_isatty _isatty
#else
#include <unistd.h>
#define tavrf_isatty isatty
#endif

namespace tavrf {

namespace {

const char kFlashHelp[] =
    "usage: tavrf flash --chip C --port P [--port P2 ...] [--baud B] [--json] FILE@ADDR...\n\n"
    "Writes each FILE at the hexadecimal flash address ADDR (compressed, verified by MD5).\n"
    "With several ports the DUTs are flashed in parallel. --baud is the download speed\n"
    "(default 921600). Exit code 1 when any DUT failed.\n";
const char kRamHelp[] = "usage: tavrf ram --chip C --port P [--port P2 ...] [--baud B] [--json] FILE\n\n"
                        "Loads the firmware image FILE into RAM and starts it.\n";
const char kEraseHelp[] = "usage: tavrf erase --chip C --port P [--port P2 ...] [--baud B] [--json]\n\n"
                          "Erases the whole flash.\n";
const char kReadMacHelp[] = "usage: tavrf read-mac --chip C --port P [--port P2 ...] [--json]\n\n"
                            "Connects to the boot ROM and prints the MAC address.\n";

// Selects which words run_job accepts and which path Runner::run takes.
enum class Job { flash, ram, erase, read_mac };

// The state one Runner shares with the main thread. The atomics are polled by draw() without a
// lock; the plain fields below the mutex are written by the Runner under m, and the main thread
// takes m to read them in draw() and the summary.
struct Dut {
    QString port;
    std::atomic<int> status{0};
    std::atomic<int> percent{0};
    // Set as the Runner's last store, so once it reads true the status, percent and result fields
    // are final.
    std::atomic<bool> finished{false};
    std::mutex m;
    QString mac;
    QString reason;
    QString restart;  // how the chip was restarted into its new firmware (flash only)
    QString file;     // the flash file being written
    double seconds = 0;
    bool ok = false;
};

// Runs one job on one port. It keeps only a reference to its Dut, which must outlive the thread,
// but its own copy of the parameters.
class Runner : public QThread {
public:
    Runner(Dut &dut, Job job, tav_param args, int index)
        : dut_(dut), job_(job), args_(std::move(args)), index_(index)
    {}

protected:
    void run() override
    {
        // The engine's log records are not shown: the outcome comes back as its result.
        userlog log(QStringLiteral("tavrf_dut_%1").arg(index_));
        log.close_Handler();
        QElapsedTimer clock;
        clock.start();
        // read-mac never reaches download_bin, which matters because run_job leaves its parameters
        // set for a full erase.
        if (job_ == Job::read_mac) {
            read_mac_only();
        } else {
            download_owner owner;
            // Both callbacks only store into atomics, so reporting progress never waits for the
            // main thread to finish drawing.
            owner.download_status = [this](int s) { dut_.status = s; };
            owner.download_progressBar = [this](int p) { dut_.percent = p; };
            // Only the name of the file in flight is kept from the engine's notes.
            report::FunctionSink notes([this](const report::Record &r) {
                if (r.kind != report::Kind::Progress || r.text.isEmpty()) return;
                std::lock_guard<std::mutex> g(dut_.m);
                dut_.file = r.text;
            });
            // The engine gets a plain pointer, so notes has to live until download_bin returns;
            // both are locals of this block.
            owner.sink = &notes;
            const download_result r = download_bin(owner, args_, log);
            // A flash load leaves the chip in its boot ROM.
            const QString restart = job_ == Job::flash && r.ok
                                        ? chip_reset::restart_into_firmware(args_.port, args_.before).line
                                        : QString();
            std::lock_guard<std::mutex> g(dut_.m);
            dut_.ok = r.ok;
            dut_.restart = restart;
            dut_.mac = r.mac;
            // A failed DUT always gets some text here, so its line on stderr is never blank after
            // the port.
            if (!r.ok) dut_.reason = r.reason.isEmpty() ? QStringLiteral("failed") : r.reason;
        }
        // The guard of the branch above has already been released at its closing brace; std::mutex
        // is not recursive, so holding both would deadlock.
        std::lock_guard<std::mutex> g(dut_.m);
        // Covers the whole job, including the restart after a flash load, not only the transfer.
        dut_.seconds = clock.elapsed() / 1000.0;
        // read-mac reports no percentage of its own, so without this its bar would end at 0.
        if (dut_.ok) dut_.percent = 100;
        dut_.finished = true;
    }

private:
    // Talks to the loader directly at a fixed 115200, whatever --baud says. Errors become
    // dut_.reason, so run() carries on to set the time and finished.
    void read_mac_only()
    {
        try {
            auto rom = tavtool::make_loader(args_.chip_type, args_.port, 115200);
            dut_.status = DL_SYNC;
            // The inner try exists to close the port when connect or read_mac throws; the rethrow
            // then lets the outer handler record the reason.
            try {
                rom->connect(args_.before);
                const auto m = rom->read_mac();
                std::lock_guard<std::mutex> g(dut_.m);
                // Two lower-case hex digits per byte, so a byte of 10 prints as "0a". The result
                // is 17 characters, the width of the MAC column in the summary.
                dut_.mac =
                    QString::asprintf("%02x:%02x:%02x:%02x:%02x:%02x", m[0], m[1], m[2], m[3], m[4], m[5]);
                dut_.ok = true;
            } catch (...) {
                rom->close_port();
                throw;
            }
            rom->close_port();
        } catch (const std::exception &e) {
            std::lock_guard<std::mutex> g(dut_.m);
            dut_.reason = QString::fromUtf8(e.what());
        }
        // Reading ok without the lock is fine here, since this thread is its only writer.
        dut_.status = dut_.ok ? DL_SUCC : DL_FAIL;
    }

    Dut &dut_;
    Job job_;
    tav_param args_;
    int index_;
};

// Codes without a case, whatever they are, show as "start".
QString status_word(int s)
{
    switch (s) {
    case DL_SYNC: return QStringLiteral("sync");
    case DL_LOAD: return QStringLiteral("load");
    case DL_ERASING: return QStringLiteral("erase");
    case DL_SUCC: return QStringLiteral("done");
    case DL_FAIL: return QStringLiteral("FAILED");
    default: return QStringLiteral("start");
    }
}

// The common body of the four subcommands: it checks the words, the files and then every port,
// starts one Runner per port, draws until all have finished, and prints the summary. No thread
// starts before all checks have passed, so a bad argument for one DUT leaves the others untouched.
int run_job(Job job, const QString &name, const char *help, const QStringList &args)
{
    Options o;
    tav_param base;
    qint64 payload = 0;
    try {
        o = parse_options(args, {QStringLiteral("--chip"), QStringLiteral("--port"), QStringLiteral("--baud"),
                                 QStringLiteral("--before")});
        if (o.has(QStringLiteral("--help"))) {
            print_help(help);
            return Ok;
        }
        base.chip_type = o.required(QStringLiteral("--chip"));
        // Called only for its check that a port was given; the full list is taken with all()
        // further down.
        o.required(QStringLiteral("--port"));
        base.port_baud = o.integer(QStringLiteral("--baud"), 921600, 9600);
        base.before = o.value(QStringLiteral("--before"), base.before);
        if (base.before != QLatin1String("default_reset") && base.before != QLatin1String("usb_reset"))
            throw UsageError(QStringLiteral("--before is default_reset or usb_reset"));
        if (!tavtool::has_loader(base.chip_type))
            throw UsageError(QStringLiteral("the chip %1 has no flash loader").arg(base.chip_type));
        // Two Runners on one port would compete for the same link. The names are compared as
        // typed.
        QStringList seen;
        for (const QString &p : o.all(QStringLiteral("--port"))) {
            if (seen.contains(p)) throw UsageError(QStringLiteral("the port %1 is given twice").arg(p));
            seen << p;
        }
        if (job == Job::flash) {
            if (o.positional.isEmpty()) throw UsageError(QStringLiteral("no FILE@ADDR to write"));
            base.tav_download_mode = kFlashLoad;
            // All words are parsed before the first file is read, so a malformed FILE@ADDR is
            // reported as wrong usage even when an earlier file is unreadable.
            QList<FileAt> files;
            for (const QString &w : o.positional) files << parse_file_at(w);
            for (const FileAt &f : files) {
                base.add_file(f.address, f.path);  // throws when it cannot be read
                // Adds up the bytes loaded from each file; the summary divides this total by the
                // seconds for its KBIT/S column.
                payload += base.addr_filename.back().content.size();
            }
        } else if (job == Job::ram) {
            if (o.positional.size() != 1) throw UsageError(QStringLiteral("ram wants exactly one FILE"));
            safe_file::check_readable(o.positional.first(), safe_file::kMaxFirmwareBytes,
                                      QStringLiteral("the firmware image"));
            base.tav_download_mode = kRamLoad;
            base.filename_ram = o.positional.first();
            payload = QFileInfo(base.filename_ram).size();
        } else {
            // Shared by erase and read-mac, which take no files. The erase settings below are
            // therefore also set for read-mac, and only the branch in Runner::run keeps them from
            // being used. Payload stays 0, so the speed column shows "-".
            if (!o.positional.isEmpty())
                throw UsageError(QStringLiteral("unexpected \"%1\"").arg(o.positional.first()));
            base.tav_download_mode = kFlashErase;
            base.erase_all = true;
        }
    } catch (const UsageError &e) {
        // This handler must stand before the next one: UsageError is itself a std::exception and
        // would otherwise return the failure code.
        return usage_error(name, QString::fromStdString(e.what()));
    } catch (const std::exception &e) {
        return failure(name, QString::fromStdString(e.what()));
    }

    const QStringList ports = o.all(QStringLiteral("--port"));
    // Every port is looked at before any Runner exists, so one missing port stops the whole
    // command.
    for (const QString &p : ports)
        if (!missing_port(p).isEmpty()) return failure(name, missing_port(p));

    const bool json = o.has(QStringLiteral("--json"));
    // With several files the load's progress (over the whole run) names the file being written.
    const bool several_files = base.addr_filename.size() > 1;
    // Descriptor 1 is standard output, so redirecting it to a file or pipe switches from bars to
    // plain lines.
    const bool tty = !json && tavrf_isatty(1);
    // Starts at 4, the length of the "PORT" heading, and grows to the longest port name.
    int width = 4;
    for (const QString &p : ports) width = qMax(width, int(p.size()));
    // Held by pointer because a Dut contains a mutex and atomics and cannot be moved, and each
    // Runner keeps a reference to its own. Declared before runners so that the threads' objects
    // are destroyed first.
    std::vector<std::unique_ptr<Dut>> duts;
    std::vector<std::unique_ptr<Runner>> runners;
    std::ostream &out = std::cout;
    for (int i = 0; i < ports.size(); ++i) {
        duts.push_back(std::make_unique<Dut>());
        duts.back()->port = ports.at(i);
        // Each Runner gets its own copy that differs only in the port.
        tav_param a = base;
        a.port = ports.at(i);
        runners.push_back(std::make_unique<Runner>(*duts.back(), job, a, i));
    }
    for (auto &r : runners) r->start();

    // Progress: on a terminal one bar per port, redrawn in place; otherwise a line whenever a
    // DUT changes phase or passes another tenth of its load.
    std::vector<QString> last(duts.size());
    bool drawn = false;
    auto draw = [&] {
        if (json) return;
        if (tty) {
            // Moves the cursor up one line per DUT to overwrite the previous bars. The first draw
            // has none to go back over.
            if (drawn) out << "\x1b[" << duts.size() << "A";
            for (auto &d : duts) {
                const int p = d->percent;
                // Scales to 30 cells, rounding down: 45% gives 45 * 30 / 100 = 13. The percentage
                // must stay within 0..100, or one of the two repeat counts below goes negative
                // before its cast to size_t.
                const int filled = p * 30 / 100;
                out << "\r\x1b[K" << d->port.leftJustified(width).toStdString() << " ["
                    << std::string(size_t(filled), '#') << std::string(size_t(30 - filled), '.') << "] "
                    << QString::number(p).rightJustified(3).toStdString() << "% "
                    << status_word(d->status).toStdString() << "\n";
            }
            drawn = true;
        } else {
            for (size_t i = 0; i < duts.size(); ++i) {
                // Rounds down to tens, so 47 shows as 40, and the comparison with the last line
                // then lets through one line per tenth instead of one per percent.
                QString line = QStringLiteral("%1: %2 %3%")
                                   .arg(duts[i]->port, status_word(duts[i]->status))
                                   .arg(duts[i]->percent / 10 * 10);
                if (several_files && duts[i]->status == DL_LOAD) {
                    std::lock_guard<std::mutex> g(duts[i]->m);
                    if (!duts[i]->file.isEmpty()) line += QStringLiteral(" ") + duts[i]->file;
                }
                if (line != last[i]) out << line.toStdString() << "\n";
                last[i] = line;
            }
        }
        out.flush();
    };
    for (;;) {
        bool all_done = true;
        // finished is read before drawing. A DUT that ends in between leaves all_done false, so
        // there is another pass, and the last draw shows every DUT in its final state.
        for (auto &d : duts) all_done = all_done && d->finished;
        draw();
        if (all_done) break;
        // Waits on a DUT still at work rather than sleeping, so that the last one to finish
        // ends the wait at once instead of at the next redraw.
        for (size_t i = 0; i < duts.size(); ++i) {
            if (duts[i]->finished) continue;
            // The timeout sets the redraw interval: 100 ms for bars, 50 ms for lines.
            runners[i]->wait(tty ? 100 : 50);
            break;
        }
    }
    // finished is set shortly before run() returns, so the threads may still be ending here. A
    // QThread must not be destroyed while it runs.
    for (auto &r : runners) r->wait();

    int failed = 0;
    QJsonArray rows;
    if (!json)
        std::cout << "\n"
                  << QStringLiteral("%1 %2 %3 %4 %5\n")
                         .arg(QStringLiteral("PORT"), -width)
                         .arg(QStringLiteral("MAC"), -17)
                         .arg(QStringLiteral("RESULT"), -6)
                         .arg(QStringLiteral("SECONDS"), 8)
                         .arg(QStringLiteral("KBIT/S"), 8)
                         .toStdString();
    for (auto &d : duts) {
        std::lock_guard<std::mutex> g(d->m);
        if (!d->ok) ++failed;
        // Kilobits of file content per second over the whole job: 1000000 bytes in 10 s give
        // 1000000 * 8 / 1000 / 10 = 800. A failed DUT, a job without payload or a zero time gives
        // 0.
        const double kbits = (d->ok && payload > 0 && d->seconds > 0) ? payload * 8 / 1000.0 / d->seconds : 0;
        if (json) {
            QJsonObject row{{QStringLiteral("port"), d->port},
                            {QStringLiteral("mac"), d->mac},
                            {QStringLiteral("ok"), d->ok},
                            {QStringLiteral("seconds"), d->seconds},
                            {QStringLiteral("kbit_per_s"), kbits}};
            if (!d->ok) row.insert(QStringLiteral("reason"), d->reason);
            if (!d->restart.isEmpty()) row.insert(QStringLiteral("restart"), d->restart);
            rows.append(row);
        } else {
            std::cout << QStringLiteral("%1 %2 %3 %4 %5\n")
                             .arg(d->port, -width)
                             .arg(d->mac.isEmpty() ? QStringLiteral("-") : d->mac, -17)
                             .arg(d->ok ? QStringLiteral("ok") : QStringLiteral("FAILED"), -6)
                             .arg(d->seconds, 8, 'f', 2)
                             .arg(kbits > 0 ? QString::number(kbits, 'f', 1) : QStringLiteral("-"), 8)
                             .toStdString();
        }
        // Goes to stderr in both modes, so standard output stays parseable with --json.
        if (!d->ok)
            std::cerr << "tavrf " << name.toStdString() << ": " << d->port.toStdString() << ": "
                      << d->reason.toStdString() << "\n";
    }
    // Printed after the loop so that these lines do not split the table; with --json the text is
    // already in the row.
    for (auto &d : duts)
        if (!json && !d->restart.isEmpty()) std::cout << d->restart.toStdString() << "\n";  // names the port
    // An array even for a single port.
    if (json) std::cout << QJsonDocument(rows).toJson(QJsonDocument::Compact).toStdString() << "\n";
    std::cout << std::flush;
    // One failed DUT is enough for the failure code, though the others have run to their end.
    return failed ? Failed : Ok;
}

}  // namespace

int flash(const QStringList &args) { return run_job(Job::flash, QStringLiteral("flash"), kFlashHelp, args); }
int ram(const QStringList &args) { return run_job(Job::ram, QStringLiteral("ram"), kRamHelp, args); }
int erase(const QStringList &args) { return run_job(Job::erase, QStringLiteral("erase"), kEraseHelp, args); }
int read_mac(const QStringList &args)
{
    return run_job(Job::read_mac, QStringLiteral("read-mac"), kReadMacHelp, args);
}

}  // namespace tavrf
