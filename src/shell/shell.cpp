#include "shell/shell.h"

#include "shell/pane_line_filter.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>

#include <algorithm>
#include <iostream>
#include <vector>

namespace {

struct BufferRegistry {
    std::mutex lock;
    std::vector<EmitterStreamBuf *> buffers;
};

// Deliberately never destroyed: buffers must outlive every static object that might still print
// while the process ends.
BufferRegistry &registry()
{
    static BufferRegistry *r = new BufferRegistry;
    return *r;
}

struct ProcessStreams {
    std::once_flag once;
    std::streambuf *out = nullptr;
    std::streambuf *err = nullptr;
};

ProcessStreams &process_streams()
{
    static ProcessStreams *p = new ProcessStreams;
    std::call_once(p->once, [] {
        p->out = std::cout.rdbuf();
        p->err = std::cerr.rdbuf();
    });
    return *p;
}

// Take the process's own buffers before anything in main() can replace them.
[[maybe_unused]] const bool process_streams_taken = (process_streams(), true);

}  // namespace

// ---------------------------------------------------------------------------------------------
// Outbox

Outbox::Outbox() : home_(QThread::currentThread()), context_(new QObject) {}

Outbox::~Outbox()
{
    // Only reached when nothing refers to the box any more; the context belongs to the GUI thread.
    if (context_) {
        if (QThread::currentThread() == home_)
            delete context_;
        else
            context_->deleteLater();
    }
}

void Outbox::schedule_locked()
{
    if (scheduled_ || detached_) return;
    scheduled_ = true;
    QMetaObject::invokeMethod(
        context_, [this] { deliver(); }, Qt::QueuedConnection);
}

bool Outbox::post(EmittingStr_main *emitter, const QString &text)
{
    std::lock_guard<std::mutex> g(lock_);
    if (detached_) return false;
    if (first_ < items_.size() && items_.last().emitter == emitter)
        items_.last().text += text;
    else
        items_.append(Item{emitter, text});
    pending_chars_ += text.size();
    if (pending_chars_ > max_pending) shed_locked();
    if (QThread::currentThread() != home_)
        schedule_locked();  // the GUI thread's own writes are delivered by the writer at once
    return true;
}

void Outbox::shed_locked()
{
    // Oldest text first, whole lines where there are line ends; the newest half stays.
    while (first_ < items_.size() && pending_chars_ > max_pending / 2) {
        Item &it = items_[first_];
        const qint64 excess = pending_chars_ - max_pending / 2;
        const int avail = it.text.size() - head_;
        int end = it.text.size();  // shed up to here
        if (avail > excess) {
            const int nl = it.text.indexOf(QLatin1Char('\n'), head_ + int(excess) - 1);
            end = nl >= 0 ? nl + 1 : it.text.size();
        }
        shed_ += std::count(it.text.cbegin() + head_, it.text.cbegin() + end, QChar(QLatin1Char('\n')));
        pending_chars_ -= end - head_;
        if (end == it.text.size()) {
            it.text.clear();
            ++first_;
            head_ = 0;
        } else {
            it.text.remove(0, end);
            head_ = 0;
        }
    }
    if (first_ == items_.size()) {
        items_.clear();
        first_ = 0;
    }
}

qint64 Outbox::shed_lines() const
{
    std::lock_guard<std::mutex> g(const_cast<std::mutex &>(lock_));
    return shed_total_ + shed_;
}

void Outbox::deliver_own()
{
    {
        std::lock_guard<std::mutex> g(lock_);
        if (detached_) return;
        if (own_this_turn_ >= max_chunk) {
            schedule_locked();
            return;
        }
        if (!turn_mark_posted_) {
            // Runs at the next turn of the event loop: from then on writes go out at once again.
            turn_mark_posted_ = true;
            QMetaObject::invokeMethod(
                context_,
                [this] {
                    std::lock_guard<std::mutex> g(lock_);
                    own_this_turn_ = 0;
                    turn_mark_posted_ = false;
                },
                Qt::QueuedConnection);
        }
    }
    deliver();
}

void Outbox::deliver()
{
    std::unique_lock<std::mutex> g(lock_);
    if (delivering_ || detached_) return;
    delivering_ = true;
    scheduled_ = false;
    int budget = max_chunk;
    while (first_ < items_.size() && budget > 0 && !detached_) {
        Item &front = items_[first_];
        EmittingStr_main *e = front.emitter;
        if (shed_ > 0) {
            const QString note =
                QStringLiteral(
                    "[... %1 lines not shown: the output came faster than the pane can show it ...]\n")
                    .arg(shed_);
            shed_total_ += shed_;
            shed_ = 0;
            g.unlock();
            e->write(note);
            g.lock();
            continue;
        }
        const int left = front.text.size() - head_;
        QString text;
        if (left <= budget) {
            text = head_ == 0 ? front.text : front.text.mid(head_);
            front.text.clear();
            ++first_;
            head_ = 0;
        } else {
            int n = budget;
            const int nl = front.text.lastIndexOf(QLatin1Char('\n'), head_ + n - 1);
            if (nl >= head_) n = nl - head_ + 1;  // cut after a line end when there is one
            text = front.text.mid(head_, n);
            head_ += n;
            if (head_ > front.text.size() / 2) {
                front.text.remove(0, head_);
                head_ = 0;
            }
        }
        if (first_ == items_.size()) {
            items_.clear();
            first_ = 0;
        } else if (first_ > 256 && first_ > items_.size() / 2) {
            items_.remove(0, first_);
            first_ = 0;
        }
        budget -= text.size();
        pending_chars_ -= text.size();
        own_this_turn_ += text.size();
        g.unlock();
        e->write(text);
        g.lock();
    }
    if (first_ < items_.size())
        schedule_locked();  // the rest after whatever else waits (timers, input, paint)
    delivering_ = false;
}

void Outbox::detach()
{
    std::unique_lock<std::mutex> g(lock_);
    if (detached_) return;
    detached_ = true;
    QVector<Item> rest;
    rest.swap(items_);
    const int first = first_, head = head_;
    first_ = head_ = 0;
    pending_chars_ = 0;
    QObject *context = context_;
    context_ = nullptr;
    g.unlock();
    for (int i = first; i < rest.size(); ++i) {
        const QString text = i == first ? rest[i].text.mid(head) : rest[i].text;
        if (!text.isEmpty()) rest[i].emitter->write(text);
    }
    delete context;  // drops a delivery still queued
}

// ---------------------------------------------------------------------------------------------
// EmitterStreamBuf

EmitterStreamBuf::EmitterStreamBuf(EmittingStr_main *emitter, std::shared_ptr<Outbox> box,
                                   std::streambuf *fallback)
    : emitter_(emitter), home_(emitter->thread()), box_(std::move(box)), fallback_(fallback)
{}

EmitterStreamBuf *EmitterStreamBuf::create(EmittingStr_main *emitter, std::shared_ptr<Outbox> box,
                                           std::streambuf *fallback)
{
    auto *buf = new EmitterStreamBuf(emitter, std::move(box), fallback);
    BufferRegistry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    r.buffers.push_back(buf);
    return buf;
}

bool EmitterStreamBuf::is_emitter_buffer(const std::streambuf *buf)
{
    BufferRegistry &r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    for (const EmitterStreamBuf *b : r.buffers)
        if (b == buf) return true;
    return false;
}

std::streamsize EmitterStreamBuf::xsputn(const char *s, std::streamsize n)
{
    if (n > 0) put(s, n);
    return n;
}

EmitterStreamBuf::int_type EmitterStreamBuf::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    put(&ch, 1);
    return c;
}

int EmitterStreamBuf::sync()
{
    std::lock_guard<std::mutex> g(lock_);
    if (detached_ && fallback_) fallback_->pubsync();
    return 0;
}

void EmitterStreamBuf::put(const char *s, std::streamsize n)
{
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!detached_) {
            const QString text = decoder_.decode(s, static_cast<qsizetype>(n));
            if (text.isEmpty()) return;  // the start of a multi-byte character: completed by the next write
            if (!box_->post(emitter_, text)) detached_ = true;
        }
        if (detached_) {
            if (fallback_) fallback_->sputn(s, n);
            return;
        }
    }
    if (QThread::currentThread() == home_) box_->deliver_own();
}

// ---------------------------------------------------------------------------------------------
// StdRedirect

StdRedirect::StdRedirect(QTextEdit *pane_, QObject *parent)
    : QObject(parent), stdoutbak(nullptr), stderrbak(nullptr), pane(pane_), box_(std::make_shared<Outbox>())
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("TAV"),
                             QStringLiteral("rf_console"));
    set_max_pane_lines(settings.value(QStringLiteral("log_pane/max_lines"), default_max_pane_lines).toInt());
    stdoutbak = std::cout.rdbuf();
    stderrbak = std::cerr.rdbuf();
    sys_stdout();
}

StdRedirect::~StdRedirect()
{
    box_->detach();
    qDeleteAll(emitters_);
}

void StdRedirect::sys_stdout()
{
    auto *out = new EmittingStr_main;
    auto *err = new EmittingStr_main;
    connect(out, &EmittingStr_main::textWritten, this, &StdRedirect::outputWritten);
    connect(err, &EmittingStr_main::textWritten, this, &StdRedirect::outputWritten);
    EmitterStreamBuf *outBuf = EmitterStreamBuf::create(out, box_, std::cout.rdbuf());
    EmitterStreamBuf *errBuf = EmitterStreamBuf::create(err, box_, std::cerr.rdbuf());
    emitters_ << out << err;
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(outBuf);
    std::cerr.rdbuf(errBuf);
}

void StdRedirect::restoreStd_main()
{
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(stdoutbak);
    std::cerr.rdbuf(stderrbak);
}

void StdRedirect::restore_process_streams()
{
    ProcessStreams &p = process_streams();
    std::cout.flush();
    std::cerr.flush();
    std::cout.rdbuf(p.out);
    std::cerr.rdbuf(p.err);
}

void StdRedirect::outputWritten(const QString &printed)
{
    QTextEdit *tb = pane.data();
    if (!tb) return;
    QString text = filter ? filter->feed(printed) : printed;
    if (text.isEmpty()) return;
    const int last_end = text.lastIndexOf(QLatin1Char('\n'));
    if (last_end > 0) {
        QChar *c = text.data();
        int lines = 0;
        for (int i = 0; i < last_end; ++i) {
            if (c[i] == QLatin1Char('\n') && ++lines % lines_per_block != 0) {
                c[i] = QChar::LineSeparator;
                ++separators_;
            }
        }
    }
    QTextBlockFormat fmt;
    fmt.setLineHeight(6, QTextBlockFormat::LineDistanceHeight);
    QTextCursor cursor = tb->textCursor();
    cursor.setBlockFormat(fmt);
    cursor.movePosition(QTextCursor::End);
    tb->setTextCursor(cursor);
    const int first = cursor.blockNumber();
    tb->insertPlainText(text);
    // Each block the append touched notes its number of lines, so that counting the pane's
    // lines does not read its text.
    for (QTextBlock b = tb->document()->findBlockByNumber(first); b.isValid(); b = b.next())
        b.setUserState(1 + b.text().count(QChar::LineSeparator));
    trim_pane(tb);
    tb->ensureCursorVisible();
}

namespace {
int lines_of(const QTextBlock &b)
{
    const int noted = b.userState();
    return noted > 0 ? noted : 1 + b.text().count(QChar::LineSeparator);
}
}  // namespace

void StdRedirect::trim_pane(QTextEdit *tb)
{
    // Dropping in steps of a tenth keeps the cost of a removal spread over many appends.
    QTextDocument *doc = tb->document();
    const int step = std::max(1, max_pane_lines_ / 10);
    if (doc->blockCount() + separators_ <= qint64(max_pane_lines_) + step) return;
    qint64 lines = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) lines += lines_of(b);
    separators_ = lines - doc->blockCount();
    if (lines <= qint64(max_pane_lines_) + step) return;
    // Whole blocks from the top, as many as leave at least the newest max_pane_lines_ lines.
    // The first line may be the note of an earlier drop ("Log Clear" empties the pane).
    const QTextBlock first = doc->firstBlock();
    const bool noted = first.text().startsWith(QLatin1String("[... ")) &&
                       first.text().contains(QLatin1String("older lines dropped"));
    qint64 drop = 0;
    QTextBlock keep = first;
    while (keep.isValid() && keep.next().isValid()) {
        const int n = lines_of(keep);
        if (drop > 0 && lines - drop - n < max_pane_lines_) break;
        drop += n;
        keep = keep.next();
    }
    separators_ -= drop - (keep.blockNumber() - first.blockNumber());
    QTextCursor c(doc);
    c.beginEditBlock();
    c.setPosition(0);
    c.setPosition(keep.position(), QTextCursor::KeepAnchor);
    c.removeSelectedText();
    dropped_pane_lines_ += noted ? drop - 1 : drop;
    c.insertText(
        QStringLiteral("[... %1 older lines dropped from this pane, which keeps the newest %2 ...]\n")
            .arg(dropped_pane_lines_)
            .arg(max_pane_lines_));
    c.endEditBlock();
    doc->firstBlock().setUserState(1);
    doc->firstBlock().next().setUserState(-1);  // counted again when next needed
    QTextCursor end = tb->textCursor();
    end.movePosition(QTextCursor::End);
    tb->setTextCursor(end);
}
