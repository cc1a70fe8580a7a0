/*
 * Reads INI-style configuration files, answers queries with references expanded, and writes the
 * content back. read_file() scans a file into a temporary structure and merges it into defaults_
 * and sections_ once the whole scan has succeeded, noting in origins_ where a value came from.
 * Stored values stay raw: queries combine a section with the defaults and expand references at
 * that moment, so a later setOptionValue() also affects values that refer to the changed key. Keys
 * are kept in lower case; section names keep their case.
 */
#include "wifi_auto_test/baselib/config_txt.h"

#include "wifi_auto_test/baselib/safe_file.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSet>
#include <QTextStream>

using namespace ini;

// Compared exactly, so [default] is an ordinary section. scan() and setOptionValue() keep this
// name out of sections_, which is why get_sections() does not report it.
const QString config_txt::default_section = QStringLiteral("DEFAULT");

namespace {

// References may be expanded this many levels deep; a deeper chain (or a key that refers to
// itself) fails instead of looping.
constexpr int kMaxInterpolationDepth = 10;

// No configuration value needs more than a few kilobytes; an expansion past this is a mistake or a
// hostile file and fails its section instead of exhausting memory.
constexpr int kMaxExpandedChars = 64 * 1024;

// Raw content of one file while it is scanned: every value as its list of lines.
struct ScannedFile {
    OrderedMap<QStringList> defaults;
    OrderedMap<OrderedMap<QStringList>> sections;
};

int indentOf(const QString &line)
{
    int i = 0;
    while (i < line.size() && line.at(i).isSpace()) ++i;
    return i;
}

// "[name]..." with at least one character other than ']' between the brackets.
bool sectionHeader(const QString &stripped, QString *name)
{
    if (!stripped.startsWith(QLatin1Char('['))) return false;
    const int close = stripped.indexOf(QLatin1Char(']'), 1);
    if (close < 2) return false;
    *name = stripped.mid(1, close - 1);
    return true;
}

// Position of the first '=' or ':' (the key/value delimiter), or -1.
int delimiterOf(const QString &stripped)
{
    // The earlier of the two wins: "a:b=c" has key a and value "b=c".
    const int eq = stripped.indexOf(QLatin1Char('='));
    const int colon = stripped.indexOf(QLatin1Char(':'));
    if (eq < 0) return colon;
    if (colon < 0) return eq;
    return qMin(eq, colon);
}

QString where(const QString &file, int line)
{
    return QStringLiteral("While reading from '%1' [line %2]").arg(file, QString::number(line));
}

// Works line by line and remembers the open option, because a value may run over several lines.
// The continuation test comes before those for headers and keys, so an indented "[x]" or "b = 2"
// can be value text. Repeated sections or keys throw at once; lines that are no key are gathered
// and reported together at the end.
ScannedFile scan(QTextStream &in, const QString &file_name)
{
    ScannedFile out;
    bool inSection = false;
    bool inDefault = false;
    QString sectName;
    bool haveOption = false;
    QString optName;
    int indentLevel = 0;
    QSet<QString> sectionsSeen;
    QSet<QString> keysSeen;  // "section\nkey"
    QStringList badLines;
    int firstBadLine = 0;

    auto target = [&]() -> OrderedMap<QStringList> & {
        return inDefault ? out.defaults : out.sections[sectName];
    };

    int lineno = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineno;
        const QString stripped = line.trimmed();
        if (stripped.startsWith(QLatin1Char('#')) || stripped.startsWith(QLatin1Char(';')))
            continue;  // a comment line: neither part of a value nor the end of one
        if (stripped.isEmpty()) {
            // Empty lines may sit inside a continued value; trailing ones are dropped at the end.
            if (inSection && haveOption) target()[optName].append(QString());
            continue;
        }
        const int indent = indentOf(line);
        // After "k = a" at indent 0, a line "  b" has indent 2 and joins the value. A header
        // clears haveOption, so an indented first key is still read as a key.
        if (inSection && haveOption && indent > indentLevel) {
            target()[optName].append(stripped);
            continue;
        }
        indentLevel = indent;

        QString header;
        if (sectionHeader(stripped, &header)) {
            // sectionsSeen lives for one scan: a section may not repeat within a file but may
            // appear again in another.
            if (sectionsSeen.contains(header))
                throw ParseError(
                    QStringLiteral("%1: section '%2' already exists").arg(where(file_name, lineno), header),
                    file_name, lineno);
            sectionsSeen.insert(header);
            inSection = true;
            inDefault = header == config_txt::default_section;
            sectName = header;
            if (!inDefault) out.sections[sectName];  // an empty section still counts
            haveOption = false;
            continue;
        }
        if (!inSection)
            throw ParseError(QStringLiteral("File contains no section headers.\nfile: '%1', line: %2\n'%3'")
                                 .arg(file_name, QString::number(lineno), line),
                             file_name, lineno);

        const int delim = delimiterOf(stripped);
        // A delimiter at position 0 leaves no key, so "= x" counts as a bad line just like one
        // without a delimiter.
        const QString key = delim > 0 ? stripped.left(delim).trimmed().toLower() : QString();
        if (key.isEmpty()) {
            // Not a key line: remember it and fail once the whole file has been seen.
            if (badLines.isEmpty()) firstBadLine = lineno;
            badLines << QStringLiteral("\t[line %1]: '%2'").arg(QStringLiteral("%1").arg(lineno, 2), line);
            continue;
        }
        // Names read from one line hold no line break, so it separates section and key without
        // ambiguity. The lower-case key makes Port and port duplicates.
        const QString seenKey = sectName + QLatin1Char('\n') + key;
        if (keysSeen.contains(seenKey))
            throw ParseError(QStringLiteral("%1: option '%2' in section '%3' already exists")
                                 .arg(where(file_name, lineno), key, sectName),
                             file_name, lineno);
        keysSeen.insert(seenKey);
        target()[key] = QStringList{stripped.mid(delim + 1).trimmed()};
        optName = key;
        haveOption = true;
    }

    if (!badLines.isEmpty())
        throw ParseError(QStringLiteral("Source contains parsing errors: '%1'\n%2")
                             .arg(file_name, badLines.join(QLatin1Char('\n'))),
                         file_name, firstBadLine);
    return out;
}

// Drops the empty lines gathered after a value but keeps those inside it: a, empty, b, empty
// becomes "a\n\nb".
QString joinValue(const QStringList &lines)
{
    QString v = lines.join(QLatin1Char('\n'));
    while (v.endsWith(QLatin1Char('\n'))) v.chop(1);
    return v;
}

void mergeInto(Items &dst, const OrderedMap<QStringList> &src, QHash<QString, QString> &origins,
               const QString &section, const QString &file)
{
    for (const auto &kv : src) {
        dst.insert(kv.first, joinValue(kv.second));
        origins.insert(section + QLatin1Char('\n') + kv.first, file);
    }
}

// Removes every "%%" and "%(name)s"; what is left must hold no '%'.
bool percentSyntaxOk(const QString &value)
{
    // "50%%" and "%(dir)s/a" pass; "50%" and "%()s" do not. Only the form is checked, not whether
    // the name exists.
    int i = 0;
    while (i < value.size()) {
        if (value.at(i) != QLatin1Char('%')) {
            ++i;
            continue;
        }
        if (i + 1 < value.size() && value.at(i + 1) == QLatin1Char('%')) {
            i += 2;
            continue;
        }
        if (i + 1 < value.size() && value.at(i + 1) == QLatin1Char('(')) {
            const int close = value.indexOf(QLatin1Char(')'), i + 2);
            if (close > i + 2 && close + 1 < value.size() && value.at(close + 1) == QLatin1Char('s')) {
                i = close + 2;
                continue;
            }
        }
        return false;
    }
    return true;
}

}  // namespace

// A caller's log is used without taking ownership; with none, own_log_ holds a new one. If
// creating it fails, log stays null and the file is read all the same.
config_txt::config_txt(userlog *log_, const QString &file_name, report::Sink &sink) : log(log_)
{
    if (!log) {
        try {
            own_log_ = std::make_unique<userlog>();
            log = own_log_.get();
        } catch (const std::exception &e) {
            sink.note(QString::fromUtf8(e.what()));
        }
    }
    read_file(file_name);
}

config_txt::~config_txt() = default;

// An empty name, a missing file or one that cannot be opened is skipped without an error; one that
// is too large or malformed throws.
void config_txt::read_file(const QString &file_name)
{
    if (file_name.isEmpty() || !QFileInfo(file_name).isFile()) return;
    // A file past the bound of a configuration file is not one (a device, a runaway log).
    if (QFileInfo(file_name).size() > safe_file::kMaxTextBytes)
        throw ConfigError(
            QStringLiteral(
                "Configuration file '%1' has %2 bytes, more than the %3 a configuration file may have")
                .arg(file_name)
                .arg(QFileInfo(file_name).size())
                .arg(safe_file::kMaxTextBytes));
    QFile f(file_name);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    QTextStream in(&f);
    // Scan the whole file first so that a file with an error leaves the content untouched.
    const ScannedFile scanned = scan(in, file_name);
    mergeInto(defaults_, scanned.defaults, origins_, default_section, file_name);
    for (const auto &sect : scanned.sections)
        mergeInto(sections_[sect.first], sect.second, origins_, sect.first, file_name);
}

QStringList config_txt::get_sections() const { return sections_.keys(); }

// The section's own keys come first, then the defaults it does not override. Asking for DEFAULT
// itself throws.
QStringList config_txt::get_options(const QString &section) const
{
    const int i = sections_.indexOf(section);
    if (i < 0) throw NoSectionError(section);
    const Items &own = sections_.items().at(i).second;
    QStringList opts = own.keys();
    for (const auto &kv : defaults_)
        if (!own.contains(kv.first)) opts << kv.first;
    return opts;
}

// Own values go in after the defaults so that they take their place. Unlike get_options(), this
// accepts DEFAULT.
Items config_txt::merged_scope(const QString &section) const
{
    Items scope = defaults_;
    if (section == default_section) return scope;
    const int i = sections_.indexOf(section);
    if (i < 0) throw NoSectionError(section);
    for (const auto &kv : sections_.items().at(i).second) scope.insert(kv.first, kv.second);
    return scope;
}

QString config_txt::origin(const QString &section, const QString &option) const
{
    QString file = origins_.value(section + QLatin1Char('\n') + option);
    if (file.isEmpty()) file = origins_.value(default_section + QLatin1Char('\n') + option);
    return file.isEmpty() ? QStringLiteral("(set by the program)") : file;
}

// Copies plain text piece by piece and replaces each reference, with a recursive call where the
// named value has references itself. Names are looked up in scope, so a default picks up the
// section's own value of a key. For "%(root)s/100%%" with root "/srv", the pieces "/srv", "/100"
// and "%" give "/srv/100%". option stays that of the first call, so errors name the option being
// read.
QString config_txt::expand(const QString &option, const QString &value, const Items &scope,
                           const QString &section, int depth, qint64 &work) const
{
    // A key that refers to itself passes depths 1 to 10 and throws at 11.
    if (depth > kMaxInterpolationDepth)
        throw InterpolationError(
            QStringLiteral("Recursion limit exceeded in value substitution: option '%1' in section '%2' "
                           "contains an interpolation key which cannot be substituted in %3 steps. "
                           "Raw value: '%4'")
                .arg(option, section, QString::number(kMaxInterpolationDepth), scope.value(option, value)));
    // A few references per level multiply quickly (twelve per level over nine levels is terabytes),
    // so the result is checked as it grows, before anything large is built.
    auto grow = [&](QString &out, const QString &piece) {
        if (out.size() + piece.size() > kMaxExpandedChars)
            throw InterpolationError(
                QStringLiteral("Value too large after substitution: option '%1' in section '%2' of '%3' "
                               "expands to more than %4 characters")
                    .arg(option, section, origin(section, option), QString::number(kMaxExpandedChars)));
        // work is shared by the whole query and counts a nested piece again at each level that
        // copies it; the check above bounds a single value.
        work += piece.size();
        if (work > kMaxExpansionWork)
            throw InterpolationError(
                QStringLiteral(
                    "Values too large after substitution: the values of '%1' expand to more than %2 "
                    "characters in all (stopped at option '%3' in section '%4')")
                    .arg(origin(section, option), QString::number(kMaxExpansionWork), option, section));
        out += piece;
    };
    QString out;
    const int n = value.size();
    int i = 0;
    while (i < n) {
        const int p = value.indexOf(QLatin1Char('%'), i);
        if (p < 0) {
            grow(out, value.mid(i));
            break;
        }
        grow(out, value.mid(i, p - i));
        // A '%' at the very end yields a null character, which matches neither case and ends in
        // the error below.
        const QChar c = p + 1 < n ? value.at(p + 1) : QChar();
        if (c == QLatin1Char('%')) {
            grow(out, QStringLiteral("%"));
            i = p + 2;
        } else if (c == QLatin1Char('(')) {
            const int close = value.indexOf(QLatin1Char(')'), p + 2);
            if (close <= p + 2 || close + 1 >= n || value.at(close + 1) != QLatin1Char('s'))
                throw InterpolationError(
                    QStringLiteral("bad interpolation variable reference '%1' in option '%2' of section '%3'")
                        .arg(value.mid(p), option, section));
            const QString var = value.mid(p + 2, close - p - 2).toLower();
            i = close + 2;
            if (!scope.contains(var))
                throw InterpolationError(
                    QStringLiteral("Bad value substitution: option '%1' in section '%2' refers to "
                                   "'%3', which is not set")
                        .arg(option, section, var));
            const QString v = scope.value(var);
            // Text without '%' is taken as it is and uses up no level.
            grow(out, v.contains(QLatin1Char('%')) ? expand(option, v, scope, section, depth + 1, work) : v);
        } else {
            throw InterpolationError(
                QStringLiteral(
                    "'%' must be followed by '%' or '(' in option '%1' of section '%2', found: '%3'")
                    .arg(option, section, value.mid(p)));
        }
    }
    return out;
}

// Defaults are expanded anew for each section, since they may refer to keys it overrides. One bad
// value fails the section.
Items config_txt::expand_section(const QString &section, qint64 &work) const
{
    const Items scope = merged_scope(section);
    Items out;
    for (const auto &kv : scope) out.insert(kv.first, expand(kv.first, kv.second, scope, section, 1, work));
    return out;
}

Items config_txt::get_items(const QString &section) const
{
    qint64 work = 0;
    return expand_section(section, work);
}

// One work counter covers all sections, so defaults inherited by many of them count each time.
// DEFAULT gets no entry of its own.
Content config_txt::get_file_content() const
{
    Content c;
    qint64 work = 0;
    for (const auto &sect : sections_) c.insert(sect.first, expand_section(sect.first, work));
    return c;
}

// Checks come before changes, so a throw leaves the content as it was. DEFAULT needs no prior
// entry, but any other section must exist already.
void config_txt::setOptionValue(const QString &section, const QString &option, const QString &value)
{
    if (!percentSyntaxOk(value))
        throw InterpolationError(
            QStringLiteral("invalid interpolation syntax in '%1': a '%' must start '%%' or '%(name)s'")
                .arg(value));
    const QString key = option.toLower();
    if (section == default_section) {
        defaults_.insert(key, value);
        origins_.remove(section + QLatin1Char('\n') + key);
        return;
    }
    const int i = sections_.indexOf(section);
    // indexOf() decides first because the [] below would create a missing section.
    if (i < 0) throw NoSectionError(section);
    sections_[section].insert(key, value);
    origins_.remove(section + QLatin1Char('\n') + key);
}

namespace {
void writeSection(QTextStream &out, const QString &name, const Items &items)
{
    out << '[' << name << "]\n";
    for (const auto &kv : items) {
        QString v = kv.second;
        // The tab makes scan() read the next line as a continuation: it has indent 1 against 0 for
        // the key.
        v.replace(QLatin1Char('\n'), QStringLiteral("\n\t"));
        out << kv.first << " = " << v << '\n';
    }
    out << '\n';
}
}  // namespace

// Writes the raw values, so references survive a round trip.
void config_txt::write(QTextStream &file) const
{
    if (!defaults_.isEmpty()) writeSection(file, default_section, defaults_);
    for (const auto &sect : sections_) writeSection(file, sect.first, sect.second);
    // QTextStream buffers, so without this the text might not have reached the device when write()
    // returns.
    file.flush();
}

void config_txt::write(QIODevice &file) const
{
    QTextStream out(&file);
    write(out);
}
