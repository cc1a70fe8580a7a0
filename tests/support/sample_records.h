// DUT records built in code, as a plan run leaves them, for the results store's tests and
// benchmarks, and an exact comparison of two records (every field, doubles bit for bit, NaN
// equal to NaN) that names the first difference.
#pragma once

#include "results/record.h"

#include <cmath>
#include <cstring>

namespace sample_records {

// A record of `steps` steps and `measurements` measurements in all (at least 27: a read-mac with
// a textual MAC, a 13-channel RX sweep with PER and RSSI per channel, the rest TX power spread
// over the other steps). Record `n` of a station is always the same: every tenth (n % 10 == 3)
// fails on the PER of channel 6, every fiftieth (n % 50 == 7) is aborted in the sweep.
inline results::DutRecord make(int n, const QString &station, int steps = 20, int measurements = 40)
{
    using results::Measurement;
    using results::StepRecord;
    using results::Verdict;
    results::DutRecord r;
    r.station = station;
    r.plan_name = QStringLiteral("production-a");
    r.plan_version = QStringLiteral("1.4");
    r.plan_hash = QStringLiteral("9f2c0be1d6a84c7e5a3b2f10d4e6c8a7b9f0e1d2c3b4a5968778695a4b3c2d1e");
    r.tool_version = QStringLiteral("1.0.0");
    // Cycles through eight port names, so records 0 and 8 share /dev/ttyUSB0.
    r.port = QStringLiteral("/dev/ttyUSB%1").arg(n % 8);
    r.chip = QStringLiteral("TAV5A");
    // The last three bytes are the low 24 bits of `n`, high byte first: n = 258 (0x102) gives
    // A4:CF:12:00:01:02. arg() writes hex digits in lower case, hence the toUpper().
    r.mac = QStringLiteral("A4:CF:12:%1:%2:%3")
                .arg((n >> 16) & 0xff, 2, 16, QLatin1Char('0'))
                .arg((n >> 8) & 0xff, 2, 16, QLatin1Char('0'))
                .arg(n & 0xff, 2, 16, QLatin1Char('0'))
                .toUpper();
    // Starts lie 61 s apart and the longest run lasts 41.999 s, so the runs of successive numbers
    // never overlap. The 123 ms give every start a fraction of a second to keep. The qint64 cast
    // is needed because an int product would overflow from n = 35205 on. number_of() inverts this
    // formula, so the two must change together.
    r.started = QDateTime::fromMSecsSinceEpoch(1765000000000LL + qint64(n) * 61000 + 123, Qt::UTC);
    // A record never both fails and aborts: n % 50 == 7 implies n % 10 == 7, which is not 3.
    const bool fails = n % 10 == 3;
    const bool aborts = n % 50 == 7;

    StepRecord mac{0, QStringLiteral("read MAC"), QStringLiteral("read-mac"), Verdict::Passed, {}, 180, {}};
    Measurement m;
    m.name = QStringLiteral("mac");
    m.text = r.mac;
    // A textual measurement has no number, so its value is NaN. A plain == would then report a
    // record as different from its own copy; same_double() allows for this.
    m.value = std::nan("");
    mac.measurements.append(m);
    r.steps.append(mac);
    r.steps.append(
        {1, QStringLiteral("flash test firmware"), QStringLiteral("flash"), Verdict::Passed, {}, 5200, {}});

    StepRecord sweep{
        2, QStringLiteral("RX sweep 2.4G"), QStringLiteral("sweep-rx"), Verdict::Passed, {}, 13000, {}};
    // Each channel appends two measurements, PER then RSSI, 26 for a full sweep; the count of
    // `left` below relies on that number.
    for (int ch = 1; ch <= 13; ++ch) {
        Measurement per;
        per.name = QStringLiteral("per");
        per.unit = QStringLiteral("%");
        // The formula stays within 0.5 to 4.4, under the limit of 8, so a PER fails only where the
        // next line forces it. For n = 3 on channel 6 it gives 0.5 + 39 / 10 = 4.4, which becomes
        // 12.25.
        per.value = 0.5 + ((n * 7 + ch * 3) % 40) / 10.0;
        if (fails && ch == 6) per.value = 12.25;
        // Text and verdict are taken from the value after the forced failure, so they agree with
        // it. QString::number() keeps six significant digits by default, so the text may be
        // rounder than the value.
        per.text = QString::number(per.value);
        per.high = 8.0;
        per.passed = per.value <= 8.0;
        per.channel = ch;
        Measurement rssi;
        rssi.name = QStringLiteral("rssi");
        rssi.unit = QStringLiteral("dBm");
        // Ranges from -62.0 down to -67.9, inside the limits set below, so RSSI never makes a
        // record fail.
        rssi.value = -62.0 - ((n * 13 + ch * 5) % 60) / 10.0;
        rssi.text = QString::number(rssi.value);
        rssi.low = -80.0;
        rssi.high = -40.0;
        rssi.channel = ch;
        sweep.measurements << per << rssi;
        // Leaves after channel 9 has been stored, so an aborted sweep holds 18 measurements
        // instead of 26.
        if (aborts && ch == 9) break;
    }
    if (fails) {
        sweep.outcome = Verdict::Failed;
        sweep.reason = QStringLiteral("per 12.25 % above 8 on channel 6");
    }
    if (aborts) {
        sweep.outcome = Verdict::Aborted;
        sweep.reason = QStringLiteral("stopped by the operator");
    }
    // append() stores a copy, so outcome and reason have to be settled before this line. The local
    // sweep stays usable, and its reason becomes the record's further down.
    r.steps.append(sweep);

    // What remains after the MAC and the 26 sweep measurements: 13 with the default of 40.
    int left = measurements - 1 - 26;
    // An aborted record ends with the sweep: 3 steps and 19 measurements, whatever `steps` and
    // `measurements` ask for. With `steps` of 3 or less no TX step is added either, and `left` is
    // not used up.
    for (int i = 3; i < steps && !aborts; ++i) {
        StepRecord s{
            i, QStringLiteral("TX power %1").arg(i), QStringLiteral("wifi"), Verdict::Passed, {}, 900 + i,
            {}};
        // Share of this step, the rest divided by the steps still to come and rounded up, so the
        // last step takes exactly what is left. With 5 left over two steps: (5 + 2 - 1) / 2 = 3,
        // then (2 + 1 - 1) / 1 = 2. By default the first 13 TX steps get one each and the last
        // four none.
        const int here = (steps - i) > 0 ? (left + (steps - i) - 1) / (steps - i) : 0;
        for (int k = 0; k < here; ++k) {
            Measurement p;
            p.name = QStringLiteral("power_%1").arg(k);
            p.unit = QStringLiteral("dBm");
            // Ranges from 17.0 to 18.45, within the limits, so these steps agree with their Passed
            // outcome.
            p.value = 17.0 + ((n + i * 11 + k) % 30) / 20.0;
            p.text = QString::number(p.value);
            p.low = 15.5;
            p.high = 19.5;
            s.measurements.append(p);
        }
        left -= here;
        r.steps.append(s);
    }
    r.verdict = aborts ? Verdict::Aborted : fails ? Verdict::Failed : Verdict::Passed;
    r.reason = sweep.reason;
    r.finished = r.started.addMSecs(aborts ? 17000 : 41000 + n % 1000);
    r.transcript =
        QStringLiteral("Send -> tav_rx 1 1\nReceive <- OK\nSend -> rx_stat\nReceive <- rx_ok=%1\n").arg(n);
    return r;
}

// Compares bits rather than using ==, so 0.0 and -0.0 count as different. NaNs are matched first,
// because two of them may differ in their bits.
inline bool same_double(double a, double b)
{
    if (std::isnan(a) && std::isnan(b)) return true;
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline bool same_optional(const std::optional<double> &a, const std::optional<double> &b)
{
    // Two missing values are equal. The values are read only once both are known to be there: the
    // first test makes the presence match, and !a ends the check when both are empty.
    return a.has_value() == b.has_value() && (!a || same_double(*a, *b));
}

// True when `a` and `b` hold the same values (ids too unless `ignore_id`); else `diff` names the
// first field that differs.
inline bool equal(const results::DutRecord &a, const results::DutRecord &b, QString *diff,
                  bool ignore_id = false)
{
    // Returns false so that each check can report and leave in one statement. `diff` may be null,
    // and it is left untouched when the records are equal.
    const auto differ = [&](const QString &what) {
        if (diff) *diff = what;
        return false;
    };
    if (!ignore_id && a.id != b.id) return differ(QStringLiteral("id %1 / %2").arg(a.id).arg(b.id));
    // The order here decides which text is named when several differ. QString's comparison treats
    // null and empty as equal, so a null MAC that comes back empty is no difference.
    const QVector<QPair<QString, QPair<QString, QString>>> texts = {
        {"station", {a.station, b.station}},
        {"plan_name", {a.plan_name, b.plan_name}},
        {"plan_version", {a.plan_version, b.plan_version}},
        {"plan_hash", {a.plan_hash, b.plan_hash}},
        {"tool_version", {a.tool_version, b.tool_version}},
        {"port", {a.port, b.port}},
        {"chip", {a.chip, b.chip}},
        {"mac", {a.mac, b.mac}},
        {"uuid", {a.uuid, b.uuid}},
        {"reason", {a.reason, b.reason}},
        {"transcript", {a.transcript, b.transcript}}};
    // The three texts go into one arg() call, which fills all places in a single pass. Chained
    // calls would replace a %1 inside a compared text, such as the station in edge_records().
    for (const auto &t : texts)
        if (t.second.first != t.second.second)
            return differ(
                QStringLiteral("%1: \"%2\" / \"%3\"").arg(t.first, t.second.first, t.second.second));
    // QDateTime compares points in time, so the same moment given in another time zone is equal.
    // Validity is checked on its own.
    if (a.started != b.started || a.started.isValid() != b.started.isValid()) return differ("started");
    if (a.finished != b.finished || a.finished.isValid() != b.finished.isValid()) return differ("finished");
    if (a.verdict != b.verdict) return differ("verdict");
    // Sizes are compared before the loop because it indexes both lists with the same `i`; the
    // measurements below follow the same pattern. Steps are matched by position, not by their
    // index field.
    if (a.steps.size() != b.steps.size())
        return differ(QStringLiteral("step count %1 / %2").arg(a.steps.size()).arg(b.steps.size()));
    for (int i = 0; i < a.steps.size(); ++i) {
        const results::StepRecord &s = a.steps[i], &t = b.steps[i];
        const QString at = QStringLiteral("step %1: ").arg(i);
        if (s.index != t.index || s.name != t.name || s.kind != t.kind || s.outcome != t.outcome ||
            s.reason != t.reason || s.duration_ms != t.duration_ms)
            return differ(at + "fields");
        if (s.measurements.size() != t.measurements.size()) return differ(at + "measurement count");
        for (int j = 0; j < s.measurements.size(); ++j) {
            const results::Measurement &m = s.measurements[j], &n = t.measurements[j];
            const QString mat = at + QStringLiteral("measurement %1 ").arg(j);
            if (m.name != n.name || m.unit != n.unit || m.text != n.text) return differ(mat + "texts");
            // 17 significant digits tell any two different doubles apart in the message; with
            // fewer, 0.1 + 0.2 and 0.3 could print alike.
            if (!same_double(m.value, n.value))
                return differ(
                    mat + QStringLiteral("value %1 / %2").arg(m.value, 0, 'g', 17).arg(n.value, 0, 'g', 17));
            if (!same_optional(m.low, n.low) || !same_optional(m.high, n.high)) return differ(mat + "limits");
            if (m.expected.has_value() != n.expected.has_value() ||
                (m.expected && *m.expected != *n.expected))
                return differ(mat + "expected");
            if (m.passed != n.passed || m.channel != n.channel) return differ(mat + "passed/channel");
        }
    }
    return true;
}

// Records at the edges of what the store must keep exactly, by name: textual and expected
// measurements, missing limits, awkward doubles, texts with quotes, markup, placeholders and
// characters outside ASCII, a step without measurements, a record without steps.
inline QVector<QPair<QString, results::DutRecord>> edge_records()
{
    using results::Measurement;
    using results::StepRecord;
    using results::Verdict;
    QVector<QPair<QString, results::DutRecord>> out;
    // The numbers pick the three outcomes of make(): 0 passes, 3 meets n % 10 == 3 and 7 meets n %
    // 50 == 7.
    out.append({QStringLiteral("passed"), make(0, QStringLiteral("st-1"))});
    out.append({QStringLiteral("failed"), make(3, QStringLiteral("st-1"))});
    out.append({QStringLiteral("aborted"), make(7, QStringLiteral("st-1"))});

    // Record 1 is a passing one with all 20 steps; the odd fields and steps are put on top of it.
    results::DutRecord r = make(1, QStringLiteral("st-\"O'Brien\" %1 <b>&amp;"));
    r.plan_name = QStringLiteral("plan ±0.5 dB — µA 日本");
    r.mac = QString();  // no read-mac step: null, stored as empty
    r.reason = QString(QLatin1String(""));
    r.transcript =
        QStringLiteral("Send -> wifi_pass ****\r\nReceive <- ok\ttab; DROP TABLE dut_records;--\n");
    // Goes in after make()'s steps 0 to 19, so index 7 occurs twice and the position in the list
    // is not the index.
    StepRecord odd{7,
                   QStringLiteral("odd values"),
                   QStringLiteral("send"),
                   Verdict::Failed,
                   QStringLiteral("line 2: \"ERR 5\" does not match ^OK$"),
                   0,
                   {}};
    // 0.1 + 0.2 needs 17 digits to come back exactly, 5e-324 is the smallest positive double and
    // 1.7976931348623157e308 the largest.
    const double values[] = {0.1 + 0.2, 1e-300, 123456789.123456789, 5e-324, 1.7976931348623157e308,
                             -273.15,   0.0};
    for (double v : values) {
        Measurement m;
        m.name = QStringLiteral("v");
        m.unit = QStringLiteral("µV");
        m.value = v;
        // 17 digits let the text convert back to the same double, unlike the default six used in
        // make().
        m.text = QString::number(v, 'g', 17);
        m.channel = 165;
        odd.measurements.append(m);
    }
    Measurement only_low;
    only_low.name = QStringLiteral("snr");
    only_low.value = 21.5;
    only_low.text = QStringLiteral("21.5");
    only_low.low = -0.25;
    Measurement only_high;
    only_high.name = QStringLiteral("evm");
    only_high.value = -30;
    only_high.text = QStringLiteral("-30");
    only_high.high = 1e-9;
    // Set by hand: -30 lies under the high limit and is still marked as not passed, so a flag
    // recomputed from the limits on reading would show as a difference.
    only_high.passed = false;
    Measurement expected_empty;
    expected_empty.name = QStringLiteral("answer");
    expected_empty.value = std::nan("");
    expected_empty.text = QString(QLatin1String(""));
    expected_empty.expected = QString(QLatin1String(""));
    Measurement expected_ok;
    expected_ok.name = QStringLiteral("version");
    expected_ok.value = std::nan("");
    expected_ok.text = QStringLiteral("TAV test fw 2.1 \"rc\"");
    expected_ok.expected = QStringLiteral("TAV test fw 2.1");
    expected_ok.passed = false;
    odd.measurements << only_low << only_high << expected_empty << expected_ok;
    r.steps.append(odd);
    r.steps.append({8, QStringLiteral("pause"), QStringLiteral("sleep"), Verdict::Passed, {}, 250, {}});
    // make() left this record as Passed, so the verdict is set to match the failed step.
    r.verdict = Verdict::Failed;
    out.append({QStringLiteral("odd texts and values"), r});

    results::DutRecord empty = make(2, QStringLiteral("st-2"));
    // Only steps, verdict, reason and transcript change; the finish time stays 41.002 s after the
    // start, as make() set it.
    empty.steps.clear();
    empty.verdict = Verdict::Aborted;
    empty.reason = QStringLiteral("the port vanished before the first step");
    empty.transcript = QString();
    out.append({QStringLiteral("no steps"), empty});
    return out;
}

// The number of the sample record `r` is (make() gives each its own start time).
inline int number_of(const results::DutRecord &r)
{
    // Undoes the start time formula of make(). For n = 3 the difference is 183000 ms, and 183000 /
    // 61000 = 3. It works for the edge records too, as they keep their start times.
    return int((r.started.toMSecsSinceEpoch() - 1765000000000LL - 123) / 61000);
}

}  // namespace sample_records
