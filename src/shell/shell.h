// Routing of the process's printed text (std::cout) and the logger's console output (std::cerr)
// into a window's log pane.
//
// A redirection record (`StdRedirect`, the window's `std` member) saves the current stream buffers
// of std::cout and std::cerr and installs two fresh `EmitterStreamBuf`s, each forwarding every write
// to its own `EmittingStr_main`, whose `textWritten` signal feeds `outputWritten`, which appends to
// the pane. Any thread may write; the pane is touched in the GUI thread only, in write order.
#pragma once

#include "wifi_auto_test/baselib/qt_compat.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include <memory>
#include <mutex>
#include <streambuf>

class PaneLineFilter;
class QTextEdit;
class QThread;

// Output emitter: `write` emits `textWritten` with the text unchanged; `flush` does nothing.
class EmittingStr_main : public QObject {
    Q_OBJECT
public:
    explicit EmittingStr_main(QObject *parent = nullptr) : QObject(parent) {}
    void write(const QString &text) { emit textWritten(text); }
    void flush() {}
signals:
    void textWritten(const QString &text);
};

// The companion windows' name for the same emitter.
using EmittingStr = EmittingStr_main;

// The text a record's emitters still have to hand over, in write order across both streams (a
// log record on std::cerr must not overtake a line printed before it on std::cout). Shared by the
// record and its stream buffers; delivered in the GUI thread.
class Outbox {
public:
    // Characters handed over per event-loop turn: the pane lays out what it gets at once, some
    // tens of microseconds a line and more on a loaded machine, so this keeps a turn to a few
    // milliseconds; under a flood the rest waits or is shed (max_pending) rather than stalling
    // the window.
    static constexpr int max_chunk = 4 * 1024;
    // Text waiting longer than the pane can show it is shed, oldest first, down to half of this;
    // a line "[... N lines not shown ...]" takes its place, so a flood costs bounded memory and
    // the pane is current soon after it ends (what is left drains in well under a second).
    static constexpr int max_pending = 512 * 1024;

    // Made in the GUI thread (the thread that will append to the pane).
    Outbox();
    ~Outbox();

    // Any thread. Queues `text` for `emitter`; returns false when the box is detached.
    bool post(EmittingStr_main *emitter, const QString &text);
    // GUI thread: hands pending text over, oldest first, at most `max_chunk` characters per call;
    // what is left goes at the next turn of the event loop.
    void deliver();
    // GUI thread, for its own writes: hands text over at once while this turn of the event loop
    // has handed over less than `max_chunk` characters; past that (a flood of lines printed from
    // queued signals) the text waits for the next turn like other threads' text.
    void deliver_own();
    // Lines shed so far (see max_pending).
    qint64 shed_lines() const;
    // GUI thread: hands everything pending over; afterwards `post` refuses text.
    void detach();

private:
    struct Item {
        EmittingStr_main *emitter;
        QString text;
    };
    void schedule_locked();
    void shed_locked();

    std::mutex lock_;
    QThread *home_;
    QObject *context_;  // lives in the GUI thread; carries the queued deliveries
    QVector<Item> items_;
    int first_ = 0;  // items before this index are handed over
    int head_ = 0;   // characters of items_[first_] already handed over
    bool scheduled_ = false;
    bool delivering_ = false;
    bool detached_ = false;
    qint64 pending_chars_ = 0;  // characters not handed over yet
    qint64 shed_ = 0;           // lines shed and not yet announced
    qint64 shed_total_ = 0;
    int own_this_turn_ = 0;  // characters handed over at once in this turn of the loop
    bool turn_mark_posted_ = false;
};

// Unbuffered, thread-safe stream buffer that forwards every write to its emitter through the
// record's outbox. A write made in the GUI thread is handed over at once (after anything still
// pending from other threads); writes from other threads are queued and handed over, coalesced and
// in order, at the next turn of the GUI event loop; a burst of text is spread over several turns
// (`Outbox::max_chunk`) instead of freezing the window.
//
// Buffers are never destroyed: a logger's console handler keeps the raw buffer pointer it found in
// std::cerr when it was made, so every buffer ever installed stays valid until the process ends.
// Once its record is gone (outbox detached), a buffer passes its text on to the buffer it replaced.
class EmitterStreamBuf : public std::streambuf {
public:
    // Makes a buffer that lives until the process ends.
    static EmitterStreamBuf *create(EmittingStr_main *emitter, std::shared_ptr<Outbox> box,
                                    std::streambuf *fallback);
    // True when `buf` is one of the buffers made by `create`.
    static bool is_emitter_buffer(const std::streambuf *buf);
    std::streambuf *fallback() const { return fallback_; }

protected:
    std::streamsize xsputn(const char *s, std::streamsize n) override;
    int_type overflow(int_type c) override;
    int sync() override;

private:
    EmitterStreamBuf(EmittingStr_main *emitter, std::shared_ptr<Outbox> box, std::streambuf *fallback);
    void put(const char *s, std::streamsize n);

    std::mutex lock_;  // keeps the decoder's state and the order of this buffer's writes
    EmittingStr_main *emitter_;
    QThread *home_;
    std::shared_ptr<Outbox> box_;
    std::streambuf *fallback_;
    qt_compat::Utf8Decoder decoder_;  // keeps a split multi-byte sequence
    bool detached_ = false;
};

// The redirection record `std` of a window: `stdoutbak`/`stderrbak` are the buffers that were
// current when it was made; making it performs `sys_stdout` at once.
class StdRedirect : public QObject {
    Q_OBJECT
public:
    explicit StdRedirect(QTextEdit *pane, QObject *parent = nullptr);
    // Detaches the record's emitters (their buffers pass later text on to the saved buffers). The
    // current streams are not changed: restore first when they should be.
    ~StdRedirect() override;

    std::streambuf *stdoutbak;
    std::streambuf *stderrbak;
    QPointer<QTextEdit> pane;
    // What of the printed text the pane shows (not owned; none: everything as it comes).
    PaneLineFilter *filter = nullptr;

    // Installs a new emitter as standard output and another as standard error.
    void sys_stdout();
    // Puts `stdoutbak` and `stderrbak` back.
    void restoreStd_main();
    // The companion windows' name for the same operation.
    void restoreStd() { restoreStd_main(); }

    // Puts back the buffers std::cout and std::cerr had when the process started.
    static void restore_process_streams();

    // The pane keeps the newest `lines` lines (default from the setting "log_pane/max_lines" of
    // the console's settings file, else default_max_pane_lines); older ones are dropped from the
    // view in steps, with a first line saying how many, which "Log Save" writes too.
    //
    // The lines of one append share a text block, joined by line separators (shown as line
    // breaks; the pane's plain text, which "Log Save" writes, has line ends there), at most
    // lines_per_block to a block: dropping a block at the top makes the pane's layout move every
    // block below it, so a pane filled by a flood in few large blocks stays cheap to trim.
    //
    // Every trim and every growth of the pane costs time in proportion to what it holds (the
    // pane's text is one buffer that is compacted and moved as it grows): at 200,000 lines under
    // a flood that was a stall of several hundred milliseconds each time, at 50,000 it stays
    // under a tenth of a second. A longer history is a setting away.
    static constexpr int default_max_pane_lines = 50000;
    static constexpr int lines_per_block = 256;
    // The pane lays out what it shows, and a line of many thousand characters (a DUT printing
    // without line ends) costs a long stall every time it grows: the pane shows the first
    // max_shown_line_chars characters of a longer line and a note of how many more there are.
    // Such a line has a block of its own that keeps the whole line (up to max_kept_line_chars)
    // for "Log Save" (saved_text).
    static constexpr int max_shown_line_chars = 4096;
    static constexpr int max_kept_line_chars = 4 * 1024 * 1024;
    // What "Log Save" writes for `pane`: its text, with every line shown cut in full.
    static QString saved_text(const QTextEdit *pane);
    void set_max_pane_lines(int lines) { max_pane_lines_ = lines > 0 ? lines : default_max_pane_lines; }
    int max_pane_lines() const { return max_pane_lines_; }
    qint64 dropped_pane_lines() const { return dropped_pane_lines_; }

public slots:
    // Appends `text` at the end of the pane (6 px extra line distance), keeps it in view.
    void outputWritten(const QString &text);

private:
    void trim_pane(QTextEdit *tb);
    // `text` (its lines joined for the pane as above) cut to what the pane shows of long lines.
    QString shown_part(QTextEdit *tb, const QString &text);
    void insert_at_end(QTextEdit *tb, const QString &text);
    int max_pane_lines_ = default_max_pane_lines;
    // Line separators put into the pane (more than it holds after a "Log Clear" or a trim:
    // counted again before trimming).
    qint64 separators_ = 0;
    qint64 dropped_pane_lines_ = 0;
    std::shared_ptr<Outbox> box_;
    QVector<EmittingStr_main *> emitters_;
};
