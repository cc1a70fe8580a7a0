// tavrf against simulated DUTs: what the DUT received for a script, the console-style echo,
// refused input that sends nothing, the test subcommands against the panes' sequences, the
// channel sweeps, and parallel flashing with one DUT failing (and its progress display).
#include "support/link_test_support.h"

#include "catalogue/wf_parameters.h"
#include "download/firmware_image.h"
#include "dut_sim/pty_dut.h"
#include "dut_sim/sim_boot_loader.h"
#include "dut_sim/sim_flash.h"
#include "dut_sim/sim_testpane.h"
#include "link/chn.h"
#include "phy_fixtures/phy_fixtures.h"
#include "power_limit/phy_init_image.h"
#include "support/small_disk.h"
#include "support/tavrf_process.h"
#include "wifi_auto_test/sequences/bt_sequences.h"
#include "wifi_auto_test/sequences/wifi_sequences.h"
#include "wifi_auto_test/sequences/zigbee_sequences.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {
using tavrf_process::Run;
using tavrf_process::tavrf;

// Options for a DUT on which only the transport matters: an unregistered console accepts whatever
// text arrives, so a test can count lines without knowing a chip's commands. Tests that need a
// particular reply lay a behaviour for one command over this.
PtyDutOptions plain()
{
    PtyDutOptions o;
    o.register_families = false;  // every command is answered "OK"
    return o;
}

// Truncate makes a second call under the same name replace the earlier contents, which data-driven
// tests rely on when each row writes its own bytes to one name. The returned path is absolute or
// relative exactly as the temporary directory's own path is.
QString write_file(QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    // The QFile is local, so its destructor flushes and closes it on return. The bytes are
    // therefore on disk before a caller hands the path to the tavrf process.
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return path;
}

// What one simulated DUT received from the panes' sequences for a start and for the stop after
// it, run in this process over a link of the test's own.
using SendOn = std::function<void(wifi &)>;
// The reference side of the comparisons: `start` and `stop` act on one DUT over one link, so a
// stop that depends on what the start set up sees it. The pair holds the start's lines first and
// the stop's lines second; tavrf_lines returns its pair in the same order so that the two can be
// compared member by member.
std::pair<QStringList, QStringList> pane_lines(const QString &chip, const SendOn &start, const SendOn &stop)
{
    PtyDutOptions opt;
    opt.chip = chip;
    OpenLink pane_side(opt);
    QString why;
    // qFatal rather than QVERIFY, because QVERIFY's plain return does not fit a function that
    // returns a value. It ends the whole test program, not just the current row.
    if (!pane_side.open(&why)) qFatal("%s", qPrintable(why));
    userlog log("tavrf_test_pane");
    chn ch(pane_side.link.get(), &log);
    wifi w(&ch, nullptr, &log);
    CoutCapture quiet;
    start(w);
    // The start's lines are kept before the DUT's record is emptied. Without the clear on the next
    // line the second list would hold the start's lines as well as the stop's.
    const QStringList started = pane_side.dut.received_lines();
    pane_side.dut.sim().clear_received();
    stop(w);
    return {started, pane_side.dut.received_lines()};
}

// The same from tavrf: `start` run on a fresh simulated DUT, then `stop`.
std::pair<QStringList, QStringList> tavrf_lines(const QString &chip, const QStringList &start,
                                                const QStringList &stop, QString *err)
{
    // Two tavrf processes run one after the other against the same PtyDut object, so the stop
    // reaches a DUT that has been through the start, as it would on a bench. The port and chip are
    // the same for both, and are therefore added here and not by the callers.
    PtyDutOptions opt;
    opt.chip = chip;
    PtyDut dut(opt);
    if (!dut.start()) qFatal("%s", qPrintable(dut.error()));
    const QStringList where{"--port", dut.slave_path(), "--chip", chip};
    Run r = tavrf(start + where);
    const QStringList started = dut.received_lines();
    dut.sim().clear_received();
    // The stop runs even when the start returned an error, so that `err` can report both exit
    // codes and both error texts in one message.
    const Run s = tavrf(stop + where);
    *err = QStringLiteral("start %1: %2 stop %3: %4").arg(r.code).arg(r.err).arg(s.code).arg(s.err);
    // A run with a non-zero exit code gives the single line "failed" in place of what the DUT
    // received. Callers look for that word before they compare, so a failed run shows tavrf's own
    // error text and not a puzzling difference between two line lists.
    return {r.code == 0 ? started : QStringList{"failed"},
            s.code == 0 ? dut.received_lines() : QStringList{"failed"}};
}

// Repeatable test bytes: the same size and seed give the same array, so a test can build the
// expected contents again instead of keeping them. A shorter array is a prefix of a longer one
// with the same seed. The seed must not be 0, because the shift-and-xor steps would then keep the
// state at 0 for ever.
QByteArray pattern(int size, quint32 seed)
{
    // Left uninitialised because the loop writes each index from 0 to size - 1; a size of 0 gives
    // an empty array.
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = seed;
    // The state advances on every pass, also for the bytes that do not use it, so a byte depends
    // on nothing but its index and the seed.
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Indices divisible by 3 hold the low byte of the index and the others the top byte of the
        // generator. Index 3 gives 3 and index 258 gives 2 (258 - 256), so data that lands at a
        // wrong offset does not look like the expected data.
        b[i] = (i % 3) ? char(x >> 24) : char(i);
    }
    return b;
}
}  // namespace

// Each test function that talks to a DUT makes its own, so no simulator state passes from one to
// the next; what they share is the temporary directory, whose file names may be reused. A slot
// ending in _data fills the table for the slot of the same name, which Qt Test then runs once for
// each row, reading the columns with QFETCH.
class TstTavrfDut : public QObject {
    Q_OBJECT
    QTemporaryDir tmp_;

private slots:
    void script_reaches_dut_exactly();
    void commands_as_arguments();
    void refused_input_sends_nothing_data();
    void refused_input_sends_nothing();
    void unanswered_command_fails();
    void parallel_flash_one_failing();
    void read_mac_and_erase();
    void ram_says_why_the_image_was_refused_data();
    void ram_says_why_the_image_was_refused();
    void flash_progress_names_each_file();
    void wifi_sends_what_the_pane_sends_data();
    void wifi_sends_what_the_pane_sends();
    void wifi_bad_channel_sends_nothing();
    void wifi_wrong_rate_names_the_offered_rates();
    void wifi_tav6a_chain_setup_data();
    void wifi_tav6a_chain_setup();
    void bt_sends_what_the_pane_sends_data();
    void bt_sends_what_the_pane_sends();
    void zigbee_sends_what_the_pane_sends_data();
    void zigbee_sends_what_the_pane_sends();
    void sweep_rx_statistics();
    void sweep_tx_steps_channels();
    void flash_progress_bar_on_terminal_only();
    void combine_images();
    void full_disk_fails_with_reason();
    void image_check_data();
    void image_check();
    void push_limits();
};

// Follows a script from the file to the DUT and to the printed echo, to show that script syntax
// stays in tavrf: comments, blank lines, the sleep and the line endings must not arrive as
// commands.
void TstTavrfDut::script_reaches_dut_exactly()
{
    PtyDut dut(plain());
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    // Each script line covers one parsing case: a comment, a CRLF ending, an empty line, a pause,
    // a command with leading blanks and an indented comment. Three commands are left, and the
    // carriage return and the leading blanks must be gone from them.
    const QString script = write_file(tmp_, "s.txt",
                                      "# bring the DUT up\r\n"
                                      "wifi_init\r\n"
                                      "\n"
                                      "sleep 20\n"
                                      "  sta -C lab -p s3cret\n"
                                      "   # indented comment\n"
                                      "cmdstop\n");
    const Run r = tavrf({"send", "--port", dut.slave_path(), "--script", script});
    QCOMPARE(r.code, 0);
    // The DUT gets the real password. Hiding it is a matter of the echo only, as the next check
    // shows for the same command.
    QCOMPARE(dut.received_lines(), QStringList({"wifi_init", "sta -C lab -p s3cret", "cmdstop"}));
    const QStringList out = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(out.filter("Send -> "),
             QStringList({"Send -> wifi_init", "Send -> sta -C lab -p ******", "Send -> cmdstop"}));
    // One reply line for each of the three commands sent; neither the sleep nor a comment may add
    // one.
    QCOMPARE(out.filter("Receive <- ").size(), 3);
    // Looks at the whole output and not just the echoed commands, so the password must not show up
    // in a reply line either.
    QVERIFY(!r.out.contains("s3cret"));
}

// Commands given directly on the command line are sent in the order written, and the DUT's reply
// is printed after its command.
void TstTavrfDut::commands_as_arguments()
{
    PtyDut dut(plain());
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    // A fixed behaviour replaces the simulator's usual reply for this one command, so the text
    // looked for below can only have come from the DUT.
    DutBehaviour rssi;
    rssi.fixed = true;
    rssi.lines = QStringList{"rssi -52"};
    dut.set_behaviour("rssi", rssi);
    // The "--" ends tavrf's option parsing. Without it "-x" would be taken for an option and
    // refused; with it "-x" goes to the DUT as a second command.
    const Run r = tavrf({"send", "--port", dut.slave_path(), "--baud", "115200", "rssi", "--", "-x"});
    QCOMPARE(r.code, 0);
    QCOMPARE(dut.received_lines(), QStringList({"rssi", "-x"}));
    QVERIFY2(r.out.contains("Receive <- rssi -52"), qPrintable(r.out));
}

// Rows of command lines that must fail before anything is sent. Exit code 2 goes with something
// wrong in the words themselves, whether typed or read from a script; exit code 1 goes with a
// well-formed request that meets an obstacle outside, such as a missing file, an absent port or an
// output that cannot be written. `message` is a part of the error text, not all of it.
void TstTavrfDut::refused_input_sends_nothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // The carriage return stands inside the second line, where it would split one command into two
    // on a console; only one directly before the line feed counts as a line ending. The first line
    // is a good command on purpose: it must not be sent either, so the whole script has to be
    // checked before the first send.
    const QString crlf_script = write_file(tmp_, "inject.txt", "wifi_init\nsta -C a\rcmdstop\n");
    const QString bad_sleep = write_file(tmp_, "sleep.txt", "wifi_init\nsleep soon\n");
    const QString img = write_file(tmp_, "img.bin", QByteArray(64, 'x'));
    // "@PORT" is replaced by the simulator's port.
    QTest::newRow("unknown option") << QStringList{"send", "--port", "@PORT", "--colour", "x"} << 2
                                    << "unknown option \"--colour\"";
    // --port is the last word, so there is nothing left to be its value. The error is about the
    // option and not about a missing port.
    QTest::newRow("option without value")
        << QStringList{"send", "wifi_init", "--port"} << 2 << "--port wants a value";
    QTest::newRow("missing port") << QStringList{"send", "wifi_init"} << 2 << "missing --port";
    QTest::newRow("no command") << QStringList{"send", "--port", "@PORT"} << 2 << "no command to send";
    QTest::newRow("bad timeout") << QStringList{"send", "--port", "@PORT", "--timeout", "soon", "x"} << 2
                                 << "--timeout";
    // One argument that would arrive as two commands. The good command before it must be held back
    // too.
    QTest::newRow("LF in argument") << QStringList{"send", "--port", "@PORT", "wifi_init", "ap -S x\nreboot"}
                                    << 2 << "must not hold a line break";
    QTest::newRow("CR in script line") << QStringList{"send", "--port", "@PORT", "--script", crlf_script} << 2
                                       << "inject.txt line 2: a command must not hold a line break";
    QTest::newRow("sleep without number")
        << QStringList{"send", "--port", "@PORT", "--script", bad_sleep} << 2 << "line 2: \"sleep\" wants";
    // No test writes a file named "none", so the path is sure to be absent. The same name serves
    // the unreadable firmware row further down.
    QTest::newRow("missing script") << QStringList{"send", "--port", "@PORT", "--script",
                                                   tmp_.filePath("none")}
                                    << 1 << "cannot read the script";
    QTest::newRow("absent port") << QStringList{"send", "--port", "/dev/tav-no-such-port", "x"} << 1
                                 << "does not exist";
    QTest::newRow("file without address")
        << QStringList{"flash", "--chip", "TAV3A", "--port", "@PORT", img} << 2 << "the address is missing";
    // An "@" with nothing after it is treated like no "@" at all: an empty address is not read as
    // address 0.
    QTest::newRow("file with empty address")
        << QStringList{"flash", "--chip", "TAV3A", "--port", "@PORT", img + "@"} << 2
        << "the address is missing";
    // The address starts as a valid hexadecimal number and goes wrong at the "g". It must be
    // refused as a whole, not cut to the digits before the bad one.
    QTest::newRow("non-hex address") << QStringList{"flash",  "--chip", "TAV3A",
                                                    "--port", "@PORT",  img + "@0x10g0"}
                                     << 2 << "is not hexadecimal";
    QTest::newRow("no files") << QStringList{"flash", "--chip", "TAV3A", "--port", "@PORT"} << 2
                              << "no FILE@ADDR";
    QTest::newRow("chip without loader")
        << QStringList{"erase", "--chip", "TAV6A", "--port", "@PORT"} << 2 << "TAV6A has no flash loader";
    QTest::newRow("port twice") << QStringList{"read-mac", "--chip", "TAV3A", "--port",
                                               "@PORT",    "--port", "@PORT"}
                                << 2 << "given twice";
    QTest::newRow("unreadable file") << QStringList{"flash",  "--chip", "TAV3A",
                                                    "--port", "@PORT",  tmp_.filePath("none") + "@0"}
                                     << 1 << "none";
    QTest::newRow("ram two files") << QStringList{"ram", "--chip", "TAV3A", "--port", "@PORT", img, img} << 2
                                   << "exactly one FILE";
    // Devices and FIFOs with no writer as input files: refused at once, nothing read or sent
    // (before, a FIFO hung for ever and /dev/zero grew to gigabytes).
    const QString fifo = tmp_.filePath("fifo");
    // The check for existence comes first because mkfifo fails on a path that is already there.
    // QFile::exists only looks the path up; opening the FIFO for reading would block, since
    // nothing writes to it.
    if (!QFile::exists(fifo) && ::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0) qFatal("mkfifo");
    // Each of the two inputs gets six rows, one for each place where tavrf takes an input file, so
    // a new reading path that skips the check for a regular file needs a row here as well.
    for (const QString &input : {QStringLiteral("/dev/zero"), fifo}) {
        // The FIFO's path differs from run to run because it lies in the temporary directory, so
        // the row names use a fixed word for it.
        const QString kind = input == fifo ? "FIFO" : "/dev/zero";
        // newRow keeps its own copy of the name, so the temporary string made by qPrintable may go
        // at the end of the statement.
        QTest::newRow(qPrintable("flash " + kind))
            << QStringList{"flash", "--chip", "TAV3A", "--port", "@PORT", input + "@0x10000"} << 1
            << "not a regular file";
        QTest::newRow(qPrintable("ram " + kind))
            << QStringList{"ram", "--chip", "TAV3A", "--port", "@PORT", input} << 1 << "not a regular file";
        QTest::newRow(qPrintable("combine " + kind))
            << QStringList{"combine", "--chip", "TAV3A", "--out", tmp_.filePath("c.bin"), input + "@0x0"} << 1
            << "not a regular file";
        QTest::newRow(qPrintable("image dump " + kind))
            << QStringList{"image", "dump", input} << 1 << "not a regular file";
        QTest::newRow(qPrintable("image check " + kind))
            << QStringList{"image", "check", input} << 1 << "not a regular file";
        QTest::newRow(qPrintable("send script " + kind))
            << QStringList{"send", "--port", "@PORT", "--script", input} << 1 << "not a regular file";
    }
    // One byte over the limit: 16 * 1024 * 1024 + 1 = 16777217, against the 16777216 bytes named
    // in the message. The address 0 leaves the size as the only thing wrong.
    QTest::newRow("firmware larger than any flash")
        << QStringList{"flash", "--chip",
                       "TAV3A", "--port",
                       "@PORT", write_file(tmp_, "huge.bin", QByteArray(16 * 1024 * 1024 + 1, 'h')) + "@0"}
        << 1 << "more than the 16777216 bytes";
    // The words shared by the Bluetooth rows. The action (tx, rx or tone) is appended after
    // --port, so these rows also depend on tavrf accepting an option ahead of the action.
    const QStringList bt{"bt", "--port", "@PORT"};
    QTest::newRow("bt chip without Bluetooth")
        << bt + QStringList{"tx", "--chip", "TAV1A", "--chan", "0", "--rate", "LE_prbs9"} << 2
        << "the chip TAV1A has no Bluetooth test commands";
    // The list ends at index 39, so 40 is the first index past it.
    QTest::newRow("bt index beyond BLE list")
        << bt + QStringList{"tx", "--chip", "TAV4A", "--chan", "40", "--rate", "LE_1M_prbs9"} << 2
        << "channel 40 is not in the BLE channel list (indices 0 to 39)";
    // --le is what brings the BLE list into play on a TAV2A. Channel 78 lies well past that list's
    // last index and must not be looked up in the other one.
    QTest::newRow("bt Classic index on BLE")
        << bt + QStringList{"rx", "--le", "--chip", "TAV2A", "--chan", "78", "--rate", "LE_prbs9"} << 2
        << "channel 78 is not in the BLE channel list";
    // Without --le a TAV2A transmits in the mode BT TX, which lacks this rate. With --le the same
    // rate is accepted, as the BLE rows of bt_sends_what_the_pane_sends show.
    QTest::newRow("bt rate of another mode")
        << bt + QStringList{"tx", "--chip", "TAV2A", "--chan", "3", "--rate", "LE_prbs9"} << 2
        << "BT TX has no rate \"LE_prbs9\"";
    // The same rate is good for a continuous TX on this chip; receiving offers a smaller set, so
    // the rate has to be checked against the mode and not just the chip.
    QTest::newRow("bt RX rate without prbs9")
        << bt + QStringList{"rx", "--chip", "TAV3A", "--chan", "3", "--rate", "LE_1M_1010"} << 2
        << "BLE50 RX has no rate";
    // 8 is the first value above the allowed 0 to 7.
    QTest::newRow("bt power above TAV2A levels")
        << bt + QStringList{"tx", "--chip", "TAV2A", "--chan", "3", "--rate", "1M_DH1_1010", "--power", "8"}
        << 2 << "Power level value is invalid: must be an integer between 0 and 7";
    // For a tone the --power option carries an attenuation with a range of its own, 0 to 255, so
    // 256 is the first value refused. The limits of a packet TX do not apply here.
    QTest::newRow("bt tone attenuation")
        << bt + QStringList{"tone", "--chip", "TAV4B", "--chan", "39", "--power", "256"} << 2
        << "Attenuation value is invalid: must be an integer between 0 and 255";
    // --hop is accepted for a TX on this chip. A setting that the chosen mode does not have is
    // refused and not silently dropped, so a user cannot believe it took effect.
    QTest::newRow("bt setting the mode lacks")
        << bt + QStringList{"rx", "--chip", "TAV2A", "--chan", "3", "--rate", "1M_DH1_prbs9", "--hop", "yes"}
        << 2 << "--hop is no setting of BT RX";
    QTest::newRow("bt custom TX sync word")
        << bt + QStringList{"tx",     "--chip",      "TAV4A",       "--chan", "3",
                            "--rate", "LE_1M_prbs9", "--sync-word", "0x1234"}
        << 2 << "unsupported sync word \"0x1234\" for BLE50 TX";
    // "0x1 reboot" is a single argument with a blank in it. The field must be one hexadecimal
    // word; otherwise the rest would become extra words in the command line sent to the DUT.
    QTest::newRow("bt words in a hex field")
        << bt + QStringList{"rx",     "--chip",       "TAV2A",  "--chan",    "3",
                            "--rate", "1M_DH1_prbs9", "--ulap", "0x1 reboot"}
        << 2 << "ULAP value is invalid: must be a hexadecimal word";
    QTest::newRow("bt continuous on TAV2A")
        << bt + QStringList{"tx", "--continuous", "--chip", "TAV2A", "--chan", "3", "--rate", "1M_DH1_1010"}
        << 2 << "TAV2A has no continuous Bluetooth TX";
    QTest::newRow("bt rx without rate")
        << bt + QStringList{"rx", "--chip", "TAV3A", "--chan", "3"} << 2 << "missing --rate";
    // The words shared by the 802.15.4 rows, again with the action following the port.
    const QStringList zb{"zigbee", "--port", "@PORT"};
    QTest::newRow("zigbee chip without radio") << zb + QStringList{"tx", "--chip", "TAV3A", "--chan", "11"}
                                               << 2 << "the chip TAV3A has no 802.15.4 radio";
    // Channels run from 11 to 26, so 27 is the first one above the range.
    QTest::newRow("zigbee channel 27") << zb + QStringList{"rx", "--chip", "TAV4A", "--chan", "27"} << 2
                                       << "--chan is a number from 11 to 26, not \"27\"";
    // The upper limit for the payload is 128, so 129 is one too many.
    QTest::newRow("zigbee payload 129")
        << zb + QStringList{"tx", "--chip", "TAV4A", "--chan", "11", "--payload", "129"} << 2
        << "--payload is a number from 3 to 128";
    // The value 50 is within the range for a TX, so this refusal can only come from the mode:
    // receiving has no payload setting.
    QTest::newRow("zigbee payload of RX")
        << zb + QStringList{"rx", "--chip", "TAV4A", "--chan", "11", "--payload", "50"} << 2
        << "--payload is no setting of ZB RX";
    QTest::newRow("zigbee power not a number")
        << zb + QStringList{"tx", "--chip", "TAV4A", "--chan", "11", "--power", "abc"} << 2
        << "--power is a number from 0 to 15";
    // A sweep that is complete except for its channel list, so each row built on it fails through
    // what the row adds.
    const QStringList sweep{"sweep", "rx",     "--port",  "@PORT",   "--chip",
                            "TAV2A", "--rate", "11b 11M", "--dwell", "50"};
    // Channels 1 and 6 are good and come first. The list must be checked to its end before the
    // first channel is started, or the DUT would already be receiving when 36 is found.
    QTest::newRow("sweep 5 GHz channel on 2.4 GHz") << sweep + QStringList{"--chans", "1,6,36"} << 2
                                                    << "channel 36 is not a 20M channel of the 2.4 GHz band";
    QTest::newRow("sweep range end not a channel")
        << sweep + QStringList{"--chans", "1-15"} << 2 << "channel 15 is not";
    // An empty item between two commas is an error; it is not skipped.
    QTest::newRow("sweep empty list item")
        << sweep + QStringList{"--chans", "1,,6"} << 2 << "channel \"\" is not";
    // Channel 3 is a valid 40M channel and 12 is not. This row uses an 11n rate because the 11b
    // rate in `sweep` would be refused at 40M for another reason, which the next row tests.
    QTest::newRow("sweep 40M channel")
        << QStringList{"sweep",    "rx",      "--port", "@PORT", "--chip", "TAV2A",   "--rate",
                       "11n Mcs3", "--dwell", "50",     "--bw",  "40M",    "--chans", "3,12"}
        << 2 << "channel 12 is not a 40M channel";
    // Channel 3 is fine at 40M, so only the pairing of that bandwidth with the 11b rate is wrong.
    // The check therefore has to take the rate into account as well as the chip and the band.
    QTest::newRow("sweep 40M with an 11b rate")
        << sweep + QStringList{"--bw", "40M", "--chans", "3"} << 2
        << "the bandwidth 40M is not offered by TAV2A on the 2.4G band for RX packet";
    QTest::newRow("sweep chain of another chip")
        << sweep + QStringList{"--chans", "1", "--chain", "MIMO"} << 2 << "--chain is no setting of TAV2A";
    // The words shared by the Wi-Fi rows. Where a row gives no --band, the messages show that the
    // 2.4G band is taken.
    const QStringList wf{"wifi", "tx", "--port", "@PORT", "--chan", "1"};
    QTest::newRow("wifi 5G on a 2.4 GHz chip")
        << wf + QStringList{"--chip", "TAV1A", "--band", "5G", "--rate", "11n Mcs7"} << 2
        << "the band 5G is not offered by TAV1A (it offers 2.4G)";
    QTest::newRow("wifi 40M on TAV1A")
        << wf + QStringList{"--chip", "TAV1A", "--rate", "11n Mcs7", "--bw", "40M"} << 2
        << "the bandwidth 40M is not offered by TAV1A";
    QTest::newRow("wifi rate the chip lacks")
        << wf + QStringList{"--chip", "TAV2A", "--rate", "11ax Mcs0_Hesu"} << 2
        << "the rate \"11ax Mcs0_Hesu\" is not offered by TAV2A on the 2.4G band for TX packet";
    QTest::newRow("wifi duty cycle of a continuous TX")
        << wf + QStringList{"--chip", "TAV2A", "--rate", "11n Mcs7", "--continuous", "--duty", "50%"} << 2
        << "the duty cycle is no setting of TX continues";
    QTest::newRow("wifi chain on TAV5A")
        << wf + QStringList{"--chip", "TAV5A", "--rate", "11n Mcs7", "--chain", "C1"} << 2
        << "--chain is no setting of TAV5A";
    QTest::newRow("wifi unknown chain")
        << wf + QStringList{"--chip", "TAV6A", "--rate", "11n Mcs7", "--chain", "C2"} << 2
        << "--chain is one of C0, C1, MIMO, not \"C2\"";
    QTest::newRow("wifi chip without Wi-Fi") << wf + QStringList{"--chip", "TAV7A", "--rate", "11n Mcs7"} << 2
                                             << "do not support the chip TAV7A, please check!";
    // Spelled out in full because `sweep` already contains --dwell.
    QTest::newRow("sweep without dwell") << QStringList{"sweep", "rx",     "--port",  "@PORT",   "--chip",
                                                        "TAV2A", "--rate", "11b 11M", "--chans", "1"}
                                         << 2 << "missing --dwell";
    QTest::newRow("sweep rx with back-off")
        << sweep + QStringList{"--chans", "1", "--att", "4"} << 2 << "--att goes with sweep tx";
    // The directory is missing, so the CSV cannot be created. tavrf must find that out before it
    // starts the first channel; otherwise a whole sweep would run and its result be lost.
    QTest::newRow("sweep unwritable CSV")
        << sweep + QStringList{"--chans", "1", "--csv", tmp_.filePath("no/such/dir/x.csv")} << 1
        << "cannot write";
    QTest::newRow("ports with argument") << QStringList{"ports", "extra"} << 2 << "unexpected \"extra\"";
}

// Runs one row and checks four things: the exit code, the reason on the error stream, an empty
// standard output, and a DUT that was not spoken to in either of its two modes.
void TstTavrfDut::refused_input_sends_nothing()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    PtyDut dut(plain());
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    // Puts the simulator's real port in place of the marker. Rows without the marker pass through
    // unchanged and still check that this DUT stays untouched.
    args.replaceInStrings("@PORT", dut.slave_path());
    const Run r = tavrf(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    // Only the first line of the error text must begin with the program's name; further lines may
    // follow it.
    QCOMPARE(r.err.trimmed().split('\n').first().startsWith("tavrf "), true);
    QVERIFY(r.out.isEmpty());
    // Bytes written just before tavrf ended could still be on their way through the pty. The short
    // wait gives them time to arrive, so that the empty lists below mean something.
    QThread::msleep(50);
    QCOMPARE(dut.received_lines(), QStringList());
    // The firmware's console and the boot loader keep separate records. A flash, erase, ram or
    // read-mac that got too far would show up here and not among the received lines.
    QCOMPARE(sim_boot_loader(dut.sim()).requests(), QStringList());
}

// The first command is answered, the second is not, and the third must never leave. tavrf gives up
// at the first missing answer and does not run later commands on a DUT in an unknown state.
void TstTavrfDut::unanswered_command_fails()
{
    PtyDut dut(plain());
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    DutBehaviour silent;
    silent.no_answer = true;
    dut.set_behaviour("hang", silent);
    // The 200 ms limit applies to each command's answer and keeps the test short. The message
    // repeats the number, which shows that the option was used and not a default.
    const Run r =
        tavrf({"send", "--port", dut.slave_path(), "--timeout", "200", "wifi_init", "hang", "cmdstop"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("no answer to \"hang\" within 200 ms"), qPrintable(r.err));
    QCOMPARE(dut.received_lines(), QStringList({"wifi_init", "hang"}));
}

// Two rounds on the same three DUTs. In the first all succeed and the plain text output is
// checked; in the second one line breaks and the JSON output and the exit code are checked. One
// port's failure must neither stop the others nor be hidden by their success.
void TstTavrfDut::parallel_flash_one_failing()
{
    std::vector<std::unique_ptr<PtyDut>> duts;
    QStringList ports;
    for (int i = 0; i < 3; ++i) {
        PtyDutOptions o;
        o.chip = "TAV3A";
        // Held by pointer so that a DUT already started keeps its address when the vector grows.
        duts.push_back(std::make_unique<PtyDut>(o));
        QVERIFY2(duts.back()->start(), qPrintable(duts.back()->error()));
        sim_boot_loader(duts.back()->sim()).set_pacing(true);
        ports << "--port" << duts.back()->slave_path();
    }
    // The two files do not overlap in flash: `a` has 0x18000 bytes and covers 0x10000 up to
    // 0x28000, `b` has 0x5000 bytes and covers 0x8000 up to 0xD000.
    const QByteArray a = pattern(96 * 1024, 3), b = pattern(20 * 1024, 9);
    const QString fa = write_file(tmp_, "a.bin", a), fb = write_file(tmp_, "b.bin", b);

    // All three succeed: each flash holds both files (the engine checked them by MD5 too).
    Run r = tavrf(QStringList{"flash", "--chip", "TAV3A", "--baud", "921600"} + ports +
                  QStringList{fa + "@0x10000", fb + "@8000"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    for (auto &d : duts) {
        const SimBootLoader &rom = sim_boot_loader(d->sim());
        QCOMPARE(rom.flash(0x10000, a.size()), a);
        // The command line gave this address as "8000" without a prefix. Finding the bytes at
        // 0x8000 shows that addresses are read as hexadecimal either way.
        QCOMPARE(rom.flash(0x8000, b.size()), b);
        QVERIFY(rom.requests().contains("SET_BAUD 921600"));
        // Read on the simulator's side, so it proves that tavrf asked for the checksum and did not
        // merely report success.
        QVERIFY(!rom.requests().filter("FLASH_MD5").isEmpty());
    }
    // Not a terminal: plain progress lines, then the summary table with one row per port.
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QVERIFY(!r.out.contains("\x1b["));
    for (int i = 0; i < 3; ++i) {
        const QString port = duts[i]->slave_path();
        QVERIFY2(lines.contains(port + ": done 100%"), qPrintable(r.out));
        // A table row has the port, blanks and then the start of a MAC address, while a progress
        // line has a colon right after the port. The pattern therefore picks the table row alone.
        const QStringList row =
            lines.filter(QRegularExpression("^" + QRegularExpression::escape(port) + "\\s+[0-9a-f]{2}:"));
        QCOMPARE(row.size(), 1);
        QVERIFY2(row.first().contains(" ok "), qPrintable(row.first()));
    }

    // The second DUT breaks its line mid-transfer: exit code 1, the other two still written.
    for (auto &d : duts) {
        // Puts the DUT back into its firmware, as after a restart, so that the next tavrf has to
        // bring up the loader by itself.
        sim_boot_loader(d->sim()).reset_to_firmware();
        // Fills the range with 0xFF, the value of erased flash. The first round left the same file
        // there, so without this step the later comparison would succeed even if nothing had been
        // written.
        sim_boot_loader(d->sim()).fill_flash(0x10000, QByteArray(a.size(), char(0xFF)));
    }
    // Only the middle DUT gets the fault. Its neighbours on both sides must finish, which would
    // fail if the ports were handled as a chain that ends at the first error.
    sim_boot_loader(duts[1]->sim()).faults().drop_link_at_block = 3;
    r = tavrf(QStringList{"flash", "--chip", "TAV3A", "--json"} + ports + QStringList{fa + "@0x10000"});
    QCOMPARE(r.code, 1);
    const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    // The failed port keeps its row, and the rows follow the order of the --port options, which
    // lets the loop match row i with DUT i.
    QCOMPARE(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject row = rows.at(i).toObject();
        QCOMPARE(row.value("port").toString(), duts[i]->slave_path());
        QCOMPARE(row.value("ok").toBool(), i != 1);
        // Also true of the DUT that fails: its address is known before the data transfer breaks
        // off. 17 characters are six pairs of digits and five colons (12 + 5).
        QVERIFY(row.value("mac").toString().size() == 17);
        if (i != 1) {
            QCOMPARE(sim_boot_loader(duts[i]->sim()).flash(0x10000, a.size()), a);
            QVERIFY(row.value("kbit_per_s").toDouble() > 0);
        }
    }
    QVERIFY(!rows.at(1).toObject().value("reason").toString().isEmpty());
    QVERIFY2(r.err.contains(duts[1]->slave_path() + ": "), qPrintable(r.err));
    // Just one error line for the run: the two ports that succeeded write nothing to the error
    // stream.
    QCOMPARE(r.err.trimmed().split('\n').size(), 1);
}

// Three runs against one DUT: reading the address, erasing, and a loader that does not answer.
// `rom` refers to the simulator's own state, so flash contents and faults set here hold for the
// next tavrf process.
void TstTavrfDut::read_mac_and_erase()
{
    PtyDutOptions o;
    o.chip = "TAV3A";
    PtyDut dut(o);
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    SimBootLoader &rom = sim_boot_loader(dut.sim());
    Run r = tavrf({"read-mac", "--chip", "TAV3A", "--port", dut.slave_path(), "--json"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QJsonObject row = QJsonDocument::fromJson(r.out.toUtf8()).array().at(0).toObject();
    QVERIFY2(
        QRegularExpression("^[0-9a-f]{2}(:[0-9a-f]{2}){5}$").match(row.value("mac").toString()).hasMatch(),
        qPrintable(r.out));
    // The filter matches "FLASH" anywhere in a request's name, so neither a write, an erase nor a
    // checksum of the flash may be part of reading the address.
    QVERIFY(rom.requests().filter("FLASH").isEmpty());

    rom.reset_to_firmware();
    // Puts known bytes into the flash, so the 0xFF found after the erase is the work of the erase
    // and not what was there already.
    rom.fill_flash(0x2000, QByteArray(100, 'z'));
    r = tavrf({"erase", "--chip", "TAV3A", "--port", dut.slave_path()});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(rom.flash(0x2000, 100), QByteArray(100, char(0xFF)));

    // A chip that never answers its sync: failure with the reason, exit code 1.
    rom.reset_to_firmware();
    // The port itself opens and works; only the loader stays silent. This gives exit code 1 with
    // the port named, as opposed to the code 2 of a badly written command line.
    rom.faults().no_sync_answer = true;
    r = tavrf({"read-mac", "--chip", "TAV3A", "--port", dut.slave_path()});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith("tavrf read-mac: " + dut.slave_path() + ": "), qPrintable(r.err));
}

// Three ways in which an image can be wrong, each with its own reason. The reasons begin with
// "fw.bin" because the test writes each row's bytes under that name.
void TstTavrfDut::ram_says_why_the_image_was_refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray good = firmware_image::sample_test_firmware(QStringLiteral("TAV3A"));
    QTest::newRow("image for another chip") << firmware_image::sample_test_firmware(QStringLiteral("TAV5A"))
                                            << "fw.bin is an image for TAV5A, not TAV3A";
    // The first byte of the pattern is 0, the low byte of index 0, so it cannot pass for the
    // letters of the header.
    QTest::newRow("not an image") << pattern(4096, 7)
                                  << "fw.bin is not a TAV firmware image (no \"TVFW\" header)";
    // Half of a good image still has its header, so it gets past the check for one and must be
    // caught by its length.
    QTest::newRow("truncated image") << good.left(good.size() / 2) << "fw.bin is truncated";
}

void TstTavrfDut::ram_says_why_the_image_was_refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    PtyDutOptions o;
    o.chip = "TAV3A";
    PtyDut dut(o);
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    const QString image = write_file(tmp_, "fw.bin", bytes);
    const Run r = tavrf({"ram", "--chip", "TAV3A", "--port", dut.slave_path(), image});
    // The file can be read and the command line is right, so this is a failure of the run (1) and
    // not of the usage (2).
    QCOMPARE(r.code, 1);
    // The loader's own reason, verbatim, on the DUT's error line; nothing went into RAM.
    const QString prefix = "tavrf ram: " + dut.slave_path() + ": ";
    QVERIFY2(r.err.startsWith(prefix + reason), qPrintable(r.err));
    // A general message in place of the reason would leave the user guessing which of the three
    // faults it was.
    QVERIFY(!r.err.contains("Load bin failed"));
    // No data block was sent to RAM. The test looks for that request only and allows others, so
    // tavrf may already have talked to the loader when it judged the image.
    QVERIFY(sim_boot_loader(dut.sim()).requests().filter("MEM_DATA").isEmpty());
}

void TstTavrfDut::flash_progress_names_each_file()
{
    PtyDutOptions o;
    o.chip = "TAV3A";
    PtyDut dut(o);
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    sim_boot_loader(dut.sim()).set_pacing(true);
    // Two files of equal length, so a progress line cannot be told apart by size. Each has 0xC000
    // bytes, so the first ends at 0x1C000, ahead of the second at 0x20000.
    const QString first = write_file(tmp_, "first.bin", pattern(48 * 1024, 11));
    const QString second = write_file(tmp_, "second.bin", pattern(48 * 1024, 12));
    const Run r = tavrf(
        {"flash", "--chip", "TAV3A", "--port", dut.slave_path(), first + "@0x10000", second + "@0x20000"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // Keeps only the lines about loading; the other stages need not name a file.
    const QStringList progress = r.out.split('\n').filter(dut.slave_path() + ": load");
    // Each file's progress starts again; the lines say which file they are about.
    QVERIFY2(!progress.filter(QRegularExpression(" first\\.bin$")).isEmpty(), qPrintable(r.out));
    QVERIFY2(!progress.filter(QRegularExpression(" second\\.bin$")).isEmpty(), qPrintable(r.out));
}

// Each row states one setup twice over: `action` is what tavrf is told, `mode` is the test mode
// the pane would have for it. Channels are written as number/MHz, as in the pane's list; tavrf
// gets only the number. In the 2.4 GHz rows the frequency is 2407 + 5 * number (6 gives 2437), in
// the 5 GHz rows 5000 + 5 * number (36 gives 5180).
void TstTavrfDut::wifi_sends_what_the_pane_sends_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("action");  // tavrf wifi action
    QTest::addColumn<QString>("mode");    // the pane's test mode
    QTest::addColumn<QString>("band");
    QTest::addColumn<QString>("channel");  // the pane's channel text
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("bw");
    QTest::addColumn<QString>("duty");
    QTest::addColumn<QString>("att");
    QTest::newRow("TAV2A packet TX 50%") << "TAV2A"
                                         << "tx"
                                         << "TX packet"
                                         << "2G"
                                         << "6/2437"
                                         << "11n Mcs7"
                                         << "20M"
                                         << "50%"
                                         << "8";
    // For 40M the frequency is the middle of the two 20M channels it covers: 3/2422 lies between 1
    // (2412) and 5 (2432).
    QTest::newRow("TAV2A continuous TX 40M") << "TAV2A"
                                             << "tx --continuous"
                                             << "TX continues"
                                             << "2G"
                                             << "3/2422"
                                             << "11n Mcs3"
                                             << "40M"
                                             << "default"
                                             << "0";
    QTest::newRow("TAV2A RX") << "TAV2A"
                              << "rx"
                              << "RX packet"
                              << "2G"
                              << "11/2462"
                              << "11b 11M"
                              << "20M"
                              << "default"
                              << "0";
    // A tone still carries a rate and a bandwidth, because tavrf is given the same set of options
    // in all rows.
    QTest::newRow("TAV2A tone") << "TAV2A"
                                << "tone"
                                << "TX Tone"
                                << "2G"
                                << "1/2412"
                                << "11n Mcs7"
                                << "20M"
                                << "default"
                                << "12";
    QTest::newRow("TAV5A packet TX 5G") << "TAV5A"
                                        << "tx"
                                        << "TX packet"
                                        << "5G"
                                        << "36/5180"
                                        << "11ax Mcs0_Hesu"
                                        << "20M"
                                        << "default"
                                        << "4";
    QTest::newRow("TAV5A continuous TX 2G") << "TAV5A"
                                            << "tx --continuous"
                                            << "TX continues"
                                            << "2G"
                                            << "13/2472"
                                            << "11g 54M"
                                            << "20M"
                                            << "default"
                                            << "0";
    // 38/5190 is the middle of channels 36 (5180) and 40 (5200), the 5 GHz counterpart of the 40M
    // row above.
    QTest::newRow("TAV5A RX 5G 40M") << "TAV5A"
                                     << "rx"
                                     << "RX packet"
                                     << "5G"
                                     << "38/5190"
                                     << "11n Mcs7"
                                     << "40M"
                                     << "default"
                                     << "0";
}

// The pane's sequence runs over a link of the test's own against one simulator, tavrf against
// another; both DUTs must have received the same lines, for the start and for the stop.
void TstTavrfDut::wifi_sends_what_the_pane_sends()
{
    QFETCH(QString, chip);
    QFETCH(QString, action);
    QFETCH(QString, mode);
    QFETCH(QString, band);
    QFETCH(QString, channel);
    QFETCH(QString, rate);
    QFETCH(QString, bw);
    QFETCH(QString, duty);
    QFETCH(QString, att);

    PtyDutOptions opt;
    opt.chip = chip;
    OpenLink pane_side(opt);
    QString why;
    QVERIFY2(pane_side.open(&why), qPrintable(why));
    userlog log("tavrf_test_pane");
    // Each object is built on the one before: the channel on the open link and the log, the Wi-Fi
    // commands on the channel. Keep this order of declaration, since C++ destroys them in reverse
    // and the users then go before what they use.
    chn ch(pane_side.link.get(), &log);
    wifi w(&ch, nullptr, &log);
    test_seq::wifi_test t;
    t.chip_type = chip;
    t.test_mode = mode;
    t.flag_band = band == "5G" ? 1 : 0;
    t.channel = channel;
    // The pane also passes the channel's place in its list. It is found by searching the list made
    // for this band and bandwidth for the full text, so a row whose channel is not in that list
    // would give -1.
    t.channel_position = WFParameters::gen_chan(t.flag_band ? "5g" : "2.4g", bw).indexOf(channel);
    t.rate_name = rate;
    t.bandwidth = bw;
    t.duty_cycle = duty;
    t.attenuation = att;
    // qWait keeps the event loop running during the pauses of the sequence, which a plain sleep
    // would not.
    const test_seq::Pause pause = [](int ms) { QTest::qWait(ms); };
    {
        CoutCapture quiet;
        test_seq::run_wifi_start(w, t, test_seq::he_settings{}, pause);
    }
    const QStringList pane_start = pane_side.dut.received_lines();
    // Emptied between start and stop, so that `pane_stop` holds the stop's lines alone.
    pane_side.dut.sim().clear_received();
    {
        CoutCapture quiet;
        // The stop gets the same settings object as the start, since what has to be sent to stop
        // depends on the mode that was running.
        QVERIFY(test_seq::run_wifi_stop(w, t, true, test_seq::he_settings{}, pause, &log));
    }
    const QStringList pane_stop = pane_side.dut.received_lines();
    // Two empty lists would compare as equal and prove nothing. The check also protects the call
    // of last() below, which needs at least one line.
    QVERIFY(!pane_start.isEmpty());

    // A fresh DUT made from the same options, so that both sides start from the same simulator
    // state.
    PtyDut dut(opt);
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    // section takes the part before the slash, so "36/5180" becomes "36". The attenuation and the
    // duty cycle are passed even where they have their default value.
    QStringList common{
        "--port", dut.slave_path(),           "--chip", chip, "--rate", rate, "--bw", bw, "--band", band,
        "--chan", channel.section('/', 0, 0), "--duty", duty, "--att",  att};
    // An action such as "tx --continuous" has to become two arguments; as one it would be an
    // unknown action.
    Run r = tavrf(QStringList{"wifi"} + action.split(' ') + common);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(dut.received_lines(), pane_start);
    QVERIFY(r.out.contains("Send -> " + pane_start.last()));
    dut.sim().clear_received();
    // tavrf is a new process here and remembers nothing of the start, so the stop must be told the
    // mode again: --continuous, --tone or --rx, and none of them for a packet TX. The other
    // options are repeated unchanged.
    r = tavrf(QStringList{"wifi", "stop"} +
              (action.contains("--continuous") ? QStringList{"--continuous"} : QStringList{}) +
              (mode == "TX Tone"     ? QStringList{"--tone"}
               : mode == "RX packet" ? QStringList{"--rx"}
                                     : QStringList{}) +
              common);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(dut.received_lines(), pane_stop);
}

// Goes through channel, rate, attenuation and action errors on a chip with both bands, where the
// same number can be right on one band and wrong on the other.
void TstTavrfDut::wifi_bad_channel_sends_nothing()
{
    PtyDutOptions opt;
    opt.chip = "TAV5A";
    PtyDut dut(opt);
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    // Channel 36 is refused on 2.4 GHz and again on 5 GHz at 40M, where it is not a middle
    // channel; 6 is refused on 5 GHz. So band and bandwidth both take part in the check.
    const struct {
        QStringList args;
        QString message;
    } cases[] = {
        {{"tx", "--band", "2G", "--chan", "36"}, "channel 36 is not a 20M channel of the 2.4 GHz band"},
        {{"tx", "--band", "5G", "--chan", "6"}, "channel 6 is not a 20M channel of the 5 GHz band"},
        {{"tx", "--band", "5G", "--bw", "40M", "--chan", "36"}, "channel 36 is not a 40M channel"},
        {{"rx", "--chan", "1", "--rate", "11n Mcs99"}, "Mcs99"},
        {{"tx", "--chan", "1", "--att", "300"}, "between 0 and 255"},
        {{"warp", "--chan", "1"}, "unknown action \"warp\""},
    };
    for (const auto &c : cases) {
        // The case's words come last. One case gives --rate a second time after the common one,
        // and its message has to name that later rate.
        QStringList args =
            QStringList{"wifi", "--port", dut.slave_path(), "--chip", "TAV5A", "--rate", "11n Mcs7"} + c.args;
        const Run r = tavrf(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(c.message), qPrintable(r.err));
    }
    // One DUT serves all the cases, so this single check covers the whole loop.
    QCOMPARE(dut.received_lines(), QStringList());
}

// A rate the chip does not offer is refused with the rates it does offer for that band and mode,
// not with the name of an internal table.
void TstTavrfDut::wifi_wrong_rate_names_the_offered_rates()
{
    PtyDutOptions opt;
    opt.chip = "TAV5A";
    PtyDut dut(opt);
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    const Run r = tavrf({"wifi", "tx", "--port", dut.slave_path(), "--chip", "TAV5A", "--band", "5G",
                         "--rate", "11n Mcs9", "--chan", "36"});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains("the rate \"11n Mcs9\" is not offered by TAV5A on the 5G band for TX packet"),
             qPrintable(r.err));
    // Looks for rates from both the 11a and the 11ax group, so the message must list what the chip
    // offers across standards and not only the 11n rates near the one asked for.
    QVERIFY2(r.err.contains("11a 6M, 11a 9M") && r.err.contains("11ax Mcs7_Hetb"), qPrintable(r.err));
    QVERIFY(!r.err.contains("11b 1M"));  // 2.4 GHz rates are not offered on 5 GHz
    // The name of a table in the program means nothing to a user and must not leak into the
    // message.
    QVERIFY(!r.err.contains("WFDataRate_ext"));
    // Gives a line that was sent by mistake time to arrive before the DUT's record is checked.
    QThread::msleep(50);
    QCOMPARE(dut.received_lines(), QStringList());
}

// A single chain takes two commands, the mode and then the chain's number; MIMO takes the mode
// alone. No --chain option must give the same lines as C0.
void TstTavrfDut::wifi_tav6a_chain_setup_data()
{
    QTest::addColumn<QStringList>("chain");  // tavrf's --chain words
    QTest::addColumn<QStringList>("setup");
    QTest::newRow("default C0") << QStringList() << QStringList{"chip_mode_sel 1", "chan_sel 0"};
    QTest::newRow("C1") << QStringList{"--chain", "C1"} << QStringList{"chip_mode_sel 1", "chan_sel 1"};
    QTest::newRow("MIMO") << QStringList{"--chain", "MIMO"} << QStringList{"chip_mode_sel 2"};
}

// On a TAV6A tavrf wifi selects the RF chain before the start, as the console does when it opens
// the port; the MIMO chain also gives the start its stream count.
void TstTavrfDut::wifi_tav6a_chain_setup()
{
    QFETCH(QStringList, chain);
    QFETCH(QStringList, setup);
    PtyDutOptions opt;
    opt.chip = "TAV6A";
    PtyDut dut(opt);
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    const Run r = tavrf(QStringList{"wifi", "tx", "--port", dut.slave_path(), "--chip", "TAV6A", "--rate",
                                    "11n Mcs7", "--chan", "6"} +
                        chain);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QStringList got = dut.received_lines();
    // Compares only the first lines, as many as the row expects. This fixes their place as well as
    // their text: the chain must be chosen before anything else is sent.
    QCOMPARE(got.mid(0, setup.size()), setup);
    // The blank after "tav_tx" matters: without it the configuration command, which begins with
    // the same letters, would pass for the start. The start has to be the last line.
    QVERIFY2(got.size() > setup.size() && got.last().startsWith("tav_tx "), qPrintable(got.join(" | ")));
    // value(0) gives an empty string when no such line was sent, so the check below then fails
    // with a message instead of reading past the end of the list.
    const QString config = got.filter(QRegularExpression("^tav_tx_config ")).value(0);
    // The last word of the configuration is 1 for MIMO and 0 for a single chain.
    QVERIFY2(config.endsWith(chain.contains("MIMO") ? " 1" : " 0"), qPrintable(config));
}

// `args` drives tavrf and the other columns drive the pane's builder. Where `args` leaves an
// option out, the pane's column holds the value tavrf must fall back to: power 0, no hopping, sync
// word 0x0, but 0x71764129 for BLE RX on a TAV2A. A changed default in tavrf therefore shows up
// here.
void TstTavrfDut::bt_sends_what_the_pane_sends_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("args");  // tavrf bt start words, blank-separated
    QTest::addColumn<QString>("mode");  // the pane's settings
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("power");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("sync");
    QTest::addColumn<QString>("hop");
    // Classic channels count up in 1 MHz steps from 2402, so 10 is 2412, and 11 in the next row is
    // 2413.
    QTest::newRow("TAV2A BT TX hopping") << "TAV2A"
                                         << "tx --chan 10 --power 5 --rate 2M_DH3_prbs9 --hop yes"
                                         << "BT TX"
                                         << "10/2412"
                                         << "5"
                                         << "2M_DH3_prbs9"
                                         << "0x0"
                                         << "Yes";
    QTest::newRow("TAV2A BT RX odd channel") << "TAV2A"
                                             << "rx --chan 11 --rate 1M_DH1_prbs9"
                                             << "BT RX"
                                             << "11/2413"
                                             << "0"
                                             << "1M_DH1_prbs9"
                                             << "0x0"
                                             << "No";
    // The BLE indices 37, 38 and 39 are the advertising channels at 2402, 2426 and 2480 MHz,
    // outside the even run of the others. The rows with these three check that the frequency is
    // not simply computed from the index.
    QTest::newRow("TAV2A BLE TX advertising") << "TAV2A"
                                              << "tx --le --chan 37 --power 3 --rate LE_prbs9"
                                              << "BLE TX"
                                              << "37/2402"
                                              << "3"
                                              << "LE_prbs9"
                                              << "0x0"
                                              << "No";
    QTest::newRow("TAV2A BLE RX") << "TAV2A"
                                  << "rx --le --chan 5 --rate LE_prbs9"
                                  << "BLE RX"
                                  << "5/2414"
                                  << "0"
                                  << "LE_prbs9"
                                  << "0x71764129"
                                  << "No";
    // The tone on this chip uses the Classic numbering (20 is 2422), while the TAV4B row at the
    // end uses the BLE one (39 is 2480).
    QTest::newRow("TAV2A tone") << "TAV2A"
                                << "tone --chan 20 --power 12"
                                << "TX tone"
                                << "20/2422"
                                << "12"
                                << ""
                                << "0x0"
                                << "No";
    // No --le is needed here: on this chip a plain tx already means BLE.
    QTest::newRow("TAV4A BLE50 TX 2M") << "TAV4A"
                                       << "tx --chan 0 --power 10 --rate LE_2M_prbs9"
                                       << "BLE50 TX"
                                       << "0/2404"
                                       << "10"
                                       << "LE_2M_prbs9"
                                       << "0x0"
                                       << "No";
    QTest::newRow("TAV3B BLE50 TX sync word")
        << "TAV3B"
        << "tx --chan 12 --power 15 --rate LE_S8_1111 --sync-word 0x71764129"
        << "BLE50 TX"
        << "12/2430"
        << "15"
        << "LE_S8_1111"
        << "0x71764129"
        << "No";
    QTest::newRow("TAV3A BLE50 TX continue") << "TAV3A"
                                             << "tx --continuous --chan 38 --power 2 --rate LE_1M_1010"
                                             << "BLE50 TX continue"
                                             << "38/2426"
                                             << "2"
                                             << "LE_1M_1010"
                                             << "0x0"
                                             << "No";
    // Data channel 11 follows the gap left by the advertising channel at 2426: index 10 would be
    // 2424, and 11 is 2428.
    QTest::newRow("TAV6A BLE50 TX continue") << "TAV6A"
                                             << "tx --continuous --chan 11 --rate LE_S2_0000"
                                             << "BLE50 TX continue"
                                             << "11/2428"
                                             << "0"
                                             << "LE_S2_0000"
                                             << "0x0"
                                             << "No";
    QTest::newRow("TAV5A BLE50 RX") << "TAV5A"
                                    << "rx --chan 39 --rate LE_S2_prbs9 --sync-word 0x0"
                                    << "BLE50 RX"
                                    << "39/2480"
                                    << "0"
                                    << "LE_S2_prbs9"
                                    << "0x0"
                                    << "No";
    QTest::newRow("TAV4B tone") << "TAV4B"
                                << "tone --chan 39 --power 20"
                                << "TX tone"
                                << "39/2480"
                                << "20"
                                << ""
                                << "0x0"
                                << "No";
}

// The Bluetooth pane's builders run over a link of the test's own against one simulator,
// tavrf bt against another; both DUTs must have received the same lines, start and stop.
void TstTavrfDut::bt_sends_what_the_pane_sends()
{
    // tavrf gets one string of words and the pane's builder gets the settings field by field, so a
    // wrong translation of an option in tavrf shows as a difference between the received lines.
    QFETCH(QString, chip);
    QFETCH(QString, args);
    test_seq::bt_test t;
    t.chip_type = chip;
    QFETCH(QString, mode);
    t.test_mode = mode;
    QFETCH(QString, channel);
    t.channel = channel;
    QFETCH(QString, power);
    t.power_level = power;
    QFETCH(QString, rate);
    t.data_rate = rate;
    QFETCH(QString, sync);
    t.sync_word = sync;
    QFETCH(QString, hop);
    t.hopping = hop;
    // Declared outside the two lambdas because start and stop must share it: the stop is given the
    // state that the start was run with.
    test_seq::bt_run_state state;
    // A QVERIFY that fails in a lambda returns from the lambda only. The failure is recorded all
    // the same, and the checks further down still run.
    const auto pane = pane_lines(
        chip, [&](wifi &w) { QVERIFY(test_seq::run_bt_start(w, t, state, nullptr)); },
        [&](wifi &w) { QVERIFY(test_seq::run_bt_stop(w, t, state, nullptr)); });
    QVERIFY(!pane.first.isEmpty());

    // Splitting at blanks is enough because none of the Bluetooth rates contains one; a rate such
    // as "11b 11M" would fall apart here.
    const QStringList start = QStringList{"bt"} + args.split(' ');
    QStringList stop = start;
    // Word 0 is "bt" and word 1 the action, so only the action changes and the stop keeps the
    // start's options. What is stopped has to be named by --rx or --tone, as the action that said
    // so is gone; a TX needs no such word.
    stop[1] = "stop";
    if (args.startsWith("rx")) stop << "--rx";
    if (args.startsWith("tone")) stop << "--tone";
    QString err;
    const auto cli = tavrf_lines(chip, start, stop, &err);
    // Comes before the comparisons, so a tavrf that ended with an error is reported by its own
    // message.
    QVERIFY2(!cli.first.contains("failed") && !cli.second.contains("failed"), qPrintable(err));
    QCOMPARE(cli.first, pane.first);
    QCOMPARE(cli.second, pane.second);
}

// Rows without --power or --payload expect the defaults 0 and 3. Channel numbers begin at 11 and
// lie 5 MHz apart from 2405: 15 is 2405 + 4 * 5 = 2425 and 26 is 2480.
void TstTavrfDut::zigbee_sends_what_the_pane_sends_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("args");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("power");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("payload");
    QTest::newRow("continuous TX") << "TAV4A"
                                   << "tx --continuous --chan 15 --power 9 --payload 50"
                                   << "ZB TX continue"
                                   << "9"
                                   << "15/2425"
                                   << "50";
    QTest::newRow("packet TX defaults") << "TAV7A"
                                        << "tx --chan 11"
                                        << "ZB TX packet"
                                        << "0"
                                        << "11/2405"
                                        << "3";
    QTest::newRow("RX") << "TAV5A"
                        << "rx --chan 26"
                        << "ZB RX"
                        << "0"
                        << "26/2480"
                        << "3";
    // 200 is far above the limit of 15 for the power of a TX. For a tone the option has a wider
    // range, so the limit must depend on the mode.
    QTest::newRow("tone") << "TAV6A"
                          << "tone --chan 26 --power 200"
                          << "TX tone"
                          << "200"
                          << "26/2480"
                          << "3";
}

void TstTavrfDut::zigbee_sends_what_the_pane_sends()
{
    QFETCH(QString, chip);
    QFETCH(QString, args);
    QFETCH(QString, mode);
    QFETCH(QString, power);
    QFETCH(QString, channel);
    QFETCH(QString, payload);
    // Filled by position, and all four members are strings, so the compiler would not notice a
    // swap: mode, power, channel, payload.
    const test_seq::zigbee_test t{mode, power, channel, payload};
    // There is no sequence of several steps to run here: the builders return one line, which is
    // sent over the channel of the Wi-Fi object that pane_lines provides.
    const auto pane = pane_lines(
        chip, [&](wifi &w) { test_seq::send_line(*w.chn_, test_seq::build_zigbee_start(t)); },
        [&](wifi &w) { test_seq::send_line(*w.chn_, test_seq::build_zigbee_stop(mode)); });
    const QStringList start = QStringList{"zigbee"} + args.split(' ');
    // Unlike the Bluetooth stop, this one repeats none of the start's options. Only a tone needs a
    // word of its own; TX and RX share the plain stop.
    const QStringList stop =
        mode == "TX tone" ? QStringList{"zigbee", "stop", "--tone"} : QStringList{"zigbee", "stop"};
    QString err;
    const auto cli = tavrf_lines(chip, start, stop, &err);
    QVERIFY2(!cli.first.contains("failed") && !cli.second.contains("failed"), qPrintable(err));
    QCOMPARE(cli.first, pane.first);
    QCOMPARE(cli.second, pane.second);
}

// Three channels with scripted receive figures: the CSV holds exactly the DUT's statistics,
// each read while that channel's RX ran, after the counters were cleared for it.
void TstTavrfDut::sweep_rx_statistics()
{
    PtyDutOptions opt;
    opt.chip = "TAV2A";
    PtyDut dut(opt);
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    // The figures for each channel are received, good and RSSI. They differ from channel to
    // channel, so a reading taken on the wrong channel cannot pass. Channel 11 receives nothing,
    // which is the case where an error rate cannot be computed.
    sim_script_rx(dut.sim(), 1, 1000, 950, -61);
    sim_script_rx(dut.sim(), 6, 2000, 2000, -48);
    sim_script_rx(dut.sim(), 11, 0, 0, -90);
    const QString csv = tmp_.filePath("sweep.csv");
    // "1,6-6,11" mixes single channels with a range whose two ends are equal, which must give
    // channel 6 once.
    const QStringList args{"sweep",   "rx",      "--port",   dut.slave_path(), "--chip", "TAV2A", "--rate",
                           "11b 11M", "--chans", "1,6-6,11", "--dwell",        "30",     "--csv", csv};
    Run r = tavrf(args);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QFile f(csv);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Channel 1 gives 1000 - 950 = 50 errors and 50 / 1000 = 0.050000. With nothing received on
    // channel 11 the field stays empty, since 0 would claim a perfect result.
    QCOMPARE(QString::fromUtf8(f.readAll()), QString("channel,mhz,received,good,errors,per,rssi\n"
                                                     "1,2412,1000,950,50,0.050000,-61\n"
                                                     "6,2437,2000,2000,0,0.000000,-48\n"
                                                     "11,2462,0,0,0,,-90\n"));
    const QStringList table = r.out.split('\n', Qt::SkipEmptyParts);
    // A header line and three channels. simplified() below reduces the column padding to single
    // blanks, so the widths of the columns may change freely.
    QCOMPARE(table.size(), 4);
    QCOMPARE(table.at(1).simplified(), QString("1 2412 1000 50 5.00% -61"));
    QCOMPARE(table.at(3).simplified(), QString("11 2462 0 0 - -90"));

    // Per channel: the RX start, the counters cleared, read, then the stop.
    const QStringList got = dut.received_lines();
    QStringList rx_lines = got.filter(QRegularExpression("^(tav_rx|rx_stat|cmdstop)"));
    // Four commands for each of three channels. The pattern leaves out the other setup lines, so
    // those may change without touching this test.
    QCOMPARE(rx_lines.size(), 12);
    for (int i = 0; i < 3; ++i) {
        QVERIFY2(rx_lines.at(4 * i).startsWith(QString("tav_rx %1 ").arg(QList<int>{1, 6, 11}.at(i))),
                 qPrintable(got.join('|')));
        // The counters are cleared after the start and read before the stop. Cleared any earlier
        // they could include packets from the channel before; read after the stop they would not
        // describe a running receiver.
        QCOMPARE(rx_lines.mid(4 * i + 1, 3), QStringList({"rx_stat reset", "rx_stat", "cmdstop"}));
    }

    dut.sim().clear_received();
    // Drops the last two words, --csv and its file name, so this run gives its result on the
    // standard output alone.
    r = tavrf(QStringList(args.mid(0, args.size() - 2)) << "--json");
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(0).toObject().value("per").toDouble(), 0.05);
    // The key must be present and null: for a key that is missing, value() gives undefined, for
    // which isNull() is false.
    QCOMPARE(rows.at(2).toObject().value("per").isNull(), true);
    QCOMPARE(rows.at(1).toObject().value("rssi").toInt(), -48);

    // A DUT that gives no statistics fails the sweep with the reason; its RX is stopped.
    dut.sim().clear_received();
    // From here on the DUT answers the statistics query with an error text. The sweep must stop at
    // the first channel and quote that answer.
    dut.set_behaviour("rx_stat", fixed_lines({"Error!"}));
    r = tavrf(args);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith("tavrf sweep: channel 1: no RX statistics in the answer \"Error!\""),
             qPrintable(r.err));
    // The failure comes while the receiver is running, so tavrf has to send the stop before it
    // leaves; otherwise the DUT would stay in its test mode.
    QCOMPARE(dut.received_lines().last(), QString("cmdstop"));
}

// sweep tx runs the Wi-Fi pane's TX start and stop on every channel of the range, in order.
void TstTavrfDut::sweep_tx_steps_channels()
{
    PtyDutOptions opt;
    opt.chip = "TAV5A";
    test_seq::wifi_test t;
    t.chip_type = "TAV5A";
    t.test_mode = "TX packet";
    t.flag_band = 1;
    t.rate_name = "11n Mcs7";
    t.attenuation = "8";
    const QStringList chans{"36/5180", "40/5200", "44/5220"};
    // All the starts and stops are put into the first function and the second does nothing, so
    // pane.first holds the complete run. Splitting them would lose the order between one channel's
    // stop and the next one's start.
    const auto pane = pane_lines(
        "TAV5A",
        [&](wifi &w) {
            for (const QString &c : chans) {
                t.channel = c;
                test_seq::run_wifi_start(w, t, test_seq::he_settings{}, nullptr);
                test_seq::run_wifi_stop(w, t, true, test_seq::he_settings{}, nullptr, nullptr);
            }
        },
        [](wifi &) {});
    PtyDut dut(opt);
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    // The range "36-44" has to give 36, 40 and 44, the 20M channels in it, and not each number
    // between its ends.
    const Run r = tavrf({"sweep", "tx", "--port", dut.slave_path(), "--chip", "TAV5A", "--band", "5G",
                         "--rate", "11n Mcs7", "--att", "8", "--chans", "36-44", "--dwell", "20", "--json"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // A comparison of the whole list, so an extra command between two channels fails as well as a
    // missing one.
    QCOMPARE(dut.received_lines(), pane.first);
    const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows.at(2).toObject().value("mhz").toInt(), 5220);
}

// On a terminal flash draws a bar per port and redraws it in place; into a pipe it writes
// plain progress lines only.
void TstTavrfDut::flash_progress_bar_on_terminal_only()
{
    PtyDutOptions o;
    o.chip = "TAV3A";
    PtyDut dut(o);
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    sim_boot_loader(dut.sim()).set_pacing(true);
    const QString image = write_file(tmp_, "bar.bin", pattern(64 * 1024, 5));
    const QStringList args{"flash",  "--chip", "TAV3A",          "--baud",
                           "921600", "--port", dut.slave_path(), image + "@0x10000"};

    // A pty of the test's own plays the terminal: tavrf writes to the slave end and the test reads
    // the screen output from the master end.
    int master = -1, slave = -1;
    QVERIFY(::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
    // In raw mode the terminal passes output on unchanged. With the usual settings it would turn a
    // line feed into carriage return and line feed, and the control sequences checked below would
    // not be what tavrf wrote.
    termios raw;
    ::tcgetattr(slave, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave, TCSANOW, &raw);
    // QProcess redirects output to a file by name, so the slave's device path is needed. A tavrf
    // started this way finds a terminal on its standard output.
    const QString terminal = QString::fromLocal8Bit(::ttyname(slave));
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    QProcess p;
    p.setStandardOutputFile(terminal, QIODevice::Append);
    p.start(TAV_TAVRF_EXE, args);
    QByteArray screen;
    // Reads what is waiting and returns at once: the master is non-blocking, so read gives -1 when
    // there is nothing left. It has to be called while tavrf runs, because a pty buffers only a
    // little and a full one would hold tavrf up until the time limit.
    const auto drain = [&] {
        char buf[4096];
        for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) screen.append(buf, int(n));
    };
    QElapsedTimer clock;
    clock.start();
    while (!p.waitForFinished(20) && clock.elapsed() < 60000) drain();
    // tavrf has ended, but its last output may still be in the pty. It is collected before either
    // end is closed, as closing would discard it.
    QThread::msleep(20);
    drain();
    ::close(slave);
    ::close(master);
    QCOMPARE(p.exitCode(), 0);
    const QString shown = QString::fromUtf8(screen);
    // Carriage return goes back to the first column and ESC [ K clears the line from there, so
    // each redraw starts with this text. Counting it counts how often this port's bar was drawn.
    const QString bar_start = "\r\x1b[K" + dut.slave_path() + " [";
    QVERIFY2(shown.count(bar_start) >= 2, qPrintable(shown.toUtf8().toPercentEncoding(" []#.%")));
    // ESC [ 1 A moves the cursor up a line. Without it each redraw would add a new line in place
    // of updating the old one.
    QVERIFY2(shown.contains("\x1b[1A"), "the bar was never redrawn in place");
    // A full bar is 30 characters wide, so 100% must show 30 of them with no gap.
    QVERIFY(shown.contains("[" + QString(30, '#') + "] 100% done"));
    // The plain progress line belongs to the piped form only; on a terminal it would break up the
    // bars.
    QVERIFY(!shown.contains(dut.slave_path() + ": done 100%"));

    // The same DUT is flashed again, so it must first leave the loader in which the first run may
    // have left it.
    sim_boot_loader(dut.sim()).reset_to_firmware();
    const Run piped = tavrf(args);
    QCOMPARE(piped.code, 0);
    QVERIFY(!piped.out.contains('\r') && !piped.out.contains('\x1b'));
    // The colon keeps the row of the summary table out, since the port is followed by blanks
    // there. Each line that remains must consist of a stage in small letters and a percentage.
    const QStringList progress = piped.out.split('\n').filter(dut.slave_path() + ": ");
    QVERIFY(progress.size() >= 2);
    for (const QString &line : progress)
        QVERIFY2(
            QRegularExpression("^" + QRegularExpression::escape(dut.slave_path()) + ": [a-z ]+ \\d{1,3}%$")
                .match(line)
                .hasMatch(),
            qPrintable(line));
    QCOMPARE(progress.last(), dut.slave_path() + ": done 100%");
}

void TstTavrfDut::combine_images()
{
    const QString a = write_file(tmp_, "boot.bin", "AAAA"), b = write_file(tmp_, "app.bin", "BB");
    const QString out = tmp_.filePath("all.bin");
    // The files are given in the wrong order and one address has no 0x. tavrf must sort them by
    // address and read both as hexadecimal.
    Run r = tavrf({"combine", "--chip", "TAV3A", "--out", out, "--json", b + "@0x1008", a + "@1000"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The image begins at the lowest address given, 0x1000, and not at 0. "AAAA" fills 0x1000 to
    // 0x1003, the gap 0x1004 to 0x1007 is filled with 0xFF as in erased flash, and "BB" follows at
    // 0x1008: 4 + 4 + 2 = 10 bytes.
    QCOMPARE(f.readAll(), QByteArray("AAAA") + QByteArray(4, char(0xFF)) + "BB");
    QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).object().value("bytes").toInt(), 10);

    // Overlapping files: refused, nothing written.
    const QString out2 = tmp_.filePath("overlap.bin");
    // The first file covers 0x1000 to 0x1003, so the second at 0x1002 would overwrite its last two
    // bytes. A new output name is used, so that the check for an absent file is not met by the
    // earlier result.
    r = tavrf({"combine", "--chip", "TAV3A", "--out", out2, a + "@0x1000", b + "@0x1002"});
    QCOMPARE(r.code, 1);
    QVERIFY(r.err.startsWith("tavrf combine: "));
    QVERIFY(!QFile::exists(out2));
    r = tavrf({"combine", "--chip", "TAV9Z", a + "@0"});
    QCOMPARE(r.code, 2);
}

// A full disk (a small tmpfs) and /dev/full as outputs: exit 1 with the reason, and a file
// written before under that name stays byte-identical.
void TstTavrfDut::full_disk_fails_with_reason()
{
    const QString a = write_file(tmp_, "part.bin", pattern(40 * 1024, 9));
    // Each write to /dev/full fails as if the disk were full, so this case needs no disk of the
    // test's own.
    Run r = tavrf({"combine", "--chip", "TAV3A", "--out", "/dev/full", a + "@0x0"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("/dev/full"), qPrintable(r.err));
    // The device must still be a device: a tavrf that replaces its target by a finished new file
    // could otherwise put a regular file in its place.
    QVERIFY(!QFileInfo("/dev/full").isFile());

    SmallDisk disk(256);
    // Where such a disk cannot be set up the rest is skipped with the reason; the /dev/full part
    // above has been checked by then.
    if (!disk.ok()) QSKIP(qPrintable(disk.reason()));
    const QString out = disk.path("all.bin");
    r = tavrf({"combine", "--chip", "TAV3A", "--out", out, a + "@0x0"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    // A single input at address 0 needs no filling, so the combined image equals the input. The
    // bytes can be made again from the same size and seed.
    const QByteArray before = pattern(40 * 1024, 9);
    PtyDutOptions opt;
    opt.chip = "TAV2A";
    PtyDut dut(opt);
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    const QString csv = disk.path("sweep.csv");
    sim_script_rx(dut.sim(), 1, 1000, 950, -61);
    const QStringList sweep{"sweep",   "rx",      "--port", dut.slave_path(), "--chip", "TAV2A", "--rate",
                            "11b 11M", "--chans", "1",      "--dwell",        "30",     "--csv", csv};
    r = tavrf(sweep);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QFile c(csv);
    QVERIFY(c.open(QIODevice::ReadOnly));
    const QByteArray csv_before = c.readAll();
    // Closed so that the same QFile can be opened again later. Opening goes by name, so the later
    // read sees whatever file stands under that name by then.
    c.close();

    // The two good outputs are already on the disk when the space runs out; what follows tries to
    // replace both.
    disk.fill_leaving(0);
    const QString b = write_file(tmp_, "part2.bin", pattern(20 * 1024, 3));
    // The new image would have 0x10000 + 20 * 1024 = 86016 bytes against the 40960 already there,
    // so it cannot fit into the space of the old one.
    r = tavrf({"combine", "--chip", "TAV3A", "--out", out, a + "@0x0", b + "@0x10000"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("No space left on device"), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The old image must survive complete. Truncating the target before writing would have
    // destroyed it at the moment the disk turned out to be full.
    QCOMPARE(f.readAll(), before);

    sim_script_rx(dut.sim(), 1, 1000, 950, -61);
    sim_script_rx(dut.sim(), 6, 2000, 2000, -48);
    // The first eight words, up to the rate, are kept, and the channel list is replaced by a
    // longer one. The result would therefore differ from the stored CSV if it were written.
    r = tavrf(sweep.mid(0, 8) + QStringList{"--chans", "1,6", "--dwell", "30", "--csv", csv});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("No space left on device") && r.err.contains(csv), qPrintable(r.err));
    QVERIFY(c.open(QIODevice::ReadOnly));
    QCOMPARE(c.readAll(), csv_before);
    // No part-written or temporary file may stay behind next to the two outputs.
    QCOMPARE(disk.entries(), (QStringList{"all.bin", "sweep.csv"}));
}

// The offsets are taken from the chip's layout and not written as numbers, so the rows stay right
// if a layout changes. Each damaged row hits an area with a checksum of its own, and the message
// has to name that area.
void TstTavrfDut::image_check_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<int>("flip");  // offset of a byte flipped in the combined image (-1: none)
    QTest::addColumn<QString>("message");
    const phy_init::Layout small = phy_init::layout_for_chip("TAV3A");
    const phy_init::Layout big = phy_init::layout_for_chip("TAV5A");
    QTest::newRow("sound") << "TAV3A" << -1 << "";
    QTest::newRow("sound TAV5A") << "TAV5A" << -1 << "";
    // The default block follows the header directly, so this is its sixth byte.
    QTest::newRow("default block") << "TAV3A" << phy_init::kHeaderLength + 5 << "CRC-8 of the default block";
    // One block size past the first country block, then 7 bytes on, so the change lies inside a
    // single block away from the start of the run. It uses the other chip's layout, as the two are
    // obtained separately.
    QTest::newRow("country block") << "TAV5A" << big.first_country_offset() + big.block_size + 7
                                   << "CRC-8 of the country 2 block";
    QTest::newRow("control info CRC")
        << "TAV3A" << small.control_offset() + 1 << "CRC-32 of the multi control info";
}

void TstTavrfDut::image_check()
{
    QFETCH(QString, chip);
    QFETCH(int, flip);
    QFETCH(QString, message);
    QByteArray bytes = phy_fixtures::combined_image(chip, {2, 3, 5});
    // The exclusive-or turns one bit over, so the byte is sure to change whatever it held; storing
    // a fixed value could happen to equal the old one.
    if (flip >= 0) bytes[flip] = char(bytes.at(flip) ^ 0x10);
    // The file name is made from the row's name with the blanks replaced, so each row has a file
    // of its own.
    const QString path =
        write_file(tmp_, QString("img_%1.bin").arg(QTest::currentDataTag()).replace(' ', '_'), bytes);

    const Run check = tavrf({"image", "check", path});
    QCOMPARE(check.code, message.isEmpty() ? 0 : 1);
    QVERIFY2(check.err.contains(message), qPrintable(check.err));
    // The dump must still describe a damaged image and return the same exit code as the check, so
    // a script can use either of them.
    const Run dump = tavrf({"image", "dump", path, "--json", "--chip", chip});
    QCOMPARE(dump.code, check.code);
    const QJsonObject o = QJsonDocument::fromJson(dump.out.toUtf8()).object();
    QCOMPARE(o.value("combined").toBool(), true);
    QCOMPARE(o.value("ok").toBool(), message.isEmpty());
    QList<int> codes;
    for (const auto &b : o.value("blocks").toArray()) codes << b.toObject().value("code").toInt();
    // Code 0 is the default block, ahead of the three country codes asked for. A block with a bad
    // checksum stays in the list, so the damaged rows expect the same four.
    QCOMPARE(codes, QList<int>({0, 2, 3, 5}));
    if (!message.isEmpty()) QVERIFY(o.value("problems").toArray().first().toString().contains(message));
}

// The DUT's flash holds a combined image of codes 2 and 3; the CE block (code 3) ends up in the
// firmware's init parameters.
void TstTavrfDut::push_limits()
{
    PtyDutOptions opt;
    opt.chip = "TAV3A";
    PtyDut dut(opt);
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    // The simulator's flash and the parsed copy below are made from the same call, so the expected
    // values do not depend on tavrf's own reading of the image.
    sim_set_phy_image(dut.sim(), phy_fixtures::combined_image("TAV3A", {2, 3}));
    const phy_init::Image img = phy_init::parse_image(phy_fixtures::combined_image("TAV3A", {2, 3}),
                                                      phy_init::layout_for_chip("TAV3A"));
    QByteArray ce;
    for (const auto &b : img.blocks)
        if (b.code == 3) ce = b.bytes;
    // Without this an image that lacks code 3 would leave an empty array, and indexing into it
    // below would go past its end.
    QVERIFY(!ce.isEmpty());

    Run r = tavrf({"push-limits", "--port", dut.slave_path(), "--chip", "TAV3A", "--code", "3"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const std::map<int, int> params = sim_written_params(dut.sim());
    // The loop below checks only what was written, so it would pass on an empty map. This makes
    // sure that there is something to compare.
    QVERIFY(params.size() > 10);
    // The map goes from a parameter's index to the value written, and the index is also the offset
    // in the country block. The cast to quint8 matters where char is signed: a byte 0xFF must
    // compare as 255 and not as -1. Index 18 is left out of the comparison.
    for (const auto &p : params)
        if (p.first != 18) QCOMPARE(p.second, int(quint8(ce.at(p.first))));
    // One summary line, no hex dump; the dump and the commands only with --verbose.
    const QStringList out = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(out.size(), 1);
    QVERIFY2(QRegularExpression("^\\d+ parameters sent, country \\S+ \\(code 3\\): ok$")
                 .match(out.first())
                 .hasMatch(),
             qPrintable(r.out));
    // The number in the summary is checked against what the DUT recorded, so tavrf cannot count
    // parameters that never arrived.
    QCOMPARE(out.first().section(' ', 0, 0).toInt(), int(params.size()));
    dut.sim().clear_received();
    const Run verbose =
        tavrf({"push-limits", "--port", dut.slave_path(), "--chip", "TAV3A", "--code", "3", "--verbose"});
    QVERIFY2(verbose.code == 0, qPrintable(verbose.err));
    QVERIFY(verbose.out.contains("bin_data ["));
    QVERIFY(verbose.out.contains("Send -> read_flash "));
    // The summary line must be the same with and without --verbose and must come last, so that a
    // script can read it in both cases.
    QCOMPARE(verbose.out.trimmed().split('\n').last(), out.first());

    // The image holds the codes 2 and 3 only. That is found out after the DUT's flash has been
    // read, so it is a failure of the run with code 1.
    r = tavrf({"push-limits", "--port", dut.slave_path(), "--chip", "TAV3A", "--code", "7"});
    QCOMPARE(r.code, 1);
    QVERIFY(r.err.startsWith("tavrf push-limits: "));
    // The run before did talk to the DUT. Its lines are removed so that the last check is about
    // the TAV1A run alone.
    dut.sim().clear_received();
    // A chip the subcommand does not accept is a usage error, code 2, and is refused before
    // anything is sent, in contrast to the unknown country code above.
    r = tavrf({"push-limits", "--port", dut.slave_path(), "--chip", "TAV1A", "--code", "3"});
    QCOMPARE(r.code, 2);
    QCOMPARE(dut.received_lines(), QStringList());
}

// Runs the class with a QCoreApplication, so no display is needed. The .moc file is included below
// because a class with Q_OBJECT that is defined in a .cpp file needs its generated code in the
// same translation unit.
QTEST_GUILESS_MAIN(TstTavrfDut)
#include "tst_tavrf_dut.moc"
