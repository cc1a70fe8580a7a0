// Certification limits, PHY init parameters and flash reads, against a recording channel.
#include "wifi_auto_test/wifi_lib/recording_chn.h"
#include "wifi_auto_test/wifi_lib/rfglobal.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <QtTest>

#include <functional>

namespace {

// Flash bytes the scripted DUT holds: a pattern that differs at every offset of a chunk.
int flash_byte(qint64 addr) { return int((addr * 7 + (addr >> 10)) & 0xff); }

// Gives two lower-case hex digits per byte, joined by single blanks; the '0' fill keeps a small
// value such as 7 as "07". From address 61440 the text begins "3c 43 4a". The shift term in
// flash_byte matters here: 1024 * 7 is a multiple of 256, so without it neighbouring 1024-byte
// chunks would hold identical bytes and a swapped chunk would go unnoticed.
QString hex_run(qint64 addr, int len)
{
    QStringList out;
    for (int i = 0; i < len; ++i)
        out << QStringLiteral("%1").arg(flash_byte(addr + i), 2, 16, QLatin1Char('0'));
    return out.join(QLatin1Char(' '));
}

}  // namespace

// Qt Test keeps table cells as QVariant, so these non-Qt types must be declared as metatypes
// before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(ErrKind)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::function<void(wifi &)>)

class TestWifiCert : public QObject {
    Q_OBJECT
private:
    // Declaration order matters: members are constructed top to bottom, and the channel takes the
    // log's address while the wifi object takes both. One wifi object serves the whole run, so
    // anything it stores carries over from test to test.
    userlog log_;
    RecordingChn ch_{&log_};
    wifi w_{&ch_, nullptr, &log_};

private slots:
    // Qt Test calls this before each test function and again before each data row, so no row sees
    // calls or answers left by the previous one.
    void init()
    {
        ch_.clear();
        // Some responders capture locals of a test function by reference; dropping the responder
        // here keeps one from being called after those locals are gone.
        ch_.responder = nullptr;
        ch_.default_answer = QString();
    }

    void init_para_chg_data();
    void init_para_chg();
    void init_para_chg_without_equals_data();
    void init_para_chg_without_equals();

    void fcc_limit_set_data();
    void fcc_limit_set();
    void fcc_limit_set_rejects_data();
    void fcc_limit_set_rejects();
    void fcc_limit_set_bad_read_data();
    void fcc_limit_set_bad_read();

    void fcc_limit_set_tav3a_data();
    void fcc_limit_set_tav3a();
    void fcc_limit_set_tav3a_unknown_mode();
    void fcc_limit_set_tav3a_rejects_channel();
    void fcc_limit_set_tav3a_rejects_backoff();

    void switches_data();
    void switches();

    void read_flash_chunks_data();
    void read_flash_chunks();
    void read_flash_parse_data();
    void read_flash_parse();
    void read_flash_tav5a_parse_data();
    void read_flash_tav5a_parse();
    void read_flash_bad_length_data();
    void read_flash_bad_length();
    void read_flash_prints_bin_data();
};

// Each row gives the three arguments, the raw answer, the expected command line and the expected
// return value.
void TestWifiCert::init_para_chg_data()
{
    QTest::addColumn<int>("wr");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("data");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("result");

    // A negative value goes out as its unsigned 16-bit equivalent: 65536 - 3 = 65533. The result
    // is the text after the equals sign with its leading blank intact, so callers that need a
    // number must trim it themselves.
    QTest::newRow("negative written as 16-bit") << 1 << 5 << -3 << "p = 0x01"
                                                << "init_para_chg 1 5 65533"
                                                << " 0x01";
    QTest::newRow("-1") << 1 << 7 << -1 << "p=ffff"
                        << "init_para_chg 1 7 65535"
                        << "ffff";
    QTest::newRow("read, blank kept") << 0 << 62 << 0 << "init_para[62]= 0x5a"
                                      << "init_para_chg 0 62 0"
                                      << " 0x5a";
    // The answer is cut at each equals sign and the second piece is returned, so "a=12=b" yields
    // "12" and not "12=b".
    QTest::newRow("up to the next equals") << 0 << 3 << 0 << "a=12=b"
                                           << "init_para_chg 0 3 0"
                                           << "12";
    // An equals sign with nothing behind it is a valid, empty result; the error case is an answer
    // with no equals sign at all.
    QTest::newRow("nothing after equals") << 1 << 200 << 255 << "v="
                                          << "init_para_chg 1 200 255"
                                          << "";
}

void TestWifiCert::init_para_chg()
{
    QFETCH(int, wr);
    QFETCH(int, index);
    QFETCH(int, data);
    QFETCH(QString, answer);
    QFETCH(QString, line);
    QFETCH(QString, result);
    ch_.script = {answer};
    QCOMPARE(w_.init_para_chg(wr, index, data), result);
    // Comparing the whole list also proves that exactly one command was sent, which makes the
    // calls[0] accesses below valid: QCOMPARE leaves the function on a mismatch.
    QCOMPARE(ch_.lines(), QStringList{line});
    QCOMPARE(ch_.calls[0].chan_id, QStringLiteral("com_thread"));
    QCOMPARE(ch_.calls[0].timeout, 2000);
    // No end marker is passed for this command, unlike the flash reads, which name the text that
    // closes their answer.
    QVERIFY(!ch_.calls[0].endstr.has_value());
}

// Without an equals sign there is no second piece to return. An empty string and an absent
// optional are separate rows because they are different values, yet both must end in IndexError,
// just like the literal text "Timeout".
void TestWifiCert::init_para_chg_without_equals_data()
{
    QTest::addColumn<std::optional<QString>>("answer");
    QTest::newRow("Timeout") << std::optional<QString>(QStringLiteral("Timeout"));
    QTest::newRow("empty") << std::optional<QString>(QString());
    QTest::newRow("no equals") << std::optional<QString>(QStringLiteral("init_para_chg: bad arguments"));
    QTest::newRow("absent") << std::optional<QString>();
}

void TestWifiCert::init_para_chg_without_equals()
{
    QFETCH(std::optional<QString>, answer);
    ch_.script = {answer};
    QCOMPARE(failure_of([&] { w_.init_para_chg(0, 62, 0); }), IndexError);
}

// One stored byte holds two 4-bit back-offs. At 20 MHz the index is 61 + chan, with rates below 8
// in the upper half and the others in the lower. At 40 MHz two channels share a byte, index 76 +
// (chan - 3) / 2, odd channels in the lower half and even ones in the upper.
void TestWifiCert::fcc_limit_set_data()
{
    QTest::addColumn<int>("chan");
    QTest::addColumn<int>("cbw40");
    QTest::addColumn<int>("rate_index");
    QTest::addColumn<int>("backoff");
    QTest::addColumn<QString>("old");  // text after "=" of the read answer
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("written");

    // Worked through: the old byte is 0x5a and the back-off 3, so replacing the upper half gives
    // 0x3a, sent in decimal as 58. The next row replaces the lower half of the same byte and gives
    // 0x53.
    QTest::newRow("ch1 11b upper half") << 1 << 0 << 0 << 3 << " 0x5a" << 62 << 0x3a;
    QTest::newRow("ch1 OFDM lower half") << 1 << 0 << 16 << 3 << " 0x5a" << 62 << 0x53;
    QTest::newRow("rate 7 still 11b") << 6 << 0 << 7 << 1 << "ff" << 67 << 0x1f;
    QTest::newRow("rate 8 is OFDM") << 6 << 0 << 8 << 1 << "ff" << 67 << 0xf1;
    QTest::newRow("ch14") << 14 << 0 << 16 << 15 << "0X00" << 75 << 0x0f;
    QTest::newRow("40M ch3 lower") << 3 << 1 << 16 << 2 << "0x5a" << 76 << 0x52;
    QTest::newRow("40M ch4 upper") << 4 << 1 << 16 << 2 << "0x5a" << 76 << 0x2a;
    // Rate 0 would select the upper half at 20 MHz; here the lower half changes, because at 40 MHz
    // the channel decides and the rate has no say.
    QTest::newRow("40M ch5 lower") << 5 << 1 << 0 << 9 << "0x00" << 77 << 0x09;
    // The old value is read as hexadecimal even without a 0x prefix, and surrounding blanks are
    // ignored: " 77 " is 0x77, which becomes 0x74.
    QTest::newRow("40M ch11 lower") << 11 << 1 << 16 << 4 << " 77 " << 80 << 0x74;
    QTest::newRow("40M ch12 upper") << 12 << 1 << 16 << 4 << "77" << 80 << 0x47;
    QTest::newRow("back-off 0 clears half") << 2 << 0 << 0 << 0 << "0xff" << 63 << 0x0f;
    // Bits above the low byte are dropped before writing: 0x1ff keeps its upper half f, takes 5 as
    // the lower half and goes back as 0xf5.
    QTest::newRow("value wider than a byte") << 2 << 0 << 16 << 5 << "0x1ff" << 63 << 0xf5;
}

void TestWifiCert::fcc_limit_set()
{
    QFETCH(int, chan);
    QFETCH(int, cbw40);
    QFETCH(int, rate_index);
    QFETCH(int, backoff);
    QFETCH(QString, old);
    QFETCH(int, index);
    QFETCH(int, written);
    // Reads, recognised by the 0 after the command name, get the row's old value. Writes get a
    // different fixed answer, so using a write's reply as the old byte would give a wrong result.
    ch_.responder = [&](const QString &line) -> std::optional<QString> {
        if (line.startsWith(QLatin1String("init_para_chg 0 "))) return QStringLiteral("init_para=") + old;
        return QStringLiteral("init_para = 0x00");
    };
    w_.fcc_limit_set(chan, cbw40, rate_index, backoff);
    // The order is part of the contract: switch on, read the byte, write it back. The read is what
    // preserves the half belonging to the other rate group or channel.
    QCOMPARE(ch_.lines(), (QStringList{QStringLiteral("init_para_chg 1 61 2"),
                                       QStringLiteral("init_para_chg 0 %1 0").arg(index),
                                       QStringLiteral("init_para_chg 1 %1 %2").arg(index).arg(written)}));
}

// Back-off must fit four bits, 0 to 15. The channel bounds protect neighbouring entries: at 20 MHz
// channel 0 would map to index 61, the switch itself, and channel 15 to 76, the first 40 MHz byte.
void TestWifiCert::fcc_limit_set_rejects_data()
{
    QTest::addColumn<int>("chan");
    QTest::addColumn<int>("cbw40");
    QTest::addColumn<int>("backoff");
    QTest::newRow("back-off 16 spills into the other half") << 1 << 0 << 16;
    QTest::newRow("negative back-off") << 1 << 0 << -1;
    QTest::newRow("channel 0 would hit the switch") << 0 << 0 << 1;
    QTest::newRow("channel 15") << 15 << 0 << 1;
    QTest::newRow("40M channel 2") << 2 << 1 << 1;
    QTest::newRow("40M channel 13") << 13 << 1 << 1;
    QTest::newRow("bandwidth flag 2") << 6 << 2 << 1;
}

void TestWifiCert::fcc_limit_set_rejects()
{
    QFETCH(int, chan);
    QFETCH(int, cbw40);
    QFETCH(int, backoff);
    // The channel would answer any command with a parsable value, so the refusal has to come from
    // the argument check and not from a failed read. The empty call list then shows that the check
    // precedes the switch write.
    ch_.default_answer = QStringLiteral("p=0x00");
    QCOMPARE(failure_of([&] { w_.fcc_limit_set(chan, cbw40, 0, backoff); }), CommandError);
    QVERIFY(ch_.calls.isEmpty());
}

void TestWifiCert::fcc_limit_set_bad_read_data()
{
    QTest::addColumn<QString>("read_answer");
    QTest::addColumn<ErrKind>("kind");
    QTest::newRow("not hexadecimal") << "p=zz" << ConversionError;
    QTest::newRow("empty value") << "p= " << ConversionError;
    // A signed number is refused even though it would parse as an integer, since a stored byte has
    // no sign.
    QTest::newRow("signed") << "p=-5" << ConversionError;
    // This fails earlier than the other rows: with no equals sign the error comes from
    // init_para_chg, before any hexadecimal conversion is tried.
    QTest::newRow("Timeout") << "Timeout" << IndexError;
}

void TestWifiCert::fcc_limit_set_bad_read()
{
    QFETCH(QString, read_answer);
    QFETCH(ErrKind, kind);
    // Answers are consumed in call order: the first satisfies the switch write, the second is the
    // byte read under test.
    ch_.script = {QStringLiteral("p=2"), read_answer};
    QCOMPARE(failure_of([&] { w_.fcc_limit_set(1, 0, 0, 3); }), kind);
    // The switch was written, the byte read; nothing is written from a value that did not parse.
    QCOMPARE(ch_.lines(),
             (QStringList{QStringLiteral("init_para_chg 1 61 2"), QStringLiteral("init_para_chg 0 62 0")}));
}

// Here each limit has a whole byte, so no read is needed. The index is 18 + chan for 11b, 32 +
// chan for 11g, 46 + chan for 11n and 58 + chan at 40 MHz; channel 6 in 11g gives 38.
void TestWifiCert::fcc_limit_set_tav3a_data()
{
    QTest::addColumn<int>("chan");
    QTest::addColumn<int>("cbw40");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("backoff");
    QTest::addColumn<QString>("line");
    QTest::newRow("11b ch1") << 1 << 0 << "11b" << 8 << "init_para_chg 1 19 8";
    QTest::newRow("11b ch14") << 14 << 0 << "11b" << 8 << "init_para_chg 1 32 8";
    QTest::newRow("11g ch1") << 1 << 0 << "11g" << 4 << "init_para_chg 1 33 4";
    QTest::newRow("11n ch14") << 14 << 0 << "11n" << 4 << "init_para_chg 1 60 4";
    QTest::newRow("40M ch3, mode ignored") << 3 << 1 << "whatever" << 12 << "init_para_chg 1 61 12";
    QTest::newRow("40M ch11") << 11 << 1 << "11n" << 12 << "init_para_chg 1 69 12";
    QTest::newRow("largest byte") << 6 << 0 << "11g" << 255 << "init_para_chg 1 38 255";
}

void TestWifiCert::fcc_limit_set_tav3a()
{
    QFETCH(int, chan);
    QFETCH(int, cbw40);
    QFETCH(QString, mode);
    QFETCH(int, backoff);
    QFETCH(QString, line);
    ch_.default_answer = QStringLiteral("p=0");
    w_.fcc_limit_set_tav3a(chan, cbw40, mode, backoff);
    QCOMPARE(ch_.lines(), (QStringList{QStringLiteral("init_para_chg 1 18 1"), line}));
}

// An unknown mode is noticed later than a bad channel or back-off: the switch command has already
// gone out when the call fails, so the limits stay enabled although none was written.
void TestWifiCert::fcc_limit_set_tav3a_unknown_mode()
{
    ch_.default_answer = QStringLiteral("p=0");
    QCOMPARE(failure_of([&] { w_.fcc_limit_set_tav3a(1, 0, QStringLiteral("11ac"), 4); }), CommandError);
    QCOMPARE(ch_.lines(), QStringList{QStringLiteral("init_para_chg 1 18 1")});
}

void TestWifiCert::fcc_limit_set_tav3a_rejects_channel()
{
    ch_.default_answer = QStringLiteral("p=0");
    QCOMPARE(failure_of([&] { w_.fcc_limit_set_tav3a(15, 0, QStringLiteral("11b"), 4); }), CommandError);
    // The 40 MHz range ends at channel 11 here, whereas fcc_limit_set also accepts channel 12.
    QCOMPARE(failure_of([&] { w_.fcc_limit_set_tav3a(12, 1, QStringLiteral("11n"), 4); }), CommandError);
    QVERIFY(ch_.calls.isEmpty());
}

// The limit is one byte of quarter-dB steps: anything outside 0..255 is refused before the
// switch or the byte is written.
void TestWifiCert::fcc_limit_set_tav3a_rejects_backoff()
{
    ch_.default_answer = QStringLiteral("p=0");
    // 65532 is -4 in the 16-bit form that init_para_chg sends. It is refused like -4 itself, so a
    // caller cannot pass an already converted negative value.
    for (int backoff : {-1, -4, 256, 65532})
        QCOMPARE(failure_of([&] { w_.fcc_limit_set_tav3a(6, 0, QStringLiteral("11g"), backoff); }),
                 CommandError);
    QVERIFY(ch_.calls.isEmpty());
}

// The two switches differ in index and in their "on" value: 2 at index 61, 1 at index 18, and 0
// turns either off. The lambdas are wrapped in std::function explicitly because Qt Test requires a
// cell's type to match its column's exactly.
void TestWifiCert::switches_data()
{
    QTest::addColumn<std::function<void(wifi &)>>("op");
    QTest::addColumn<QString>("line");
    QTest::newRow("TAV2A on") << std::function<void(wifi &)>([](wifi &w) { w.fcc_limit_set_enable(true); })
                              << "init_para_chg 1 61 2";
    QTest::newRow("TAV2A off") << std::function<void(wifi &)>([](wifi &w) { w.fcc_limit_set_enable(false); })
                               << "init_para_chg 1 61 0";
    QTest::newRow("TAV3A on") << std::function<void(wifi &)>([](wifi &w) {
        w.fcc_limit_set_enable_tav3a(true);
    }) << "init_para_chg 1 18 1";
    QTest::newRow("TAV3A off") << std::function<void(wifi &)>([](wifi &w) {
        w.fcc_limit_set_enable_tav3a(false);
    }) << "init_para_chg 1 18 0";
    QTest::newRow("RF_init_sel flash")
        << std::function<void(wifi &)>([](wifi &w) { w.RF_init_sel(1, 61440); }) << "RF_init_sel 1 61440";
    // The address is sent even when the first argument is 0.
    QTest::newRow("RF_init_sel built-in")
        << std::function<void(wifi &)>([](wifi &w) { w.RF_init_sel(0, 2093056); }) << "RF_init_sel 0 2093056";
}

void TestWifiCert::switches()
{
    QFETCH(std::function<void(wifi &)>, op);
    QFETCH(QString, line);
    ch_.default_answer = QStringLiteral("p=0");
    op(w_);
    QCOMPARE(ch_.lines(), QStringList{line});
    QCOMPARE(ch_.calls[0].chan_id, QStringLiteral("com_thread"));
}

// Up to 1024 bytes are requested with their exact length; anything longer is rounded up to whole
// 1024-byte chunks. For 2080 bytes that makes three requests, 3072 bytes in all, of which the
// surplus is discarded. The qint64 casts are needed because a plain int would not match the column
// type.
void TestWifiCert::read_flash_chunks_data()
{
    QTest::addColumn<bool>("tav5a");
    QTest::addColumn<qint64>("addr");
    QTest::addColumn<int>("len");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("176 bytes, one line")
        << false << qint64(61440) << 176 << QStringList{"read_flash 61440 176"};
    QTest::newRow("1 byte") << false << qint64(0) << 1 << QStringList{"read_flash 0 1"};
    QTest::newRow("exactly 1024") << false << qint64(61440) << 1024 << QStringList{"read_flash 61440 1024"};
    QTest::newRow("1025 asks two whole chunks")
        << false << qint64(61440) << 1025 << QStringList{"read_flash 61440 1024", "read_flash 62464 1024"};
    QTest::newRow("1072") << false << qint64(61440) << 1072
                          << QStringList{"read_flash 61440 1024", "read_flash 62464 1024"};
    QTest::newRow("4 KiB") << false << qint64(2088960) << 4096
                           << QStringList{"read_flash 2088960 1024", "read_flash 2089984 1024",
                                          "read_flash 2091008 1024", "read_flash 2092032 1024"};
    // This address does not fit a signed 32-bit int, so the row fails if the address is narrowed
    // anywhere on its way into the command text.
    QTest::newRow("address above 2^31")
        << false << qint64(3221225472LL) << 16 << QStringList{"read_flash 3221225472 16"};
    QTest::newRow("TAV5A 176") << true << qint64(61440) << 176 << QStringList{"read_flash 61440 176"};
    QTest::newRow("TAV5A 2080") << true << qint64(4096) << 2080
                                << QStringList{"read_flash 4096 1024", "read_flash 5120 1024",
                                               "read_flash 6144 1024"};
}

void TestWifiCert::read_flash_chunks()
{
    QFETCH(bool, tav5a);
    QFETCH(qint64, addr);
    QFETCH(int, len);
    QFETCH(QStringList, lines);
    // Answers are built from the address and length in the command itself, so a wrong request
    // produces wrong bytes. The two variants differ in layout: one puts the bytes after the colon
    // on the same line, the other on the line below a header ending in a colon.
    ch_.responder = [tav5a](const QString &line) -> std::optional<QString> {
        const QStringList words = line.split(QLatin1Char(' '));
        const qint64 a = words[1].toLongLong();
        const int n = words[2].toInt();
        if (tav5a)
            return QStringLiteral("flash read addr %1 len %2:\n%3\ntype_len: 1")
                .arg(a)
                .arg(n)
                .arg(hex_run(a, n));
        return QStringLiteral("read 0x%1: %2\nFLASH READ END.").arg(a, 0, 16).arg(hex_run(a, n));
    };
    const QList<int> got = tav5a ? w_.read_flash_tav5a(addr, len) : w_.read_flash(addr, len);
    QCOMPARE(ch_.lines(), lines);
    for (const RecordedCall &c : ch_.calls) {
        QCOMPARE(c.chan_id, QStringLiteral("com_thread"));
        QCOMPARE(c.timeout, 2000);
        QCOMPARE(c.endstr.value_or(QStringLiteral("<none>")),
                 tav5a ? QStringLiteral("type_len: 1") : QStringLiteral("FLASH READ END."));
    }
    QCOMPARE(got.size(), len);
    // Checking by absolute address also covers the joins between chunks: for a read from 61440,
    // element 1024 must be 61, the byte at 62464, whereas element 0 is 60.
    for (int i = 0; i < len; ++i) QCOMPARE(got[i], flash_byte(addr + i));
}

// Bytes are taken from behind the last colon and split at single blanks. The split explains the
// failures: a double blank leaves an empty token, and a line break between bytes leaves "02\n03"
// as one token, neither of which is a hex number.
void TestWifiCert::read_flash_parse_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("len");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<ErrKind>("kind");
    const QList<int> none;
    QTest::newRow("after the last colon")
        << "flash 0xf000: 50 01 ff\nFLASH READ END." << 3 << QList<int>{80, 1, 255} << NoError;
    QTest::newRow("bytes on the next line")
        << "a:b:\n50 01 ff\nFLASH READ END." << 3 << QList<int>{80, 1, 255} << NoError;
    QTest::newRow("CR LF kept in the answer")
        << "x:50 01 ff\r\nFLASH READ END." << 3 << QList<int>{80, 1, 255} << NoError;
    QTest::newRow("upper case, prefix")
        << "x: 0A 0xB0\nFLASH READ END." << 2 << QList<int>{10, 176} << NoError;
    // Surplus bytes are cut off silently, while too few are an error, so a successful read returns
    // exactly the requested length.
    QTest::newRow("more bytes than asked")
        << "x: 01 02 03 04\nFLASH READ END." << 2 << QList<int>{1, 2} << NoError;
    QTest::newRow("Timeout") << "Timeout" << 3 << none << CommandError;
    QTest::newRow("no bytes") << "flash:\nFLASH READ END." << 3 << none << CommandError;
    QTest::newRow("fewer bytes than asked") << "x: 01 02\nFLASH READ END." << 3 << none << CommandError;
    QTest::newRow("non-hex token") << "x: 01 zz 03\nFLASH READ END." << 3 << none << ConversionError;
    QTest::newRow("double blank") << "x: 01  03\nFLASH READ END." << 3 << none << ConversionError;
    QTest::newRow("bytes over two lines") << "x: 01 02\n03\nFLASH READ END." << 2 << none << ConversionError;
    // With no colon the whole text is treated as bytes, and "READ" fails to convert. "Timeout" has
    // no colon either but is reported as CommandError, so callers can tell the two apart.
    QTest::newRow("no colon") << "READ ERROR\nFLASH READ END." << 2 << none << ConversionError;
}

void TestWifiCert::read_flash_parse()
{
    QFETCH(QString, answer);
    QFETCH(int, len);
    QFETCH(QList<int>, values);
    QFETCH(ErrKind, kind);
    ch_.script = {answer};
    QList<int> got;
    QCOMPARE(failure_of([&] { got = w_.read_flash(61440, len); }), kind);
    QCOMPARE(got, values);
}

// This variant takes the line after the first line with a colon, where read_flash goes by the last
// colon. It also splits at runs of blanks and tabs, so spacing that read_flash refuses is accepted
// here.
void TestWifiCert::read_flash_tav5a_parse_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QList<int>>("values");
    QTest::addColumn<ErrKind>("kind");
    const QList<int> none;
    QTest::newRow("line after the colon line")
        << "read_flash 61440 3\nflash data:\n50   01\tff \ntype_len: 1" << QList<int>{80, 1, 255} << NoError;
    QTest::newRow("first colon line decides")
        << "a:\n01 02 03\nb:\n04 05 06\ntype_len: 1" << QList<int>{1, 2, 3} << NoError;
    QTest::newRow("Timeout") << "Timeout" << none << CommandError;
    QTest::newRow("colon line last") << "x\ndata:" << none << CommandError;
    QTest::newRow("no colon line") << "50 01 ff\ntype_len: 1" << none << CommandError;
    // The closing marker contains a colon too; it must not count as the header line.
    QTest::newRow("type_len line is not a colon line") << "type_len: 1" << none << CommandError;
    QTest::newRow("non-hex") << "d:\n50 g1 ff\ntype_len: 1" << none << ConversionError;
}

void TestWifiCert::read_flash_tav5a_parse()
{
    QFETCH(QString, answer);
    QFETCH(QList<int>, values);
    QFETCH(ErrKind, kind);
    ch_.script = {answer};
    QList<int> got;
    QCOMPARE(failure_of([&] { got = w_.read_flash_tav5a(61440, 3); }), kind);
    // On failure the assignment inside the lambda never happens, so the list is still empty, which
    // is what the error rows expect.
    QCOMPARE(got, values);
}

void TestWifiCert::read_flash_bad_length_data()
{
    QTest::addColumn<int>("len");
    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -16;
}

// Both variants must refuse a length below 1 before sending anything, hence the single check of
// the call list after the two attempts.
void TestWifiCert::read_flash_bad_length()
{
    QFETCH(int, len);
    QCOMPARE(failure_of([&] { w_.read_flash(61440, len); }), CommandError);
    QCOMPARE(failure_of([&] { w_.read_flash_tav5a(61440, len); }), CommandError);
    QVERIFY(ch_.calls.isEmpty());
}

void TestWifiCert::read_flash_prints_bin_data()
{
    ch_.script = {QStringLiteral("d: 50 01 ff\nFLASH READ END.")};
    RecordingSink out;
    const ChannelSink to_out(ch_, out);
    w_.read_flash(61440, 3);
    QCOMPARE(out.lines(), QStringList{QStringLiteral("bin_data [80, 1, 255]")});
}

// The guiless variant creates a QCoreApplication, so no display is needed. The moc include below
// is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestWifiCert)
#include "tst_wifi_cert.moc"
