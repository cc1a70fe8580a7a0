/*
 * Grants one holder at a time the right to talk to the DUT, recorded as a flag, a name and a
 * thread that change together under one mutex. A Token carries the grant: moving it empties the
 * source, and releasing it clears the record and wakes the waiters. The waiting variant alternates
 * short sleeps with event processing.
 */
#include "console/dut_busy.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

#include <chrono>

DutBusy::Token &DutBusy::Token::operator=(Token &&other) noexcept
{
    if (this != &other) {
        release();
        busy_.store(other.busy_.exchange(nullptr));
    }
    return *this;
}

void DutBusy::Token::release()
{
    // The exchange hands the pointer to one caller even when two threads release together, so a
    // grant is given back once.
    if (DutBusy *b = busy_.exchange(nullptr)) b->release_token();
}

void DutBusy::Token::hand_to(QThread *thread, const QString &owner)
{
    if (DutBusy *b = busy_.load()) {
        std::lock_guard<std::mutex> g(b->m_);
        b->holder_ = thread;
        if (!owner.isEmpty()) b->owner_ = owner;
    }
}

bool DutBusy::take_locked(const QString &owner)
{
    if (held_) return false;
    held_ = true;
    owner_ = owner;
    holder_ = QThread::currentThread();
    return true;
}

void DutBusy::release_token()
{
    {
        std::lock_guard<std::mutex> g(m_);
        held_ = false;
        owner_.clear();
        holder_ = nullptr;
    }
    freed_.notify_all();
}

DutBusy::Token DutBusy::try_take(const QString &owner)
{
    std::lock_guard<std::mutex> g(m_);
    return take_locked(owner) ? Token(this) : Token();
}

DutBusy::Token DutBusy::take_waiting(const QString &owner, int wait_ms)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        {
            std::unique_lock<std::mutex> g(m_);
            if (take_locked(owner)) return Token(this);
            if (holder_ == QThread::currentThread() || clock.elapsed() >= wait_ms) return Token();
            // A short sleep on the guard itself: a release wakes it at once.
            freed_.wait_for(g, std::chrono::milliseconds(5));
            if (take_locked(owner)) return Token(this);
        }
        // Runs with the mutex dropped: an event handler may call busy() or try_take(), which would
        // deadlock on it.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

bool DutBusy::busy() const
{
    std::lock_guard<std::mutex> g(m_);
    return held_;
}

QString DutBusy::owner() const
{
    std::lock_guard<std::mutex> g(m_);
    return owner_;
}

bool DutBusy::held_by_this_thread() const
{
    std::lock_guard<std::mutex> g(m_);
    return held_ && holder_ == QThread::currentThread();
}
