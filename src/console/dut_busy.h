// DutBusy: the one "DUT busy" token of a console. Only one DUT command may be outstanding at a
// time and the channel does not queue, so whoever talks to the DUT — a test page, the manual
// command page, the certification push worker, the download pane — holds this token meanwhile.
// It is thread-safe: the push worker holds it from its own thread while the GUI thread waits.
#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>

class QThread;

class DutBusy {
public:
    // A held token; releasing it (or destroying it) frees the guard. Empty when the guard was
    // not obtained. release() may be called from any thread, and more than once.
    class Token {
    public:
        Token() = default;
        Token(Token &&other) noexcept : busy_(other.busy_.exchange(nullptr)) {}
        Token &operator=(Token &&other) noexcept;
        Token(const Token &) = delete;
        Token &operator=(const Token &) = delete;
        ~Token() { release(); }

        explicit operator bool() const { return busy_.load() != nullptr; }
        void release();
        // The thread that talks to the DUT under this token from now on (a worker it is given
        // to), and how the busy message names it when `owner` is given.
        void hand_to(QThread *thread, const QString &owner = QString());

    private:
        friend class DutBusy;
        explicit Token(DutBusy *busy) : busy_(busy) {}
        std::atomic<DutBusy *> busy_{nullptr};
    };

    DutBusy() = default;
    DutBusy(const DutBusy &) = delete;
    DutBusy &operator=(const DutBusy &) = delete;

    // Takes the guard for `owner` (how the busy message names it) when it is free.
    Token try_take(const QString &owner);

    // Takes the guard for `owner` in the GUI thread: while another thread holds it, the
    // window's events keep flowing for at most `wait_ms`. A holder in the calling thread is
    // a sequence further down this very stack (its pauses run the event loop): waiting for it
    // could never end, so that gives an empty token at once, as does the end of the wait.
    Token take_waiting(const QString &owner, int wait_ms);

    bool busy() const;
    // The holder's name; empty when free.
    QString owner() const;
    // Whether the holder is the calling thread (a sequence further down the stack).
    bool held_by_this_thread() const;

private:
    bool take_locked(const QString &owner);
    void release_token();

    mutable std::mutex m_;
    std::condition_variable freed_;
    bool held_ = false;
    QString owner_;
    QThread *holder_ = nullptr;
};
