#include "shell/shell.h"

#include "shell/pane_line_filter.h"

#include <QCoreApplication>
#include <QMap>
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

// The lines of a pane shown cut (StdRedirect::max_shown_line_chars), kept whole for "Log Save".
// One per pane document, shared by every redirection record into that pane. A cut line ends in
// the pane with a note that names it by number, so saving finds each one's place in the pane's
// text; lines the pane dropped since are found no more, and the oldest are let go past a bound.
class LongLines : public QObject {
public:
    static constexpr qint64 max_kept_chars = 16 * 1024 * 1024;

    struct Line {
        QString shown;  // what the pane shows of it, before the note
        QString full;   // up to StdRedirect::max_kept_line_chars
        qint64 hidden = 0;
        qint64 not_kept = 0;
    };

    explicit LongLines(QTextDocument *doc) : QObject(doc) { setObjectName(name()); }
    static QString name() { return QStringLiteral("tav_long_lines"); }
    static LongLines *find(const QTextDocument *doc)
    {
        return doc->findChild<LongLines *>(name(), Qt::FindDirectChildrenOnly);
    }
    static LongLines *of(QTextDocument *doc)
    {
        LongLines *l = find(doc);
        return l ? l : new LongLines(doc);
    }

    bool open() const { return open_ >= 0; }
    void begin(const QString &shown, QStringView full)
    {
        Line line;
        line.shown = shown;
        line.full = full.left(StdRedirect::max_kept_line_chars).toString();
        line.not_kept = full.size() - line.full.size();
        line.hidden = full.size() - shown.size();
        kept_ += line.full.size();
        open_ = next_++;
        lines_.insert(open_, line);
        let_go();
    }
    void add(QStringView more)
    {
        Line &line = lines_[open_];
        const int room = std::max(0, StdRedirect::max_kept_line_chars - int(line.full.size()));
        const QStringView kept = more.left(room);
        line.full += kept;
        kept_ += kept.size();
        line.not_kept += more.size() - kept.size();
        line.hidden += more.size();
        let_go();
    }
    // Ends the open line: the note the pane shows after its shown part.
    QString end()
    {
        const qint64 id = open_;
        open_ = -1;
        auto it = lines_.find(id);
        return it == lines_.end() ? QString() : note(id, *it);
    }
    static QString note(qint64 id, const Line &line)
    {
        return QStringLiteral(" [... %1 more characters of this line are not shown (long line %2); Log Save "
                              "writes it whole ...]")
            .arg(line.hidden)
            .arg(id);
    }
    QString saved(const QString &shown_text) const
    {
        if (lines_.isEmpty()) return shown_text;
        QString out;
        out.reserve(shown_text.size());
        int from = 0;
        for (auto it = lines_.cbegin(); it != lines_.cend(); ++it) {
            const Line &line = it.value();
            const QString in_pane = it.key() == open_ ? line.shown : line.shown + note(it.key(), line);
            const int at = shown_text.indexOf(in_pane, from);
            if (at < 0) continue;
            // Only a whole line of the pane, and the open line only at the end.
            const bool starts = at == 0 || shown_text.at(at - 1) == QLatin1Char('\n');
            const int end = at + in_pane.size();
            const bool ends = it.key() == open_
                                  ? end == shown_text.size()
                                  : end == shown_text.size() || shown_text.at(end) == QLatin1Char('\n');
            if (!starts || !ends) continue;
            out += QStringView(shown_text).mid(from, at - from);
            out += line.full;
            if (line.not_kept > 0)
                out += QStringLiteral(" [... %1 more characters of this line were not kept ...]")
                           .arg(line.not_kept);
            from = end;
        }
        out += QStringView(shown_text).mid(from);
        return out;
    }

private:
    void let_go()
    {
        while (kept_ > max_kept_chars && !lines_.isEmpty() && lines_.firstKey() != open_) {
            kept_ -= lines_.first().full.size();
            lines_.erase(lines_.begin());
        }
    }
    QMap<qint64, Line> lines_;
    qint64 next_ = 1;
    qint64 open_ = -1;
    qint64 kept_ = 0;
};

// The part of the pane's last line that is already shown (after its last line break).
QString open_line_in_pane(const QTextDocument *doc)
{
    const QTextBlock last = doc->lastBlock();
    if (last.length() <= 1) return QString();
    const QString text = last.text();
    return text.mid(text.lastIndexOf(QChar::LineSeparator) + 1);
}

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
    // The pane only ever grows at its end and drops its oldest lines: an undo history would keep
    // every character ever shown (and the document's whole text buffer with it, never compacted).
    if (pane_) pane_->setUndoRedoEnabled(false);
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
    text = shown_part(tb, text);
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

QString StdRedirect::shown_part(QTextEdit *tb, const QString &text)
{
    QTextDocument *doc = tb->document();
    LongLines *long_lines = LongLines::find(doc);
    const bool open = long_lines && long_lines->open();
    // The common case at once: no line open for cutting, none getting too long.
    int line_so_far = -1;  // characters of the pane's open line, counted when needed
    if (!open) {
        int longest = 0, at = 0;
        const int first_end = text.indexOf(QLatin1Char('\n'));
        for (int nl = first_end; at < text.size(); nl = text.indexOf(QLatin1Char('\n'), at)) {
            const int end = nl < 0 ? text.size() : nl;
            longest = std::max(longest, end - at);
            at = end + 1;
        }
        if (longest <= max_shown_line_chars) {
            // Only the open line can grow past the limit with this text's first piece.
            const int first = first_end < 0 ? text.size() : first_end;
            if (first == 0 || doc->lastBlock().length() <= 1) return text;
            line_so_far = open_line_in_pane(doc).size();
            if (line_so_far + first <= max_shown_line_chars) return text;
        }
    }
    QString out;
    out.reserve(std::min<int>(text.size(), 64 * 1024));
    int pos = 0;
    bool first_piece = true;
    while (pos < text.size()) {
        const int nl = text.indexOf(QLatin1Char('\n'), pos);
        const int end = nl < 0 ? text.size() : nl;
        const QStringView piece = QStringView(text).mid(pos, end - pos);
        if (long_lines && long_lines->open()) {
            long_lines->add(piece);
            if (nl >= 0) out += long_lines->end() + QLatin1Char('\n');
        } else {
            // Of the pane's open line, only what this text's first piece continues.
            const QString before = first_piece ? open_line_in_pane(doc) : QString();
            if (before.size() + piece.size() <= max_shown_line_chars) {
                out += piece;
                if (nl >= 0) out += QLatin1Char('\n');
            } else {
                const int room = std::max(0, max_shown_line_chars - int(before.size()));
                out += piece.left(room);
                if (!long_lines) long_lines = LongLines::of(doc);
                QString shown = before;
                shown += piece.left(room);
                QString full = before;
                full += piece;
                long_lines->begin(shown, full);
                if (nl >= 0) out += long_lines->end() + QLatin1Char('\n');
            }
        }
        first_piece = false;
        pos = end + 1;
    }
    return out;
}

QString StdRedirect::saved_text(const QTextEdit *pane)
{
    const QString shown = pane->toPlainText();
    const LongLines *long_lines = LongLines::find(pane->document());
    return long_lines ? long_lines->saved(shown) : shown;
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
