// tavrf send: command lines to the DUT through the command channel, shown as the console shows
// them ("Send -> ..." with pass phrases masked, "Receive <- ..." for everything the DUT prints).
// A script holds one command a line, "#" comments and "sleep MS" lines.
#include "cli_common.h"
#include "subcommands.h"

#include "connection/connection.h"
#include "link/chn.h"
#include "wifi_auto_test/baselib/safe_file.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <iostream>

namespace tavrf {

namespace {
// Turns the arguments, or the lines of a script, into a list of steps and plays that list against
// the DUT in one session. The whole list is built and checked before the port is opened, so a bad
// line near the end of a script means that nothing is sent. A step is either a command or a pause,
// and both sources put their commands through the same line-break check. The run ends at the first
// command that times out, and the steps after it are not sent.
const char kHelp[] = "usage: tavrf send --port P [--baud B] [--timeout MS] CMD...\n"
                     "       tavrf send --port P [--baud B] [--timeout MS] --script FILE\n\n"
                     "Sends each CMD (one argument per command line) to the DUT and waits up to --timeout\n"
                     "milliseconds (default 2000) for its answer. A script holds one command a line; lines\n"
                     "starting with # are comments, \"sleep MS\" waits. Exit code 1 when a command is not\n"
                     "answered in time.\n";

// An empty command is what marks a pause: send() tests the command and reads sleep_ms just in that
// case.
struct Step {
    QString command;  // empty for a sleep
    int sleep_ms = 0;
};

// Throws UsageError on a CR or LF, since one step has to stay one command line on the channel;
// where names the place in the message.
void refuse_line_breaks(const QString &command, const QString &where)
{
    if (command.contains(QLatin1Char('\r')) || command.contains(QLatin1Char('\n')))
        throw UsageError(QStringLiteral("%1: a command must not hold a line break (CR or LF)").arg(where));
}

std::vector<Step> read_script(const QString &path)
{
    const QString text = QString::fromUtf8(
        safe_file::read_bounded(path, safe_file::kMaxTextBytes, QStringLiteral("the script")));
    std::vector<Step> steps;
    // Anchored at both ends and matched against the trimmed line: "sleep 500" is a pause of 500
    // ms, while "sleep 5s" does not match and is refused below.
    static const QRegularExpression sleep(QStringLiteral("^sleep\\s+(\\d+)$"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);  // a script saved with CR LF line ends
        const QString where = QStringLiteral("%1 line %2").arg(path).arg(i + 1);
        // Has to come before trimmed(), which would strip a second CR at the line end unseen. The
        // split has used up the LFs, so what this catches is a stray CR, in a comment line too.
        refuse_line_breaks(line, where);
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const auto m = sleep.match(line);
        if (m.hasMatch()) {
            bool ok = false;
            const int ms = m.captured(1).toInt(&ok);
            // The pattern lets any number of digits through: "sleep 3000000000" matches but does
            // not fit an int, so it ends here.
            if (!ok) throw UsageError(QStringLiteral("%1: sleep time out of range").arg(where));
            steps.push_back({QString(), ms});
        } else if (line.startsWith(QLatin1String("sleep"))) {
            throw UsageError(QStringLiteral("%1: \"sleep\" wants a number of milliseconds").arg(where));
        } else {
            steps.push_back({line, 0});
        }
    }
    return steps;
}

}  // namespace

int send(const QStringList &args)
{
    const QString name = QStringLiteral("send");
    Options o;
    std::vector<Step> steps;
    int baud = 115200, timeout = 2000;
    try {
        o = parse_options(args, {QStringLiteral("--port"), QStringLiteral("--baud"),
                                 QStringLiteral("--timeout"), QStringLiteral("--script")});
        if (o.has(QStringLiteral("--help"))) {
            print_help(kHelp);
            return Ok;
        }
        o.required(QStringLiteral("--port"));
        baud = o.integer(QStringLiteral("--baud"), baud, 1);
        timeout = o.integer(QStringLiteral("--timeout"), timeout, 1);
        if (o.has(QStringLiteral("--script"))) {
            if (!o.positional.isEmpty())
                throw UsageError(QStringLiteral("give either --script or commands, not both"));
            steps = read_script(o.value(QStringLiteral("--script")));
        } else {
            if (o.positional.isEmpty()) throw UsageError(QStringLiteral("no command to send"));
            for (const QString &c : o.positional) {
                // The message spells the breaks out as \r and \n so that it stays on one line. The
                // replacing works on a copy because c is const.
                refuse_line_breaks(
                    c, QStringLiteral("\"%1\"").arg(QString(c)
                                                        .replace(QLatin1Char('\r'), QLatin1String("\\r"))
                                                        .replace(QLatin1Char('\n'), QLatin1String("\\n"))));
                steps.push_back({c, 0});
            }
        }
    } catch (const UsageError &e) {
        return usage_error(name, QString::fromStdString(e.what()));
    } catch (const std::exception &e) {
        // Anything else thrown while the steps are built is reported as a failure of the run, not
        // as wrong usage.
        return failure(name, QString::fromStdString(e.what()));
    }

    // One job of a DUT session: the commands, the sleeps between them, the close.
    return run_on_dut(name, o.value(QStringLiteral("--port")), baud, [&](DutConnection &connection) {
        for (const Step &s : steps) {
            if (s.command.isEmpty()) {
                pause_ms(s.sleep_ms);
                continue;
            }
            // The time-out counts for each command afresh: ten commands at 2000 ms may wait up to
            // 20 s, besides the sleeps.
            const auto answer =
                connection.chn()->runcmd(s.command, QStringLiteral("com_thread"), timeout, std::nullopt);
            // Returning here skips the remaining steps. The message quotes masked_echo() and not
            // the raw command, so that a pass phrase does not reach the terminal.
            if (answer && *answer == QLatin1String("Timeout"))
                return failure(name, QStringLiteral("no answer to \"%1\" within %2 ms")
                                         .arg(chn::masked_echo(s.command))
                                         .arg(timeout));
        }
        return int(Ok);
    });
}

}  // namespace tavrf
