// Test plans as people write them: a table of plans with the exact mistakes (line, column,
// words) the checker names, what a valid plan reads into, how an RX statistics answer is read
// and how a value is judged against its limits.
#include "plan/plan.h"
#include "plan/runner.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// Feeds small YAML plans to the parser and compares what comes back: either the list of errors or
// the plan with its steps. The tables of mistakes and of size bounds go through errors_of(), which
// flattens each error to text, so place and wording are checked together. File names in the plans
// resolve against dir_, so initTestCase() has to put fw.bin there before a plan naming it can be
// read. The remaining tests cover station settings laid over a parsed plan, the numbers taken from
// a receive statistics answer, and how a limit treats its bounds.
class TestPlan : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // A plan on `chip` with the given steps (YAML lines indented under "steps:"); the steps
    // start on line 5.
    static QByteArray plan_with(const QByteArray &steps, const QByteArray &chip = "TAV5A")
    {
        return "name: check\nversion: \"1\"\nchip: " + chip + "\nsteps:\n" + steps;
    }

    // Gives each error as "line:column: message", in the order the parser reports them. Callers
    // compare the whole list, so an extra error fails a row just as a missing one does.
    QStringList errors_of(const QByteArray &text)
    {
        QStringList out;
        // `errors` is a data member, so the loop keeps the whole temporary result alive while it
        // runs. An accessor returning a reference would not do that before C++23.
        for (const test_plan::Error &e : test_plan::parse_plan(text, dir_.path()).errors)
            out << QStringLiteral("%1:%2: %3").arg(e.line).arg(e.column).arg(e.message);
        return out;
    }

private slots:
    // Qt Test runs this once, before the other tests. The file's content does not matter to them;
    // it only has to exist under the name the plans use. It is closed when `f` goes out of scope,
    // so later tests find it complete.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QFile f(dir_.filePath("fw.bin"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }

    void mistakes_are_named_with_their_place_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("unknown step")
            << plan_with("  - kind: wobble\n")
            << QStringList{"5:11: unknown step kind \"wobble\" (flash, ram, read-mac, "
                           "push-limits, send, wifi, bt, zigbee, rx, sweep-rx, sleep)"};
        // The place is the value of `per`, the opening brace at column 12, because there is no
        // unit to point at. In the next row a unit is present but wrong, and the error moves to
        // that word at column 20.
        QTest::newRow("limit without unit")
            << plan_with("  - kind: rx\n    rate: 11n Mcs7\n    channel: 6\n    dwell-ms: 100\n"
                         "    limits:\n      per: {high: 10}\n")
            << QStringList{"10:12: the limit \"per\" has no unit (it is in %)"};
        QTest::newRow("limit in a wrong unit")
            << plan_with("  - kind: rx\n    rate: 11n Mcs7\n    channel: 6\n    dwell-ms: 100\n"
                         "    limits:\n      rssi: {unit: dB, low: -80}\n")
            << QStringList{"10:20: the limit \"rssi\" is in \"dBm\", not \"dB\""};
        // The column is that of the quoted pattern. The offset counts inside the pattern: "^(OK"
        // has four characters, so the missing parenthesis is noticed at its end, offset 4.
        QTest::newRow("bad regular expression")
            << plan_with("  - kind: send\n    lines:\n      - {line: op -i, expect: \"^(OK\"}\n")
            << QStringList{"7:31: bad regular expression \"^(OK\": missing closing parenthesis at offset 4"};
        // The message carries the full path, which shows that a relative name is looked up in the
        // folder handed to parse_plan().
        QTest::newRow("file missing")
            << plan_with("  - kind: flash\n    files: [gone.bin@0x1000]\n")
            << QStringList{QStringLiteral("6:13: the file %1: no such file").arg(dir_.filePath("gone.bin"))};
        QTest::newRow("band the chip lacks")
            << plan_with(
                   "  - kind: wifi\n    rate: 11a 54M\n    band: 5G\n    channel: 36\n    duration-ms: 100\n",
                   "TAV2A")
            << QStringList{"7:11: the chip TAV2A does not offer the 5G band (it offers 2.4G)"};
        // What the chip cannot do at all is reported at the start of the step, 5:5. It is the only
        // error expected, although this step names no channel either.
        QTest::newRow("radio the chip lacks")
            << plan_with("  - kind: zigbee\n    mode: ZB TX packet\n    duration-ms: 100\n", "TAV2A")
            << QStringList{"5:5: the chip TAV2A has no 802.15.4 tests"};
        QTest::newRow("chip without a loader") << plan_with("  - kind: ram\n    file: fw.bin\n", "TAV6A")
                                               << QStringList{"5:5: the chip TAV6A has no flash loader"};
        // The error points at the list, column 15, and not at the 40 inside it; the message has to
        // name the channel. The step gives no band, and the message shows that it was judged as
        // 2.4G.
        QTest::newRow("channel outside the band")
            << plan_with("  - kind: sweep-rx\n    rate: 11n Mcs7\n    channels: [1, 40]\n    dwell-ms: 100\n")
            << QStringList{"7:15: channel 40 is not a 20M channel of the 2.4G band"};
        // The unknown key comes first and the missing one second, although their lines are 6 and
        // 5: errors are not sorted by place. A missing setting has no place of its own, so the
        // step's is used.
        QTest::newRow("misspelt setting and a missing one")
            << plan_with("  - kind: sleep\n    msec: 10\n")
            << QStringList{"6:5: unknown setting \"msec\" of a sleep step (kind, name, ms)",
                           "5:5: a sleep step has no \"ms\""};
        // A limit's name is checked against what the step's kind measures, and the message lists
        // those measurements, here only `mac`. The place is the name itself, at column 7.
        QTest::newRow("measurement the step has not")
            << plan_with("  - kind: read-mac\n    limits:\n      rssi: {unit: dBm, low: 1}\n")
            << QStringList{"7:7: a read-mac step has no measurement \"rssi\" (mac)"};
        QTest::newRow("low above high")
            << plan_with("  - kind: rx\n    rate: 11n Mcs7\n    channel: 6\n    dwell-ms: 100\n"
                         "    limits:\n      per: {unit: \"%\", low: 5, high: 1}\n")
            << QStringList{"10:12: the limit \"per\" has low 5 above high 1"};
        QTest::newRow("several mistakes, all named")
            << plan_with("  - kind: wobble\n  - kind: sleep\n    ms: soon\n  - kind: send\n    lines: []\n")
            << QStringList{
                   "5:11: unknown step kind \"wobble\" (flash, ram, read-mac, push-limits, send, wifi, bt, "
                   "zigbee, rx, sweep-rx, sleep)",
                   "7:9: \"ms\" of a sleep step wants a whole number from 0 to 3600000, not \"soon\"",
                   "9:12: a send step wants a list of lines"};
        QTest::newRow("unknown chip")
            << plan_with("  - kind: sleep\n    ms: 1\n", "TAV9Z")
            << QStringList{"3:7: unknown chip \"TAV9Z\" (TAV1A, TAV1B, TAV2A, TAV2B, TAV3A, "
                           "TAV3B, TAV4A, TAV7A, TAV4B, TAV5A, TAV6A)"};
        // A plan for a mixed line.
        const QByteArray mixed = "name: check\nversion: \"1\"\nchips: [TAV3A, TAV5A]\nsteps:\n";
        QTest::newRow("a chip without its value")
            << mixed + "  - kind: flash\n    files: {TAV3A: [\"fw.bin@0x0\"]}\n"
            << QStringList{"6:12: no value for TAV5A (the plan names TAV3A, TAV5A)"};
        QTest::newRow("chip and chips")
            << QByteArray("name: a\nversion: b\nchip: TAV5A\nchips: [TAV5A]\nsteps:\n  - kind: read-mac\n")
            << QStringList{"3:7: a plan names either \"chip\" or \"chips\""};
        QTest::newRow("unknown chip among chips")
            << QByteArray("name: a\nversion: b\nchips: [TAV5A, TAV9Z]\nsteps:\n  - kind: read-mac\n")
            << QStringList{"3:16: unknown chip \"TAV9Z\" in \"chips\""};
        // TAV5A takes this step and TAV3A does not, so a single error is expected, and its "for
        // TAV3A:" says which chip it concerns. Plans for a single chip get no such prefix.
        QTest::newRow("a step one of the chips cannot take")
            << mixed + "  - kind: zigbee\n    mode: ZB TX packet\n    channel: 15\n    duration-ms: 10\n"
            << QStringList{"5:5: for TAV3A: the chip TAV3A has no 802.15.4 tests"};
        QTest::newRow("not YAML") << QByteArray("name: [unclosed\n")
                                  << QStringList{"2:1: end of sequence flow not found"};
        QTest::newRow("no steps") << QByteArray("name: a\nversion: b\nchip: TAV5A\n")
                                  << QStringList{"1:1: the plan has no list of steps"};
    }
    void mistakes_are_named_with_their_place()
    {
        QFETCH(QByteArray, text);
        QFETCH(QStringList, errors);
        QCOMPARE(errors_of(text), errors);
    }

    // One step of each kind, so that a kind that stops being read, or is read as another, shows
    // up. The later checks pick steps by position, so a step added in the middle shifts them.
    void valid_plan_reads_every_step()
    {
        const QByteArray text =
            plan_with("  - kind: ram\n    file: fw.bin\n"
                      "  - kind: flash\n    files: [\"fw.bin@0x2000\"]\n"
                      "  - kind: read-mac\n"
                      "  - kind: push-limits\n    code: 3\n"
                      "  - kind: send\n    name: hello\n    lines: [op -i, {line: ap -S x, expect: OK}]\n"
                      "  - kind: wifi\n    mode: tone\n    rate: 11n Mcs7\n    channel: 6\n"
                      "    duration-ms: 10\n"
                      "  - kind: bt\n    mode: BLE50 TX continue\n    channel: 3\n    duration-ms: 10\n"
                      "  - kind: zigbee\n    mode: ZB TX packet\n    channel: 15\n    duration-ms: 10\n"
                      "  - kind: rx\n    rate: 11a 6M\n    band: 5G\n    channel: 36\n    dwell-ms: 5\n"
                      "    limits: {rssi: {unit: dBm, low: -70}}\n"
                      "  - kind: sweep-rx\n    rate: 11n Mcs7\n    channels: [1, 6, 11]\n    dwell-ms: 5\n"
                      "  - kind: sleep\n    ms: 20\n");
        const test_plan::ParseResult r = test_plan::parse_plan(text, dir_.path());
        // value(0) on an empty list gives a default error instead of failing, so the message can
        // be built even when the plan was read without errors.
        QVERIFY2(r.ok(), qPrintable(r.errors.value(0).text("plan")));
        const test_plan::Plan &p = r.plan;
        QCOMPARE(p.steps.size(), 11);
        // Each step is of its kind's type, with its own settings.
        QStringList kinds;
        for (const test_plan::Step &s : p.steps) kinds << s.kind_name();
        QCOMPARE(kinds, QStringList({"ram", "flash", "read-mac", "push-limits", "send", "wifi", "bt",
                                     "zigbee", "rx", "sweep-rx", "sleep"}));
        QCOMPARE(p.steps.at(0).as<test_plan::RamStep>()->file.path, dir_.filePath("fw.bin"));
        QCOMPARE(p.steps.at(1).as<test_plan::FlashStep>()->files.value(0).address, 0x2000u);
        QVERIFY(p.steps.at(2).as<test_plan::ReadMacStep>());
        QCOMPARE(p.steps.at(3).as<test_plan::PushLimitsStep>()->code, 3);
        // A name given in the plan is kept. The sleep step checked further down has none and takes
        // its kind, "sleep", as its name.
        QCOMPARE(p.steps.at(4).name, QStringLiteral("hello"));
        QCOMPARE(p.steps.at(4).as<test_plan::SendStep>()->lines.value(1).expect, QStringLiteral("OK"));
        // The plan says `tone` and the step holds "TX Tone", so the short word is turned into the
        // full mode name while reading.
        QCOMPARE(p.steps.at(5).as<test_plan::WifiStep>()->mode, QStringLiteral("TX Tone"));
        QCOMPARE(p.steps.at(6).as<test_plan::BtStep>()->channel, QStringLiteral("3"));
        // The plan sets no payload; "3" is what a zigbee step gets when the setting is left out.
        QCOMPARE(p.steps.at(7).as<test_plan::ZigbeeStep>()->payload, QStringLiteral("3"));
        QCOMPARE(p.steps.at(8).as<test_plan::RxStep>()->wifi.band, QStringLiteral("5G"));
        QCOMPARE(p.steps.at(8).limits.value(0).low, std::optional<double>(-70));
        QCOMPARE(p.steps.at(9).as<test_plan::SweepRxStep>()->channels, QStringList({"1", "6", "11"}));
        QCOMPARE(p.steps.at(10).as<test_plan::SleepStep>()->ms, 20);
        QCOMPARE(p.steps.at(10).name, QStringLiteral("sleep"));
        // as<>() gives null for a step of another kind, so callers can use it to ask for the type.
        QVERIFY(!p.steps.at(10).as<test_plan::SendStep>());
        QVERIFY(!p.stop_on_fail);
        // The hash is the SHA-256 of the plan's text as given, in hex, so even a changed comment
        // or space gives another hash.
        QCOMPARE(p.hash(), QString(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex()));
    }

    // A plan for a mixed line is read once per chip, each with the chip's own values; a value
    // given once holds for every chip.
    void mixed_line_plan_reads_once_per_chip()
    {
        // The second chip is in lower case on purpose: it has to come out as TAV5A and still match
        // the TAV5A keys of the maps below it. The timeout and the files are given by chip, the
        // wifi step once for both.
        const QByteArray text = "name: mixed\nversion: \"1\"\nchips: [TAV3A, tav5a]\n"
                                "defaults: {timeout-ms: {TAV3A: 500, TAV5A: 700}}\nsteps:\n"
                                "  - kind: flash\n    files:\n      TAV3A: [\"fw.bin@0x0\"]\n"
                                "      TAV5A: [\"fw.bin@0x2000\"]\n"
                                "  - kind: wifi\n    rate: 11n Mcs7\n    channel: 6\n    duration-ms: 10\n";
        const test_plan::ParseResult r = test_plan::parse_plan(text, dir_.path());
        QVERIFY2(r.ok(), qPrintable(r.errors.value(0).text("plan")));
        const test_plan::Plan &p = r.plan;
        QCOMPARE(p.chips(), QStringList({"TAV3A", "TAV5A"}));
        QCOMPARE(int(p.per_chip.size()), 2);
        const test_plan::Plan *five = p.for_chip("tav5a");
        QVERIFY(five);
        QCOMPARE(five->chip, QStringLiteral("TAV5A"));
        QCOMPARE(five->timeout_ms, 700);
        QCOMPARE(five->steps.at(0).as<test_plan::FlashStep>()->files.value(0).address, 0x2000u);
        QCOMPARE(p.for_chip("TAV3A")->steps.at(0).as<test_plan::FlashStep>()->files.value(0).address, 0x0u);
        QCOMPARE(p.for_chip("TAV3A")->timeout_ms, 500);
        QCOMPARE(five->steps.at(1).as<test_plan::WifiStep>()->channel, QStringLiteral("6"));
        QVERIFY(!p.for_chip("TAV2A"));
        // Both chips' plans come from one text, so the plan read for one chip carries the hash of
        // the whole.
        QCOMPARE(five->hash(), p.hash());
        // A plan of one chip runs on that chip only.
        const test_plan::ParseResult one =
            test_plan::parse_plan(plan_with("  - kind: read-mac\n"), dir_.path());
        // Compares addresses: for a plan of one chip, for_chip() hands back the plan itself, not a
        // copy, so the pointer is good only as long as the plan lives.
        QCOMPARE(one.plan.for_chip("tav5a"), &one.plan);
        QVERIFY(!one.plan.for_chip("TAV3A"));
        QCOMPARE(one.plan.chips(), QStringList{"TAV5A"});
    }

    void plan_file_that_is_no_file()
    {
        const test_plan::ParseResult r = test_plan::load_plan(dir_.path());
        QCOMPARE(r.errors.size(), 1);
        QCOMPARE(r.errors.at(0).line, 0);
        QVERIFY2(r.errors.at(0).message.contains("it is a folder"), qPrintable(r.errors.at(0).message));
    }

    // A plan too large, too deep or of too many items is refused before the YAML parser sees it
    // (its tree would take hundreds of times the file's size); a plan near every bound is read.
    void plan_bounded_before_it_is_parsed_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("refused");  // empty: read
        QByteArray many = plan_with("  - kind: sleep\n    ms: 1\n");
        // 20100 repeats and the last entry make 20101 items, just past the bound. At 7 bytes each
        // they take about 141000 bytes, below the size bound, so only the item count can refuse
        // this plan.
        many += "  - kind: send\n    lines: [" + QByteArray("op -i, ").repeated(20100) + "op -i]\n";
        QTest::newRow("one long list") << many << "the plan has more than 20000 items";
        // 27000 comment lines of 10 bytes make 270000, past 262144. Comments add neither items nor
        // depth, which leaves the size as the only reason.
        const QByteArray big =
            plan_with("  - kind: sleep\n    ms: 1\n" + QByteArray("# padding\n").repeated(27000));
        QTest::newRow("too many bytes")
            << big << QStringLiteral("the plan is %1 bytes; a plan is at most 262144").arg(big.size());
        QTest::newRow("brackets within brackets")
            << plan_with("  - kind: send\n    lines: " + QByteArray("[").repeated(40) +
                         QByteArray("]").repeated(40) + "\n")
            << "the plan nests more than 32 levels deep";
        // Depth by indentation alone: each key is two spaces deeper than the one before, giving 40
        // levels without a bracket. Counting brackets only would let this through.
        QTest::newRow("indented deeper and deeper") << [] {
            QByteArray t = "name: x\n";
            for (int i = 0; i < 40; ++i) t += QByteArray(i * 2, ' ') + "k" + QByteArray::number(i) + ":\n";
            return t;
        }() << "the plan nests more than 32 levels deep";
        // The same 40 brackets, now inside a quoted string. Counting them as levels would refuse a
        // harmless plan line.
        QTest::newRow("brackets in quotes are text")
            << plan_with("  - kind: send\n    lines: [\"" + QByteArray("[").repeated(40) + "\"]\n")
            << QString();
    }
    void plan_bounded_before_it_is_parsed()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, refused);
        const QStringList errors = errors_of(text);
        if (refused.isEmpty()) {
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
            return;
        }
        // Place 0:0 means the plan as a whole, since no line of it was parsed.
        QCOMPARE(errors, QStringList{"0:0: " + refused + "; nothing of it was read"});
        // From a file the same, or refused by its size before it is read.
        const QString path = dir_.filePath("bounded.yaml");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(text), qint64(text.size()));
        f.close();
        const test_plan::ParseResult r = test_plan::load_plan(path);
        QCOMPARE(r.errors.size(), 1);
        // load_plan() may refuse a file over 262144 bytes by its size, in words of its own, so the
        // wording is compared only for smaller texts. For the larger one, a single error is
        // enough.
        QVERIFY2(text.size() > 262144 || r.errors.at(0).message.startsWith(refused),
                 qPrintable(r.errors.at(0).message));
    }

    // A station whose firmware words its statistics differently reads them its own way.
    void station_settings_replace_the_statistics_reading()
    {
        const test_plan::ParseResult plan =
            test_plan::parse_plan(plan_with("  - kind: sleep\n    ms: 1\n"), dir_.path());
        QVERIFY(plan.ok());
        // The settings come back in a new result, laid over the plan given. Only the keys named
        // are replaced: `good` is not among them and stays "good_pkt". The hash stays too, as it
        // belongs to the plan's text.
        const test_plan::ParseResult r = test_plan::apply_station_settings(
            plan.plan, "rx-statistics:\n  command: rxstats\n  received: total\n");
        QVERIFY(r.ok());
        QCOMPARE(r.plan.rx_statistics.command, QStringLiteral("rxstats"));
        QCOMPARE(r.plan.rx_statistics.received, QStringLiteral("total"));
        QCOMPARE(r.plan.rx_statistics.good, QStringLiteral("good_pkt"));
        QCOMPARE(r.plan.hash(), plan.plan.hash());
        const auto bad = test_plan::apply_station_settings(plan.plan, "rx-statistics:\n  comand: x\n");
        QCOMPARE(bad.errors.size(), 1);
        QCOMPARE(bad.errors.at(0).line, 2);
    }

    void rx_statistics_answers_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");  // name=value ...
        // `per` is the share of errors in percent: 50 of 1000 gives 5. Results are listed by name
        // because QMap iterates in key order, so the expected text has to be sorted as well.
        QTest::newRow("simulator")
            << "good_pkt: 950 desire_pkt: 1000 rssi: -61 frm_cnt: 1000 tot_err: 50 fcs_err: 50"
            << "errors=50 good=950 per=5 received=1000 rssi=-61";
        // Without an error count the errors are what is missing from the received count: 100 - 90
        // = 10.
        QTest::newRow("no error count") << "good_pkt: 90 desire_pkt: 100"
                                        << "errors=10 good=90 per=10 received=100";
        // With nothing received the rate would be 0 / 0. It is set to 100 percent, so a silent
        // receiver cannot pass a limit on `per`.
        QTest::newRow("nothing received") << "good_pkt: 0 desire_pkt: 0 rssi: -99"
                                          << "errors=0 good=0 per=100 received=0 rssi=-99";
        QTest::newRow("no statistics") << "Error!"
                                       << "throws";
    }
    void rx_statistics_answers()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        QStringList got;
        try {
            const QMap<QString, double> v = test_plan::parse_rx_statistics(answer, test_plan::RxStatistics());
            for (auto it = v.begin(); it != v.end(); ++it)
                got << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
        } catch (const std::runtime_error &) {
            // The exception becomes a word in the result, so a row can expect it like any other
            // answer. Other exception types are not caught and fail the test.
            got << "throws";
        }
        QCOMPARE(got.join(' '), expected);
    }

    // Both bounds belong to the range: -80 and -20 pass, -80.5 does not.
    void limits_judge_values()
    {
        test_plan::Limit l;
        l.low = -80;
        l.high = -20;
        QVERIFY(test_plan::within(l, -80, "-80"));
        QVERIFY(test_plan::within(l, -20, "-20"));
        QVERIFY(!test_plan::within(l, -80.5, "-80.5"));
        QVERIFY(!test_plan::within(l, std::nan(""), "nan"));  // a value that is no number never passes
        test_plan::Limit mac;
        mac.expected = QStringLiteral("^24:0a:");
        // A limit with `expected` is judged by the text, matched as a regular expression. A MAC
        // has no numeric value, so the number is NaN here and must not decide the outcome.
        QVERIFY(test_plan::within(mac, std::nan(""), "24:0a:c4:12:ab:7e"));
        QVERIFY(!test_plan::within(mac, std::nan(""), "00:0a:c4:12:ab:7e"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestPlan)
#include "tst_plan.moc"
