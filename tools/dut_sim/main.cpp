// tav-dut-sim: the RF test firmware simulator on a pseudo-terminal.
//
//   tav-dut-sim [--chip TAV2A] [--no-boot] [--no-announce] [--log FILE] [--no-control]
//               [--delay WORD=MS] [--noanswer WORD] [--echo WORD] [--blank WORD]
//               [--garbage WORD] [--nolf WORD] [--lines WORD=A|B|C] [--pace]
//               [--phy-image single:CODE|combined:CODE,...|FILE] [--rx CH=RECEIVED,GOOD,RSSI]
//               [--mac AA:BB:CC:DD:EE:FF]
//
// Prints the pty slave path on stdout, announces it in the simulators' runtime folder (the
// console lists it) and serves until SIGINT or SIGTERM. WORD may be "*" (every command).
// SIGUSR1 resets the chip as its reset line would: the boot ROM starts the firmware in flash.
// Without --mac, the simulator announced as ttyTAVSIM<N> answers a station address of its own
// (sim_identity.h), so that several simulated DUTs of one run are told apart by MAC.
#include "dut_sim/pty_dut.h"
#include "dut_sim/sim_boot_loader.h"
#include "dut_sim/sim_flash.h"
#include "dut_sim/sim_identity.h"
#include "dut_sim/sim_testpane.h"
#include "phy_fixtures/phy_fixtures.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <pthread.h>

namespace {
// Splits at the first '=', so "rd=a=b" gives the word "rd" and the value "a=b". The value may be
// empty ("rd=" is accepted); callers that need a number check it themselves. On failure neither
// output is written.
bool parse_word_value(const QString &arg, QString *word, QString *value)
{
    const int eq = arg.indexOf(QLatin1Char('='));
    // Refuses a missing '=' (-1) as well as an empty word ("=5" gives 0).
    if (eq <= 0) return false;
    *word = arg.left(eq);
    *value = arg.mid(eq + 1);
    return true;
}
}  // namespace

// Everything is configured before start() launches the serving thread, except the default station
// address, which depends on the announced name. Exit codes: 2 for a bad option value or an
// unusable log file, 1 when the pty cannot be started, 0 after a stop signal.
int main(int argc, char **argv)
{
    // Block the stop signals in every thread; the main thread waits for them.
    sigset_t stop_set;
    sigemptyset(&stop_set);
    sigaddset(&stop_set, SIGINT);
    sigaddset(&stop_set, SIGTERM);
    sigaddset(&stop_set, SIGHUP);
    sigaddset(&stop_set, SIGUSR1);
    // New threads inherit this mask, so it has to be set before start() creates the serving
    // thread. Otherwise a signal could reach that thread with its default action and end the
    // process before stop() removes the announced link.
    pthread_sigmask(SIG_BLOCK, &stop_set, nullptr);

    // Needed by the command line parser. No Qt event loop is run: main blocks in sigwait() and
    // PtyDut serves on a thread of its own.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tav-dut-sim"));
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("TAV RF test firmware simulator on a pseudo-terminal"));
    p.addHelpOption();
    const QCommandLineOption chip({QStringLiteral("chip")},
                                  QStringLiteral("Chip model named in the boot text."),
                                  QStringLiteral("NAME"), QStringLiteral("TAV2A"));
    const QCommandLineOption no_boot(QStringLiteral("no-boot"), QStringLiteral("Print no boot text."));
    const QCommandLineOption no_announce(QStringLiteral("no-announce"),
                                         QStringLiteral("Do not publish the pty in the runtime folder."));
    const QCommandLineOption no_control(QStringLiteral("no-control"),
                                        QStringLiteral("Ignore \"@sim\" control lines."));
    const QCommandLineOption log(QStringLiteral("log"),
                                 QStringLiteral("Append every received command line to FILE."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption delay(QStringLiteral("delay"),
                                   QStringLiteral("Answer WORD after MS milliseconds."),
                                   QStringLiteral("WORD=MS"));
    const QCommandLineOption noanswer(QStringLiteral("noanswer"), QStringLiteral("Never answer WORD."),
                                      QStringLiteral("WORD"));
    const QCommandLineOption echo(QStringLiteral("echo"),
                                  QStringLiteral("Echo WORD's line before its answer."),
                                  QStringLiteral("WORD"));
    const QCommandLineOption blank(QStringLiteral("blank"),
                                   QStringLiteral("Print an empty line before WORD's answer."),
                                   QStringLiteral("WORD"));
    const QCommandLineOption garbage(QStringLiteral("garbage"),
                                     QStringLiteral("Put non-UTF-8 bytes in WORD's answer."),
                                     QStringLiteral("WORD"));
    const QCommandLineOption nolf(QStringLiteral("nolf"),
                                  QStringLiteral("End WORD's answer without a line end."),
                                  QStringLiteral("WORD"));
    const QCommandLineOption lines(QStringLiteral("lines"),
                                   QStringLiteral("Answer WORD with the lines A, B, C."),
                                   QStringLiteral("WORD=A|B|C"));
    const QCommandLineOption pace(
        QStringLiteral("pace"),
        QStringLiteral("Boot loader: every byte takes 10 bits at the current baud rate."));
    const QCommandLineOption phy_image(
        QStringLiteral("phy-image"),
        QStringLiteral("PHY init data image the simulated flash holds at 0x1fc000 "
                       "until a download writes there: single:CODE, "
                       "combined:CODE,CODE,... (default combined:2,3) or FILE."),
        QStringLiteral("SPEC"));
    const QCommandLineOption rx(QStringLiteral("rx"),
                                QStringLiteral("A receive run on channel argument CH reports RECEIVED "
                                               "packets, GOOD of them good, and RSSI."),
                                QStringLiteral("CH=RECEIVED,GOOD,RSSI"));
    const QCommandLineOption mac(QStringLiteral("mac"),
                                 QStringLiteral("Station address the firmware answers to tav_origin_mac "
                                                "(default: one per announced simulator)."),
                                 QStringLiteral("AA:BB:CC:DD:EE:FF"));
    p.addOptions({chip, no_boot, no_announce, no_control, log, delay, noanswer, echo, blank, garbage, nolf,
                  lines, pace, phy_image, rx, mac});
    // Ends the process itself for --help and for unknown options, at a point where no pty or link
    // exists yet.
    p.process(app);

    PtyDutOptions opt;
    opt.chip = p.value(chip);
    opt.boot = !p.isSet(no_boot);
    opt.announce = !p.isSet(no_announce);
    opt.control = !p.isSet(no_control);
    // Creates the simulator but opens no pty; that waits for start(). The settings below are
    // therefore in place before the boot text is produced and the first command is read.
    PtyDut dut(opt);
    sim_boot_loader(dut.sim()).set_pacing(p.isSet(pace));

    // Options are gathered per word first, so that several for one word end up in a single
    // behaviour: "--delay rd=50 --echo rd" gives one entry for "rd" with both set. An entry for
    // "*" stays separate and is not merged into the others.
    std::map<QString, DutBehaviour> behaviours;
    QString word, value;
    for (const QString &s : p.values(delay)) {
        bool ok = false;
        // The order of the tests matters: toInt() sets ok before !ok is read. "rd=abc" and "rd="
        // both convert to 0 with ok false and are refused, as is a negative delay.
        if (!parse_word_value(s, &word, &value) || value.toInt(&ok) < 0 || !ok) {
            std::cerr << "tav-dut-sim: bad --delay " << s.toStdString() << std::endl;
            return 2;
        }
        behaviours[word].delay_ms = value.toInt();
    }
    for (const QString &w : p.values(noanswer)) behaviours[w].no_answer = true;
    for (const QString &w : p.values(echo)) behaviours[w].echo = true;
    for (const QString &w : p.values(blank)) behaviours[w].blank_first = true;
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8, so a client that decodes strictly must
    // notice them.
    for (const QString &w : p.values(garbage)) behaviours[w].garbage = QByteArray("\xff\xfe");
    for (const QString &w : p.values(nolf)) behaviours[w].no_line_end = true;
    for (const QString &s : p.values(lines)) {
        if (!parse_word_value(s, &word, &value)) {
            std::cerr << "tav-dut-sim: bad --lines " << s.toStdString() << std::endl;
            return 2;
        }
        behaviours[word].fixed = true;
        // Empty parts are kept: "x||y" answers three lines, the middle one blank.
        behaviours[word].lines = value.split(QLatin1Char('|'));
    }
    for (const auto &b : behaviours) dut.set_behaviour(b.first, b.second);
    for (const QString &s : p.values(rx)) {
        // Example: "6=100,98,-40" gives the word "6" and three fields, so v becomes {6, 100, 98,
        // -40}. Without a usable '=' the list stays empty, ok is never set and the option is
        // refused below.
        const QStringList f =
            parse_word_value(s, &word, &value) ? value.split(QLatin1Char(',')) : QStringList();
        bool ok = false;
        qint64 v[4] = {0, 0, 0, 0};
        if (f.size() == 3) v[0] = word.toLongLong(&ok, 10);
        // Stops at the first field that is not a number, leaving ok false for the check that
        // follows.
        for (int i = 0; ok && i < 3; ++i) v[i + 1] = f.at(i).toLongLong(&ok, 10);
        // The good packets are a part of the received ones, so they may equal but not exceed them.
        // RSSI may be negative and is not range-checked.
        if (!ok || v[1] < 0 || v[2] < 0 || v[2] > v[1]) {
            std::cerr << "tav-dut-sim: bad --rx " << s.toStdString() << std::endl;
            return 2;
        }
        sim_script_rx(dut.sim(), int(v[0]), v[1], v[2], int(v[3]));
    }
    if (p.isSet(mac) && !sim_set_mac(dut.sim(), p.value(mac))) {
        std::cerr << "tav-dut-sim: bad --mac " << p.value(mac).toStdString() << std::endl;
        return 2;
    }
    if (p.isSet(phy_image)) {
        const QString image_arg = p.value(phy_image);
        QByteArray image;
        QVector<int> codes;
        bool ok = true;
        // Takes what follows the first colon: "combined:2,3" gives the codes 2 and 3. A plain file
        // name without a colon gives no codes and leaves ok true, so the prefix tests below decide
        // which form it is.
        for (const QString &c :
             image_arg.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            bool n = false;
            codes << c.toInt(&n);
            // Each code has to fit in one byte. One bad code spoils the whole list.
            ok = ok && n && codes.last() >= 0 && codes.last() <= 255;
        }
        if (image_arg.startsWith(QLatin1String("single:")) && ok && codes.size() == 1) {
            image = phy_fixtures::single_image(opt.chip, codes.first());
        } else if (image_arg.startsWith(QLatin1String("combined:")) && ok) {
            image = phy_fixtures::combined_image(opt.chip, codes);
        } else {
            // Anything that is not a well-formed code list is tried as a file name, so
            // "single:300" ends in the error message unless a file of that name exists.
            QFile f(image_arg);
            if (!f.open(QIODevice::ReadOnly)) {
                std::cerr << "tav-dut-sim: bad --phy-image " << image_arg.toStdString() << std::endl;
                return 2;
            }
            image = f.readAll();
        }
        sim_seed_phy_image(dut.sim(), image);
    }

    QFile log_file;
    std::mutex log_lock;
    if (p.isSet(log)) {
        log_file.setFileName(p.value(log));
        if (!log_file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            std::cerr << "tav-dut-sim: cannot open log file: " << log_file.errorString().toStdString()
                      << std::endl;
            return 2;
        }
        // Called on the serving thread with references to the two locals above. Flushing after
        // each line lets another process follow the log while the simulator runs.
        dut.sim().set_line_observer([&log_file, &log_lock](const QString &line) {
            std::lock_guard<std::mutex> g(log_lock);
            log_file.write(line.toUtf8() + '\n');
            log_file.flush();
        });
    }

    if (!dut.start()) {
        std::cerr << "tav-dut-sim: " << dut.error().toStdString() << std::endl;
        return 1;
    }
    // Status messages go to stderr, so a parent process can read the path from stdout; endl
    // flushes it even into a pipe.
    std::cout << dut.slave_path().toStdString() << std::endl;
    if (opt.announce) {
        // A failed announcement does not make start() fail; the reason is left in error() and the
        // pty is served all the same.
        if (dut.announced_path().isEmpty())
            std::cerr << "tav-dut-sim: not announced: " << dut.error().toStdString() << std::endl;
        else
            std::cerr << "tav-dut-sim: announced as " << dut.announced_path().toStdString() << std::endl;
    }
    // The number is known only after start() has created the link. A link ending in "ttyTAVSIM3"
    // gives n = 3; searching for the last occurrence skips a folder name that contains the same
    // text.
    if (!p.isSet(mac) && !dut.announced_path().isEmpty()) {
        const QString link = dut.announced_path(), prefix = QStringLiteral("ttyTAVSIM");
        const int n = link.mid(link.lastIndexOf(prefix) + prefix.size()).toInt();
        sim_set_mac(dut.sim(), sim_mac_for_instance(n));
    }

    // The signals are taken here in ordinary code, not in a signal handler, so reset_chip() may
    // lock mutexes and allocate. SIGUSR1 resets and waits again; any other signal of the set,
    // SIGHUP included, ends the loop.
    int sig = 0;
    while (sigwait(&stop_set, &sig) == 0 && sig == SIGUSR1) dut.reset_chip(QStringLiteral("reset line"));
    dut.stop();
    // The log file and its mutex are declared after dut and so are destroyed before it. The
    // observer refers to both and is removed once stop() has joined the serving thread.
    dut.sim().set_line_observer(nullptr);
    return 0;
}
