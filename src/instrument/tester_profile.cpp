/*
 * Turns a YAML profile into a TesterProfile, or into one error text with file and line.
 * load_profile reads the file within a size bound and hands the text to parse_profile;
 * read_profile then walks the document and calls read_operation for each entry of the
 * operation_specs table. That table decides which operation names are accepted and which
 * placeholders their commands may use. The helpers report a fault by throwing LoadError, which
 * parse_profile turns into a failed Expected, so a half-read profile does not get out.
 */
#include "instrument/tester_profile.h"

#include "wifi_auto_test/baselib/safe_file.h"

#include <QRegularExpression>
#include <QSet>

#include <yaml-cpp/yaml.h>

namespace instrument {

const QVector<OperationSpec> &operation_specs()
{
    // Built once, on the first call, so the returned reference stays valid. The order of the rows
    // is the order in which read_profile looks for missing operations. The frequency is offered in
    // both MHz and Hz, so a profile can use the unit its tester takes.
    static const QVector<OperationSpec> specs = {
        {"select_port", {QStringLiteral("port")}, false},
        {"cable_loss", {QStringLiteral("port"), QStringLiteral("loss_db")}, false},
        {"set_frequency", {QStringLiteral("freq_mhz"), QStringLiteral("freq_hz")}, false},
        {"set_expected_power", {QStringLiteral("level_dbm")}, false},
        {"measure_tx_wifi",
         {QStringLiteral("rate"), QStringLiteral("port"), QStringLiteral("freq_mhz"),
          QStringLiteral("freq_hz")},
         true},
        {"measure_tx_bt",
         {QStringLiteral("rate"), QStringLiteral("port"), QStringLiteral("freq_mhz"),
          QStringLiteral("freq_hz")},
         true},
        {"generate_packets",
         {QStringLiteral("count"), QStringLiteral("level_dbm"), QStringLiteral("rate"),
          QStringLiteral("port"), QStringLiteral("freq_mhz"), QStringLiteral("freq_hz")},
         false},
        {"cw_on",
         {QStringLiteral("level_dbm"), QStringLiteral("port"), QStringLiteral("freq_mhz"),
          QStringLiteral("freq_hz")},
         false},
        {"cw_off", {QStringLiteral("port")}, false},
    };
    return specs;
}

// The order here shows only in the refusal texts of read_operation; the order of the numbers in an
// answer is the one the profile gives in its own "fields".
QStringList known_fields()
{
    return {QStringLiteral("power_dbm"), QStringLiteral("evm_db"), QStringLiteral("freq_error_ppm")};
}

namespace {

// Thrown by refuse() and caught in parse_profile; the line is already 1-based, with 0 for a node
// that has no position.
struct LoadError {
    int line;
    QString text;
};

[[noreturn]] void refuse(const YAML::Node &n, const QString &text)
{
    throw LoadError{n.Mark().line >= 0 ? n.Mark().line + 1 : 0, text};
}

QString scalar(const YAML::Node &n, const QString &what)
{
    // A key with nothing after it is a null node, not a scalar, so "tester:" left blank is refused
    // here too.
    if (!n.IsScalar()) refuse(n, QStringLiteral("%1 must be a text").arg(what));
    return QString::fromStdString(n.Scalar());
}

double number(const YAML::Node &n, const QString &what)
{
    bool ok = false;
    // The conversion ignores the system's locale: "-10.5" is read everywhere, while "-10,5" is
    // refused.
    const double v = scalar(n, what).toDouble(&ok);
    if (!ok)
        refuse(
            n,
            QStringLiteral("%1 must be a number, not \"%2\"").arg(what, QString::fromStdString(n.Scalar())));
    return v;
}

// Refuses a bad placeholder at load, before the text could reach a tester with a brace still in
// it. `at` only supplies the line for the message.
void check_placeholders(const YAML::Node &at, const QString &text, const OperationSpec &spec)
{
    // Matches a pair of braces with no brace inside and captures the name; "{}" gives an empty
    // name, which no operation takes.
    static const QRegularExpression braces(QStringLiteral("\\{([^{}]*)\\}"));
    QRegularExpressionMatchIterator it = braces.globalMatch(text);
    while (it.hasNext()) {
        const QString name = it.next().captured(1);
        if (!spec.placeholders.contains(name)) {
            QStringList allowed;
            for (const QString &p : spec.placeholders) allowed << QLatin1Char('{') + p + QLatin1Char('}');
            refuse(at,
                   QStringLiteral("unknown placeholder {%1} in %2 (it takes %3)")
                       .arg(name, QLatin1String(spec.name),
                            allowed.isEmpty() ? QStringLiteral("none") : allowed.join(QStringLiteral(", "))));
        }
    }
    // Whatever braces are left once the pairs are gone have no partner: "{{port}}" loses "{port}"
    // and leaves "{}", so it is refused. A command therefore cannot carry a literal brace.
    QString rest = text;
    rest.remove(braces);
    if (rest.contains(QLatin1Char('{')) || rest.contains(QLatin1Char('}')))
        refuse(at, QStringLiteral("unmatched brace in %1: \"%2\"").arg(QLatin1String(spec.name), text));
}

// Accepts one command or a list of them and gives back a list either way, in the order written,
// which is the order they are kept in Operation::send.
QStringList command_list(const YAML::Node &n, const OperationSpec &spec)
{
    QStringList out;
    if (n.IsScalar()) {
        check_placeholders(n, scalar(n, QLatin1String(spec.name)), spec);
        out << scalar(n, QLatin1String(spec.name));
    } else if (n.IsSequence()) {
        // Each command is checked against its own node, so the message points at the line of that
        // command and not at the start of the list.
        for (const YAML::Node &c : n) {
            const QString t = scalar(c, QStringLiteral("a command of %1").arg(QLatin1String(spec.name)));
            check_placeholders(c, t, spec);
            out << t;
        }
    } else {
        refuse(n, QStringLiteral("%1 must be a command or a list of commands").arg(QLatin1String(spec.name)));
    }
    for (const QString &c : out)
        if (c.trimmed().isEmpty())
            refuse(n, QStringLiteral("%1 has an empty command").arg(QLatin1String(spec.name)));
    return out;
}

// Reads one entry in either form. The short form (a command or a list) fills only `send`; the long
// form is a map and may also wait, query and name fields.
Operation read_operation(const YAML::Node &n, const OperationSpec &spec)
{
    Operation op;
    op.name = QLatin1String(spec.name);
    op.line = n.Mark().line + 1;
    if (!n.IsMap()) {
        // The short form has no place for a query, so an operation that must read figures cannot
        // use it.
        if (spec.measures)
            refuse(n, QStringLiteral("%1 measures: it needs \"query\" and \"fields\"").arg(op.name));
        op.send = command_list(n, spec);
        return op;
    }
    // A key outside this list is refused rather than skipped: a misspelt "wait" would otherwise
    // drop the wait without a word.
    static const QStringList keys = {QStringLiteral("send"), QStringLiteral("wait"), QStringLiteral("query"),
                                     QStringLiteral("fields")};
    for (auto it = n.begin(); it != n.end(); ++it) {
        const QString key = QString::fromStdString(it->first.as<std::string>());
        if (!keys.contains(key))
            refuse(it->first, QStringLiteral("unknown setting \"%1\" of %2 (%3)")
                                  .arg(key, op.name, keys.join(QStringLiteral(", "))));
    }
    // The node is const, so looking up a missing key yields an undefined node that tests false and
    // adds nothing to the map. A key present without a value does test true, and the readers below
    // refuse it.
    if (n["send"]) op.send = command_list(n["send"], spec);
    if (n["wait"]) {
        const QString w = scalar(n["wait"], QStringLiteral("wait"));
        // Only these two spellings count; YAML's other habits, such as "yes" or "True", are
        // refused.
        if (w != QLatin1String("true") && w != QLatin1String("false"))
            refuse(n["wait"], QStringLiteral("wait is true or false, not \"%1\"").arg(w));
        op.wait = w == QLatin1String("true");
    }
    if (n["query"]) {
        op.query = scalar(n["query"], QStringLiteral("query"));
        check_placeholders(n["query"], op.query, spec);
    }
    if (n["fields"]) {
        if (!n["fields"].IsSequence()) refuse(n["fields"], QStringLiteral("fields must be a list"));
        for (const YAML::Node &f : n["fields"]) {
            const QString name = scalar(f, QStringLiteral("a field"));
            if (!known_fields().contains(name))
                refuse(f, QStringLiteral("unknown field \"%1\" (%2)")
                              .arg(name, known_fields().join(QStringLiteral(", "))));
            // Figures are kept in a map by field name (see TxFigures), so two numbers under one
            // name could not both be held.
            if (op.fields.contains(name)) refuse(f, QStringLiteral("field \"%1\" is named twice").arg(name));
            op.fields << name;
        }
    }
    // A measuring operation needs a query and power_dbm, since TxFigures::power_dbm() would give 0
    // for a missing value. The others may have a query but no fields.
    if (spec.measures) {
        if (op.query.isEmpty()) refuse(n, QStringLiteral("%1 measures: it needs \"query\"").arg(op.name));
        if (!op.fields.contains(QLatin1String("power_dbm")))
            refuse(n, QStringLiteral("%1 must read power_dbm among its fields").arg(op.name));
    } else if (!op.fields.isEmpty()) {
        refuse(n["fields"], QStringLiteral("%1 measures nothing: it takes no fields").arg(op.name));
    }
    // Catches a long form that holds nothing but a wait, for example.
    if (op.send.isEmpty() && op.query.isEmpty()) refuse(n, QStringLiteral("%1 sends nothing").arg(op.name));
    return op;
}

TesterProfile read_profile(const YAML::Node &root, const QString &path)
{
    if (!root.IsMap()) refuse(root, QStringLiteral("a tester profile is a map of settings"));
    static const QStringList top = {QStringLiteral("tester"), QStringLiteral("rf_ports"),
                                    QStringLiteral("level_range_dbm"), QStringLiteral("operations")};
    YAML::Node operations_key;  // "operations:" itself, where a missing operation is reported
    // Unknown top-level keys are refused first, so a misspelt "rf_ports" is reported at its own
    // line and not as a missing setting.
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString key = QString::fromStdString(it->first.as<std::string>());
        if (!top.contains(key))
            refuse(it->first,
                   QStringLiteral("unknown setting \"%1\" (%2)").arg(key, top.join(QStringLiteral(", "))));
        if (key == QLatin1String("operations")) operations_key = it->first;
    }
    TesterProfile p;
    p.path = path;
    if (!root["tester"]) refuse(root, QStringLiteral("the profile names no tester (\"tester:\")"));
    p.tester = scalar(root["tester"], QStringLiteral("tester"));
    if (!root["rf_ports"])
        refuse(root, QStringLiteral("the profile does not say how many RF ports (\"rf_ports:\")"));
    const double ports = number(root["rf_ports"], QStringLiteral("rf_ports"));
    // The value is read as a double, so "4.0" passes as 4 while "4.5" differs from its whole part
    // and is refused.
    if (ports < 1 || ports > 64 || ports != int(ports))
        refuse(root["rf_ports"], QStringLiteral("rf_ports wants a whole number from 1 to 64"));
    p.rf_ports = int(ports);
    // Optional: without it both limits stay unset. Equal limits are accepted, reversed ones are
    // not.
    if (const YAML::Node r = root["level_range_dbm"]) {
        if (!r.IsSequence() || r.size() != 2)
            refuse(r, QStringLiteral("level_range_dbm is [lowest, highest]"));
        p.level_min_dbm = number(r[0], QStringLiteral("the lowest level"));
        p.level_max_dbm = number(r[1], QStringLiteral("the highest level"));
        if (*p.level_min_dbm > *p.level_max_dbm)
            refuse(r, QStringLiteral("level_range_dbm is [lowest, highest]"));
    }
    const YAML::Node ops = root["operations"];
    // A value of the wrong kind is reported where it stands; when the key is absent there is only
    // the root to point at.
    if (!ops || !ops.IsMap())
        refuse(ops ? ops : root, QStringLiteral("the profile has no map of \"operations\""));
    QSet<QString> known;
    for (const OperationSpec &s : operation_specs()) known.insert(QLatin1String(s.name));
    // Runs before the search for missing operations: "cw_of" is then reported as unknown at its
    // own line, not as a missing "cw_off".
    for (auto it = ops.begin(); it != ops.end(); ++it) {
        const QString name = QString::fromStdString(it->first.as<std::string>());
        if (!known.contains(name)) refuse(it->first, QStringLiteral("unknown operation \"%1\"").arg(name));
    }
    // Going through the table rather than the file guarantees an entry for each name in it.
    // TesterProfile::operation() relies on this, as it dereferences the result of find() without a
    // test.
    for (const OperationSpec &s : operation_specs()) {
        const YAML::Node n = ops[s.name];
        if (!n)
            refuse(operations_key, QStringLiteral("operation \"%1\" is missing").arg(QLatin1String(s.name)));
        p.operations.insert(QLatin1String(s.name), read_operation(n, s));
    }
    return p;
}

}  // namespace

Expected<TesterProfile> parse_profile(const QByteArray &text, const QString &path)
{
    // LoadError carries a 1-based line, while yaml-cpp's exceptions, thrown for broken syntax or a
    // key that is not a text, count from 0 and need the + 1.
    try {
        return Expected<TesterProfile>::of(read_profile(YAML::Load(text.toStdString()), path));
    } catch (const LoadError &e) {
        return Expected<TesterProfile>::failure(
            QStringLiteral("%1:%2: %3").arg(path).arg(e.line).arg(e.text));
    } catch (const YAML::Exception &e) {
        return Expected<TesterProfile>::failure(
            QStringLiteral("%1:%2: %3").arg(path).arg(e.mark.line + 1).arg(QString::fromStdString(e.msg)));
    }
}

Expected<TesterProfile> load_profile(const QString &path)
{
    // The catch is for the file reading alone; faults in the text have already become a failed
    // Expected inside parse_profile.
    try {
        return parse_profile(
            safe_file::read_bounded(path, safe_file::kMaxTextBytes, QStringLiteral("tester profile")), path);
    } catch (const safe_file::Error &e) {
        return Expected<TesterProfile>::failure(e.text());
    }
}

}  // namespace instrument
