/*
 * Turns a station's YAML file into a LoadResult that holds the configuration together with a list
 * of mistakes, each tied to a line. load_station reads the text and parse_station checks its shape
 * through a Parser that writes into the same LoadResult; a shape without errors goes on to the
 * checks of the plan, the password file and the store. Mistakes in the file are collected rather
 * than thrown, so one load can report several, and a setting whose value is refused keeps its
 * default. The password has to be in the environment before the store is opened, which fixes the
 * order of the last two checks.
 */
#include "station/station_file.h"

#include "catalogue/chip_classification.h"
#include "results/store.h"
#include "wifi_auto_test/baselib/safe_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <yaml-cpp/yaml.h>

#include <set>
#include <stdexcept>

namespace station {

QString ConfigError::text(const QString &file) const
{
    return QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(message);
}

namespace {

// yaml-cpp counts lines from 0 and gives -1 to a node without a position. A node on the third line
// (2) therefore gives 3, and one without a position gives 0, which ConfigError uses for the file
// as a whole.
int line_of(const YAML::Node &n) { return n.Mark().line >= 0 ? n.Mark().line + 1 : 0; }

// Throws for a list or a map. parse_station catches YAML exceptions around the load alone, so
// callers make sure that the node is a scalar before they come here.
QString text_of(const YAML::Node &n) { return QString::fromStdString(n.as<std::string>()); }

// Works on the caller's LoadResult by reference: values go straight into its config and mistakes
// into its errors, so the result must outlive the parser.
class Parser {
public:
    Parser(LoadResult &r, const QString &folder) : r_(r), folder_(folder) {}

    void error(const YAML::Node &n, const QString &message) { r_.errors.push_back({line_of(n), message}); }

    // False means that the error is already recorded and the caller just stops using the node. A
    // text of blanks counts as empty, but the value is not changed here, so trimming is left to
    // the caller.
    bool scalar(const YAML::Node &n, const QString &what)
    {
        if (n.IsScalar() && !text_of(n).trimmed().isEmpty()) return true;
        error(n, QStringLiteral("%1 must be a non-empty text").arg(what));
        return false;
    }

    // A scalar that yaml-cpp cannot convert throws; the empty handler lets it fall through to the
    // same message as a list or a map. On failure out is untouched, so the option keeps its
    // default.
    bool boolean(const YAML::Node &n, const QString &what, bool &out)
    {
        try {
            if (n.IsScalar()) {
                out = n.as<bool>();
                return true;
            }
        } catch (const YAML::Exception &) {
        }
        error(n, QStringLiteral("%1 must be true or false").arg(what));
        return false;
    }

    // An absolute path passes through unchanged. A relative one is joined to the folder without
    // being cleaned: "../plans/a.yaml" in /srv/st becomes /srv/st/../plans/a.yaml.
    QString path(const YAML::Node &n) { return QDir(folder_).absoluteFilePath(text_of(n).trimmed()); }

    // Every key of `map` must be one of `known`; a password key gets its own reason.
    void keys(const YAML::Node &map, const std::set<std::string> &known, const QString &where)
    {
        for (const auto &kv : map) {
            // A key that is itself a list or a map has no text; it is treated as an empty name and
            // so reported as unknown instead of throwing.
            const std::string key = kv.first.IsScalar() ? kv.first.as<std::string>() : std::string();
            if (known.count(key)) continue;
            if (key == "password")
                error(kv.first, QStringLiteral("a password is never written in the station file: give "
                                               "it in PGPASSWORD or a password-file only its owner reads"));
            else
                error(kv.first,
                      QStringLiteral("unknown key \"%1\" in %2").arg(QString::fromStdString(key), where));
        }
    }

    void store(const YAML::Node &n)
    {
        // Recorded before any check, because load_station puts password and open errors on this
        // line later. It stays 0 when the file has no store key.
        r_.config.store_line = line_of(n);
        if (n.IsScalar()) {
            if (!scalar(n, QStringLiteral("store"))) return;
            const QString v = text_of(n).trimmed();
            // Without this test a bare URL would be taken for a file name and resolved against the
            // folder. An SQLite file whose relative name begins with "postgres" is refused here
            // too and has to be written in the {sqlite: FILE} form.
            if (v.startsWith(QLatin1String("postgres"))) {
                error(n, QStringLiteral("a PostgreSQL store is written as {postgresql: URL}"));
                return;
            }
            r_.config.store_url = QStringLiteral("sqlite:") + path(n);
            return;
        }
        if (!n.IsMap()) {
            error(n, QStringLiteral("store must be an SQLite file or {sqlite: FILE} or {postgresql: URL}"));
            return;
        }
        keys(n, {"sqlite", "postgresql", "password-file"}, QStringLiteral("store"));
        const YAML::Node sqlite = n["sqlite"], pg = n["postgresql"], pw = n["password-file"];
        // The two are equal when both keys are given and when neither is, so one test covers both
        // mistakes.
        if (bool(sqlite) == bool(pg)) {
            error(n, QStringLiteral("store names either sqlite or postgresql"));
            return;
        }
        if (sqlite) {
            if (scalar(sqlite, QStringLiteral("store sqlite")))
                r_.config.store_url = QStringLiteral("sqlite:") + path(sqlite);
            // Checked even when the sqlite value was refused, so both mistakes show up in one
            // load.
            if (pw) error(pw, QStringLiteral("an SQLite store has no password"));
            return;
        }
        if (!scalar(pg, QStringLiteral("store postgresql"))) return;
        const QString url = text_of(pg).trimmed();
        if (!url.startsWith(QLatin1String("postgresql://")) &&
            !url.startsWith(QLatin1String("postgres://"))) {
            error(pg, QStringLiteral("store postgresql must be a postgresql:// URL"));
            return;
        }
        // Called for its exception alone: the canonical form is dropped and the URL is kept as
        // written.
        try {
            // Refuses a URL with a password in it.
            results::canonical_store_url(url);
        } catch (const results::StoreError &e) {
            error(pg, QString::fromUtf8(e.what()));
            return;
        }
        r_.config.store_url = url;
        // Reached after the URL has been accepted, so a password file is not recorded for a
        // refused store.
        if (pw && scalar(pw, QStringLiteral("password-file"))) r_.config.password_file = path(pw);
    }

    void read_slots(const YAML::Node &n)
    {
        if (!n.IsSequence() || n.size() == 0) {
            error(n, QStringLiteral("slots must be a list of at least one slot"));
            return;
        }
        // A list that is too long is refused as a whole, before any slot is read, so it gives one
        // message and not one per extra slot.
        if (n.size() > size_t(kMaxSlots)) {
            error(n, QStringLiteral("a station has at most %1 slots").arg(kMaxSlots));
            return;
        }
        // Maps each accepted port to its line, so that a duplicate can name the earlier slot.
        QMap<QString, int> seen;
        for (const YAML::Node &s : n) {
            SlotConfig slot;
            slot.line = line_of(s);
            // Declared inside the loop so that each slot starts with a fresh node: assigning to a
            // yaml-cpp node that already refers to something rebinds it instead of merely
            // replacing a local value.
            YAML::Node port;
            if (s.IsScalar()) {
                port = s;
            } else if (s.IsMap()) {
                keys(s, {"port", "tester-rf-port"}, QStringLiteral("a slot"));
                port = s["port"];
                if (const YAML::Node rf = s["tester-rf-port"]) {
                    try {
                        const int v = rf.as<int>();
                        // Throws the type that a failed conversion throws, so 65 and "two" end in
                        // the same message. The slot is still read on without an RF port, which
                        // lets a mistake in its port be reported as well; the recorded error keeps
                        // the station from starting.
                        if (v < 1 || v > 64) throw YAML::Exception(rf.Mark(), "range");
                        slot.tester_rf_port = v;
                    } catch (const YAML::Exception &) {
                        error(rf, QStringLiteral("tester-rf-port must be a whole number from 1 to 64"));
                    }
                }
                if (!port) {
                    error(s, QStringLiteral("a slot needs a port"));
                    continue;
                }
            } else {
                error(s, QStringLiteral("a slot is a port or {port: PORT, tester-rf-port: N}"));
                continue;
            }
            if (!scalar(port, QStringLiteral("port"))) continue;
            slot.port = text_of(port).trimmed();
            // Ports are compared as trimmed text, so two spellings of one device count as
            // different ports.
            if (seen.contains(slot.port)) {
                error(port, QStringLiteral("the port %1 is already the slot of line %2")
                                .arg(slot.port)
                                .arg(seen.value(slot.port)));
                continue;
            }
            seen.insert(slot.port, line_of(port));
            r_.config.slot_list.push_back(slot);
        }
    }

    void options(const YAML::Node &n)
    {
        if (!n.IsMap()) {
            error(n, QStringLiteral("options must be a map"));
            return;
        }
        keys(n, {"auto-start", "serial-pattern"}, QStringLiteral("options"));
        // A wrong auto-start does not end the method, so the pattern below is still checked.
        if (const YAML::Node a = n["auto-start"])
            boolean(a, QStringLiteral("auto-start"), r_.config.auto_start);
        if (const YAML::Node p = n["serial-pattern"]) {
            if (!scalar(p, QStringLiteral("serial-pattern"))) return;
            // Compiled here just to find mistakes; the configuration keeps the text. It is not
            // trimmed, since blanks can be part of a pattern.
            const QRegularExpression rx(text_of(p));
            if (!rx.isValid()) {
                error(p, QStringLiteral("serial-pattern is no regular expression: %1").arg(rx.errorString()));
                return;
            }
            r_.config.serial_pattern = text_of(p);
        }
    }

private:
    LoadResult &r_;
    QString folder_;
};

}  // namespace

// Stops early in two cases, text that is not YAML and a root that is no map, because then there
// are no keys to check. Otherwise every section is looked at and all their mistakes end up in one
// list.
LoadResult parse_station(const QByteArray &text, const QString &folder)
{
    LoadResult r;
    Parser p(r, folder);
    YAML::Node root;
    try {
        root = YAML::Load(text.toStdString());
    } catch (const YAML::Exception &e) {
        r.errors.push_back({e.mark.line >= 0 ? e.mark.line + 1 : 0, QString::fromStdString(e.msg)});
        return r;
    }
    // An empty file also ends here, since its root is a null node and not a map.
    if (!root.IsMap()) {
        r.errors.push_back(
            {line_of(root), QStringLiteral("a station file is a map (name, plan, store, slots, options)")});
        return r;
    }
    p.keys(root, {"name", "plan", "store", "slots", "options"}, QStringLiteral("the station file"));
    if (const YAML::Node n = root["name"]) {
        if (p.scalar(n, QStringLiteral("name"))) r.config.name = text_of(n).trimmed();
    } else {
        r.errors.push_back({1, QStringLiteral("the station needs a name")});
    }
    if (const YAML::Node n = root["plan"]) {
        r.config.plan_line = line_of(n);
        if (p.scalar(n, QStringLiteral("plan"))) r.config.plan_path = p.path(n);
    } else {
        r.errors.push_back({1, QStringLiteral("the station needs a plan")});
    }
    // A key with nothing after it is a null node, which still counts as present: "store:" alone is
    // reported by store() and does not select the default file below.
    if (const YAML::Node n = root["store"]) {
        p.store(n);
    } else {
        // The records of a station without a store named go beside its file.
        r.config.store_url =
            QStringLiteral("sqlite:") + QDir(folder).absoluteFilePath(QStringLiteral("results.sqlite"));
    }
    if (const YAML::Node n = root["slots"])
        p.read_slots(n);
    else
        r.errors.push_back({1, QStringLiteral("the station needs slots")});
    if (const YAML::Node n = root["options"]) p.options(n);
    return r;
}

QString read_password_file(const QString &file)
{
    const QFileInfo fi(file);
    if (!fi.exists())
        throw std::runtime_error(
            QStringLiteral("the password file %1 does not exist").arg(file).toStdString());
    if (!fi.isFile())
        throw std::runtime_error(
            QStringLiteral("the password file %1 is no regular file").arg(file).toStdString());
    // Any single bit of these is enough to refuse the file: mode 640 fails on the group's read
    // bit, while 600 and 400 pass.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                      QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    if (fi.permissions() & others)
        throw std::runtime_error(
            QStringLiteral("the password file %1 may be read by others than its owner (make it chmod 600)")
                .arg(file)
                .toStdString());
    const QByteArray bytes = safe_file::read_bounded(file, 4096, QStringLiteral("the password file"));
    // Trimming also removes the carriage return of a CRLF file, so "abc\r\nnote" gives "abc".
    // Blanks at either end of the line are lost, so a password cannot begin or end with one.
    const QString first = QString::fromUtf8(bytes).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (first.isEmpty())
        throw std::runtime_error(QStringLiteral("the password file %1 is empty").arg(file).toStdString());
    return first;
}

LoadResult load_station(const QString &path)
{
    QByteArray text;
    try {
        text = safe_file::read_bounded(path, safe_file::kMaxTextBytes, QStringLiteral("the station file"));
    } catch (const std::exception &e) {
        LoadResult r;
        r.errors.push_back({0, QString::fromUtf8(e.what())});
        return r;
    }
    LoadResult r = parse_station(text, QFileInfo(path).absolutePath());
    // Set before the early return, so the path is there for messages even when the shape is wrong.
    r.config.path = QFileInfo(path).absoluteFilePath();
    // With a wrong shape the plan path or the store URL may be empty, and the checks below would
    // then add misleading errors.
    if (!r.ok()) return r;

    // What the file points at, each mistake on the line that names it.
    const test_plan::ParseResult plan = test_plan::load_plan(r.config.plan_path);
    if (!plan.ok()) {
        // A missing file gets one plain message in place of the loader's own errors. For a plan
        // that exists, each error is placed on the station file's plan line, with the plan's own
        // path and line inside the text.
        if (!QFileInfo::exists(r.config.plan_path)) {
            r.errors.push_back(
                {r.config.plan_line, QStringLiteral("the plan %1 does not exist").arg(r.config.plan_path)});
        } else {
            for (const test_plan::Error &e : plan.errors)
                r.errors.push_back(
                    {r.config.plan_line,
                     QStringLiteral("the plan has a mistake: %1").arg(e.text(r.config.plan_path))});
        }
    } else {
        r.plan = plan.plan;
        // The country names are read just for a plan with a step that pushes limits, so other
        // plans do not depend on that file being there.
        bool pushes = false;
        for (const test_plan::Step &s : r.plan.steps) pushes = pushes || s.as<test_plan::PushLimitsStep>();
        if (pushes) {
            try {
                Chip_classification catalogue;
                catalogue._read_certification_codes(
                    QDir::cleanPath(QDir(QCoreApplication::applicationDirPath())
                                        .filePath(Chip_classification::config_power_limit_file)));
                r.config.certification_names = catalogue.bin_code_dic;
            } catch (const std::exception &e) {
                r.errors.push_back(
                    {r.config.plan_line, QStringLiteral("the plan pushes certification limits but the "
                                                        "country names cannot be read: %1")
                                             .arg(QString::fromUtf8(e.what()))});
            }
        }
    }
    // Has to come before the store is opened. A password file replaces a PGPASSWORD that the
    // process was started with.
    if (!r.config.password_file.isEmpty()) {
        try {
            // The store reads its password from the environment only; this process is the
            // station and nothing else, so the password goes there and nowhere else.
            qputenv("PGPASSWORD", read_password_file(r.config.password_file).toUtf8());
        } catch (const std::exception &e) {
            r.errors.push_back({r.config.store_line, QString::fromUtf8(e.what())});
            // Opening the store without its password would add a second error with the same cause.
            // Plan errors found above stay in the list.
            return r;
        }
    }
    try {
        // A trial open: the returned store is dropped at once and the exception is what matters.
        // It also runs after a plan error, so both are reported together.
        results::open_store(r.config.store_url);
    } catch (const std::exception &e) {
        r.errors.push_back(
            {r.config.store_line ? r.config.store_line : 1,
             QStringLiteral("the results store cannot be used: %1").arg(QString::fromUtf8(e.what()))});
    }
    return r;
}

}  // namespace station
