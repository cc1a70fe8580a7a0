/*
 * Turns the YAML text of a test plan into typed steps and collects its mistakes with their places,
 * so one reading can report several. load_plan reads the file and parse_plan bounds and parses the
 * text, then passes a one-chip plan to parse_root or a several-chip plan to parse_mixed, which
 * cuts the tree down to one chip at a time and calls parse_root for each. Steps go through
 * read_step, whose read_body overloads fill the body and check it against the chip. A Reader
 * gathers the errors on the way, and the plan is complete when the returned error list is empty.
 */
#include "plan/plan.h"

#include "catalogue/chip_classification.h"
#include "catalogue/chip_table.h"
#include "catalogue/wf_parameters.h"
#include "download/bin_combine.h"
#include "download/tavtool.h"
#include "power_limit/cert_push.h"
#include "wifi_auto_test/baselib/safe_file.h"
#include "wifi_auto_test/sequences/bt_sequences.h"
#include "wifi_auto_test/sequences/chip_rules.h"
#include "wifi_auto_test/sequences/wifi_sequences.h"
#include "wifi_auto_test/sequences/zigbee_sequences.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <type_traits>
#include <variant>

namespace test_plan {

// Gives "FILE:LINE:COLUMN: message", for example "plan.yaml:5:3: ...". A mistake that belongs to
// no place in the text, such as an unreadable file, carries 0 for both line and column.
QString Error::text(const QString &file) const
{
    return QStringLiteral("%1:%2:%3: %4").arg(file).arg(line).arg(column).arg(message);
}

// SHA-256 over the text as it was read, as 64 hexadecimal digits. A changed comment or blank in
// the plan therefore changes the hash, while settings applied later by apply_station_settings do
// not, since they leave `bytes` alone.
QString Plan::hash() const
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QStringList step_kinds()
{
    QStringList out;
    for (const results::StepKind k : results::step_kinds()) out << results::step_kind_name(k);
    return out;
}

// Names what a step of this kind measures, with the unit of each value. read_limits accepts limits
// on these names alone and wants the unit spelt exactly as here. An empty unit marks a text value
// such as the MAC, which takes a pattern instead of low and high; an empty list means the kind
// takes no limits.
QVector<MeasurementKind> measurements_of(results::StepKind kind)
{
    using K = results::StepKind;
    switch (kind) {
    case K::Rx:
    case K::SweepRx:
        return {{QStringLiteral("received"), QStringLiteral("packets")},
                {QStringLiteral("good"), QStringLiteral("packets")},
                {QStringLiteral("errors"), QStringLiteral("packets")},
                {QStringLiteral("per"), QStringLiteral("%")},
                {QStringLiteral("rssi"), QStringLiteral("dBm")}};
    case K::ReadMac: return {{QStringLiteral("mac"), QString()}};
    case K::PushLimits: return {{QStringLiteral("parameters"), QStringLiteral("count")}};
    // Listed one by one without a default label, so that a compiler that warns about unhandled
    // enumerators can point here when a kind is added.
    case K::Flash:
    case K::Ram:
    case K::Send:
    case K::Wifi:
    case K::Bt:
    case K::Zigbee:
    case K::Sleep: break;
    }
    return {};
}

// The kind is not stored: it is the static `kind` of whichever body type the variant holds. The
// body must therefore be set before anything asks for the kind, as parse_root does ahead of
// read_step.
results::StepKind Step::kind() const
{
    return std::visit([](const auto &b) { return std::decay_t<decltype(b)>::kind; }, body);
}

namespace {

QString str(const YAML::Node &n) { return QString::fromStdString(n.Scalar()); }

// Collects the mistakes of one plan, each at the node it concerns.
class Reader {
public:
    // `folder` is where relative file names in the plan start from, normally the folder of the
    // plan itself.
    explicit Reader(QString folder) : folder_(std::move(folder)) {}

    // Grows in the order the mistakes are found, not in the order of their places. The reading
    // methods add to it and return an absent or default value instead of throwing, so a caller can
    // go on to the next setting and has to look here before it trusts the result.
    QVector<Error> errors;

    void error(const YAML::Mark &m, const QString &message)
    {
        // A node made up by the reader (a missing key) has no place; the caller gives its parent's.
        errors.push_back(Error{m.line < 0 ? 0 : m.line + 1, m.column < 0 ? 0 : m.column + 1, message});
    }

    // The scalar under `key` of map `m`; reports a missing required key at the map.
    std::optional<QString> scalar(const YAML::Node &m, const char *key, bool required, const QString &what)
    {
        // Looking up through a const node adds nothing to the tree; a missing key gives an
        // undefined node, which tests false.
        const YAML::Node n = m[key];
        if (!n) {
            if (required) error(m.Mark(), QStringLiteral("%1 has no \"%2\"").arg(what, QLatin1String(key)));
            return std::nullopt;
        }
        // Lists and maps end here, and so does a key with nothing after its colon, which YAML
        // reads as null. A quoted empty string is a scalar and passes.
        if (!n.IsScalar()) {
            error(n.Mark(),
                  QStringLiteral("\"%1\" of %2 wants a single value").arg(QLatin1String(key), what));
            return std::nullopt;
        }
        return str(n);
    }

    // Absent when the key is missing or its value is refused; the latter has been reported by
    // then. Both bounds are included.
    std::optional<int> integer(const YAML::Node &m, const char *key, int min, int max, const QString &what,
                               bool required = false)
    {
        const auto s = scalar(m, key, required, what);
        if (!s) return std::nullopt;
        bool ok = false;
        // Base 0 follows the C prefixes: "0x10" is 16 and "010" is 8. Reading 64 bits lets a value
        // such as 3000000000 arrive whole and fail the range test, and the cast to int below
        // cannot lose anything because min and max are ints themselves.
        const qlonglong v = s->trimmed().toLongLong(&ok, 0);
        if (!ok || v < min || v > max) {
            error(m[key].Mark(), QStringLiteral("\"%1\" of %2 wants a whole number from %3 to %4, not \"%5\"")
                                     .arg(QLatin1String(key), what)
                                     .arg(min)
                                     .arg(max)
                                     .arg(*s));
            return std::nullopt;
        }
        return int(v);
    }

    // Keys of `m` outside `known` are mistakes (a misspelt setting would be silently ignored).
    void only(const YAML::Node &m, const QStringList &known, const QString &what)
    {
        // Goes through all the keys, so several misspelt ones are reported together, each with the
        // list of those accepted.
        for (auto it = m.begin(); it != m.end(); ++it) {
            const QString key = str(it->first);
            if (!known.contains(key))
                error(it->first.Mark(), QStringLiteral("unknown setting \"%1\" of %2 (%3)")
                                            .arg(key, what, known.join(QStringLiteral(", "))));
        }
    }

    bool map(const YAML::Node &n, const QString &what)
    {
        if (n.IsMap()) return true;
        error(n.Mark(), QStringLiteral("%1 is not a map of settings").arg(what));
        return false;
    }

    // An absolute name stays as it is; "fw.bin" in a plan from /plans becomes /plans/fw.bin,
    // whatever the current directory of the program.
    QString file(const QString &name) const { return QDir(folder_).absoluteFilePath(name); }

    // Asks while the plan is being read, so a missing or oversized image is known before a step
    // gets to use it. An empty reason means the file can be read.
    void check_file(const YAML::Node &at, const QString &path)
    {
        const QString why = safe_file::why_unreadable(path, safe_file::kMaxFirmwareBytes);
        if (!why.isEmpty()) error(at.Mark(), QStringLiteral("the file %1: %2").arg(path, why));
    }

    // Compiles the pattern just to learn whether it is valid. The compiled form is dropped and the
    // caller keeps the text.
    void read_regex(const YAML::Node &at, const QString &pattern)
    {
        const QRegularExpression re(pattern);
        if (!re.isValid())
            error(at.Mark(), QStringLiteral("bad regular expression \"%1\": %2 at offset %3")
                                 .arg(pattern, re.errorString())
                                 .arg(re.patternErrorOffset()));
    }

    std::optional<double> number(const YAML::Node &m, const char *key, const QString &what)
    {
        const auto s = scalar(m, key, false, what);
        if (!s) return std::nullopt;
        bool ok = false;
        const double v = s->trimmed().toDouble(&ok);
        // Qt's conversion takes "nan" and "inf" as numbers. A NaN bound would compare false with
        // everything, including in the test for low above high, so values that are not finite are
        // refused.
        if (!ok || !std::isfinite(v)) {
            error(m[key].Mark(),
                  QStringLiteral("\"%1\" of %2 is no number: \"%3\"").arg(QLatin1String(key), what, *s));
            return std::nullopt;
        }
        return v;
    }

    // Reads the optional "limits" map, one entry per measurement. The step's body must already be
    // set, because the allowed names come from its kind. For an rx step, "per" with unit "%" and
    // high 10 becomes one Limit, while "mac" would be refused with the list of names that exist.
    void read_limits(const YAML::Node &step, Step &s)
    {
        const YAML::Node limits = step["limits"];
        if (!limits) return;
        const QVector<MeasurementKind> kinds = measurements_of(s.kind());
        QStringList names;
        for (const MeasurementKind &k : kinds) names << k.name;
        // Tested ahead of the shape of "limits", so a sleep step with limits hears that it
        // measures nothing, whatever was written under the key.
        if (kinds.isEmpty()) {
            error(limits.Mark(), QStringLiteral("a %1 step measures nothing to limit").arg(s.kind_name()));
            return;
        }
        if (!map(limits, QStringLiteral("\"limits\""))) return;
        for (auto it = limits.begin(); it != limits.end(); ++it) {
            Limit l;
            l.name = str(it->first);
            const YAML::Node body = it->second;
            // `names` was filled in the order of `kinds`, so the same index finds the unit below.
            const int at = names.indexOf(l.name);
            if (at < 0) {
                error(it->first.Mark(), QStringLiteral("a %1 step has no measurement \"%2\" (%3)")
                                            .arg(s.kind_name(), l.name, names.join(QStringLiteral(", "))));
                continue;
            }
            const QString what = QStringLiteral("the limit \"%1\"").arg(l.name);
            if (!map(body, what)) continue;
            only(body,
                 {QStringLiteral("unit"), QStringLiteral("low"), QStringLiteral("high"),
                  QStringLiteral("expected")},
                 what);
            const QString unit = kinds.at(at).unit;
            const auto given = scalar(body, "unit", false, what);
            // A numeric measurement must state its unit, so that a bound meant in another unit is
            // not compared by its bare number. A text value may leave the unit out, and giving one
            // such as "dB" is a mistake.
            if (!given && !unit.isEmpty()) {
                error(body.Mark(), QStringLiteral("%1 has no unit (it is in %2)").arg(what, unit));
            } else if (given && *given != unit) {
                error(body["unit"].Mark(),
                      QStringLiteral("%1 is in \"%2\", not \"%3\"")
                          .arg(what, unit.isEmpty() ? QStringLiteral("text") : unit, *given));
            }
            // Takes the unit of the measurement rather than the word in the plan; the two are
            // equal unless a mistake has just been reported.
            l.unit = unit;
            l.low = number(body, "low", what);
            l.high = number(body, "high", what);
            if (const auto e = scalar(body, "expected", false, what)) {
                l.expected = *e;
                read_regex(body["expected"], *e);
            }
            if (!l.low && !l.high && !l.expected)
                error(body.Mark(), QStringLiteral("%1 has neither low, high nor expected").arg(what));
            // Equal bounds are allowed and accept a single value.
            if (l.low && l.high && *l.low > *l.high)
                error(body.Mark(),
                      QStringLiteral("%1 has low %2 above high %3").arg(what).arg(*l.low).arg(*l.high));
            if (unit.isEmpty() && (l.low || l.high))
                error(body.Mark(), QStringLiteral("%1 is text: give it expected, not low or high").arg(what));
            s.limits.push_back(l);
        }
    }

    QString folder_;
};

// Brings the accepted spellings to the three names the chip table is asked for: "2g" and "2.4"
// give "2.4G", "5" gives "5G". An unknown word comes back unchanged, so that the message in
// check_wifi can quote what the plan says.
QString band_of(const QString &word)
{
    const QString w = word.trimmed().toUpper();
    if (w == QLatin1String("2G") || w == QLatin1String("2.4G") || w == QLatin1String("2.4"))
        return QStringLiteral("2.4G");
    if (w == QLatin1String("5G") || w == QLatin1String("5")) return QStringLiteral("5G");
    if (w == QLatin1String("6G") || w == QLatin1String("6")) return QStringLiteral("6G");
    return word;
}

// The console's channel text ("number/MHz") of a Wi-Fi channel number, or empty.
QString wifi_channel_text(const QString &number, const test_seq::wifi_test &t, int *position)
{
    // Needs flag_band and bandwidth of `t` to be set already, since the list of channels depends
    // on both.
    const QString band = t.flag_band == 1   ? QStringLiteral("5g")
                         : t.flag_band == 2 ? QStringLiteral("6g")
                                            : QStringLiteral("2.4g");
    const QStringList list = WFParameters::gen_chan(band, t.bandwidth);
    // Compares the part before the slash as text: "6" finds "6/2437", but "06" finds nothing.
    // `position` is written on a match and otherwise keeps its value.
    for (int i = 0; i < list.size(); ++i)
        if (list.at(i).section(QLatin1Char('/'), 0, 0) == number) {
            *position = i;
            return list.at(i);
        }
    return QString();
}

}  // namespace

// Builds the Wi-Fi test for one channel of a step. Duty cycle and attenuation get the defaults
// here, and the overload for WifiStep replaces them with the step's own. A channel that the band
// and bandwidth do not have leaves `channel` empty, which check_wifi uses to recognise it.
test_seq::wifi_test wifi_test_of(const Plan &p, const WifiSettings &w, const QString &mode,
                                 const QString &channel)
{
    test_seq::wifi_test t;
    t.chip_type = p.chip;
    t.test_mode = mode;
    t.rate_name = w.rate;
    t.bandwidth = w.bandwidth;
    t.duty_cycle = QStringLiteral("default");
    t.attenuation = QStringLiteral("0");
    // A band without a flag counts as 0, the 2.4 GHz list. check_wifi refuses such a band before
    // it builds a test.
    t.flag_band = test_seq::band_flag(w.band).value_or(0);
    t.mimo = false;
    // Comes last because the lookup reads the band and bandwidth assigned above.
    t.channel = wifi_channel_text(channel, t, &t.channel_position);
    return t;
}

test_seq::wifi_test wifi_test_of(const Plan &p, const WifiStep &s)
{
    test_seq::wifi_test t = wifi_test_of(p, s.wifi, s.mode, s.channel);
    t.duty_cycle = s.duty;
    t.attenuation = s.attenuation;
    return t;
}

// The same parameters as the check in the RxStep overload of read_body builds, so what was checked
// is what this returns. A receive step has no duty or attenuation settings and keeps the defaults.
test_seq::wifi_test wifi_test_of(const Plan &p, const RxStep &s)
{
    return wifi_test_of(p, s.wifi, QStringLiteral("RX packet"), s.channel);
}

test_seq::bt_test bt_test_of(const Plan &p, const BtStep &s)
{
    test_seq::bt_test t;
    t.chip_type = p.chip;
    t.test_mode = s.mode;
    t.power_level = s.power;
    t.channel = test_seq::bt_channel_item(p.chip, s.mode, s.channel);
    // Without a rate the step runs the one the tab shows first for the mode.
    const auto rates = test_seq::bt_offer_of(p.chip, s.mode).rates;
    // A rate in the plan wins. Otherwise the first offered one is taken, and a mode that offers no
    // rates gets an empty string.
    t.data_rate = !s.rate.isEmpty() ? s.rate : rates ? rates->value(0) : QString();
    // Receive modes: the tab has dropped "0x0" from its sync words.
    if (test_seq::bt_offer_of(p.chip, s.mode).drop_first_sync_word)
        t.sync_word = QStringLiteral("0x71764129");
    return t;
}

test_seq::zigbee_test zigbee_test_of(const ZigbeeStep &s)
{
    test_seq::zigbee_test t;
    t.test_mode = s.mode;
    t.channel = s.channel;
    t.power_level = s.power;
    t.payload_length = s.payload;
    return t;
}

namespace {

const QString kName = QStringLiteral("name");
const QString kKind = QStringLiteral("kind");

// The settings of a step's kind in the order a mistake lists them.
QStringList keys_with(const QStringList &own) { return QStringList{kKind, kName} + own; }

// A required time in milliseconds, from 1 to 3600000, which is one hour. A refused or missing
// value returns 0, which lies outside the range and so cannot be mistaken for one the plan gave.
int duration(Reader &r, const YAML::Node &n, const char *key, const QString &what)
{
    return r.integer(n, key, 1, 3600000, what, true).value_or(0);
}

// Reads the Wi-Fi settings common to the Wi-Fi steps (rate, band, bandwidth).
void read_wifi_settings(Reader &r, const YAML::Node &n, const QString &what, WifiSettings &w)
{
    // A missing rate is reported here and left empty; check_wifi then stops before the rate checks
    // instead of complaining a second time. Band and bandwidth are optional: without them the step
    // runs on 2.4G with 20M.
    w.rate = r.scalar(n, "rate", true, what).value_or(QString());
    w.band = band_of(r.scalar(n, "band", false, what).value_or(QStringLiteral("2.4G")));
    w.bandwidth = r.scalar(n, "bandwidth", false, what).value_or(QStringLiteral("20M"));
}

// The settings the console would refuse for the chip are refused here, with its words: the band,
// then the rate, bandwidth and duty cycle, then each channel.
void check_wifi(Reader &r, const YAML::Node &n, const Plan &p, const WifiSettings &w,
                const std::function<test_seq::wifi_test(const QString &channel)> &test_on,
                const QStringList &channels, const char *channel_key)
{
    // Errors from the sequence checks carry no place of their own, so they are reported at the
    // step.
    const YAML::Mark at = n.Mark();
    const auto band = test_seq::band_flag(w.band);
    const chip_table::Row row = chip_table::row(p.chip);
    if (!band) {
        r.error(n["band"].Mark(), QStringLiteral("the band \"%1\" is none of 2.4G, 5G, 6G").arg(w.band));
        return;
    }
    // The band may come from the default and not from the plan, in which case there is no "band"
    // node to point at and the step's place is used.
    if (!row.has_band(w.band)) {
        r.error(n["band"] ? n["band"].Mark() : at,
                QStringLiteral("the chip %1 does not offer the %2 band (it offers %3)")
                    .arg(p.chip, w.band,
                         row.wifi_bands.isEmpty() ? QStringLiteral("no Wi-Fi")
                                                  : row.wifi_bands.join(QStringLiteral(", "))));
        return;
    }
    if (w.rate.isEmpty()) return;
    try {
        const Chip_classification catalogue;
        const WFParameters channels_plan(0);
        test_seq::wifi_test t = test_on(QString());
        // First round without a channel: a rate, bandwidth or duty cycle the chip lacks is refused
        // once for the step, before a channel is looked at. This also covers a sweep whose list of
        // channels is empty.
        t.channel.clear();
        test_seq::check_wifi_offer(catalogue, channels_plan, t);
        for (const QString &c : channels) {
            t = test_on(c);
            if (t.channel.isEmpty()) {
                r.error(n[channel_key].Mark(), QStringLiteral("channel %1 is not a %2 channel of the %3 band")
                                                   .arg(c, w.bandwidth, w.band));
                return;
            }
            test_seq::check_wifi_offer(catalogue, channels_plan, t);
            // The returned start plan is not used. The call is made for the exception it throws
            // when the test cannot be started, which ends the loop and becomes an error below.
            test_seq::plan_wifi_start(t);
        }
    } catch (const std::exception &e) {
        r.error(at, QString::fromUtf8(e.what()));
    }
}

// ---- reading each kind of step: its own settings, checked against the chip ----------------------

void read_body(Reader &r, const YAML::Node &n, const Plan &, const QString &what, FlashStep &s)
{
    r.only(n, keys_with({QStringLiteral("files")}), what);
    const YAML::Node files = n["files"];
    if (!files || !files.IsSequence() || files.size() == 0) {
        r.error(files ? files.Mark() : n.Mark(), QStringLiteral("a flash step wants a list of FILE@ADDR"));
        return;
    }
    for (const auto &f : files) {
        const QString word = str(f);
        const int at = word.lastIndexOf(QLatin1Char('@'));
        quint32 address = 0;
        if (at <= 0 || !download::parse_hex_address(word.mid(at + 1), &address)) {
            r.error(f.Mark(), QStringLiteral("\"%1\" is not FILE@ADDR with a hexadecimal address").arg(word));
            // Goes on with the next entry, so that one reading shows all the bad ones.
            continue;
        }
        FileAt fa{r.file(word.left(at)), address};
        r.check_file(f, fa.path);
        s.files.push_back(fa);
    }
}

void read_body(Reader &r, const YAML::Node &n, const Plan &, const QString &what, RamStep &s)
{
    r.only(n, keys_with({QStringLiteral("file")}), what);
    if (const auto f = r.scalar(n, "file", true, what)) {
        // The plan gives no address for a RAM image; the 0 merely fills the field that FileAt
        // shares with flash files.
        s.file = FileAt{r.file(*f), 0};
        r.check_file(n["file"], s.file.path);
    }
}

void read_body(Reader &r, const YAML::Node &n, const Plan &, const QString &what, ReadMacStep &)
{
    // "limits" is let through here and read afterwards by read_limits, as for the other kinds that
    // measure something.
    r.only(n, keys_with({QStringLiteral("limits")}), what);
}

void read_body(Reader &r, const YAML::Node &n, const Plan &p, const QString &what, PushLimitsStep &s)
{
    r.only(n, keys_with({QStringLiteral("code"), QStringLiteral("image-address"), QStringLiteral("limits")}),
           what);
    // The code must fit one byte, 0 to 255, and has no default.
    s.code = r.integer(n, "code", 0, 255, what, true).value_or(0);
    if (const auto a = r.scalar(n, "image-address", false, what)) {
        quint32 address = 0;
        if (!download::parse_hex_address(*a, &address))
            r.error(n["image-address"].Mark(),
                    QStringLiteral("the image address \"%1\" is not hexadecimal").arg(*a));
        s.image_address = address;
    }
    // Both conditions must hold: certification enabled for the chip in the test sequences, and a
    // push available for it.
    if (!test_seq::certification_enabled(p.chip) || !cert::can_push(p.chip))
        r.error(n.Mark(), QStringLiteral("the chip %1 takes no certification push").arg(p.chip));
}

void read_body(Reader &r, const YAML::Node &n, const Plan &, const QString &what, SendStep &s)
{
    r.only(n, keys_with({QStringLiteral("lines"), QStringLiteral("timeout-ms")}), what);
    // Optional, with 1 as the lowest accepted value, so 0 in the step means that the plan gave no
    // time of its own.
    s.timeout_ms = r.integer(n, "timeout-ms", 1, 600000, what).value_or(0);
    const YAML::Node lines = n["lines"];
    if (!lines || !lines.IsSequence() || lines.size() == 0) {
        r.error(lines ? lines.Mark() : n.Mark(), QStringLiteral("a send step wants a list of lines"));
        return;
    }
    // An entry is either plain text or a map with "line" and an optional "expect" pattern. An
    // empty pattern is the same as none and is not compiled.
    for (const auto &l : lines) {
        SendLine sl;
        if (l.IsScalar()) {
            sl.line = str(l);
        } else if (l.IsMap()) {
            r.only(l, {QStringLiteral("line"), QStringLiteral("expect")}, QStringLiteral("a line to send"));
            sl.line = r.scalar(l, "line", true, QStringLiteral("a line to send")).value_or(QString());
            sl.expect = r.scalar(l, "expect", false, QStringLiteral("a line to send")).value_or(QString());
            if (!sl.expect.isEmpty()) r.read_regex(l["expect"], sl.expect);
        } else {
            r.error(l.Mark(), QStringLiteral("a line to send is text or {line, expect}"));
            continue;
        }
        // A double-quoted YAML string can hold a line break through an escape, so the text has to
        // be searched for one even though it stands on a single line of the plan.
        if (sl.line.contains(QLatin1Char('\n')) || sl.line.contains(QLatin1Char('\r')) ||
            sl.line.trimmed().isEmpty())
            r.error(l.Mark(), QStringLiteral("a line to send is one non-empty line"));
        s.lines.push_back(sl);
    }
}

// The Wi-Fi steps know the settings of the Wi-Fi tab; a timeout-ms is taken and not used.
const QStringList kWifiBandKeys{QStringLiteral("rate"), QStringLiteral("band"), QStringLiteral("bandwidth")};

void read_body(Reader &r, const YAML::Node &n, const Plan &p, const QString &what, WifiStep &s)
{
    r.only(n,
           keys_with(QStringList{QStringLiteral("mode")} + kWifiBandKeys +
                     QStringList{QStringLiteral("channel"), QStringLiteral("duty"),
                                 QStringLiteral("attenuation"), QStringLiteral("duration-ms"),
                                 QStringLiteral("timeout-ms")}),
           what);
    // The plan uses short words and the sequences use the console's names, so "tone" becomes "TX
    // Tone". Without a mode the step transmits packets.
    const QString mode = r.scalar(n, "mode", false, what).value_or(QStringLiteral("tx"));
    if (mode == QLatin1String("tx"))
        s.mode = QStringLiteral("TX packet");
    else if (mode == QLatin1String("tx-continuous"))
        s.mode = QStringLiteral("TX continues");
    else if (mode == QLatin1String("tone"))
        s.mode = QStringLiteral("TX Tone");
    else
        r.error(n["mode"].Mark(),
                QStringLiteral("the Wi-Fi mode \"%1\" is none of tx, tx-continuous, tone").arg(mode));
    read_wifi_settings(r, n, what, s.wifi);
    s.duty = r.scalar(n, "duty", false, what).value_or(QStringLiteral("default"));
    s.attenuation = r.scalar(n, "attenuation", false, what).value_or(QStringLiteral("0"));
    s.duration_ms = duration(r, n, "duration-ms", what);
    // Trimmed because wifi_channel_text compares text exactly. Duty and attenuation must be read
    // before this check, since the lambda copies the step as it stands and puts each tried channel
    // into the copy.
    s.channel = r.scalar(n, "channel", true, what).value_or(QString()).trimmed();
    check_wifi(
        r, n, p, s.wifi,
        [&](const QString &c) {
            WifiStep on = s;
            on.channel = c;
            return wifi_test_of(p, on);
        },
        {s.channel}, "channel");
}

void read_body(Reader &r, const YAML::Node &n, const Plan &p, const QString &what, RxStep &s)
{
    r.only(n,
           keys_with(kWifiBandKeys + QStringList{QStringLiteral("channel"), QStringLiteral("timeout-ms"),
                                                 QStringLiteral("dwell-ms"), QStringLiteral("limits")}),
           what);
    read_wifi_settings(r, n, what, s.wifi);
    s.dwell_ms = duration(r, n, "dwell-ms", what);
    s.channel = r.scalar(n, "channel", true, what).value_or(QString()).trimmed();
    // Here the channel is the single entry of the list; a sweep hands over its whole list and
    // otherwise goes through the same checks.
    check_wifi(
        r, n, p, s.wifi,
        [&](const QString &c) { return wifi_test_of(p, s.wifi, QStringLiteral("RX packet"), c); },
        {s.channel}, "channel");
}

void read_body(Reader &r, const YAML::Node &n, const Plan &p, const QString &what, SweepRxStep &s)
{
    r.only(n,
           keys_with(kWifiBandKeys + QStringList{QStringLiteral("timeout-ms"), QStringLiteral("dwell-ms"),
                                                 QStringLiteral("limits"), QStringLiteral("channels")}),
           what);
    read_wifi_settings(r, n, what, s.wifi);
    s.dwell_ms = duration(r, n, "dwell-ms", what);
    const YAML::Node list = n["channels"];
    // With the list missing, `channels` stays empty and check_wifi still examines band, rate and
    // bandwidth, so those mistakes appear in the same reading.
    if (!list || !list.IsSequence() || list.size() == 0)
        r.error(list ? list.Mark() : n.Mark(), QStringLiteral("a sweep-rx step wants a list of channels"));
    else
        for (const auto &c : list) s.channels << str(c).trimmed();
    check_wifi(
        r, n, p, s.wifi,
        [&](const QString &c) { return wifi_test_of(p, s.wifi, QStringLiteral("RX packet"), c); }, s.channels,
        "channels");
}

void read_body(Reader &r, const YAML::Node &n, const Plan &p, const QString &what, BtStep &s)
{
    r.only(n,
           keys_with({QStringLiteral("mode"), QStringLiteral("channel"), QStringLiteral("power"),
                      QStringLiteral("rate"), QStringLiteral("duration-ms")}),
           what);
    s.mode = r.scalar(n, "mode", true, what).value_or(QString());
    s.channel = r.scalar(n, "channel", false, what).value_or(QStringLiteral("0"));
    s.power = r.scalar(n, "power", false, what).value_or(QStringLiteral("0"));
    s.rate = r.scalar(n, "rate", false, what).value_or(QString());
    s.duration_ms = duration(r, n, "duration-ms", what);
    // Goes from the general to the particular, and the first refusal ends the chain: a chip
    // without Bluetooth, then a mode the chip lacks, then the values within the mode. The last
    // needs all the settings read above, because bt_test_of turns the whole step into a test.
    const QStringList modes = test_seq::bt_modes(p.chip);
    if (modes.isEmpty()) {
        r.error(n.Mark(), QStringLiteral("the chip %1 has no Bluetooth tests").arg(p.chip));
    } else if (!s.mode.isEmpty() && !modes.contains(s.mode)) {
        r.error(n["mode"].Mark(), QStringLiteral("the chip %1 has no Bluetooth mode \"%2\" (%3)")
                                      .arg(p.chip, s.mode, modes.join(QStringLiteral(", "))));
    } else if (!s.mode.isEmpty()) {
        // What the Bluetooth tab and tavrf bt would refuse, in their words.
        try {
            test_seq::check_bt_offer(bt_test_of(p, s), test_seq::bt_tone_range::refuse);
        } catch (const std::exception &e) {
            r.error(n.Mark(), QString::fromUtf8(e.what()));
        }
    }
}

void read_body(Reader &r, const YAML::Node &n, const Plan &p, const QString &what, ZigbeeStep &s)
{
    r.only(n,
           keys_with({QStringLiteral("mode"), QStringLiteral("channel"), QStringLiteral("power"),
                      QStringLiteral("payload"), QStringLiteral("duration-ms")}),
           what);
    s.mode = r.scalar(n, "mode", true, what).value_or(QString());
    // 11 is the lowest channel of 802.15.4 in the 2.4 GHz band, whose channels run from 11 to 26.
    s.channel = r.scalar(n, "channel", false, what).value_or(QStringLiteral("11"));
    s.power = r.scalar(n, "power", false, what).value_or(QStringLiteral("0"));
    s.payload = r.scalar(n, "payload", false, what).value_or(QStringLiteral("3"));
    s.duration_ms = duration(r, n, "duration-ms", what);
    if (!test_seq::has_zigbee(p.chip)) {
        r.error(n.Mark(), QStringLiteral("the chip %1 has no 802.15.4 tests").arg(p.chip));
    } else if (!s.mode.isEmpty()) {
        try {
            // Converts the settings and drops the result: what counts here is the exception for a
            // value that does not convert.
            test_seq::zigbee_values_of(zigbee_test_of(s));
        } catch (const std::exception &e) {
            r.error(n.Mark(), QString::fromUtf8(e.what()));
        }
    }
}

void read_body(Reader &r, const YAML::Node &n, const Plan &, const QString &what, SleepStep &s)
{
    r.only(n, keys_with({QStringLiteral("ms")}), what);
    // Unlike duration(), this accepts 0, a sleep that does not wait.
    s.ms = r.integer(n, "ms", 0, 3600000, what, true).value_or(0);
}

// The empty body of the step type whose kind is `k`.
template <std::size_t I = 0> StepBody body_of(results::StepKind k)
{
    // Walks the variant's types at compile time, comparing each one's `kind` with `k` at run time.
    // A kind that no body type carries reaches the throw, so adding a kind needs a body type in
    // StepBody as well.
    if constexpr (I < std::variant_size_v<StepBody>) {
        using T = std::variant_alternative_t<I, StepBody>;
        if (T::kind == k) return T{};
        return body_of<I + 1>(k);
    } else {
        throw std::logic_error("a step kind without its type");
    }
}

// Fills a step whose body already has the right type, though still empty. `p.chip` must be known,
// as the checks are made against it.
void read_step(Reader &r, const YAML::Node &n, Plan &p, Step &s)
{
    const QString what = QStringLiteral("a %1 step").arg(s.kind_name());
    if ((s.as<FlashStep>() || s.as<RamStep>()) && !tavtool::has_loader(p.chip))
        r.error(n.Mark(), QStringLiteral("the chip %1 has no flash loader").arg(p.chip));
    // The visit supplies the body's real type and overload resolution picks its reader, so a new
    // body type without a read_body overload does not compile.
    std::visit([&](auto &body) { read_body(r, n, p, what, body); }, s.body);
    r.read_limits(n, s);
}

void read_rx_statistics(Reader &r, const YAML::Node &n, RxStatistics &rx)
{
    const QString what = QStringLiteral("\"rx-statistics\"");
    if (!r.map(n, what)) return;
    r.only(n,
           {QStringLiteral("command"), QStringLiteral("reset"), QStringLiteral("received"),
            QStringLiteral("good"), QStringLiteral("errors"), QStringLiteral("rssi")},
           what);
    // A key that is absent leaves the field as it was. That lets the same function lay a plan's
    // settings over the built-in ones and station settings over the plan's, key by key.
    const auto take = [&](const char *key, QString &into, bool may_be_empty) {
        if (const auto v = r.scalar(n, key, false, what)) {
            if (v->trimmed().isEmpty() && !may_be_empty)
                r.error(n[key].Mark(), QStringLiteral("\"%1\" of %2 is empty").arg(QLatin1String(key), what));
            into = v->trimmed();
        }
    };
    take("command", rx.command, false);
    // The one setting that may be empty. It has to be written as "" in quotes, because a bare
    // "reset:" is null and scalar() refuses it.
    take("reset", rx.reset, true);
    take("received", rx.received, false);
    take("good", rx.good, false);
    take("errors", rx.errors, false);
    take("rssi", rx.rssi, false);
}

YAML::Node load_yaml(const QByteArray &text, Reader &r)
{
    // A syntax error becomes one entry in `r`, and the returned node is null. Callers look at
    // r.errors before they use the tree.
    try {
        return YAML::Load(text.toStdString());
    } catch (const YAML::Exception &e) {
        r.error(e.mark, QString::fromStdString(e.msg));
        return YAML::Node();
    }
}

}  // namespace

namespace {

// The YAML parser's tree takes a few hundred bytes per node: a plan is bounded in bytes, in
// nesting and in items before it is parsed, so that a file of one endless list or of brackets
// within brackets is refused in little memory. A real plan is a few kilobytes, some levels deep.
constexpr int kMaxPlanBytes = 256 * 1024;
constexpr int kMaxPlanDepth = 32;
constexpr int kMaxPlanItems = 20000;

// Why `text` is too large to be parsed as a plan; empty when it is not. Counted on the text
// itself: block levels by indentation and "- " markers, flow levels by brackets outside quotes,
// items by lines and commas (what gives a node at most).
QString too_large(const QByteArray &text)
{
    if (text.size() > kMaxPlanBytes)
        return QStringLiteral("the plan is %1 bytes; a plan is at most %2")
            .arg(text.size())
            .arg(kMaxPlanBytes);
    // Indentations of the open block levels, outermost first and strictly increasing. "steps:"
    // gives [0], a following "  - kind: rx" gives [0, 2] plus one dash, which is depth 3.
    std::vector<int> indents;
    int flow = 0, items = 0, deepest = 0;
    for (const QByteArray &line : text.split('\n')) {
        int at = 0;
        while (at < line.size() && line[at] == ' ') ++at;
        // Blank lines and comment lines open no level and hold no item; '\r' catches the blank
        // lines of a text with CRLF endings.
        if (at == line.size() || line[at] == '#' || line[at] == '\r') continue;
        ++items;
        // Inside brackets YAML gives indentation no meaning, so the block levels stay as they were
        // until the brackets close.
        if (flow == 0) {
            while (!indents.empty() && indents.back() >= at) indents.pop_back();
            indents.push_back(at);
        }
        int dashes = 0;
        // Each "- " opens a level on the same line: "- - x" counts two.
        while (at + 1 < line.size() && line[at] == '-' && line[at + 1] == ' ') {
            ++dashes;
            at += 2;
            while (at < line.size() && line[at] == ' ') ++at;
        }
        char quote = 0;
        for (int i = at; i < line.size(); ++i) {
            const char c = line[i];
            if (quote) {
                if (c == quote) quote = 0;
                continue;
            }
            // '#' starts a comment only after white space, so "a#b" is read on as text.
            if (c == '#' && i > 0 && line[i - 1] == ' ') break;
            if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[' || c == '{') {
                ++flow;
                // Measured at each opening bracket, because a line can close again what it opened:
                // "[[1], [2]]" reaches two flow levels and ends with none.
                deepest = std::max(deepest, int(indents.size()) + dashes + flow);
            } else if (c == ']' || c == '}') {
                // Held at 0, so that stray closing brackets cannot offset openings that come
                // later.
                flow = std::max(0, flow - 1);
            } else if (c == ',') {
                // Together with the count per line, "channels: [1, 6, 11]" gives three items: one
                // line and two commas.
                ++items;
            }
        }
        deepest = std::max(deepest, int(indents.size()) + dashes + flow);
        // Tested after each line, so the scan of an excessive text stops early. A depth of exactly
        // 32 still passes.
        if (deepest > kMaxPlanDepth)
            return QStringLiteral("the plan nests more than %1 levels deep").arg(kMaxPlanDepth);
        if (items > kMaxPlanItems)
            return QStringLiteral("the plan has more than %1 items").arg(kMaxPlanItems);
    }
    return QString();
}

// Whether `n` gives a value per chip: a map whose keys are all among the plan's chips.
bool per_chip_value(const YAML::Node &n, const QStringList &chips)
{
    // Expects `chips` in capitals, as parse_mixed prepares them. With TAV3A and TAV5A named,
    // {tav3a: 10, TAV5A: 12} is a value per chip, and so is {TAV3A: 10}, whose gap pick_chip
    // reports for the other chip. One foreign key makes the whole an ordinary map.
    if (!n.IsMap() || n.size() == 0) return false;
    for (auto it = n.begin(); it != n.end(); ++it)
        if (!it->first.IsScalar() || !chips.contains(str(it->first).trimmed().toUpper())) return false;
    return true;
}

// Replaces, inside `n` (a copy of the plan's own nodes, so that every mistake keeps its place),
// every value given per chip by its value for `chip`. False (with an error) when one lacks it.
bool pick_chip(Reader &r, YAML::Node n, const QString &chip, const QStringList &chips, int depth = 0)
{
    // An alias puts a node inside another without indentation or brackets, so the depth counted on
    // the text does not bound this walk and it has a limit of its own.
    if (depth > 64) {
        r.error(n.Mark(), QStringLiteral("the plan is nested too deeply"));
        return false;
    }
    const auto pick = [&](YAML::Node v, YAML::Node *into) {
        // An ordinary value stays in place and is searched for values per chip further down.
        if (!per_chip_value(v, chips)) return pick_chip(r, v, chip, chips, depth + 1);
        YAML::Node chosen;
        bool found = false;
        for (auto it = v.begin(); it != v.end() && !found; ++it)
            if (str(it->first).trimmed().toUpper() == chip) {
                chosen = it->second;
                found = true;
            }
        // Replaced only once the map is no longer walked: the replacement takes its data away.
        if (found) {
            *into = chosen;
            // The chosen value may itself contain values per chip, so it is walked too.
            return pick_chip(r, chosen, chip, chips, depth + 1);
        }
        r.error(v.Mark(), QStringLiteral("no value for %1 (the plan names %2)")
                              .arg(chip, chips.join(QStringLiteral(", "))));
        return false;
    };
    bool ok = true;
    if (n.IsMap()) {
        // pick stands before "&& ok", so it runs even after a failure and the remaining gaps are
        // reported as well.
        for (auto it = n.begin(); it != n.end(); ++it) ok = pick(it->second, &it->second) && ok;
    } else if (n.IsSequence()) {
        for (std::size_t i = 0; i < n.size(); ++i) {
            // A YAML::Node is a handle on shared data: assigning through `e` changes the element
            // inside the sequence, not a private copy.
            YAML::Node e = n[i];
            ok = pick(e, &e) && ok;
        }
    }
    return ok;
}

// Declared ahead because parse_mixed calls it and its definition comes later. The unnamed
// namespaces of one source file are the same namespace, so both refer to one function.
ParseResult parse_root(const YAML::Node &root, const QByteArray &text, const QString &folder);

// A plan naming several chips: read once per chip.
ParseResult parse_mixed(const YAML::Node &root, const QByteArray &text, const QString &folder, Reader &r)
{
    ParseResult out;
    const YAML::Node list = root["chips"];
    QStringList chips;
    if (root["chip"])
        r.error(root["chip"].Mark(), QStringLiteral("a plan names either \"chip\" or \"chips\""));
    if (!list.IsSequence() || list.size() == 0) {
        r.error(list.Mark(), QStringLiteral("\"chips\" wants a list of chips, e.g. [TAV3A, TAV5A]"));
    } else {
        for (const auto &c : list) {
            // Capitals make "tav3a" and "TAV3A" the same name, which the duplicate test and the
            // later key comparisons rely on. An entry that is no scalar becomes an empty name.
            const QString name = c.IsScalar() ? str(c).trimmed().toUpper() : QString();
            if (!chip_table::has(name))
                r.error(c.Mark(), QStringLiteral("unknown chip \"%1\" in \"chips\"").arg(str(c)));
            else if (chips.contains(name))
                r.error(c.Mark(), QStringLiteral("%1 named twice in \"chips\"").arg(name));
            else
                chips << name;
        }
    }
    if (!r.errors.isEmpty()) {
        out.errors = r.errors;
        return out;
    }
    for (const QString &chip : chips) {
        // A fresh reading of the text (a copied node tree would lose the places of mistakes).
        YAML::Node one = load_yaml(text, r);
        if (!r.errors.isEmpty() || !one.IsMap()) break;
        // Makes the tree look like a plan for one chip: parse_root does not know the key "chips"
        // and requires "chip".
        one.remove("chips");
        one["chip"] = chip.toStdString();
        if (!pick_chip(r, one, chip, chips)) continue;
        // The whole text goes along, so the variants share the same bytes and therefore the same
        // hash.
        ParseResult variant = parse_root(one, text, folder);
        for (Error e : variant.errors) {
            // A mistake in a part common to the chips comes up once per chip; the prefix tells the
            // copies apart.
            e.message = QStringLiteral("for %1: %2").arg(chip, e.message);
            out.errors.push_back(e);
        }
        out.plan.per_chip.push_back(std::move(variant.plan));
    }
    out.errors = r.errors + out.errors;
    if (out.errors.isEmpty()) {
        // Moved out first, because assigning the first variant to out.plan replaces the per_chip
        // list that holds it. Afterwards the outer plan is a copy of the first chip's plan and
        // also carries the full list.
        std::vector<Plan> variants = std::move(out.plan.per_chip);
        out.plan = variants.front();
        out.plan.per_chip = std::move(variants);
    }
    return out;
}

}  // namespace

// Reads a plan from text; `folder` resolves the relative file names in it. Mistakes come back in
// `errors` with as much of the plan as was read, so the errors have to be looked at before the
// plan is used.
ParseResult parse_plan(const QByteArray &text, const QString &folder)
{
    // Bounded before the YAML parser sees it (see too_large).
    const QString refused = too_large(text);
    if (!refused.isEmpty()) {
        ParseResult out;
        out.errors.push_back(Error{0, 0, refused + QStringLiteral("; nothing of it was read")});
        return out;
    }
    Reader r(folder);
    const YAML::Node root = load_yaml(text, r);
    if (!r.errors.isEmpty() || !r.map(root, QStringLiteral("the plan"))) {
        ParseResult out;
        // Kept although nothing could be read from the text, so that hash() still identifies what
        // was given.
        out.plan.bytes = text;
        out.errors = r.errors;
        return out;
    }
    if (root["chips"]) return parse_mixed(root, text, folder, r);
    return parse_root(root, text, folder);
}

namespace {

// Reads a plan for one chip with a Reader of its own, so that parse_mixed receives the errors of
// each chip separately and can mark them.
ParseResult parse_root(const YAML::Node &root, const QByteArray &text, const QString &folder)
{
    ParseResult out;
    Plan &p = out.plan;
    p.bytes = text;
    Reader r(folder);
    const QString what = QStringLiteral("the plan");
    r.only(root,
           {QStringLiteral("name"), QStringLiteral("version"), QStringLiteral("chip"),
            QStringLiteral("defaults"), QStringLiteral("rx-statistics"), QStringLiteral("steps")},
           what);
    p.name = r.scalar(root, "name", true, what).value_or(QString());
    p.version = r.scalar(root, "version", true, what).value_or(QString());
    p.chip = r.scalar(root, "chip", true, what).value_or(QString());
    if (!p.chip.isEmpty() && !chip_table::has(p.chip)) {
        QStringList chips;
        for (const chip_table::Row &row : chip_table::rows()) chips << row.name;
        r.error(root["chip"].Mark(),
                QStringLiteral("unknown chip \"%1\" (%2)").arg(p.chip, chips.join(QStringLiteral(", "))));
        out.errors = r.errors;
        return out;  // every step's check depends on the chip
    }
    if (const YAML::Node d = root["defaults"]) {
        const QString dw = QStringLiteral("\"defaults\"");
        if (r.map(d, dw)) {
            r.only(d,
                   {QStringLiteral("baud"), QStringLiteral("download-baud"), QStringLiteral("timeout-ms"),
                    QStringLiteral("stop-on-fail")},
                   dw);
            // A missing or refused value keeps the default that Plan starts with.
            p.baud = r.integer(d, "baud", 1200, 4000000, dw).value_or(p.baud);
            p.download_baud = r.integer(d, "download-baud", 9600, 4000000, dw).value_or(p.download_baud);
            p.timeout_ms = r.integer(d, "timeout-ms", 1, 600000, dw).value_or(p.timeout_ms);
            if (const auto s = r.scalar(d, "stop-on-fail", false, dw)) {
                // Compared as text, so other YAML spellings such as "yes" or "True" are refused
                // rather than interpreted.
                if (*s == QLatin1String("true") || *s == QLatin1String("false"))
                    p.stop_on_fail = *s == QLatin1String("true");
                else
                    r.error(d["stop-on-fail"].Mark(),
                            QStringLiteral("stop-on-fail is true or false, not \"%1\"").arg(*s));
            }
        }
    }
    if (const YAML::Node rx = root["rx-statistics"]) read_rx_statistics(r, rx, p.rx_statistics);
    const YAML::Node steps = root["steps"];
    if (!steps || !steps.IsSequence() || steps.size() == 0) {
        r.error(steps ? steps.Mark() : root.Mark(), QStringLiteral("the plan has no list of steps"));
    } else {
        std::set<QString> names;
        // A step that is no map or has no known kind is reported and left out, and reading
        // continues with the next one. The index counts the steps kept so far, starting at 0.
        for (const auto &n : steps) {
            Step s;
            s.index = p.steps.size();
            // The parser's marks start at 0, the stored place at 1, as in Reader::error.
            s.line = n.Mark().line + 1;
            s.column = n.Mark().column + 1;
            if (!r.map(n, QStringLiteral("a step"))) continue;
            const auto kind = r.scalar(n, "kind", true, QStringLiteral("a step"));
            if (!kind) continue;
            const auto k = results::step_kind_from_name(*kind);
            if (!k) {
                r.error(n["kind"].Mark(), QStringLiteral("unknown step kind \"%1\" (%2)")
                                              .arg(*kind, step_kinds().join(QStringLiteral(", "))));
                continue;
            }
            // Must come before read_step, which takes the kind, the reader and the possible limits
            // from the type of the body.
            s.body = body_of(*k);
            s.name = r.scalar(n, "name", false, QStringLiteral("a step")).value_or(*kind);
            // Results are looked up by step name; two alike would mix.
            if (n["name"] && !names.insert(s.name).second)
                r.error(n["name"].Mark(), QStringLiteral("a second step named \"%1\"").arg(s.name));
            read_step(r, n, p, s);
            p.steps.push_back(s);
        }
    }
    out.errors = r.errors;
    return out;
}

}  // namespace

// Finds the plan to run for a chip, without regard to case: the variant in a plan for several
// chips, the plan itself in a plan for one. The pointer leads into this object, so it lasts no
// longer than the plan and its per_chip list; null means the plan does not cover the chip.
const Plan *Plan::for_chip(const QString &c) const
{
    for (const Plan &v : per_chip)
        if (v.chip.compare(c, Qt::CaseInsensitive) == 0) return &v;
    if (per_chip.empty() && chip.compare(c, Qt::CaseInsensitive) == 0) return this;
    return nullptr;
}

QStringList Plan::chips() const
{
    if (per_chip.empty()) return {chip};
    QStringList out;
    for (const Plan &v : per_chip) out << v.chip;
    return out;
}

// Adds the file to parse_plan: relative names in the plan start from the plan's own folder. A file
// that cannot be read gives a single error without a place and an empty plan.
ParseResult load_plan(const QString &path)
{
    ParseResult out;
    QByteArray bytes;
    try {
        // A file over the bound is refused before it is read.
        bytes = safe_file::read_bounded(path, kMaxPlanBytes, QStringLiteral("the plan"));
    } catch (const std::exception &e) {
        out.errors.push_back(Error{0, 0, QString::fromUtf8(e.what())});
        return out;
    }
    out = parse_plan(bytes, QFileInfo(path).absolutePath());
    out.plan.path = path;
    // The variants are copies of their own, and for_chip hands them out, so each needs the path
    // too.
    for (Plan &v : out.plan.per_chip) v.path = path;
    return out;
}

// Lays a station's "rx-statistics" over those of a parsed plan; another key is a mistake, and so
// is an empty text, which is no map. The plan comes back even when there are errors.
ParseResult apply_station_settings(Plan plan, const QByteArray &text)
{
    ParseResult out;
    // Nothing in these settings names a file, so the Reader gets no folder.
    Reader r{QString()};
    const YAML::Node root = load_yaml(text, r);
    if (r.errors.isEmpty() && r.map(root, QStringLiteral("the station settings"))) {
        r.only(root, {QStringLiteral("rx-statistics")}, QStringLiteral("the station settings"));
        if (const YAML::Node rx = root["rx-statistics"]) {
            read_rx_statistics(r, rx, plan.rx_statistics);
            for (Plan &v : plan.per_chip) v.rx_statistics = plan.rx_statistics;
        }
    }
    out.plan = std::move(plan);
    out.errors = r.errors;
    return out;
}

}  // namespace test_plan
