// tavrf results (list, show, export) and tavrf report: reading the results database.
#include "cli_common.h"
#include "subcommands.h"

#include "results/report.h"
#include "results/store.h"
#include "wifi_auto_test/baselib/safe_file.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace tavrf {

namespace {

const char kResultsHelp[] =
    "usage: tavrf results list [FILTERS] [--db URL] [--json]\n"
    "       tavrf results show ID [--db URL] [--json]\n"
    "       tavrf results export --csv|--json [FILTERS] [--db URL] [--out FILE]\n\n"
    "Looks at the DUT records that test plan runs left in the results database.\n\n"
    "  list     one line per record: id, start (UTC), verdict, plan, MAC, port, station, reason\n"
    "  show     the whole record: steps, measurements with their limits, transcript\n"
    "  export   the whole matching records as CSV (one row per measurement) or JSON\n\n"
    "Filters:\n"
    "  --since DATE   records started at or after DATE (YYYY-MM-DD or an ISO date and time;\n"
    "                 local time unless it names its offset or Z)\n"
    "  --mac MAC      records of this DUT (case does not matter)\n"
    "  --plan NAME    records of this plan\n"
    "  --station NAME records of this station\n"
    "  --failed       every record that did not pass (failed, error, aborted)\n"
    "  --verdict V    records of one verdict: passed, failed, error (the station could not\n"
    "                 test the DUT) or aborted\n\n"
    "--db URL: results.sqlite in the working folder when not given; a file path or sqlite:PATH;\n"
    "postgresql://user@host:port/database for a server. The password is never part of the URL:\n"
    "it comes from PGPASSWORD or the password file ~/.pgpass.\n\n"
    "Exit codes: 0 done, 1 failure (no such record, database error), 2 wrong usage.\n";

const char kReportHelp[] =
    "usage: tavrf report --out FILE.html [FILTERS] [--db URL] [--title TEXT] [--all-measurements]\n\n"
    "Writes one self-contained HTML file over the matching records, the report of a line:\n"
    "  - a summary: runs by verdict; boards (one per MAC) with the first-pass yield (boards that\n"
    "    passed their first run) and the final yield (boards that passed their last run); runs\n"
    "    the station could not test (error) and aborted runs count against no board;\n"
    "  - every limited measurement of an RX sweep against channel: a line per DUT, or the median\n"
    "    and the spread over more than 40 DUTs; limits dashed, points outside them ringed;\n"
    "  - the distribution of every limited measurement (single-channel ones too) with its limits;\n"
    "  - a line per run and the details of the runs that did not pass (of every run in a report\n"
    "    of 50 runs or fewer).\n"
    "Filters and --db as for tavrf results (tavrf results --help).\n\n"
    "  --all-measurements  also plot the sweep measurements without limits (counters)\n\n"
    "Exit codes: 0 written, 1 failure, 2 wrong usage.\n";

const QStringList kFilterOptions = {QStringLiteral("--since"),   QStringLiteral("--mac"),
                                    QStringLiteral("--plan"),    QStringLiteral("--station"),
                                    QStringLiteral("--verdict"), QStringLiteral("--db")};

QDateTime parse_since(const QString &text)
{
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid() && text.size() == 10) return day.startOfDay().toUTC();
    const QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        throw UsageError(
            QStringLiteral("--since wants YYYY-MM-DD or an ISO date and time, not \"%1\"").arg(text));
    return t.toUTC();
}

results::Filter filter_of(const Options &o)
{
    results::Filter f;
    if (o.has(QStringLiteral("--since"))) f.since = parse_since(o.value(QStringLiteral("--since")));
    f.mac = o.value(QStringLiteral("--mac"));
    f.plan = o.value(QStringLiteral("--plan"));
    f.station = o.value(QStringLiteral("--station"));
    f.failed_only = o.has(QStringLiteral("--failed"));
    if (o.has(QStringLiteral("--verdict"))) {
        const QString v = o.value(QStringLiteral("--verdict"));
        f.verdict = results::verdict_from_name(v);
        if (!f.verdict) {
            QStringList names;
            for (const results::Verdict k : results::verdicts()) names << results::verdict_name(k);
            throw UsageError(QStringLiteral("--verdict is one of %1, not \"%2\"")
                                 .arg(names.join(QStringLiteral(", ")), v));
        }
    }
    return f;
}

QString utc(const QDateTime &t)
{
    return t.isValid() ? t.toUTC().toString(Qt::ISODate) : QStringLiteral("-");
}

std::string line(const QString &s) { return s.toStdString() + "\n"; }

QString value_text(double v) { return std::isnan(v) ? QString() : QString::number(v, 'g', 17); }

QString limit_text(const results::Measurement &m)
{
    if (m.expected) return QStringLiteral("expected \"%1\"").arg(*m.expected);
    if (m.low && m.high) return QStringLiteral("limits %1 .. %2").arg(*m.low).arg(*m.high);
    if (m.low) return QStringLiteral("limit >= %1").arg(*m.low);
    if (m.high) return QStringLiteral("limit <= %1").arg(*m.high);
    return QString();
}

// A list line the slow way, with QString's padding and trimming (the reference the fast way
// below must match).
std::string list_line(const results::RecordSummary &r)
{
    return line(QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8")
                    .arg(QString::number(r.id).rightJustified(6), utc(r.started),
                         results::verdict_name(r.verdict).leftJustified(7), r.plan_name.leftJustified(16),
                         (r.mac.isEmpty() ? QStringLiteral("-") : r.mac).leftJustified(17),
                         r.port.leftJustified(12), r.station.leftJustified(10), r.reason)
                    .trimmed());
}

// "2025-12-06T05:46:40Z", as QDateTime::toString(Qt::ISODate) writes a UTC time, without its
// time zone machinery (a list runs to tens of thousands of lines). False for times outside the
// years 1 to 9999.
bool append_utc(std::string &out, const QDateTime &t)
{
    if (!t.isValid()) {
        out += '-';
        return true;
    }
    const qint64 ms = t.toMSecsSinceEpoch();
    qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    qint64 days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    const qint64 sod = secs - days * 86400;
    // Days since 1970-01-01 to a civil date (proleptic Gregorian), by 400-year eras.
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 doe = days - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const qint64 d = doy - (153 * mp + 2) / 5 + 1;
    const qint64 m = mp < 10 ? mp + 3 : mp - 9;
    const qint64 y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    if (y < 1 || y > 9999) return false;
    char buf[24];
    const auto two = [](char *p, qint64 v) {
        p[0] = char('0' + v / 10);
        p[1] = char('0' + v % 10);
    };
    two(buf, y / 100);
    two(buf + 2, y % 100);
    buf[4] = '-';
    two(buf + 5, m);
    buf[7] = '-';
    two(buf + 8, d);
    buf[10] = 'T';
    two(buf + 11, sod / 3600);
    buf[13] = ':';
    two(buf + 14, sod / 60 % 60);
    buf[16] = ':';
    two(buf + 17, sod % 60);
    buf[19] = 'Z';
    out.append(buf, 20);
    return true;
}

// `s` in UTF-8; plain ASCII without a detour through a converted copy.
void append_utf8(std::string &out, const QString &s)
{
    const QChar *c = s.constData();
    const int n = s.size();
    const size_t at = out.size();
    for (int i = 0; i < n; ++i) {
        const ushort u = c[i].unicode();
        if (u >= 0x80) {
            out.resize(at);
            out += s.toStdString();
            return;
        }
        out.push_back(char(u));
    }
}

// `s` and spaces up to `width` characters (counted as QString counts them).
void append_padded(std::string &out, const QString &s, int width)
{
    append_utf8(out, s);
    if (s.size() < width) out.append(size_t(width - s.size()), ' ');
}

// One line of `tavrf results list`, built in UTF-8 directly. Lines whose end is not plain
// ASCII (a reason ending in some other space) are left to the slow way, which trims as
// QString does.
void append_list_line(std::string &out, const results::RecordSummary &r)
{
    const size_t start = out.size();
    const QString id = QString::number(r.id);
    if (id.size() < 6) out.append(size_t(6 - id.size()), ' ');
    append_utf8(out, id);
    out += "  ";
    if (!append_utc(out, r.started)) {
        out.resize(start);
        out += list_line(r);
        return;
    }
    out += "  ";
    append_padded(out, results::verdict_name(r.verdict), 7);
    out += "  ";
    append_padded(out, r.plan_name, 16);
    out += "  ";
    append_padded(out, r.mac.isEmpty() ? QStringLiteral("-") : r.mac, 17);
    out += "  ";
    append_padded(out, r.port, 12);
    out += "  ";
    append_padded(out, r.station, 10);
    out += "  ";
    append_utf8(out, r.reason);
    // trimmed(): the id's padding in front, white space at the end.
    const size_t lead = out.find_first_not_of(' ', start);
    out.erase(start, lead - start);
    size_t end = out.size();
    while (end > start && (out[end - 1] == ' ' || (out[end - 1] >= '\t' && out[end - 1] <= '\r'))) --end;
    out.resize(end);
    if (end > start && static_cast<unsigned char>(out[end - 1]) >= 0x80) {
        out.resize(start);
        out += list_line(r);
        return;
    }
    out += '\n';
}

int list(const Options &o)
{
    const auto store = results::open_store(o.value(QStringLiteral("--db")), false);
    if (o.has(QStringLiteral("--json"))) {
        const QVector<results::RecordSummary> rows = store->list(filter_of(o));
        QJsonArray a;
        for (const auto &r : rows) {
            QJsonObject j;
            j["id"] = double(r.id);
            j["started"] = r.started.isValid() ? r.started.toUTC().toString(Qt::ISODateWithMs) : QString();
            j["finished"] = r.finished.isValid() ? r.finished.toUTC().toString(Qt::ISODateWithMs) : QString();
            j["verdict"] = results::verdict_name(r.verdict);
            j["plan"] = r.plan_name;
            j["plan_version"] = r.plan_version;
            j["mac"] = r.mac;
            j["port"] = r.port;
            j["chip"] = r.chip;
            j["station"] = r.station;
            j["reason"] = r.reason;
            a.append(j);
        }
        std::cout << QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString() << "\n";
        return Ok;
    }
    // Lines made as the rows are read, printed once all of them were read (a database error
    // half-way prints nothing but the error).
    std::string out;
    out.reserve(size_t(1) << 20);
    store->for_each_summary(
        filter_of(o), [&out](const results::RecordSummary &r) { append_list_line(out, r); }, true);
    std::cout << out;
    return Ok;
}

int show(const Options &o)
{
    if (o.positional.size() != 2) throw UsageError(QStringLiteral("show wants one record id"));
    bool ok = false;
    const qint64 id = o.positional.at(1).toLongLong(&ok);
    if (!ok || id <= 0) throw UsageError(QStringLiteral("\"%1\" is not a record id").arg(o.positional.at(1)));
    const auto store = results::open_store(o.value(QStringLiteral("--db")), false);
    const auto r = store->get(id);
    if (!r)
        return failure(QStringLiteral("results"),
                       QStringLiteral("no record %1 in %2").arg(id).arg(store->url()));
    if (o.has(QStringLiteral("--json"))) {
        std::cout << QJsonDocument(results::to_json(*r)).toJson(QJsonDocument::Indented).toStdString();
        return Ok;
    }
    std::string out;
    out +=
        line(QStringLiteral("record %1: %2%3")
                 .arg(QString::number(r->id), results::verdict_name(r->verdict),
                      r->reason.isEmpty() ? QString() : QStringLiteral(" (") + r->reason + QLatin1Char(')')));
    out +=
        line(QStringLiteral("plan:     %1 %2 (sha256 %3)").arg(r->plan_name, r->plan_version, r->plan_hash));
    out += line(QStringLiteral("station:  %1, tavrf %2").arg(r->station, r->tool_version));
    out += line(QStringLiteral("DUT:      %1 on %2, MAC %3")
                    .arg(r->chip, r->port, r->mac.isEmpty() ? QStringLiteral("-") : r->mac));
    out += line(QStringLiteral("started:  %1").arg(utc(r->started)));
    out += line(QStringLiteral("finished: %1").arg(utc(r->finished)));
    out += line(QStringLiteral("steps:"));
    for (const auto &s : r->steps) {
        out += line(QStringLiteral("  %1 %2 (%3): %4, %5 ms%6")
                        .arg(QString::number(s.index), s.name, s.kind, results::verdict_name(s.outcome),
                             QString::number(s.duration_ms),
                             s.reason.isEmpty() ? QString() : QStringLiteral(", ") + s.reason));
        for (const auto &m : s.measurements) {
            out += line(
                QStringLiteral("      %1%2 = %3%4  %5%6")
                    .arg(m.name, m.channel ? QStringLiteral(" @%1").arg(m.channel) : QString(), m.text,
                         m.unit.isEmpty() ? QString() : QLatin1Char(' ') + m.unit,
                         m.passed ? QStringLiteral("ok") : QStringLiteral("FAIL"),
                         limit_text(m).isEmpty() ? QString() : QStringLiteral("  (") + limit_text(m) + ')'));
        }
    }
    out += line(QStringLiteral("transcript:"));
    out += r->transcript.toStdString();
    if (!r->transcript.endsWith(QLatin1Char('\n'))) out += "\n";
    std::cout << out;
    return Ok;
}

QStringList blanks(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i) out << QString();
    return out;
}

// A CSV field: quoted when it holds a separator, a quote or a line break.
QString csv(const QString &s)
{
    if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')) &&
        !s.contains(QLatin1Char('\r')))
        return s;
    QString q = s;
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QByteArray csv_of(const QVector<results::DutRecord> &records)
{
    QByteArray out =
        "record_id,started,finished,station,plan,plan_version,plan_hash,tool_version,port,chip,mac,"
        "verdict,record_reason,step_index,step,kind,outcome,step_reason,duration_ms,measurement,unit,"
        "channel,value,text,low,high,expected,passed\r\n";
    for (const auto &r : records) {
        const QStringList head = {QString::number(r.id),
                                  utc(r.started),
                                  utc(r.finished),
                                  r.station,
                                  r.plan_name,
                                  r.plan_version,
                                  r.plan_hash,
                                  r.tool_version,
                                  r.port,
                                  r.chip,
                                  r.mac,
                                  results::verdict_name(r.verdict),
                                  r.reason};
        QString head_text;
        for (const QString &f : head) head_text += csv(f) + QLatin1Char(',');
        const auto add_row = [&](const QStringList &fields) {
            QString row = head_text;
            for (int i = 0; i < fields.size(); ++i)
                row += (i ? QStringLiteral(",") : QString()) + csv(fields[i]);
            out += row.toUtf8() + "\r\n";
        };
        if (r.steps.isEmpty()) add_row(blanks(15));
        for (const auto &s : r.steps) {
            const QStringList step = {
                QString::number(s.index),         s.name,   s.kind,
                results::verdict_name(s.outcome), s.reason, QString::number(s.duration_ms)};
            if (s.measurements.isEmpty()) add_row(step + blanks(9));
            for (const auto &m : s.measurements)
                add_row(step +
                        QStringList{m.name, m.unit, m.channel ? QString::number(m.channel) : QString(),
                                    value_text(m.value), m.text, m.low ? value_text(*m.low) : QString(),
                                    m.high ? value_text(*m.high) : QString(), m.expected.value_or(QString()),
                                    m.passed ? QStringLiteral("1") : QStringLiteral("0")});
        }
    }
    return out;
}

int export_records(const Options &o)
{
    const bool as_csv = o.has(QStringLiteral("--csv"));
    if (as_csv == o.has(QStringLiteral("--json")))
        throw UsageError(QStringLiteral("export wants --csv or --json"));
    if (o.positional.size() != 1)
        throw UsageError(QStringLiteral("unexpected \"%1\"").arg(o.positional.at(1)));
    const auto store = results::open_store(o.value(QStringLiteral("--db")), false);
    const QVector<results::DutRecord> records = store->records(filter_of(o));
    QByteArray bytes;
    if (as_csv) {
        bytes = csv_of(records);
    } else {
        QJsonArray a;
        for (const auto &r : records) a.append(results::to_json(r));
        bytes = QJsonDocument(a).toJson(QJsonDocument::Indented);
    }
    if (o.has(QStringLiteral("--out"))) {
        safe_file::write_file(o.value(QStringLiteral("--out")), bytes);
        std::cerr << records.size() << " records written to "
                  << o.value(QStringLiteral("--out")).toStdString() << "\n";
    } else {
        std::cout.write(bytes.constData(), bytes.size());
    }
    return Ok;
}

}  // namespace

int results_cmd(const QStringList &args)
{
    Options o;
    try {
        o = parse_options(args, kFilterOptions + QStringList{QStringLiteral("--out")},
                          {QStringLiteral("--failed"), QStringLiteral("--csv")});
        if (o.has(QStringLiteral("--help"))) {
            print_help(kResultsHelp);
            return Ok;
        }
        const QString action = o.positional.value(0);
        if (action == QLatin1String("list")) {
            if (o.positional.size() > 1)
                throw UsageError(QStringLiteral("unexpected \"%1\"").arg(o.positional.at(1)));
            return list(o);
        }
        if (action == QLatin1String("show")) return show(o);
        if (action == QLatin1String("export")) return export_records(o);
        throw UsageError(action.isEmpty()
                             ? QStringLiteral("list, show or export?")
                             : QStringLiteral("unknown action \"%1\" (list, show or export)").arg(action));
    } catch (const UsageError &e) {
        return usage_error(QStringLiteral("results"), QString::fromStdString(e.what()));
    } catch (const results::StoreError &e) {
        return failure(QStringLiteral("results"), QString::fromStdString(e.what()));
    } catch (const safe_file::Error &e) {
        return failure(QStringLiteral("results"), e.text());
    }
}

int report_cmd(const QStringList &args)
{
    Options o;
    try {
        o = parse_options(args,
                          kFilterOptions + QStringList{QStringLiteral("--out"), QStringLiteral("--title")},
                          {QStringLiteral("--failed"), QStringLiteral("--all-measurements")});
        if (o.has(QStringLiteral("--help"))) {
            print_help(kReportHelp);
            return Ok;
        }
        if (!o.positional.isEmpty())
            throw UsageError(QStringLiteral("unexpected \"%1\"").arg(o.positional.first()));
        const QString out =
            safe_file::with_suffix(o.required(QStringLiteral("--out")), QStringLiteral("html"));
        const auto store = results::open_store(o.value(QStringLiteral("--db")), false);
        const results::Filter filter = filter_of(o);
        // The records are streamed from the database, twice (the report's figures, then its
        // tables). The second pass takes exactly the records of the first: one another station
        // wrote in between is left out, not shown in the tables without being in the summary.
        QVector<qint64> ids;
        bool first_pass = true;
        QString store_failure;
        const results::RecordSource source =
            [&](const std::function<void(const results::DutRecord &)> &visit) {
                try {
                    store->for_each_record(filter, [&](const results::DutRecord &r) {
                        if (first_pass) {
                            ids.append(r.id);
                        } else if (!std::binary_search(ids.cbegin(), ids.cend(), r.id)) {
                            return;
                        }
                        visit(r);
                    });
                } catch (const results::StoreError &e) {
                    store_failure = QString::fromStdString(e.what());
                    throw;
                }
                first_pass = false;
            };
        results::ReportOptions options;
        if (o.has(QStringLiteral("--title"))) options.title = o.value(QStringLiteral("--title"));
        options.all_measurements = o.has(QStringLiteral("--all-measurements"));
        const report::Result r = results::write_report(source, out, options);
        if (!r) return failure(QStringLiteral("report"), store_failure.isEmpty() ? r.reason : store_failure);
        std::cout << "report of " << ids.size() << " records written to " << out.toStdString() << "\n";
        return Ok;
    } catch (const UsageError &e) {
        return usage_error(QStringLiteral("report"), QString::fromStdString(e.what()));
    } catch (const results::StoreError &e) {
        return failure(QStringLiteral("report"), QString::fromStdString(e.what()));
    }
}

}  // namespace tavrf
