// PtyDut: serves a DutSimulator on a pseudo-terminal, on a thread of its own.
//
// In a test:
//     PtyDut dut;                         // TAV2A, every command family registered, no boot text
//     QVERIFY2(dut.start(), qPrintable(dut.error()));
//     SerialThread link(dut.slave_path(), 115200);  ... talk to it ...
//     dut.sim().set_behaviour("get_5g_en", b);     // scripted behaviours
//     QCOMPARE(dut.received_lines().last(), QString("cmdstop"));
//     dut.stop();                         // also done by the destructor
//
// The pty is raw (no echo, no line editing). The simulator keeps a slave descriptor of its own
// open, so a client may open and close the slave any number of times.
#pragma once

#include "dut_sim/dut_simulator.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

struct PtyDutOptions {
    QString chip = QStringLiteral("TAV2A");
    bool boot = false;              // power on when serving starts: boot ROM banner and firmware boot text
    bool announce = false;          // publish a ttyTAVSIM<N> link in the simulators' runtime folder
    bool control = false;           // accept "@sim ..." control lines
    bool register_families = true;  // register_all_commands() on the simulator
};

class PtyDut {
public:
    explicit PtyDut(const PtyDutOptions &options = PtyDutOptions());
    ~PtyDut();
    PtyDut(const PtyDut &) = delete;
    PtyDut &operator=(const PtyDut &) = delete;

    // Opens the pty and starts serving. False with error() set on failure.
    bool start();
    // Stops serving, removes the announcement and closes the pty. Idempotent.
    void stop();
    bool running() const { return running_; }
    QString error() const { return error_; }

    // The slave device path a client opens (e.g. /dev/pts/7).
    QString slave_path() const { return slave_path_; }
    // The announcement link (empty when not announced).
    QString announced_path() const { return announced_path_; }

    DutSimulator &sim() { return *sim_; }
    QStringList received_lines() const { return sim_->received_lines(); }

    // Prints a line (CR LF added) or raw bytes at once, outside any answer. Thread-safe.
    void send_unsolicited(const QString &line);
    void send_raw(const QByteArray &bytes);
    // The chip is reset (as by a pulse on the reset line, the board's reset button, a power
    // cycle): output not sent yet is lost, then the boot ROM prints its banner and starts the
    // firmware in flash (SimBootLoader::restart). Thread-safe.
    void reset_chip(const QString &cause = QStringLiteral("reset line"));

    // Discards output the simulator printed that no client has read yet (e.g. the boot text
    // before a test opens the port).
    void flush_client_input();

    // Convenience behaviour setters (word "*" = every command).
    void set_behaviour(const QString &word, const DutBehaviour &b) { sim_->set_behaviour(word, b); }
    void clear_behaviours() { sim_->clear_behaviours(); }

private:
    struct Out {
        qint64 due_ns;
        QByteArray bytes;
    };
    void serve();
    static constexpr qint64 kMaxQueuedOutput = 64 * 1024;
    void enqueue(const DutReply &reply, qint64 now_ns);
    void apply_output_drop();
    void wake();
    void drop_link();
    bool announce();
    void unannounce();

    PtyDutOptions opt_;
    std::unique_ptr<DutSimulator> sim_;
    int master_ = -1;
    int slave_keep_ = -1;
    int wake_r_ = -1, wake_w_ = -1;
    QString slave_path_;
    QString announced_path_;
    QString error_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> drop_output_{false};  // a chip reset asked to lose the queued output
    std::thread thread_;

    std::mutex in_lock_;
    std::deque<QByteArray> injected_;        // unsolicited output from other threads
    std::unique_ptr<DutReply> reset_reply_;  // what a reset prints, sent once the queue is dropped

    std::deque<Out> out_;  // serving thread only
    qint64 last_due_ns_ = 0;
    qint64 out_bytes_ = 0;  // bytes in out_ (serving thread only)
};

// Runtime folder and link name prefix of announced simulators (same as src/link/port_list.h).
QString dut_sim_runtime_dir();
