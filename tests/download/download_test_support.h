// Shared fixture of the download tests: a simulated chip on a pty, a logger whose records are
// captured, an owner that records every report of a run, and image files in a temporary folder.
#pragma once

#include "support/report_capture.h"

#include "download/download_engine.h"
#include "download/firmware_image.h"
#include "support/sim_chip.h"
#include "support/test_capture.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <mutex>

// Everything a run reported, in order: "S:<status>", "P:<percent>", "M:<mac>", "D" (done),
// "E" (erase done).
class RunEvents {
public:
    void add(const QString &e)
    {
        std::lock_guard<std::mutex> g(m_);
        list_ << e;
    }
    QStringList all() const
    {
        std::lock_guard<std::mutex> g(m_);
        return list_;
    }
    QStringList statuses() const { return with_prefix("S:"); }
    QList<int> progress() const
    {
        QList<int> out;
        for (const QString &p : with_prefix("P:")) out << p.toInt();
        return out;
    }
    QStringList with_prefix(const QString &prefix) const
    {
        QStringList out;
        for (const QString &e : all())
            if (e.startsWith(prefix)) out << e.mid(prefix.size());
        return out;
    }

private:
    mutable std::mutex m_;
    QStringList list_;
};

// The front ends whose run options the tests use; options_of gives what each sets.
enum class FrontEnd { console, tool_window };

inline download_options options_of(FrontEnd f)
{
    download_options o;
    if (f == FrontEnd::tool_window) {
        o.log_sync_error = false;
        o.load_status_after_mac = false;
        o.announce_port = true;
        o.tool_window_uncompressed = true;
    }
    return o;
}

inline download_owner recording_owner(RunEvents &ev, FrontEnd f, report::Sink &sink = report::null_sink())
{
    download_owner o;
    o.options = options_of(f);
    o.sink = &sink;
    o.download_status = [&ev](int s) { ev.add(QStringLiteral("S:%1").arg(s)); };
    o.download_progressBar = [&ev](int p) { ev.add(QStringLiteral("P:%1").arg(p)); };
    o.get_mac = [&ev](const QString &m) { ev.add(QStringLiteral("M:") + m); };
    o.download_done = [&ev] { ev.add(QStringLiteral("D")); };
    o.erase_done = [&ev] { ev.add(QStringLiteral("E")); };
    return o;
}

inline QString unique_log_name()
{
    static std::atomic<int> n{0};
    return QStringLiteral("download_test_%1").arg(n++);
}

struct DownloadRig : SimChip {
    explicit DownloadRig(const QString &chip) : SimChip(chip), log(unique_log_name()), cap(log)
    {
        log.close_Handler();  // records go to the capture only, not to the test's stderr
        args.chip_type = chip;
    }
    bool start(QString *why, bool paced = false)
    {
        if (!SimChip::start(why, paced)) return false;
        args.port = port();
        return tmp.isValid();
    }
    QString write_file(const QString &name, const QByteArray &bytes)
    {
        const QString path = tmp.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }
    download_result run(FrontEnd f = FrontEnd::console)
    {
        return download_bin(recording_owner(events, f, out), args, log);
    }

    userlog log;
    LogCapture cap;
    RunEvents events;
    RecordingSink out;  // the run's notes
    tav_param args;
    QTemporaryDir tmp;
};
