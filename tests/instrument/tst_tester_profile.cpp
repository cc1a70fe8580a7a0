// Tester profiles: the shipped profile of the simulated tester loads whole; each way of getting
// one wrong is refused at load with the file and the line to look at.
#include "instrument/tester.h"
#include "instrument/tester_profile.h"

#include <QtTest>

using namespace instrument;

namespace {
// A good profile, one operation a line where it matters, so each fault has its own line.
const char kGood[] = "tester: bench tester\n"                                                        // 1
                     "rf_ports: 2\n"                                                                 // 2
                     "level_range_dbm: [-100, 0]\n"                                                  // 3
                     "operations:\n"                                                                 // 4
                     "  select_port: \"ROUT:PORT RF{port}\"\n"                                       // 5
                     "  cable_loss: \"SENS:CORR:LOSS RF{port},{loss_db}\"\n"                         // 6
                     "  set_frequency: \"SENS:FREQ {freq_hz}\"\n"                                    // 7
                     "  set_expected_power: \"SENS:POW:EXP {level_dbm}\"\n"                          // 8
                     "  measure_tx_wifi:\n"                                                          // 9
                     "    send: [\"CONF:WLAN:RATE {rate}\", \"INIT\"]\n"                             // 10
                     "    wait: true\n"                                                              // 11
                     "    query: \"FETC:TX?\"\n"                                                     // 12
                     "    fields: [power_dbm, evm_db]\n"                                             // 13
                     "  measure_tx_bt: {query: \"READ:BT?\", fields: [power_dbm]}\n"                 // 14
                     "  generate_packets: [\"SOUR:POW {level_dbm}\", \"SOUR:PACK:STAR {count}\"]\n"  // 15
                     "  cw_on: \"SOUR:CW ON\"\n"                                                     // 16
                     "  cw_off: \"SOUR:CW OFF\"\n";                                                  // 17

QByteArray with_line(int line, const QByteArray &replacement)
{
    // The text ends in a line end, so the split gives 18 pieces, the last one empty, and the join
    // puts that final line end back.
    QList<QByteArray> lines = QByteArray(kGood).split('\n');
    lines[line - 1] = replacement;
    return lines.join('\n');
}
}  // namespace

// Qt Test runs each private slot as a test; refused_with_the_line_data only supplies the rows for
// refused_with_the_line.
class TestTesterProfile : public QObject {
    Q_OBJECT
private slots:
    void shipped_profile_loads();
    void good_profile_reads();
    void refused_with_the_line_data();
    void refused_with_the_line();
    void placeholders_and_figures();
};

void TestTesterProfile::shipped_profile_loads()
{
    const Expected<TesterProfile> p = load_profile(QString::fromLatin1(kSimulatorProfile));
    QVERIFY2(p.ok(), qPrintable(p.reason()));
    QCOMPARE(p.value().rf_ports, 4);
    // Walks the table of operations rather than a list kept here, so an operation added to the
    // table must also be in the shipped profile.
    for (const OperationSpec &s : operation_specs())
        QVERIFY(p.value().operations.contains(QLatin1String(s.name)));
}

// The refusals below alter one line of this same text, so it has to load unaltered before a
// refusal can be put down to the altered line.
void TestTesterProfile::good_profile_reads()
{
    const Expected<TesterProfile> p = parse_profile(kGood, QStringLiteral("bench.yaml"));
    QVERIFY2(p.ok(), qPrintable(p.reason()));
    const Operation &m = p.value().operation(QStringLiteral("measure_tx_wifi"));
    QCOMPARE(m.send, QStringList({QStringLiteral("CONF:WLAN:RATE {rate}"), QStringLiteral("INIT")}));
    QVERIFY(m.wait);
    QCOMPARE(m.query, QStringLiteral("FETC:TX?"));
    QCOMPARE(m.fields, QStringList({QStringLiteral("power_dbm"), QStringLiteral("evm_db")}));
    // generate_packets is a bare list with no send key, and its two strings must still arrive as
    // two commands to send.
    QCOMPARE(p.value().operation(QStringLiteral("generate_packets")).send.size(), 2);
    // The upper limit is the second figure of [-100, 0].
    QCOMPARE(*p.value().level_max_dbm, 0.0);
}

void TestTesterProfile::refused_with_the_line_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("says");
    QTest::newRow("unknown placeholder") << with_line(7, "  set_frequency: \"SENS:FREQ {freq}\"") << 7
                                         << "unknown placeholder {freq} in set_frequency";
    // {count} is a good placeholder in generate_packets, so this row shows that names are checked
    // against the operation they stand in, not against one common list.
    QTest::newRow("placeholder of another operation")
        << with_line(16, "  cw_on: \"SOUR:CW ON;SOUR:PACK {count}\"") << 16
        << "unknown placeholder {count} in cw_on";
    QTest::newRow("placeholder in a list") << with_line(10, "    send: [\"CONF:WLAN:RATE {rat}\", \"INIT\"]")
                                           << 10 << "unknown placeholder {rat}";
    QTest::newRow("unmatched brace") << with_line(5, "  select_port: \"ROUT:PORT RF{port\"") << 5
                                     << "unmatched brace";
    QTest::newRow("missing operation") << with_line(17, "") << 4 << "operation \"cw_off\" is missing";
    QTest::newRow("unknown operation")
        << with_line(17, "  cw_of: \"SOUR:CW OFF\"") << 17 << "unknown operation \"cw_of\"";
    QTest::newRow("measure without fields") << with_line(13, "") << 10 << "must read power_dbm";
    QTest::newRow("unknown field") << with_line(13, "    fields: [power_dbm, evm]") << 13
                                   << "unknown field \"evm\"";
    QTest::newRow("fields on a setter")
        << with_line(16, "  cw_on: {send: \"SOUR:CW ON\", fields: [power_dbm]}") << 16 << "takes no fields";
    QTest::newRow("unknown setting") << with_line(11, "    wiat: true") << 11 << "unknown setting \"wiat\"";
    QTest::newRow("wait not a flag") << with_line(11, "    wait: maybe") << 11 << "wait is true or false";
    // 0 is a whole number but still refused: a tester needs at least one port.
    QTest::newRow("no ports") << with_line(2, "rf_ports: 0") << 2 << "rf_ports wants a whole number";
    QTest::newRow("range upside down")
        << with_line(3, "level_range_dbm: [0, -100]") << 3 << "[lowest, highest]";
    QTest::newRow("yaml syntax") << with_line(12, "    query: \"FETC:TX?") << 12 << "";
    QTest::newRow("unknown top setting") << with_line(1, "testr: x") << 1 << "unknown setting \"testr\"";
}

void TestTesterProfile::refused_with_the_line()
{
    QFETCH(QByteArray, text);
    QFETCH(int, line);
    QFETCH(QString, says);
    const Expected<TesterProfile> p = parse_profile(text, QStringLiteral("bench.yaml"));
    QVERIFY(!p.ok());
    QVERIFY2(p.reason().startsWith(QStringLiteral("bench.yaml:%1: ").arg(line)) ||
                 (says.isEmpty() && p.reason().startsWith(QStringLiteral("bench.yaml:"))),
             qPrintable(p.reason()));
    QVERIFY2(p.reason().contains(says), qPrintable(p.reason()));
}

void TestTesterProfile::placeholders_and_figures()
{
    QCOMPARE(scpi_number(2437), QStringLiteral("2437"));
    QCOMPARE(scpi_number(-10.5), QStringLiteral("-10.5"));
    // Ten digits must come out in full; a default six-digit format would turn the frequency into
    // 2.412e+09.
    QCOMPARE(scpi_number(2412e6), QStringLiteral("2412000000"));
    QCOMPARE(fill_placeholders(QStringLiteral("SENS:CORR:LOSS RF{port},{loss_db}"),
                               {{QStringLiteral("port"), QStringLiteral("2")},
                                {QStringLiteral("loss_db"), QStringLiteral("1.5")}}),
             QStringLiteral("SENS:CORR:LOSS RF2,1.5"));
    const QStringList fields = {QStringLiteral("power_dbm"), QStringLiteral("evm_db")};
    // Figures are matched to fields by position, so 14.98 is power_dbm and -31.2 is evm_db.
    const Expected<TxFigures> f = parse_figures(QStringLiteral("14.98,-31.2"), fields);
    QVERIFY(f.ok());
    QCOMPARE(f.value().power_dbm(), 14.98);
    QVERIFY(parse_figures(QStringLiteral("14.98"), fields)
                .reason()
                .contains(QStringLiteral("1 values where the profile reads 2")));
    // 9.91E37 is how SCPI writes "not a number". It parses as an ordinary figure, so it has to be
    // caught by its value, and the refusal names the first field concerned.
    QVERIFY(parse_figures(QStringLiteral("9.91E37,9.91E37"), fields)
                .reason()
                .contains(QStringLiteral("measured no power_dbm")));
    QVERIFY(parse_figures(QStringLiteral("abc,1"), fields).reason().contains(QStringLiteral("not a number")));
}

QTEST_GUILESS_MAIN(TestTesterProfile)
#include "tst_tester_profile.moc"
