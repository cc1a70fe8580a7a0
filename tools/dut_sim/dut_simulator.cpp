// DUT simulator core: handler table, scripted behaviours, received-line log.
#include "dut_sim/dut_simulator.h"
#include "dut_sim/sim_identity.h"
#include "dut_sim/sim_testpane.h"

namespace {
const QByteArray kCrLf("\r\n");

// Repeated spaces give no empty words, and a blank line gives an empty list. Only the space
// separates; a tab stays inside its word.
QStringList split_words(const QString &line) { return line.split(QLatin1Char(' '), Qt::SkipEmptyParts); }
}  // namespace

// ---- DutReply --------------------------------------------------------------------------

void DutReply::line(const QString &text) { raw(text.toUtf8() + kCrLf); }

void DutReply::lines(const QStringList &texts)
{
    for (const QString &t : texts) line(t);
}

// A chunk is a wait followed by bytes. Bytes with no wait pending join the last chunk; otherwise
// they open a new one that takes over the wait. So line("a"), line("b"), delay(50), line("c")
// gives two chunks: "a" and "b" after 0 ms, then "c" after 50 ms.
void DutReply::raw(const QByteArray &bytes)
{
    if (pending_delay_ == 0 && !chunks_.empty()) {
        chunks_.back().bytes += bytes;
        return;
    }
    chunks_.push_back(Chunk{pending_delay_, bytes});
    pending_delay_ = 0;
}

// Waits add up until the next bytes arrive, and zero or negative values are ignored. A wait with
// no bytes after it produces no chunk.
void DutReply::delay(int ms)
{
    if (ms > 0) pending_delay_ += ms;
}

void DutReply::clear()
{
    chunks_.clear();
    // The wait has to go too, or the next bytes would still be held back by it.
    pending_delay_ = 0;
}

// ---- DutSimulator ------------------------------------------------------------------------

DutSimulator::DutSimulator(const QString &chip) : chip_(chip) {}

DutSimulator::~DutSimulator() = default;

QString DutSimulator::chip() const
{
    std::lock_guard<std::mutex> g(lock_);
    return chip_;
}

void DutSimulator::set_chip(const QString &chip)
{
    std::lock_guard<std::mutex> g(lock_);
    chip_ = chip;
}

QStringList DutSimulator::boot_lines() const
{
    // chip() takes lock_, which is not recursive, so this function must not be called with the
    // lock held.
    const QString c = chip();
    return {
        QStringLiteral("%1 RF test firmware v%2").arg(c, QLatin1String(kSimFirmwareVersion)),
        QStringLiteral("chip: %1, xtal 40MHz, flash 4MB").arg(c),
        QStringLiteral("rf test mode ready"),
    };
}

void DutSimulator::set_restart_handler(std::function<DutReply(const QString &)> handler)
{
    std::lock_guard<std::mutex> g(lock_);
    restart_ = std::move(handler);
}

// The handler is copied under the lock and called after its release, so it may call back into the
// simulator without a deadlock. Without a handler, the boot lines follow after 50 ms.
DutReply DutSimulator::restart(const QString &cause)
{
    std::function<DutReply(const QString &)> handler;
    {
        std::lock_guard<std::mutex> g(lock_);
        handler = restart_;
    }
    if (handler) return handler(cause);
    // No boot ROM on this simulator: the firmware just starts again.
    DutReply r;
    r.delay(50);
    r.lines(boot_lines());
    return r;
}

void DutSimulator::add_handler(const QString &word, DutHandler handler)
{
    std::lock_guard<std::mutex> g(lock_);
    handlers_[word] = std::move(handler);
}

bool DutSimulator::has_handler(const QString &word) const
{
    std::lock_guard<std::mutex> g(lock_);
    return handlers_.count(word) != 0;
}

void DutSimulator::set_default_answer(const QString &answer)
{
    std::lock_guard<std::mutex> g(lock_);
    default_answer_ = answer;
}

void DutSimulator::set_behaviour(const QString &word, const DutBehaviour &b)
{
    std::lock_guard<std::mutex> g(lock_);
    // Replaces the word's whole entry. The word "*" applies to command words that have no entry of
    // their own.
    behaviours_[word] = b;
}

void DutSimulator::clear_behaviour(const QString &word)
{
    std::lock_guard<std::mutex> g(lock_);
    behaviours_.erase(word);
}

void DutSimulator::clear_behaviours()
{
    std::lock_guard<std::mutex> g(lock_);
    behaviours_.clear();
}

QStringList DutSimulator::received_lines() const
{
    std::lock_guard<std::mutex> g(lock_);
    return received_;
}

void DutSimulator::clear_received()
{
    std::lock_guard<std::mutex> g(lock_);
    received_.clear();
}

void DutSimulator::set_line_observer(std::function<void(const QString &)> observer)
{
    std::lock_guard<std::mutex> g(lock_);
    observer_ = std::move(observer);
}

// When off, a line starting with "@sim" is handled like any other: it is logged, observed and
// looked up among the handlers.
void DutSimulator::set_control_enabled(bool on)
{
    std::lock_guard<std::mutex> g(lock_);
    control_ = on;
}

void DutSimulator::set_raw_filter(DutRawFilter filter)
{
    std::lock_guard<std::mutex> g(lock_);
    raw_filter_ = std::move(filter);
}

DutRawFilter DutSimulator::raw_filter() const
{
    std::lock_guard<std::mutex> g(lock_);
    return raw_filter_;
}

void DutSimulator::set_output_drop_handler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> g(lock_);
    drop_output_ = std::move(handler);
}

void DutSimulator::drop_pending_output()
{
    std::function<void()> drop;
    {
        std::lock_guard<std::mutex> g(lock_);
        drop = drop_output_;
    }
    if (drop) drop();
}

// Rebuilds the finished reply: the wait, then the echo, then the blank line, then the original
// answer. no_answer overrides everything else, including the echo. An empty reply still gets its
// echo and blank line.
void DutSimulator::apply_behaviour(const DutBehaviour &b, const QString &line, DutReply &reply)
{
    if (b.no_answer) {
        reply.clear();
        return;
    }
    DutReply shaped;
    shaped.delay(b.delay_ms);
    if (b.echo) shaped.line(line);
    if (b.blank_first) shaped.line(QString());

    // Re-cut the answer into lines so that garbage and the missing line end apply per line.
    std::vector<std::pair<int, QByteArray>> parts;  // (delay, bytes) of the original reply
    for (const auto &c : reply.chunks()) parts.emplace_back(c.delay_ms, c.bytes);
    const int n_parts = int(parts.size());
    for (int p = 0; p < n_parts; ++p) {
        // Keeps the timing of the original answer. With delay_ms 100, no echo or blank line, and a
        // first chunk that waits 50 ms, the two add up to 150 ms.
        shaped.delay(parts[p].first);
        QByteArray bytes = parts[p].second;
        if (!b.garbage.isEmpty()) {
            QByteArray out;
            int start = 0;
            while (start < bytes.size()) {
                int nl = bytes.indexOf('\n', start);
                // A last piece without a line feed runs to the end of the bytes, so it is treated
                // as a line as well.
                int end = nl < 0 ? bytes.size() : nl + 1;
                QByteArray ln = bytes.mid(start, end - start);
                int body = ln.size();
                while (body > 0 && (ln[body - 1] == '\n' || ln[body - 1] == '\r')) --body;
                // The garbage goes into the middle of the text, and the line end stays intact:
                // "OK" is split between O and K. In an empty line it lands directly before the
                // line end.
                ln.insert(body / 2, b.garbage);
                out += ln;
                start = end;
            }
            bytes = out;
        }
        // Only the last chunk loses its line end, and it loses all trailing CR and LF characters;
        // lines before it keep theirs.
        if (b.no_line_end && p == n_parts - 1) {
            while (bytes.endsWith('\n') || bytes.endsWith('\r')) bytes.chop(1);
        }
        shaped.raw(bytes);
    }
    reply = shaped;
}

// Copies all it needs under the lock, then runs the observer and the handler without it, since
// both may call methods that lock again. A change made by either takes effect from the next line
// on.
DutReply DutSimulator::handle_line(const QString &line)
{
    const QStringList words = split_words(line);
    DutHandler handler;
    DutBehaviour behaviour;
    bool have_behaviour = false;
    QString default_answer;
    std::function<void(const QString &)> observer;
    bool control = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        // value(0) yields an empty string for a blank line, where at(0) would be out of range.
        // Such a line is logged and looked up under the empty word.
        control = control_ && words.value(0) == QLatin1String("@sim");
        if (!control) {
            received_.append(line);
            observer = observer_;
            const QString word = words.value(0);
            auto h = handlers_.find(word);
            if (h != handlers_.end()) handler = h->second;
            auto b = behaviours_.find(word);
            // An entry for the exact word wins outright; it is not combined with the one for "*".
            if (b == behaviours_.end()) b = behaviours_.find(QStringLiteral("*"));
            if (b != behaviours_.end()) {
                behaviour = b->second;
                have_behaviour = true;
            }
            default_answer = default_answer_;
        }
    }
    // Control lines are not part of the firmware's conversation.
    if (control) return handle_control(words, line);

    if (observer) observer(line);
    {
        DutReply reply;
        // Fixed lines replace the handler, which then does not run, so its side effects are
        // missing too. Without them the handler answers, then the default answer; if neither
        // exists, the reply stays empty.
        if (have_behaviour && behaviour.fixed) {
            reply.lines(behaviour.lines);
        } else if (handler) {
            handler(line, words, reply);
        } else if (!default_answer.isEmpty()) {
            reply.line(default_answer);
        }
        if (have_behaviour) apply_behaviour(behaviour, line, reply);
        return reply;
    }
}

// Must be entered without lock_, because the methods it calls take the lock themselves. Missing
// words read as empty strings.
DutReply DutSimulator::handle_control(const QStringList &words, const QString &line)
{
    DutReply reply;
    const QString op = words.value(1);
    const QString word = words.value(2);
    auto ok = [&reply] { reply.line(QStringLiteral("SIM OK")); };
    auto fail = [&reply](const QString &why) { reply.line(QStringLiteral("SIM ERROR ") + why); };

    if (op == QLatin1String("say")) {
        // Cuts the text from the original line and not from the words, so double spaces survive:
        // in "@sim say a  b" the text starts at index 9.
        const int at = line.indexOf(QLatin1String("say"));
        reply.line(line.mid(at + 4));
        return reply;
    }
    // The acknowledgement goes out first, then the boot output with its own waits. With extra
    // words this branch is skipped and the request ends as an unknown control.
    if (op == QLatin1String("power-cycle") && words.size() == 2) {
        ok();
        const DutReply boot = restart(QStringLiteral("power-on"));
        for (const auto &c : boot.chunks()) {
            reply.delay(c.delay_ms);
            reply.raw(c.bytes);
        }
        return reply;
    }
    if (op == QLatin1String("rx")) {
        // "@sim rx CHANNEL RECEIVED GOOD RSSI": the RX statistics of that channel from now on.
        bool good = words.size() == 6;
        qint64 v[4] = {0, 0, 0, 0};
        // Stops at the first word that is not a number, as `good` turns false. "@sim rx 6 1000 990
        // -40" is accepted; 1001 good packets out of 1000 received are refused below.
        for (int i = 0; good && i < 4; ++i) v[i] = words.at(2 + i).toLongLong(&good, 10);
        if (!good || v[1] < 0 || v[2] < 0 || v[2] > v[1]) {
            fail(QStringLiteral("usage: @sim rx CHANNEL RECEIVED GOOD RSSI"));
            return reply;
        }
        sim_script_rx(*this, int(v[0]), v[1], v[2], int(v[3]));
        ok();
        return reply;
    }
    if (op == QLatin1String("mac")) {
        // "@sim mac AA:BB:CC:DD:EE:FF": the station address the firmware answers from now on.
        if (words.size() != 3 || !sim_set_mac(*this, words.at(2))) {
            fail(QStringLiteral("usage: @sim mac AA:BB:CC:DD:EE:FF"));
            return reply;
        }
        ok();
        return reply;
    }
    if (op == QLatin1String("reset")) {
        // "reset *" removes only the entry for "*", while a bare "reset" removes all entries.
        // Resetting a word without an entry also answers OK.
        if (word.isEmpty())
            clear_behaviours();
        else
            clear_behaviour(word);
        ok();
        return reply;
    }
    if (word.isEmpty()) {
        fail(QStringLiteral("missing command word"));
        return reply;
    }
    DutBehaviour b;
    {
        std::lock_guard<std::mutex> g(lock_);
        auto it = behaviours_.find(word);
        // Starts from the word's present entry, so controls accumulate: a delay followed by an
        // echo for the same word leaves both active. The lock is released at the end of this block
        // because set_behaviour takes it again.
        if (it != behaviours_.end()) b = it->second;
    }
    if (op == QLatin1String("delay")) {
        bool num = false;
        const int ms = words.value(3).toInt(&num);
        if (!num || ms < 0) {
            fail(QStringLiteral("bad delay"));
            return reply;
        }
        b.delay_ms = ms;
    } else if (op == QLatin1String("noanswer")) {
        b.no_answer = true;
    } else if (op == QLatin1String("echo")) {
        b.echo = true;
    } else if (op == QLatin1String("blank")) {
        b.blank_first = true;
    } else if (op == QLatin1String("garbage")) {
        b.garbage = QByteArray("\xff\xfe");
    } else if (op == QLatin1String("nolf")) {
        b.no_line_end = true;
    } else if (op == QLatin1String("lines")) {
        // Searching only behind "lines" keeps a word such as "sim" from matching the start of the
        // control line. "@sim lines ver A|B" yields the two lines A and B; with no text after the
        // word, the answer is one blank line.
        const int at = line.indexOf(word, line.indexOf(QLatin1String("lines")) + 5);
        b.fixed = true;
        b.lines = line.mid(at + word.size()).trimmed().split(QLatin1Char('|'));
    } else {
        fail(QStringLiteral("unknown control ") + op);
        return reply;
    }
    // Reached only by valid controls; the failing branches return earlier and leave the stored
    // entry as it was.
    set_behaviour(word, b);
    ok();
    return reply;
}
