// Serves the simulator on a pseudo-terminal: a poll loop over the pty master and a wake pipe,
// with a queue of timed output chunks for delayed answers.
#include "dut_sim/pty_dut.h"

#include "link/port_list.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {
qint64 now_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

QString errno_text(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}
}  // namespace

QString dut_sim_runtime_dir() { return QString::fromLatin1(port_list::kDutSimRuntimeDir); }

PtyDut::PtyDut(const PtyDutOptions &options) : opt_(options), sim_(new DutSimulator(options.chip))
{
    if (opt_.register_families) register_all_commands(*sim_);
    sim_->set_control_enabled(opt_.control);
    sim_->set_output_drop_handler([this] {
        drop_output_ = true;
        wake();
    });
}

PtyDut::~PtyDut()
{
    stop();
    sim_->set_output_drop_handler(nullptr);
}

bool PtyDut::start()
{
    if (running_) return true;
    error_.clear();
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) {
        error_ = errno_text("posix_openpt");
        return false;
    }
    char name[128] = {0};
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::ptsname_r(master_, name, sizeof name) != 0) {
        error_ = errno_text("pty setup");
        stop();
        return false;
    }
    slave_path_ = QString::fromLocal8Bit(name);
    // Keep a slave descriptor open: the pty stays usable while no client holds it, and the raw
    // settings below stay in force between clients.
    slave_keep_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_keep_ < 0) {
        error_ = errno_text("open pty slave");
        stop();
        return false;
    }
    termios tio{};
    if (::tcgetattr(slave_keep_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave_keep_, TCSANOW, &tio);
    }
    if (::tcgetattr(master_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(master_, TCSANOW, &tio);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    int pipefd[2];
    if (::pipe2(pipefd, O_CLOEXEC | O_NONBLOCK) != 0) {
        error_ = errno_text("pipe");
        stop();
        return false;
    }
    wake_r_ = pipefd[0];
    wake_w_ = pipefd[1];

    if (opt_.announce && !announce()) {
        // Not fatal: the slave path is still printed/returned.
    }
    out_.clear();
    out_bytes_ = 0;
    last_due_ns_ = 0;
    if (opt_.boot) enqueue(sim_->restart(QStringLiteral("power-on")), now_ns());
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this] { serve(); });
    return true;
}

void PtyDut::stop()
{
    stop_ = true;
    wake();
    if (thread_.joinable()) thread_.join();
    running_ = false;
    unannounce();
    for (int *fd : {&master_, &slave_keep_, &wake_r_, &wake_w_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

void PtyDut::drop_link()
{
    // Closing both ends the simulator holds leaves the client's descriptor dead (reads fail),
    // as with a USB adapter pulled out.
    for (int *fd : {&master_, &slave_keep_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    out_.clear();
}

void PtyDut::wake()
{
    if (wake_w_ >= 0) {
        const char c = 1;
        (void)!::write(wake_w_, &c, 1);
    }
}

void PtyDut::send_unsolicited(const QString &line) { send_raw(line.toUtf8() + "\r\n"); }

void PtyDut::send_raw(const QByteArray &bytes)
{
    {
        std::lock_guard<std::mutex> g(in_lock_);
        injected_.push_back(bytes);
    }
    wake();
}

void PtyDut::reset_chip(const QString &cause)
{
    DutReply boot = sim_->restart(cause);
    {
        std::lock_guard<std::mutex> g(in_lock_);
        injected_.clear();
        reset_reply_.reset(new DutReply(std::move(boot)));
    }
    // Set after the reply is in place: the serving thread sends it right after dropping the queue.
    drop_output_ = true;
    wake();
}

void PtyDut::flush_client_input()
{
    if (slave_keep_ >= 0) ::tcflush(slave_keep_, TCIFLUSH);
}

void PtyDut::enqueue(const DutReply &reply, qint64 now)
{
    qint64 base = std::max(now, last_due_ns_);
    for (const auto &c : reply.chunks()) {
        base += qint64(c.delay_ms) * 1000000;
        out_.push_back(Out{base, c.bytes});
        out_bytes_ += c.bytes.size();
    }
    last_due_ns_ = base;
}

void PtyDut::apply_output_drop()
{
    // Answers queued before the reset must not hold back (or follow) what the chip says after
    // it: the queue and its clock start afresh.
    if (!drop_output_.exchange(false)) return;
    out_.clear();
    out_bytes_ = 0;
    last_due_ns_ = 0;
    std::unique_ptr<DutReply> boot;
    {
        std::lock_guard<std::mutex> g(in_lock_);
        boot.swap(reset_reply_);
    }
    if (boot) enqueue(*boot, now_ns());
}

void PtyDut::serve()
{
    QByteArray inbuf;
    char buf[4096];
    while (!stop_) {
        apply_output_drop();
        {
            std::deque<QByteArray> injected;
            {
                std::lock_guard<std::mutex> g(in_lock_);
                injected.swap(injected_);
            }
            for (const QByteArray &b : injected) {
                DutReply r;
                r.raw(b);
                enqueue(r, now_ns());
            }
        }
        // Write whatever is due.
        bool want_out = false;
        int timeout_ms = -1;
        while (!out_.empty()) {
            const qint64 now = now_ns();
            Out &head = out_.front();
            if (head.due_ns > now) {
                timeout_ms = int(std::min<qint64>((head.due_ns - now + 999999) / 1000000, INT_MAX));
                break;
            }
            const ssize_t n = ::write(master_, head.bytes.constData(), size_t(head.bytes.size()));
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    want_out = true;
                    break;
                }
                out_bytes_ -= head.bytes.size();
                out_.pop_front();  // the pty is gone for this chunk; drop it
                continue;
            }
            out_bytes_ -= n;
            if (n < head.bytes.size()) {
                head.bytes.remove(0, int(n));
                want_out = true;
                break;
            }
            out_.pop_front();
        }

        // A UART's output buffer is small: while the client does not take what is waiting to go
        // out, the chip takes no more input either (an echo cannot outrun its line), and the
        // client's writes back up as they would on the hardware.
        const bool backed_up = want_out && out_bytes_ > kMaxQueuedOutput;
        pollfd fds[2];
        fds[0].fd = master_;
        fds[0].events = short((backed_up ? 0 : POLLIN) | (want_out ? POLLOUT : 0));
        fds[0].revents = 0;
        fds[1].fd = wake_r_;
        fds[1].events = POLLIN;
        fds[1].revents = 0;
        const int rc = ::poll(fds, 2, timeout_ms);
        if (rc < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents & POLLIN) {
            while (::read(wake_r_, buf, sizeof buf) > 0) {
            }
        }
        // A reset requested before these bytes were sent applies before they are answered.
        apply_output_drop();
        if (fds[0].revents & POLLIN) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n > 0) {
                QByteArray chunk(buf, int(n));
                if (const DutRawFilter filter = sim_->raw_filter()) {
                    DutRawOutcome o = filter(chunk, now_ns());
                    enqueue(o.reply, now_ns());
                    chunk = o.for_lines;
                    if (o.drop_link) {
                        drop_link();
                        continue;
                    }
                }
                inbuf.append(chunk);
                // Command lines end with CR (LF accepted as well); empty lines are ignored.
                int start = 0;
                for (int i = 0; i < inbuf.size(); ++i) {
                    const char c = inbuf[i];
                    if (c != '\r' && c != '\n') continue;
                    const QByteArray raw = inbuf.mid(start, i - start);
                    start = i + 1;
                    if (raw.isEmpty()) continue;
                    DutReply reply;
                    try {
                        reply = sim_->handle_line(QString::fromUtf8(raw));
                    } catch (const std::exception &e) {
                        // A faulty handler must not take the simulator down.
                        reply.clear();
                        reply.line(QStringLiteral("SIM HANDLER ERROR ") + QString::fromUtf8(e.what()));
                    }
                    enqueue(reply, now_ns());
                }
                inbuf.remove(0, start);
            }
        } else if (fds[0].revents & (POLLHUP | POLLERR)) {
            // No slave open (cannot happen while slave_keep_ is held); do not spin.
            ::poll(nullptr, 0, 10);
        }
    }
}

bool PtyDut::announce()
{
    const QByteArray dir = QFile::encodeName(dut_sim_runtime_dir());
    if (::mkdir(dir.constData(), 01777) == 0) ::chmod(dir.constData(), 01777);
    const QByteArray target = QFile::encodeName(slave_path_);
    for (int n = 0; n < 1000; ++n) {
        const QByteArray link = dir + '/' + port_list::kDutSimLinkPrefix + QByteArray::number(n);
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (::symlink(target.constData(), link.constData()) == 0) {
                announced_path_ = QFile::decodeName(link);
                return true;
            }
            if (errno != EEXIST) {
                error_ = errno_text("announce");
                return false;
            }
            // Reuse the number of a simulator that died without removing its link.
            struct stat st;
            if (::stat(link.constData(), &st) != 0 && errno == ENOENT)
                ::unlink(link.constData());
            else
                break;
        }
    }
    error_ = QStringLiteral("announce: no free link name");
    return false;
}

void PtyDut::unannounce()
{
    if (announced_path_.isEmpty()) return;
    const QByteArray link = QFile::encodeName(announced_path_);
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
    if (n > 0 && QFile::decodeName(QByteArray(target, int(n))) == slave_path_) ::unlink(link.constData());
    announced_path_.clear();
}
