/*
 * Turns each received line of SCPI text into state changes, simulated measurements and one reply.
 * TesterModel::handle() splits the line into messages, shortens each header, checks it against the
 * configured faults and passes it to run(), which matches the short form by exact comparison.
 * Settings commands change fields that measure() reads later, and its result stays in last_ for
 * the fetch queries. Bad input is not reported to the caller: it goes into an error queue that the
 * client empties with SYST:ERR?. Nothing here waits; time is only added up in busy_ms.
 */
#include "tester_sim/tester_model.h"

#include <QRegularExpression>

#include <cmath>

namespace tester_sim {

namespace {
bool is_vowel(QChar c) { return QStringLiteral("AEIOU").contains(c); }

// SCPI abbreviation: a node of over four characters is cut to four, or to three when the fourth is
// a vowel, so SOURCE gives SOUR and POWER gives POW. Common commands such as *IDN stay whole. The
// node must already be upper case, since is_vowel() knows capitals only.
QString short_node(const QString &node)
{
    if (node.size() <= 4 || node.startsWith(QLatin1Char('*'))) return node;
    return is_vowel(node.at(3)) ? node.left(3) : node.left(4);
}

// Splits at ';' outside double quotes.
QStringList split_messages(const QString &line)
{
    // The quote marks stay in the pieces. An unclosed quote makes the rest of the line one
    // message, and an empty line gives one empty string, which handle() skips.
    QStringList out;
    QString cur;
    bool quoted = false;
    for (const QChar c : line) {
        if (c == QLatin1Char('"')) quoted = !quoted;
        if (c == QLatin1Char(';') && !quoted) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    out << cur;
    return out;
}

QByteArray number(double v) { return QByteArray::number(v, 'f', 3); }

const QByteArray kNan = "9.91E37";

// A frequency with an optional unit; MHz.
bool parse_freq(QString text, double *mhz)
{
    text = text.trimmed().toUpper();
    double scale = 1e-6;  // bare numbers are Hz, as SCPI has it
    // HZ has to be tried last because the other units end in it too: matched first, it would leave
    // "2.437G" from "2.437GHZ", which is no number. With this order 2.437 * 1e3 gives 2437 MHz, as
    // a bare 2437000000 * 1e-6 does.
    for (const auto &[unit, s] :
         {std::pair<const char *, double>{"GHZ", 1e3}, {"MHZ", 1}, {"KHZ", 1e-3}, {"HZ", 1e-6}})
        if (text.endsWith(QLatin1String(unit))) {
            text.chop(int(qstrlen(unit)));
            scale = s;
            break;
        }
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return false;
    *mhz = v * scale;
    return true;
}

bool parse_number(const QString &text, double *out)
{
    bool ok = false;
    *out = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(*out);
}
}  // namespace

QString short_header(const QString &header)
{
    QString h = header.trimmed().toUpper();
    if (h.startsWith(QLatin1Char(':'))) h.remove(0, 1);
    // The '?' comes off before the split so that it doesn't count as a letter of the last node,
    // and goes back on at the end: ":SYSTem:ERRor:NEXT?" becomes "SYST:ERR?".
    const bool query = h.endsWith(QLatin1Char('?'));
    if (query) h.chop(1);
    QStringList nodes = h.split(QLatin1Char(':'));
    for (QString &n : nodes) n = short_node(n);
    if (nodes.size() > 1 && nodes.last() == QLatin1String("NEXT")) nodes.removeLast();
    return nodes.join(QLatin1Char(':')) + (query ? QStringLiteral("?") : QString());
}

TesterModel::TesterModel(const Settings &s) : s_(s), rng_(s.seed)
{
    if (s_.serial.isEmpty()) s_.serial = QStringLiteral("SIM%1").arg(s.seed);
    // The three per-port vectors share one size, and port n sits at index n - 1. Ports start
    // without a DUT.
    duts_.resize(s_.rf_ports);
    real_loss_.fill(0, s_.rf_ports);
    loss_correction_.fill(0, s_.rf_ports);
}

void TesterModel::set_dut(int port, const std::optional<DutModel> &dut)
{
    // A port outside 1..rf_ports is ignored without an entry in the error queue.
    if (port >= 1 && port <= s_.rf_ports) duts_[port - 1] = dut;
}

void TesterModel::set_cable_loss(int port, double db)
{
    if (port >= 1 && port <= s_.rf_ports) real_loss_[port - 1] = db;
}

void TesterModel::push_error(int code, const char *text)
{
    // IEEE 488.2 queues: when full, the newest entry becomes "Queue overflow".
    constexpr size_t kQueue = 16;
    // The 15 oldest errors survive an overflow, and further errors rewrite the same last entry
    // until the client reads or clears the queue.
    if (errors_.size() >= kQueue) {
        errors_.back() = "-350,\"Queue overflow\"";
        return;
    }
    errors_.push_back(QByteArray::number(code) + ",\"" + text + '"');
}

// Takes "RF2" or plain "2". On failure it has already queued the error and leaves *port alone, so
// callers just return.
bool TesterModel::port_arg(const QString &word, int *port)
{
    QString w = word.trimmed().toUpper();
    if (w.startsWith(QLatin1String("RF"))) w.remove(0, 2);
    bool ok = false;
    const int p = w.toInt(&ok);
    if (!ok) {
        push_error(-224, "Illegal parameter value");
        return false;
    }
    if (p < 1 || p > s_.rf_ports) {
        push_error(-222, "Data out of range");
        return false;
    }
    *port = p;
    return true;
}

// Restores the measurement and source settings and drops the last result, so a fetch after it
// finds nothing valid. DUTs, real cable losses, queued errors, packet counts and the measurement
// time carry on unchanged.
void TesterModel::reset()
{
    port_ = 1;
    freq_mhz_ = 2437;
    expected_dbm_ = 10;
    source_dbm_ = -60;
    cw_ = false;
    last_ = Measurement();
    loss_correction_.fill(0);
}

TesterModel::Measurement TesterModel::measure()
{
    Measurement m;
    // The index is in range because port_ changes only to 1 or to a value port_arg() has accepted.
    const std::optional<DutModel> &dut = duts_[port_ - 1];
    if (!dut) {
        push_error(-230, "Data corrupt or stale;no signal");
        return m;
    }
    // The draws are made in the order power, EVM, ppm; reordering them changes the results for a
    // given seed. A port without a DUT returns earlier and uses up no draws.
    std::normal_distribution<double> power_noise(0, 0.05), evm_noise(0, 0.1), ppm_noise(0, 0.02);
    // The level that really reaches the port. With 15 dBm, a tilt of -0.1, 5200 MHz and 2 dB of
    // loss: 15 - 2.763 - 2 = 10.237 dBm.
    const double at_input =
        dut->power_dbm + s_.tilt_db_per_100mhz * (freq_mhz_ - 2437) / 100 - real_loss_[port_ - 1];
    m.valid = true;
    m.power = at_input + loss_correction_[port_ - 1] + power_noise(rng_);
    constexpr double kCompression = 22;
    // Compression depends on the DUT's own output power, not on the level after the cable: 24 dBm
    // with -30 dB gives -27 dB before noise.
    m.evm = dut->evm_db + 1.5 * std::max(0.0, dut->power_dbm - kCompression) + evm_noise(rng_);
    m.ppm = dut->freq_error_ppm + ppm_noise(rng_);
    // Overload is judged before the loss correction and noise, so correcting the reading can't
    // cause it. With 10 dBm expected, it starts above 20 dBm.
    if (at_input > expected_dbm_ + 10) push_error(-231, "Data questionable;input overload");
    return m;
}

// Executes one message whose header is already in short form. Time is added to *busy_ms, never
// assigned, because one line may hold several messages. *answered starts as "is a query" and tells
// handle() whether the returned bytes belong in the reply.
QByteArray TesterModel::run(const QString &h, const QStringList &args, bool query, int *busy_ms,
                            bool *answered)
{
    *answered = query;
    // Checks for an exact argument count and queues the matching error itself.
    auto need = [&](int n) {
        if (args.size() < n) {
            push_error(-109, "Missing parameter");
            return false;
        }
        if (args.size() > n) {
            push_error(-108, "Parameter not allowed");
            return false;
        }
        return true;
    };

    if (h == QLatin1String("*IDN?"))
        return QStringLiteral("TAV Test Systems,TAV-T4 Simulated Tester,%1,1.0.0").arg(s_.serial).toUtf8();
    if (h == QLatin1String("*CLS")) {
        errors_.clear();
        return {};
    }
    if (h == QLatin1String("*RST")) {
        reset();
        return {};
    }
    if (h == QLatin1String("*OPC?")) return "1";
    // Nothing is ever pending: each command has taken full effect by the time run() returns.
    if (h == QLatin1String("*OPC") || h == QLatin1String("*WAI")) return {};
    if (h == QLatin1String("*ESR?") || h == QLatin1String("*TST?")) return "0";
    if (h == QLatin1String("SYST:ERR?")) {
        if (errors_.empty()) return "0,\"No error\"";
        const QByteArray e = errors_.front();
        errors_.pop_front();
        return e;
    }
    if (h == QLatin1String("SYST:ERR:COUN?")) return QByteArray::number(int(errors_.size()));
    if (h == QLatin1String("ROUT:PORT")) {
        int p = 0;
        if (need(1) && port_arg(args[0], &p)) port_ = p;
        return {};
    }
    if (h == QLatin1String("ROUT:PORT?")) return "RF" + QByteArray::number(port_);
    if (h == QLatin1String("SENS:FREQ")) {
        double mhz = 0;
        if (!need(1)) return {};
        if (!parse_freq(args[0], &mhz))
            push_error(-224, "Illegal parameter value");
        else if (mhz < 400 || mhz > 6000)
            push_error(-222, "Data out of range");
        else
            freq_mhz_ = mhz;
        return {};
    }
    // Kept in MHz but answered in whole Hz. 6000 MHz is 6000000000 Hz, beyond 32 bits, hence the
    // 64-bit integer.
    if (h == QLatin1String("SENS:FREQ?")) return QByteArray::number(qint64(std::llround(freq_mhz_ * 1e6)));
    // Both levels share one parser and one range, -110 to 35 dBm; the header picks the field at
    // the end. A rejected value leaves the old one in place.
    if (h == QLatin1String("SENS:POW:EXP") || h == QLatin1String("SOUR:POW")) {
        double v = 0;
        if (!need(1)) return {};
        if (!parse_number(args[0], &v))
            push_error(-224, "Illegal parameter value");
        else if (v < -110 || v > 35)
            push_error(-222, "Data out of range");
        else
            (h.startsWith(QLatin1String("SENS")) ? expected_dbm_ : source_dbm_) = v;
        return {};
    }
    if (h == QLatin1String("SENS:POW:EXP?")) return number(expected_dbm_);
    if (h == QLatin1String("SOUR:POW?")) return number(source_dbm_);
    // The correction applies from the next measurement on; a result already held in last_ is not
    // recomputed.
    if (h == QLatin1String("SENS:CORR:LOSS")) {
        int p = 0;
        double db = 0;
        if (!need(2) || !port_arg(args[0], &p)) return {};
        if (!parse_number(args[1], &db))
            push_error(-224, "Illegal parameter value");
        else if (db < 0 || db > 60)
            push_error(-222, "Data out of range");
        else
            loss_correction_[p - 1] = db;
        return {};
    }
    if (h == QLatin1String("SENS:CORR:LOSS?")) {
        int p = 0;
        // A query with a bad argument still answers, so a client waiting for a line gets one; the
        // reason is in the error queue.
        if (!need(1) || !port_arg(args[0], &p)) return kNan;
        return number(loss_correction_[p - 1]);
    }
    if (h == QLatin1String("CONF:WLAN:RATE") || h == QLatin1String("CONF:BT:RATE")) {
        if (!need(1)) return {};
        static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_.+-]{1,32}$"));
        if (!word.match(args[0].trimmed()).hasMatch()) {
            push_error(-224, "Illegal parameter value");
            return {};
        }
        standard_ = h.section(QLatin1Char(':'), 1, 1);
        rate_ = args[0].trimmed().toUpper();
        return {};
    }
    if (h == QLatin1String("INIT")) {
        *busy_ms += s_.measurement_ms;
        last_ = measure();
        return {};
    }
    // READ takes a new measurement and costs time, while FETC repeats the last result at once. A
    // failed READ has its -230 queued by measure(), so only the FETC branch adds one here.
    if (h == QLatin1String("FETC:TX?") || h == QLatin1String("READ:TX?")) {
        if (h.startsWith(QLatin1String("READ"))) {
            *busy_ms += s_.measurement_ms;
            last_ = measure();
        } else if (!last_.valid) {
            push_error(-230, "Data corrupt or stale");
        }
        // Three placeholders keep the power, EVM, ppm layout of a valid answer.
        if (!last_.valid) return kNan + ',' + kNan + ',' + kNan;
        return number(last_.power) + ',' + number(last_.evm) + ',' + number(last_.ppm);
    }
    if (h == QLatin1String("FETC:TRAC?")) {
        // The power envelope of the last burst: 100 samples, little-endian int16, 0.01 dB units.
        QByteArray samples;
        const double base = last_.valid ? last_.power : -100;
        for (int i = 0; i < 100; ++i) {
            // The first and last five samples lie 20 dB lower, as the burst's edges. At 15 dBm the
            // middle is 1500, sent as DC 05, and the edges are -500, sent as 0C FE.
            const double v = base - ((i < 5 || i >= 95) ? 20 : 0);
            const auto centi = static_cast<qint16>(std::lround(v * 100));
            samples.append(char(centi & 0xff)).append(char((centi >> 8) & 0xff));
        }
        // An IEEE 488.2 definite-length block: 200 bytes of data give the prefix "#3200". The data
        // may contain newline or ';' bytes, so a reader has to go by the length.
        const QByteArray len = QByteArray::number(samples.size());
        return '#' + QByteArray::number(len.size()) + len + samples;
    }
    if (h == QLatin1String("SOUR:PACK:RATE")) {
        if (need(1)) source_rate_ = args[0].trimmed().toUpper();
        return {};
    }
    if (h == QLatin1String("SOUR:PACK:COUN")) {
        bool ok = false;
        if (!need(1)) return {};
        const int n = args[0].trimmed().toInt(&ok);
        if (!ok)
            push_error(-224, "Illegal parameter value");
        else if (n < 1 || n > 1000000)
            push_error(-222, "Data out of range");
        else
            packet_count_ = n;
        return {};
    }
    if (h == QLatin1String("SOUR:PACK:STAR")) {
        // 100 us a packet on the air, at most a second.
        *busy_ms += std::min(1000, packet_count_ / 10);
        // The total grows with each start and is booked on the port selected now. As for time,
        // 1000 packets take 100 ms, and 10000 or more take 1000 ms.
        packets_[port_] += packet_count_;
        return {};
    }
    if (h == QLatin1String("SOUR:PACK:SENT?")) return QByteArray::number(packets_.value(port_));
    if (h == QLatin1String("SOUR:CW:STAT")) {
        if (!need(1)) return {};
        const QString v = args[0].trimmed().toUpper();
        if (v == QLatin1String("ON") || v == QLatin1String("1"))
            cw_ = true;
        else if (v == QLatin1String("OFF") || v == QLatin1String("0"))
            cw_ = false;
        else
            push_error(-224, "Illegal parameter value");
        return {};
    }
    if (h == QLatin1String("SOUR:CW:STAT?")) return cw_ ? "1" : "0";
    if (h == QLatin1String("SIM:DUT")) {
        // SIM:DUT RF<n>,<power dBm>,<EVM dB>,<ppm>  or  SIM:DUT RF<n>,NONE
        int p = 0;
        if (args.isEmpty() || !port_arg(args[0], &p)) return {};
        // NONE is tested before the count of four is demanded, since this form has only two
        // arguments.
        if (args.size() == 2 && args[1].trimmed().toUpper() == QLatin1String("NONE")) {
            duts_[p - 1].reset();
            return {};
        }
        // Values are parsed into a local copy, so one bad number leaves the port's present DUT
        // untouched.
        DutModel d;
        if (!need(4)) return {};
        if (!parse_number(args[1], &d.power_dbm) || !parse_number(args[2], &d.evm_db) ||
            !parse_number(args[3], &d.freq_error_ppm))
            push_error(-224, "Illegal parameter value");
        else
            duts_[p - 1] = d;
        return {};
    }
    if (h == QLatin1String("SIM:MEAS:TIME")) {
        bool ok = false;
        if (!need(1)) return {};
        // Zero is allowed and makes measurements instant. The new time also sets the delay of a
        // Vanish fault.
        const int ms = args[0].trimmed().toInt(&ok);
        if (!ok || ms < 0 || ms > 60000)
            push_error(-222, "Data out of range");
        else
            s_.measurement_ms = ms;
        return {};
    }
    *answered = false;
    // No header matched. An unknown query gets no answer at all, only this queue entry.
    push_error(-113, "Undefined header");
    return {};
}

Reply TesterModel::handle(const QByteArray &line)
{
    Reply reply;
    QList<QByteArray> answers;
    // Messages run in order on the same state, and an error in one doesn't stop the next:
    // "ROUT:PORT 2;ROUT:PORT?" answers "RF2".
    for (const QString &message : split_messages(QString::fromUtf8(line))) {
        const QString m = message.trimmed();
        if (m.isEmpty()) continue;
        const int space = m.indexOf(QRegularExpression(QStringLiteral("\\s")));
        const QString header = short_header(space < 0 ? m : m.left(space));
        const QString rest = space < 0 ? QString() : m.mid(space + 1).trimmed();
        QStringList args;
        // Splitting an empty string would give one empty argument, and need() would count it.
        // Empty fields between commas are kept and do count.
        if (!rest.isEmpty())
            for (const QString &a : rest.split(QLatin1Char(','))) args << a.trimmed();
        // Keys are visited in ascending order, so of two matching prefixes the shorter wins: SENS
        // before SENS:FREQ.
        for (auto it = faults_.begin(); it != faults_.end(); ++it)
            if (header.startsWith(it.key())) {
                reply.fault = it.value();
                // A tester that vanishes does so in the middle of the work it was given.
                if (reply.fault == Fault::Vanish) reply.busy_ms += s_.measurement_ms / 2;
                // The faulty command is not executed, nor are those after it. Answers gathered
                // earlier on the line are dropped, but the effects and busy time of those messages
                // remain.
                return reply;
            }
        bool answered = false;
        const QByteArray a = run(header, args, header.endsWith(QLatin1Char('?')), &reply.busy_ms, &answered);
        if (answered) answers << a;
    }
    // All answers of a line go out as one, joined by ';' and ended by a single newline. Without
    // any, the answer stays empty.
    if (!answers.isEmpty()) reply.answer = answers.join(';') + '\n';
    return reply;
}

}  // namespace tester_sim
