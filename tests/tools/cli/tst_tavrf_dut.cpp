// tavrf against simulated DUTs: what the DUT received for a script, the console-style echo,
// refused input that sends nothing, and parallel flashing with one DUT failing.
#include "link/link_test_support.h"

#include "link/chn.h"
#include "wifi_auto_test/sequences/wifi_sequences.h"
#include "wifi_auto_test/wifi_lib/wifi.h"
#include "dut_sim/pty_dut.h"
#include "dut_sim/sim_boot_loader.h"
#include "dut_sim/sim_flash.h"
#include "catalogue/wf_parameters.h"
#include "phy_fixtures/phy_fixtures.h"
#include "power_limit/phy_init_image.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

namespace {
struct Run {
    int code = -1;
    QString out, err;
};

Run tavrf(const QStringList &args, int ms = 60000)
{
    QProcess p;
    p.start(TAV_TAVRF_EXE, args);
    Run r;
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

PtyDutOptions plain()
{
    PtyDutOptions o;
    o.register_families = false;  // every command is answered "OK"
    return o;
}

QString write_file(QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return path;
}

QByteArray pattern(int size, quint32 seed)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = seed;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = (i % 3) ? char(x >> 24) : char(i);
    }
    return b;
}
} // namespace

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
    void wifi_sends_what_the_pane_sends_data();
    void wifi_sends_what_the_pane_sends();
    void wifi_bad_channel_sends_nothing();
    void combine_images();
    void image_check_data();
    void image_check();
    void push_limits();
};

void TstTavrfDut::script_reaches_dut_exactly()
{
    PtyDut dut(plain());
    QVERIFY2(dut.start(), qPrintable(dut.error()));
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
    QCOMPARE(dut.received_lines(), QStringList({"wifi_init", "sta -C lab -p s3cret", "cmdstop"}));
    const QStringList out = r.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(out.filter("Send -> "), QStringList({"Send -> wifi_init", "Send -> sta -C lab -p ******", "Send -> cmdstop"}));
    QCOMPARE(out.filter("Receive <- ").size(), 3);
    QVERIFY(!r.out.contains("s3cret"));
}

void TstTavrfDut::commands_as_arguments()
{
    PtyDut dut(plain());
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    DutBehaviour rssi;
    rssi.fixed = true;
    rssi.lines = QStringList{"rssi -52"};
    dut.set_behaviour("rssi", rssi);
    const Run r = tavrf({"send", "--port", dut.slave_path(), "--baud", "115200", "rssi", "--", "-x"});
    QCOMPARE(r.code, 0);
    QCOMPARE(dut.received_lines(), QStringList({"rssi", "-x"}));
    QVERIFY2(r.out.contains("Receive <- rssi -52"), qPrintable(r.out));
}

void TstTavrfDut::refused_input_sends_nothing_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    const QString crlf_script = write_file(tmp_, "inject.txt", "wifi_init\nsta -C a\rcmdstop\n");
    const QString bad_sleep = write_file(tmp_, "sleep.txt", "wifi_init\nsleep soon\n");
    const QString img = write_file(tmp_, "img.bin", QByteArray(64, 'x'));
    // "@PORT" is replaced by the simulator's port.
    QTest::newRow("unknown option") << QStringList{"send", "--port", "@PORT", "--colour", "x"} << 2 << "unknown option \"--colour\"";
    QTest::newRow("option without value") << QStringList{"send", "wifi_init", "--port"} << 2 << "--port wants a value";
    QTest::newRow("missing port") << QStringList{"send", "wifi_init"} << 2 << "missing --port";
    QTest::newRow("no command") << QStringList{"send", "--port", "@PORT"} << 2 << "no command to send";
    QTest::newRow("bad timeout") << QStringList{"send", "--port", "@PORT", "--timeout", "soon", "x"} << 2 << "--timeout";
    QTest::newRow("LF in argument") << QStringList{"send", "--port", "@PORT", "wifi_init", "ap -S x\nreboot"} << 2
                                    << "must not hold a line break";
    QTest::newRow("CR in script line") << QStringList{"send", "--port", "@PORT", "--script", crlf_script} << 2
                                       << "inject.txt line 2: a command must not hold a line break";
    QTest::newRow("sleep without number") << QStringList{"send", "--port", "@PORT", "--script", bad_sleep} << 2
                                          << "line 2: \"sleep\" wants";
    QTest::newRow("missing script") << QStringList{"send", "--port", "@PORT", "--script", tmp_.filePath("none")} << 1
                                    << "cannot read the script";
    QTest::newRow("absent port") << QStringList{"send", "--port", "/dev/tav-no-such-port", "x"} << 1 << "does not exist";
    QTest::newRow("file without address") << QStringList{"flash", "--chip", "TAV3A", "--port", "@PORT", img} << 2
                                          << "the address is missing";
    QTest::newRow("file with empty address") << QStringList{"flash", "--chip", "TAV3A", "--port", "@PORT", img + "@"} << 2
                                             << "the address is missing";
    QTest::newRow("non-hex address") << QStringList{"flash", "--chip", "TAV3A", "--port", "@PORT", img + "@0x10g0"} << 2
                                     << "is not hexadecimal";
    QTest::newRow("no files") << QStringList{"flash", "--chip", "TAV3A", "--port", "@PORT"} << 2 << "no FILE@ADDR";
    QTest::newRow("chip without loader") << QStringList{"erase", "--chip", "TAV6A", "--port", "@PORT"} << 2
                                         << "TAV6A has no flash loader";
    QTest::newRow("port twice") << QStringList{"read-mac", "--chip", "TAV3A", "--port", "@PORT", "--port", "@PORT"} << 2
                                << "given twice";
    QTest::newRow("unreadable file") << QStringList{"flash", "--chip", "TAV3A", "--port", "@PORT", tmp_.filePath("none") + "@0"}
                                     << 1 << "none";
    QTest::newRow("ram two files") << QStringList{"ram", "--chip", "TAV3A", "--port", "@PORT", img, img} << 2
                                   << "exactly one FILE";
    QTest::newRow("ports with argument") << QStringList{"ports", "extra"} << 2 << "unexpected \"extra\"";
}

void TstTavrfDut::refused_input_sends_nothing()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, message);
    PtyDut dut(plain());
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    args.replaceInStrings("@PORT", dut.slave_path());
    const Run r = tavrf(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(r.err.trimmed().split('\n').first().startsWith("tavrf "), true);
    QVERIFY(r.out.isEmpty());
    QThread::msleep(50);
    QCOMPARE(dut.received_lines(), QStringList());
    QCOMPARE(sim_boot_loader(dut.sim()).requests(), QStringList());
}

void TstTavrfDut::unanswered_command_fails()
{
    PtyDut dut(plain());
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    DutBehaviour silent;
    silent.no_answer = true;
    dut.set_behaviour("hang", silent);
    const Run r = tavrf({"send", "--port", dut.slave_path(), "--timeout", "200", "wifi_init", "hang", "cmdstop"});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains("no answer to \"hang\" within 200 ms"), qPrintable(r.err));
    QCOMPARE(dut.received_lines(), QStringList({"wifi_init", "hang"}));
}

void TstTavrfDut::parallel_flash_one_failing()
{
    std::vector<std::unique_ptr<PtyDut>> duts;
    QStringList ports;
    for (int i = 0; i < 3; ++i) {
        PtyDutOptions o;
        o.chip = "TAV3A";
        duts.push_back(std::make_unique<PtyDut>(o));
        QVERIFY2(duts.back()->start(), qPrintable(duts.back()->error()));
        sim_boot_loader(duts.back()->sim()).set_pacing(true);
        ports << "--port" << duts.back()->slave_path();
    }
    const QByteArray a = pattern(96 * 1024, 3), b = pattern(20 * 1024, 9);
    const QString fa = write_file(tmp_, "a.bin", a), fb = write_file(tmp_, "b.bin", b);

    // All three succeed: each flash holds both files (the engine checked them by MD5 too).
    Run r = tavrf(QStringList{"flash", "--chip", "TAV3A", "--baud", "921600"} + ports + QStringList{fa + "@0x10000", fb + "@8000"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    for (auto &d : duts) {
        const SimBootLoader &rom = sim_boot_loader(d->sim());
        QCOMPARE(rom.flash(0x10000, a.size()), a);
        QCOMPARE(rom.flash(0x8000, b.size()), b);
        QVERIFY(rom.requests().contains("SET_BAUD 921600"));
        QVERIFY(!rom.requests().filter("FLASH_MD5").isEmpty());
    }
    // Not a terminal: plain progress lines, then the summary table with one row per port.
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    QVERIFY(!r.out.contains("\x1b["));
    for (int i = 0; i < 3; ++i) {
        const QString port = duts[i]->slave_path();
        QVERIFY2(lines.contains(port + ": done 100%"), qPrintable(r.out));
        const QStringList row = lines.filter(QRegularExpression("^" + QRegularExpression::escape(port) + "\\s+[0-9a-f]{2}:"));
        QCOMPARE(row.size(), 1);
        QVERIFY2(row.first().contains(" ok "), qPrintable(row.first()));
    }

    // The second DUT breaks its line mid-transfer: exit code 1, the other two still written.
    for (auto &d : duts) {
        sim_boot_loader(d->sim()).reset_to_firmware();
        sim_boot_loader(d->sim()).fill_flash(0x10000, QByteArray(a.size(), char(0xFF)));
    }
    sim_boot_loader(duts[1]->sim()).faults().drop_link_at_block = 3;
    r = tavrf(QStringList{"flash", "--chip", "TAV3A", "--json"} + ports + QStringList{fa + "@0x10000"});
    QCOMPARE(r.code, 1);
    const QJsonArray rows = QJsonDocument::fromJson(r.out.toUtf8()).array();
    QCOMPARE(rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QJsonObject row = rows.at(i).toObject();
        QCOMPARE(row.value("port").toString(), duts[i]->slave_path());
        QCOMPARE(row.value("ok").toBool(), i != 1);
        QVERIFY(row.value("mac").toString().size() == 17);
        if (i != 1) {
            QCOMPARE(sim_boot_loader(duts[i]->sim()).flash(0x10000, a.size()), a);
            QVERIFY(row.value("kbit_per_s").toDouble() > 0);
        }
    }
    QVERIFY(!rows.at(1).toObject().value("reason").toString().isEmpty());
    QVERIFY2(r.err.contains(duts[1]->slave_path() + ": "), qPrintable(r.err));
    QCOMPARE(r.err.trimmed().split('\n').size(), 1);
}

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
    QVERIFY2(QRegularExpression("^[0-9a-f]{2}(:[0-9a-f]{2}){5}$").match(row.value("mac").toString()).hasMatch(),
             qPrintable(r.out));
    QVERIFY(rom.requests().filter("FLASH").isEmpty());

    rom.reset_to_firmware();
    rom.fill_flash(0x2000, QByteArray(100, 'z'));
    r = tavrf({"erase", "--chip", "TAV3A", "--port", dut.slave_path()});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(rom.flash(0x2000, 100), QByteArray(100, char(0xFF)));

    // A chip that never answers its sync: failure with the reason, exit code 1.
    rom.reset_to_firmware();
    rom.faults().no_sync_answer = true;
    r = tavrf({"read-mac", "--chip", "TAV3A", "--port", dut.slave_path()});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.startsWith("tavrf read-mac: " + dut.slave_path() + ": "), qPrintable(r.err));
}

void TstTavrfDut::wifi_sends_what_the_pane_sends_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("action");    // tavrf wifi action
    QTest::addColumn<QString>("mode");      // the pane's test mode
    QTest::addColumn<QString>("band");
    QTest::addColumn<QString>("channel");   // the pane's channel text
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("bw");
    QTest::addColumn<QString>("duty");
    QTest::addColumn<QString>("att");
    QTest::newRow("TAV2A packet TX 50%") << "TAV2A" << "tx" << "TX packet" << "2G" << "6/2437" << "11n Mcs7" << "20M" << "50%" << "8";
    QTest::newRow("TAV2A continuous TX 40M") << "TAV2A" << "tx --continuous" << "TX continues" << "2G" << "3/2422" << "11n Mcs3" << "40M" << "default" << "0";
    QTest::newRow("TAV2A RX") << "TAV2A" << "rx" << "RX packet" << "2G" << "11/2462" << "11b 11M" << "20M" << "default" << "0";
    QTest::newRow("TAV2A tone") << "TAV2A" << "tone" << "TX Tone" << "2G" << "1/2412" << "11n Mcs7" << "20M" << "default" << "12";
    QTest::newRow("TAV5A packet TX 5G") << "TAV5A" << "tx" << "TX packet" << "5G" << "36/5180" << "11ax Mcs0_Hesu" << "20M" << "default" << "4";
    QTest::newRow("TAV5A continuous TX 2G") << "TAV5A" << "tx --continuous" << "TX continues" << "2G" << "13/2472" << "11g 54M" << "20M" << "default" << "0";
    QTest::newRow("TAV5A RX 5G 40M") << "TAV5A" << "rx" << "RX packet" << "5G" << "38/5190" << "11n Mcs7" << "40M" << "default" << "0";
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
    chn ch(pane_side.link.get(), &log);
    wifi w(&ch, nullptr, &log);
    test_seq::wifi_test t;
    t.chip_type = chip;
    t.test_mode = mode;
    t.flag_band = band == "5G" ? 1 : 0;
    t.channel = channel;
    t.channel_position = WFParameters::gen_chan(t.flag_band ? "5g" : "2.4g", bw).indexOf(channel);
    t.rate_name = rate;
    t.bandwidth = bw;
    t.duty_cycle = duty;
    t.attenuation = att;
    const test_seq::Pause pause = [](int ms) { QTest::qWait(ms); };
    {
        CoutCapture quiet;
        test_seq::run_wifi_start(w, t, test_seq::he_settings{}, pause);
    }
    const QStringList pane_start = pane_side.dut.received_lines();
    pane_side.dut.sim().clear_received();
    {
        CoutCapture quiet;
        QVERIFY(test_seq::run_wifi_stop(w, t, true, test_seq::he_settings{}, pause, &log));
    }
    const QStringList pane_stop = pane_side.dut.received_lines();
    QVERIFY(!pane_start.isEmpty());

    PtyDut dut(opt);
    QVERIFY2(dut.start(), qPrintable(dut.error()));
    QStringList common{"--port", dut.slave_path(), "--chip", chip, "--rate", rate, "--bw", bw, "--band", band,
                       "--chan", channel.section('/', 0, 0), "--duty", duty, "--att", att};
    Run r = tavrf(QStringList{"wifi"} + action.split(' ') + common);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(dut.received_lines(), pane_start);
    QVERIFY(r.out.contains("Send -> " + pane_start.last()));
    dut.sim().clear_received();
    r = tavrf(QStringList{"wifi", "stop"} + (action.contains("--continuous") ? QStringList{"--continuous"} : QStringList{})
              + (mode == "TX Tone" ? QStringList{"--tone"} : mode == "RX packet" ? QStringList{"--rx"} : QStringList{}) + common);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(dut.received_lines(), pane_stop);
}

void TstTavrfDut::wifi_bad_channel_sends_nothing()
{
    PtyDutOptions opt;
    opt.chip = "TAV5A";
    PtyDut dut(opt);
    QVERIFY2(dut.start(), qPrintable(dut.error()));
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
        QStringList args = QStringList{"wifi", "--port", dut.slave_path(), "--chip", "TAV5A", "--rate", "11n Mcs7"} + c.args;
        const Run r = tavrf(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(c.message), qPrintable(r.err));
    }
    QCOMPARE(dut.received_lines(), QStringList());
}

void TstTavrfDut::combine_images()
{
    const QString a = write_file(tmp_, "boot.bin", "AAAA"), b = write_file(tmp_, "app.bin", "BB");
    const QString out = tmp_.filePath("all.bin");
    Run r = tavrf({"combine", "--chip", "TAV3A", "--out", out, "--json", b + "@0x1008", a + "@1000"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("AAAA") + QByteArray(4, char(0xFF)) + "BB");
    QCOMPARE(QJsonDocument::fromJson(r.out.toUtf8()).object().value("bytes").toInt(), 10);

    // Overlapping files: refused, nothing written.
    const QString out2 = tmp_.filePath("overlap.bin");
    r = tavrf({"combine", "--chip", "TAV3A", "--out", out2, a + "@0x1000", b + "@0x1002"});
    QCOMPARE(r.code, 1);
    QVERIFY(r.err.startsWith("tavrf combine: "));
    QVERIFY(!QFile::exists(out2));
    r = tavrf({"combine", "--chip", "TAV9Z", a + "@0"});
    QCOMPARE(r.code, 2);
}

void TstTavrfDut::image_check_data()
{
    QTest::addColumn<QString>("chip");
    QTest::addColumn<int>("flip");  // offset of a byte flipped in the combined image (-1: none)
    QTest::addColumn<QString>("message");
    const phy_init::Layout small = phy_init::layout_for_chip("TAV3A");
    const phy_init::Layout big = phy_init::layout_for_chip("TAV5A");
    QTest::newRow("sound") << "TAV3A" << -1 << "";
    QTest::newRow("sound TAV5A") << "TAV5A" << -1 << "";
    QTest::newRow("default block") << "TAV3A" << phy_init::kHeaderLength + 5 << "CRC-8 of the default block";
    QTest::newRow("country block") << "TAV5A" << big.first_country_offset() + big.block_size + 7
                                   << "CRC-8 of the country 2 block";
    QTest::newRow("control info CRC") << "TAV3A" << small.control_offset() + 1 << "CRC-32 of the multi control info";
}

void TstTavrfDut::image_check()
{
    QFETCH(QString, chip);
    QFETCH(int, flip);
    QFETCH(QString, message);
    QByteArray bytes = phy_fixtures::combined_image(chip, {2, 3, 5});
    if (flip >= 0) bytes[flip] = char(bytes.at(flip) ^ 0x10);
    const QString path = write_file(tmp_, QString("img_%1.bin").arg(QTest::currentDataTag()).replace(' ', '_'), bytes);

    const Run check = tavrf({"image", "check", path});
    QCOMPARE(check.code, message.isEmpty() ? 0 : 1);
    QVERIFY2(check.err.contains(message), qPrintable(check.err));
    const Run dump = tavrf({"image", "dump", path, "--json", "--chip", chip});
    QCOMPARE(dump.code, check.code);
    const QJsonObject o = QJsonDocument::fromJson(dump.out.toUtf8()).object();
    QCOMPARE(o.value("combined").toBool(), true);
    QCOMPARE(o.value("ok").toBool(), message.isEmpty());
    QList<int> codes;
    for (const auto &b : o.value("blocks").toArray()) codes << b.toObject().value("code").toInt();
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
    sim_set_phy_image(dut.sim(), phy_fixtures::combined_image("TAV3A", {2, 3}));
    const phy_init::Image img = phy_init::parse_image(phy_fixtures::combined_image("TAV3A", {2, 3}), phy_init::layout_for_chip("TAV3A"));
    QByteArray ce;
    for (const auto &b : img.blocks)
        if (b.code == 3) ce = b.bytes;
    QVERIFY(!ce.isEmpty());

    Run r = tavrf({"push-limits", "--port", dut.slave_path(), "--chip", "TAV3A", "--code", "3"});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const std::map<int, int> params = sim_written_params(dut.sim());
    QVERIFY(params.size() > 10);
    for (const auto &p : params)
        if (p.first != 18) QCOMPARE(p.second, int(quint8(ce.at(p.first))));

    r = tavrf({"push-limits", "--port", dut.slave_path(), "--chip", "TAV3A", "--code", "7"});
    QCOMPARE(r.code, 1);
    QVERIFY(r.err.startsWith("tavrf push-limits: "));
    dut.sim().clear_received();
    r = tavrf({"push-limits", "--port", dut.slave_path(), "--chip", "TAV1A", "--code", "3"});
    QCOMPARE(r.code, 2);
    QCOMPARE(dut.received_lines(), QStringList());
}

QTEST_GUILESS_MAIN(TstTavrfDut)
#include "tst_tavrf_dut.moc"
