// Download engine: puts firmware into the DUT through the flash loader (tavtool.h). One run
// (`download_bin`) connects to the boot ROM and then loads an image into RAM and starts it,
// writes image files into flash (compressed, each verified by MD5), or erases the flash.
// A run executes on the calling (worker) thread and reports only through the owner's callbacks
// and its logger; it never touches a widget. Two windows own runs; they differ in a few places
// (`download_variant`).
#pragma once

#include "download/tav_param.h"
#include "download/tavtool.h"

#include <QString>
#include <QThread>

#include <functional>
#include <memory>

class userlog;

enum class download_variant {
    console,      // the console's test firmware download pane
    tool_window,  // the download tool window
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

// The window that started a run: its signals as callbacks (a window binds each to an emit of
// its own signal, which reaches its slots queued on the GUI thread), which variant it is, and
// the flag through which it stops the run. Once the flag is set, none of the callbacks is
// called again.
struct download_owner {
    std::function<void(int)> download_status;
    std::function<void(int)> download_progressBar;
    std::function<void(const QString &)> get_mac;
    std::function<void()> download_done;
    std::function<void()> erase_done;
    download_variant variant = download_variant::console;
    std::shared_ptr<tavtool::CancelFlag> cancel = std::make_shared<tavtool::CancelFlag>();

    bool cancelled() const { return cancel && cancel->requested.load(); }
    void status(int code) const;
    void progress(int percent) const;
    void mac(const QString &text) const;
    void done() const;
    void erased() const;
};

// One complete run on the calling thread; `args` is the run's own copy of the record.
void download_bin(const download_owner &owner, tav_param args, userlog &log);
// RAM download phase: true on success. Closes the port either way.
bool load_ram(tavtool::TavROM &tav, const tav_param &args, userlog &log, const download_owner &owner);
// Flash download phase; throws with the failure's text.
void write_flash(tavtool::TavROM &tav, tav_param &args, userlog &log, const download_owner &owner);

// A worker thread running one `download_bin`. `stop` asks the run to end: the loader notices
// within a few milliseconds, closes the port and the run ends without reporting anything more.
// Destroying the worker waits for its thread.
class download_worker : public QThread {
public:
    download_worker(download_owner owner, const tav_param &args, userlog &log, QObject *parent = nullptr);
    ~download_worker() override;
    void stop();
    const download_owner &owner() const { return owner_; }

protected:
    void run() override;

private:
    download_owner owner_;
    tav_param args_;
    userlog &log_;
};
