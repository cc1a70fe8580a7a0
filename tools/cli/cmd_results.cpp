// tavrf results (list, show, export) and tavrf report: reading the results database.
#include "cli_common.h"
#include "subcommands.h"

#include "results/report.h"
#include "results/spool.h"
#include "results/store.h"
#include "wifi_auto_test/baselib/safe_file.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <vector>

namespace tavrf {

namespace {

// Two commands over the results database share the code here. results_cmd parses the options and
// passes them to list, show, export_records or flush; report_cmd streams records into an HTML
// report. filter_of turns the options of either into a results::Filter, and the store opened from
// --db applies it. The actions throw on wrong usage or a database error, and the two commands turn
// this into messages and exit codes, so an action called from elsewhere needs the same handlers
// around it.
const char kResultsHelp[] =
    "usage: tavrf results list [FILTERS] [--db URL] [--json]\n"
    "       tavrf results show ID [--db URL] [--json]\n"
    "       tavrf results export --csv|--json [FILTERS] [--db URL] [--out FILE]\n"
    "       tavrf results flush [--db URL] [--spool FILE]\n\n"
    "Looks at the DUT records that test plan runs left in the results database.\n\n"
    "  list     a heading, then one line per record in aligned columns: id, start (UTC),\n"
    "           verdict, plan, MAC, port, station, reason\n"
    "  show     the whole record: steps, measurements with their limits, transcript\n"
    "  export   the whole matching records as CSV (one row per measurement) or JSON\n"
    "  flush    writes the records that tavrf run kept in the spool for this database (it did not\n"
    "           take them then) to it, each exactly once, and takes them out of the spool; the\n"
    "           spool is config/results_spool.sqlite beside tavrf unless --spool names another\n\n"
    "Filters:\n"
    "  --since DATE   records started at or after DATE (YYYY-MM-DD or an ISO date and time;\n"
    "                 local time unless it names its offset or Z)\n"
    "  --mac MAC      records of this DUT (case does not matter)\n"
    "  --plan NAME    records of this plan (the whole name, case does not matter; a name that\n"
    "                 matches no plan is said so on standard error)\n"
    "  --station NAME records of this station\n"
    "  --failed       every record that did not pass (failed, error, aborted)\n"
    "  --verdict V    records of one verdict: passed, failed, error (the station could not\n"
    "                 test the DUT) or aborted\n\n"
    "--db URL: results.sqlite in the working folder when not given; a file path or sqlite:PATH;\n"
    "postgresql://user@host:port/database for a server. The password is never part of the URL:\n"
    "it comes from PGPASSWORD or the password file ~/.pgpass.\n\n"
    "Exit codes: 0 done, 1 failure (no such record, database error, records left in the\n"
    "spool), 2 wrong usage.\n";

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

// Options that take a value and are common to both commands. --failed takes none and is therefore
// passed among the switches at each parse_options call.
const QStringList kFilterOptions = {QStringLiteral("--since"),   QStringLiteral("--mac"),
                                    QStringLiteral("--plan"),    QStringLiteral("--station"),
                                    QStringLiteral("--verdict"), QStringLiteral("--db")};

// A bare date means midnight in local time: "2025-12-06" at two hours ahead of UTC becomes
// 2025-12-05T22:00:00Z. The result is UTC in every case.
QDateTime parse_since(const QString &text)
{
    const QDate day = QDate::fromString(text, Qt::ISODate);
    // The length test keeps a date followed by a time from being cut down to its day; such a text
    // goes on to the full parse below.
    if (day.isValid() && text.size() == 10) return day.startOfDay().toUTC();
    const QDateTime t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid())
        throw UsageError(
            QStringLiteral("--since wants YYYY-MM-DD or an ISO date and time, not \"%1\"").arg(text));
    return t.toUTC();
}

// Options not given leave their field empty or unset, which stands for no restriction. Throws
// UsageError for a bad date or verdict, so it has to run inside the handlers of the calling
// command.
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
        // An unknown name is refused together with the accepted ones, taken from
        // results::verdicts() so that the message follows that list.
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

// Seventeen significant digits are enough to read the same double back: 0.1 is written as
// 0.10000000000000001. NaN becomes an empty text.
QString value_text(double v) { return std::isnan(v) ? QString() : QString::number(v, 'g', 17); }

QString limit_text(const results::Measurement &m)
{
    // The order of the tests matters. An expected text wins over numeric limits, and the pair is
    // tested before the single limits, or a low of -3 with a high of 3 would show as "limit >= -3"
    // alone.
    if (m.expected) return QStringLiteral("expected \"%1\"").arg(*m.expected);
    if (m.low && m.high) return QStringLiteral("limits %1 .. %2").arg(*m.low).arg(*m.high);
    if (m.low) return QStringLiteral("limit >= %1").arg(*m.low);
    if (m.high) return QStringLiteral("limit <= %1").arg(*m.high);
    return QString();
}

// "2025-12-06T05:46:40Z", as QDateTime::toString(Qt::ISODate) writes a UTC time, without its
// time zone machinery (a list runs to tens of thousands of lines). False for times outside the
// years 1 to 9999.
bool append_utc(std::string &out, const QDateTime &t)
{
    // A missing time counts as written, with the same dash that utc() gives. False is kept for
    // years that need the slower way.
    if (!t.isValid()) {
        out += '-';
        return true;
    }
    const qint64 ms = t.toMSecsSinceEpoch();
    // Rounds towards minus infinity, where plain division would round towards zero. One
    // millisecond before 1970 gives -((1 + 999) / 1000) = -1 second, thus 23:59:59 of the day
    // before and not midnight of 1970-01-01.
    qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    // The same rounding for days: second -1 falls on day -1, and the line below gets 86399 as
    // second of the day, never a negative number.
    qint64 days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    const qint64 sod = secs - days * 86400;
    // Days since 1970-01-01 to a civil date (proleptic Gregorian), by 400-year eras.
    days += 719468;
    // The shift above makes the count start at 1 March of year 0, so a leap day is the last day of
    // its year. 2025-12-06 is day 20428, shifted 739896, which gives era 5 and day 9411 of that
    // era.
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 doe = days - era * 146097;
    // Takes the leap days out before dividing by 365: for day 9411 it is (9411 - 6 + 0 - 0) / 365
    // = 25. The result lies between 0 and 399. The next line then gives day 280 of the year,
    // counted from 1 March.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March as 0: (5 * 280 + 2) / 153 = 9. The factor 153 is the length of five
    // months in a row from March on, which repeats the pattern 31, 30, 31, 30, 31.
    const qint64 mp = (5 * doy + 2) / 153;
    // Day of the month: 280 - (153 * 9 + 2) / 5 + 1 = 280 - 275 + 1 = 6. The next line turns month
    // 9 into 12, December.
    const qint64 d = doy - (153 * mp + 2) / 5 + 1;
    const qint64 m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the year that began in March, so they belong to the following
    // calendar year and need the 1 added.
    const qint64 y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    // Four digits are all the fixed layout below has room for. Nothing has been appended yet when
    // this returns.
    if (y < 1 || y > 9999) return false;
    char buf[24];
    // Writes two digits and holds for 0 to 99 only, which the year check above and the ranges of
    // the other fields ensure.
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
    // Second 20800 of the day gives 5 hours, 346 % 60 = 46 minutes and 20800 % 60 = 40 seconds:
    // 05:46:40.
    two(buf + 11, sod / 3600);
    buf[13] = ':';
    two(buf + 14, sod / 60 % 60);
    buf[16] = ':';
    two(buf + 17, sod % 60);
    buf[19] = 'Z';
    // The length is given because the buffer has no terminating zero.
    out.append(buf, 20);
    return true;
}

// `s` in UTF-8; plain ASCII without a detour through a converted copy.
void append_utf8(std::string &out, const QString &s)
{
    const QChar *c = s.constData();
    const int n = s.size();
    // Remembered so that a text found to be non-ASCII half-way can be taken back.
    const size_t at = out.size();
    for (int i = 0; i < n; ++i) {
        const ushort u = c[i].unicode();
        // At the first other character the ASCII part already copied is dropped and the whole text
        // converted at once. Converting only the rest would need a second string for it.
        if (u >= 0x80) {
            out.resize(at);
            out += s.toStdString();
            return;
        }
        out.push_back(char(u));
    }
}

// The lines of `tavrf results list`, made in one pass over the rows: each row's texts are kept
// in UTF-8 as they are read, with the width of each column seen so far; the columns are laid out
// once every row is in (a second query for the widths would cost as much as the list itself).
class ListLines {
public:
    ListLines()
    {
        // Growing by doubling costs page faults and copies that show in a list's time.
        raw_.reserve(size_t(1) << 20);
        rows_.reserve(8192);
    }

    // Appends the eight texts of a record to raw_ back to back, without separators, and notes
    // their lengths in the row. write() walks them by these lengths, so the order here must stay
    // that of its headings.
    void add(const results::RecordSummary &r)
    {
        Row row;
        // An offset and not a pointer: raw_ may move in memory as it grows.
        row.at = raw_.size();
        // The id and the verdict without a QString each: plain ASCII.
        const std::string id = std::to_string(r.id);
        raw_ += id;
        row.bytes[0] = quint32(id.size());
        row.chars[0] = qint32(id.size());
        const size_t at = raw_.size();
        if (!append_utc(raw_, r.started)) {
            // Puts raw_ back to where this column began before the slower text goes in, whatever
            // was appended so far.
            raw_.resize(at);
            append_utf8(raw_, utc(r.started));  // a year outside 1 to 9999
        }
        row.bytes[1] = quint32(raw_.size() - at);
        row.chars[1] = int(raw_.size() - at);
        const char *verdict = verdict_word(r.verdict);
        raw_ += verdict;
        row.bytes[2] = quint32(std::strlen(verdict));
        row.chars[2] = qint32(row.bytes[2]);
        field(row, 3, r.plan_name);
        // The dash keeps the MAC column from looking empty.
        field(row, 4, r.mac.isEmpty() ? QStringLiteral("-") : r.mac);
        field(row, 5, r.port);
        field(row, 6, r.station);
        field(row, 7, r.reason);
        // Stops at seven. The reason is the last column and nothing has to line up after it.
        for (int c = 0; c < 7; ++c) widths_[c] = std::max(widths_[c], row.chars[c]);
        rows_.push_back(row);
    }

    // Writes the heading and the lines to `to`, a piece at a time (no second copy of them all).
    void write(std::ostream &to) const
    {
        static const char *const kHeadings[8] = {"id",  "started", "verdict", "plan",
                                                 "mac", "port",    "station", "reason"};
        int w[7];
        // A column is never narrower than its heading: ids of up to four digits with the widest at
        // 4 give 4, while a list without rows falls back to the headings alone. The paddings below
        // therefore cannot turn negative.
        for (int c = 0; c < 7; ++c) w[c] = std::max(widths_[c], int(std::strlen(kHeadings[c])));
        std::string out;
        const size_t piece = size_t(1) << 16;
        out.reserve(piece + 4096);
        // The heading, then each row: the id right-aligned, the others padded to their column.
        for (int c = 0; c < 8; ++c) {
            const int n = int(std::strlen(kHeadings[c]));
            if (c == 0) out.append(size_t(w[0] - n), ' ');
            out += kHeadings[c];
            if (c < 7) {
                if (c > 0) out.append(size_t(w[c] - n), ' ');
                out += "  ";
            }
        }
        out += '\n';
        for (const Row &row : rows_) {
            // Tested between rows only, so the row being built stays whole in the buffer and can
            // still be trimmed. The buffer may pass 64 KiB by one row, for which the extra 4096
            // bytes are reserved.
            if (out.size() >= piece) {
                to.write(out.data(), std::streamsize(out.size()));
                out.clear();
            }
            // Marks the start of this line; trimming must not go past it into the line break of
            // the row before.
            const size_t start = out.size();
            size_t at = row.at;
            for (int c = 0; c < 8; ++c) {
                if (c == 0) out.append(size_t(w[0] - row.chars[0]), ' ');
                // Bytes say how much to copy, characters how much to pad: "é" takes two bytes but
                // fills one place in its column. Padding by bytes would shift the columns after
                // it.
                out.append(raw_, at, row.bytes[c]);
                at += row.bytes[c];
                if (c < 7) {
                    if (c > 0) out.append(size_t(w[c] - row.chars[c]), ' ');
                    out += "  ";
                }
            }
            // No white space at the end; a line ending in other than ASCII is trimmed as QString
            // trims (a no-break space at the end of a reason).
            size_t end = out.size();
            while (end > start && (out[end - 1] == ' ' || (out[end - 1] >= '\t' && out[end - 1] <= '\r')))
                --end;
            out.resize(end);
            // A last byte of 0x80 or more belongs to a character outside ASCII, which the byte
            // test above cannot judge. Only such lines pay for the conversion to QString and back.
            if (end > start && static_cast<unsigned char>(out[end - 1]) >= 0x80) {
                QString line = QString::fromUtf8(out.data() + start, int(end - start));
                while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
                out.resize(start);
                out += line.toStdString();
            }
            out += '\n';
        }
        // Writes what is left since the last full piece; for a short list this is the only write.
        to.write(out.data(), std::streamsize(out.size()));
    }

private:
    struct Row {
        size_t at = 0;       // where its texts start in raw_
        quint32 bytes[8]{};  // each text's length in UTF-8
        qint32 chars[8]{};   // and in characters (as QString counts them)
    };

    // Gives fixed ASCII words, so that add() can use strlen for the bytes and the characters
    // alike.
    static const char *verdict_word(results::Verdict v)
    {
        switch (v) {
        case results::Verdict::Passed: return "passed";
        case results::Verdict::Failed: return "failed";
        case results::Verdict::Error: return "error";
        case results::Verdict::Aborted: return "aborted";
        case results::Verdict::NotRun: return "not run";
        }
        // Reached only by a value outside the named ones, which is then listed as failed and not
        // as passed.
        return "failed";
    }

    // Length in bytes is measured from what raw_ grew by, length in characters from the QString
    // itself, as the two differ outside ASCII. The row must be the one whose texts are being
    // appended.
    void field(Row &row, int c, const QString &s)
    {
        const size_t at = raw_.size();
        append_utf8(raw_, s);
        row.bytes[c] = quint32(raw_.size() - at);
        row.chars[c] = int(s.size());
    }

    std::string raw_;
    std::vector<Row> rows_;
    // One entry less than there are columns, as the reason at the end of a line is not padded.
    int widths_[7] = {0, 0, 0, 0, 0, 0, 0};
};

// A --plan that matches nothing is said so, with the names there are: a mistyped plan name
// must not pass for a plan without records.
void no_plan_note(results::Store &store, const results::Filter &f, size_t count)
{
    // Returns without another query in the usual cases: something was found, or no plan was asked
    // for.
    if (count || f.plan.isEmpty()) return;
    results::Filter plan_only;
    plan_only.plan = f.plan;
    // Asks again by the plan alone. If this finds records, the name was right and an empty list is
    // a true answer.
    if (!store.list(plan_only).isEmpty()) return;  // the plan is there; the other filters left nothing
    const QStringList names = store.plan_names();
    // Goes to standard error, so the JSON or the lines on standard output stay as they are.
    std::cerr << "tavrf results: no plan is named \"" << f.plan.toStdString() << "\" in "
              << store.url().toStdString()
              << (names.isEmpty() ? std::string(" (it holds no record)")
                                  : " (plans: " + names.join(QStringLiteral(", ")).toStdString() + ")")
              << "\n";
}

int list(const Options &o)
{
    const auto store = results::open_store(o.value(QStringLiteral("--db")), false);
    if (o.has(QStringLiteral("--json"))) {
        const results::Filter filter = filter_of(o);
        const QVector<results::RecordSummary> rows = store->list(filter);
        QJsonArray a;
        for (const auto &r : rows) {
            QJsonObject j;
            // JSON numbers are doubles here, exact for ids up to 2 to the power of 53.
            j["id"] = double(r.id);
            // A missing time is an empty string in JSON, unlike the dash of the text output, and
            // milliseconds are kept.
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
        no_plan_note(*store, filter, size_t(rows.size()));
        return Ok;
    }
    // Lines made as the rows are read, printed once all of them were read (a database error
    // half-way prints nothing but the error).
    const results::Filter filter = filter_of(o);
    ListLines lines;
    size_t count = 0;
    store->for_each_summary(
        filter,
        [&](const results::RecordSummary &r) {
            lines.add(r);
            ++count;
        },
        true);
    // Reached only when the whole query went through; a StoreError leaves this function before a
    // single line is out.
    lines.write(std::cout);
    no_plan_note(*store, filter, count);
    return Ok;
}

int flush(const Options &o)
{
    // The first word is the action itself, so anything beyond one word is too much.
    if (o.positional.size() > 1)
        throw UsageError(QStringLiteral("unexpected \"%1\"").arg(o.positional.at(1)));
    results::RecordKeeper keeper(o.value(QStringLiteral("--db")),
                                 o.value(QStringLiteral("--spool"), results::spool_path_in(config_folder())));
    const std::string spool = keeper.spool_path().toStdString();
    // Without a spool file nothing can be waiting, and the command succeeds before the database is
    // opened.
    if (!QFileInfo::exists(keeper.spool_path())) {
        std::cout << "the spool " << spool << " is empty\n";
        return Ok;
    }
    QString why;
    // A database that cannot be opened is a failure but loses nothing, since no record has been
    // taken out at this point.
    if (!keeper.open(&why))
        return failure(QStringLiteral("results"), why + QStringLiteral("; the records stay in the spool"));
    const results::Flushed f = keeper.flush();
    std::cout << f.written << " record(s) written from the spool " << spool << " to "
              << keeper.store_url().toStdString() << "\n";
    // Records meant for other databases are named, so that none is forgotten there.
    QMap<QString, int> others;
    // Looks at the spool again after the flush, so the counts cover what is waiting now. A key new
    // to the map starts at 0, which makes the first increment give 1.
    results::Spool left(keeper.spool_path(), false);
    for (const results::Spool::Entry &e : left.waiting())
        if (e.store_url != keeper.store_url()) ++others[e.store_url];
    for (auto it = others.cbegin(); it != others.cend(); ++it)
        std::cout << it.value() << " record(s) for " << it.key().toStdString()
                  << " stay in the spool (tavrf results flush --db " << it.key().toStdString() << ")\n";
    // Comes last so that the numbers written and the records for other databases are shown even
    // when the command fails.
    if (f.left)
        return failure(QStringLiteral("results"),
                       QStringLiteral("%1 record(s) stay in the spool: %2").arg(f.left).arg(f.reason));
    return Ok;
}

int show(const Options &o)
{
    // Counts the word "show" too: the action and one id make two.
    if (o.positional.size() != 2) throw UsageError(QStringLiteral("show wants one record id"));
    bool ok = false;
    const qint64 id = o.positional.at(1).toLongLong(&ok);
    // Text that is not a whole number, a number too large for 64 bits and ids of 0 or less are all
    // wrong usage, told apart from a well-formed id that has no record, which gives exit code 1.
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
    // Text is collected in one string and printed at the end in a single write.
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
            // Passing the texts in one arg call matters: they are filled in together, so a "%1"
            // inside a name or a measured text is left as it is. Channel 0 stands for no channel
            // and prints no "@".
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
    // Ends the output with a line break without adding a second one to a transcript that has its
    // own.
    if (!r->transcript.endsWith(QLatin1Char('\n'))) out += "\n";
    std::cout << out;
    return Ok;
}

// Fills the columns of a CSV row that has no step or no measurement, so that every row keeps the
// same number of fields.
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
    // Quotes inside are doubled before the outer pair is added: a"b becomes "a""b". The other way
    // round, the outer ones would be doubled as well.
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QByteArray csv_of(const QVector<results::DutRecord> &records)
{
    // The 28 columns fall into three groups: 13 of the record, 6 of the step and 9 of the
    // measurement. Each row is put together from these groups in this order, so a new column needs
    // a change in the heading, in its group and in the matching blanks() count.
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
        // Made once per record and repeated in front of each of its rows, already quoted. It ends
        // with a comma, which is why add_row puts none before its first field.
        QString head_text;
        for (const QString &f : head) head_text += csv(f) + QLatin1Char(',');
        const auto add_row = [&](const QStringList &fields) {
            QString row = head_text;
            for (int i = 0; i < fields.size(); ++i)
                row += (i ? QStringLiteral(",") : QString()) + csv(fields[i]);
            out += row.toUtf8() + "\r\n";
        };
        // A record without steps still gets one row, with 6 + 9 = 15 empty fields; otherwise an
        // aborted run could be missing from the export altogether.
        if (r.steps.isEmpty()) add_row(blanks(15));
        for (const auto &s : r.steps) {
            const QStringList step = {
                QString::number(s.index),         s.name,   s.kind,
                results::verdict_name(s.outcome), s.reason, QString::number(s.duration_ms)};
            // The same for a step that measured nothing: its own six fields and nine empty ones.
            if (s.measurements.isEmpty()) add_row(step + blanks(9));
            // Limits that are not set and channel 0 become empty fields, so a limit of 0 can be
            // told from no limit.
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
    // Equal means both or neither, and exactly one format is wanted.
    if (as_csv == o.has(QStringLiteral("--json")))
        throw UsageError(QStringLiteral("export wants --csv or --json"));
    // At least one word is present, the action that led here, so a count other than one means a
    // second word exists and at(1) is valid.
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
        // The note goes to standard error, as standard output is reserved for exported data.
        std::cerr << records.size() << " records written to "
                  << o.value(QStringLiteral("--out")).toStdString() << "\n";
    } else {
        // Written by length and unchanged, which keeps the CRLF line ends as csv_of made them
        // where the stream does not translate.
        std::cout.write(bytes.constData(), bytes.size());
    }
    return Ok;
}

}  // namespace

int results_cmd(const QStringList &args)
{
    Options o;
    try {
        o = parse_options(args,
                          kFilterOptions + QStringList{QStringLiteral("--out"), QStringLiteral("--spool")},
                          {QStringLiteral("--failed"), QStringLiteral("--csv")});
        if (o.has(QStringLiteral("--help"))) {
            print_help(kResultsHelp);
            return Ok;
        }
        // value(0) gives an empty text when no word was typed, where at(0) would be out of range.
        // The empty action is then answered with the list of choices.
        const QString action = o.positional.value(0);
        if (action == QLatin1String("list")) {
            // Checked here because list() does not look at the words; the other three actions
            // check their own.
            if (o.positional.size() > 1)
                throw UsageError(QStringLiteral("unexpected \"%1\"").arg(o.positional.at(1)));
            return list(o);
        }
        if (action == QLatin1String("show")) return show(o);
        if (action == QLatin1String("export")) return export_records(o);
        if (action == QLatin1String("flush")) return flush(o);
        throw UsageError(
            action.isEmpty()
                ? QStringLiteral("list, show, export or flush?")
                : QStringLiteral("unknown action \"%1\" (list, show, export or flush)").arg(action));
    } catch (const UsageError &e) {
        return usage_error(QStringLiteral("results"), QString::fromStdString(e.what()));
    } catch (const results::StoreError &e) {
        // Database errors end in exit code 1, apart from the usage errors above with 2.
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
        // Tells the collecting pass from the repeating one. Each call of the source below is one
        // pass.
        bool first_pass = true;
        // Keeps the database's own message, since write_report reports a failure through its
        // result and not with the original exception.
        QString store_failure;
        // Captures the store, the filter and the pass state by reference, so it can be called only
        // while this function is running.
        const results::RecordSource source =
            [&](const std::function<void(const results::DutRecord &)> &visit) {
                try {
                    store->for_each_record(filter, [&](const results::DutRecord &r) {
                        if (first_pass) {
                            ids.append(r.id);
                        } else if (!std::binary_search(ids.cbegin(), ids.cend(), r.id)) {
                            // Skips a record that the first pass did not meet. The binary search
                            // relies on ids being in ascending order, and so on the order in which
                            // the first pass received the records.
                            return;
                        }
                        visit(r);
                    });
                } catch (const results::StoreError &e) {
                    store_failure = QString::fromStdString(e.what());
                    // Passed on after the message is kept, so the report is not built from half of
                    // the records.
                    throw;
                }
                // Changed only after a pass that ran to its end; a pass broken off by an exception
                // leaves it as it was.
                first_pass = false;
            };
        results::ReportOptions options;
        // Set only when given, so the default title of ReportOptions stays in force otherwise.
        if (o.has(QStringLiteral("--title"))) options.title = o.value(QStringLiteral("--title"));
        options.all_measurements = o.has(QStringLiteral("--all-measurements"));
        const report::Result r = results::write_report(source, out, options);
        // The kept database message is preferred over the reason from write_report, as it names
        // the actual cause.
        if (!r) return failure(QStringLiteral("report"), store_failure.isEmpty() ? r.reason : store_failure);
        // The ids of the first pass are the records the report covers, so their number is the
        // count to show.
        std::cout << "report of " << ids.size() << " records written to " << out.toStdString() << "\n";
        return Ok;
    } catch (const UsageError &e) {
        return usage_error(QStringLiteral("report"), QString::fromStdString(e.what()));
    } catch (const results::StoreError &e) {
        return failure(QStringLiteral("report"), QString::fromStdString(e.what()));
    }
}

}  // namespace tavrf
