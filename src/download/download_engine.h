// Download engine: puts firmware into the DUT through the flash loader (tavtool.h). One run
// (`download_bin`) connects to the boot ROM and then loads an image into RAM and starts it,
// writes image files into flash (compressed, each verified by MD5), or erases the flash.
// A run executes on the calling (worker) thread, reports through the owner's callbacks, its
// sink and its logger, and returns what it achieved; it never touches a widget. The front ends
// differ in a few places, which they set in the run's options.
#pragma once

#include "download/tav_param.h"
#include "download/tavtool.h"
#include "wifi_auto_test/baselib/report.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>
#include <memory>

class userlog;

// What a front end decides about a run.
struct download_options {
    // The loader's reason for a failed sync is logged as an error before "Sync fail...".
    bool log_sync_error = true;
    // Status DL_LOAD comes right after the MAC (else when the load or flash phase starts).
    bool load_status_after_mac = true;
    // The run's first note names the port (else the chip).
    bool announce_port = false;
    // Flash files go uncompressed, even when compression is asked for, for the chips whose
    // table row says so (flashed_uncompressed); with this set, also for those it says so of the
    // download tool window (tool_window_uncompressed).
    bool tool_window_uncompressed = false;
    // Text before the reason of an exception that escaped the run.
    QString escaped_exception_prefix = QStringLiteral("Download worker ended by an exception: ");
};
// Download status codes.
enum download_status_code {
    DL_SYNC = 1,
    DL_LOAD = 2,
    DL_SUCC = 3,
    DL_FAIL = 4,
    DL_STOP = 5,
    DL_ERASING = 6,
};

// What one run achieved.
struct download_result {
    bool ok = false;
    bool cancelled = false;  // stopped by its owner; nothing more was reported
    QString mac;             // "xx:xx:xx:xx:xx:xx" once the ROM gave it
    QString chip;            // the chip the ROM said it is at sync (also a wrong one); "" before
    QString reason;          // why it failed, in the loader's words
    qint64 bytes = 0;        // bytes loaded into RAM or written into flash
    double seconds = 0;      // from the start to the end of the run
};

// The front end that started a run: its signals as callbacks (a window binds each to an emit of
// its own signal, which reaches its slots queued on the GUI thread), its options, its sink for
// the run's notes (not owned; it outlives the run) and the flag through which it stops the run.
// Once the flag is set, none of the callbacks is called again.
struct download_owner {
    std::function<void(int)> download_status;
    std::function<void(int)> download_progressBar;
    std::function<void(const QString &)> get_mac;
    std::function<void()> download_done;
    std::function<void()> erase_done;
    download_options options;
    report::Sink *sink = &report::null_sink();
    std::shared_ptr<tavtool::CancelFlag> cancel = std::make_shared<tavtool::CancelFlag>();

    bool cancelled() const { return cancel && cancel->requested.load(); }
    void status(int code) const;
    void progress(int percent) const;
    void mac(const QString &text) const;
    void done() const;
    void erased() const;
};

// One complete run on the calling thread; `args` is the run's own copy of the record.
download_result download_bin(const download_owner &owner, tav_param args, userlog &log);
// RAM download phase: the bytes loaded, or the failure's reason. Closes the port either way.
report::Result load_ram(tavtool::TavROM &tav, const QString &path, userlog &log, const download_owner &owner,
                        qint64 *bytes = nullptr);
// Flash download phase; throws with the failure's text. Returns the bytes written.
qint64 write_flash(tavtool::TavROM &tav, tav_param &args, userlog &log, const download_owner &owner);

// A worker thread running one `download_bin`. `stop` asks the run to end: the loader notices
// within a few milliseconds, closes the port and the run ends without reporting anything more.
// Destroying the worker waits for its thread.
class download_worker : public QThread {
public:
    download_worker(download_owner owner, const tav_param &args, userlog &log, QObject *parent = nullptr);
    ~download_worker() override;
    void stop();
    const download_owner &owner() const { return owner_; }
    // What the run achieved, once the thread has finished.
    download_result result() const { return result_; }

protected:
    void run() override;

private:
    download_owner owner_;
    tav_param args_;
    userlog &log_;
    download_result result_;
};
