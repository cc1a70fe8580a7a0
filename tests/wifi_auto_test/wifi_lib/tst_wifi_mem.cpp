// Register, memory and flash access of `mem` against a recording channel.
#include "wifi_auto_test/wifi_lib/mem.h"
#include "wifi_auto_test/wifi_lib/recording_chn.h"

#include <QtTest>

#include <functional>

using MemOp = std::function<void(mem &)>;
// Lets Qt Test keep the callable in a data column and QFETCH take it out again; without the
// declaration addColumn<MemOp>() does not compile.
Q_DECLARE_METATYPE(MemOp)
using HexOp = std::function<quint64(mem &)>;
Q_DECLARE_METATYPE(HexOp)

namespace {
// Also the route mem uses when the caller names none, as rd_wr_lines_and_timeouts() checks.
const QString kRoute = QStringLiteral("com_thread");

// Takes ints so that values above 0x7f can be listed without a cast at each use.
QByteArray bytes(std::initializer_list<int> v)
{
    QByteArray b;
    for (int x : v) b.append(static_cast<char>(x));
    return b;
}

// Counts up from `from` and wraps after 255, so the values always fit a byte: seq(5) is 1, 2, 3,
// 4, 5.
QVector<int> seq(int n, int from = 1)
{
    QVector<int> v;
    for (int i = 0; i < n; ++i) v << (from + i) % 256;
    return v;
}
}  // namespace

// Each test puts a mem on a RecordingChn, which keeps the lines sent and answers from a script, a
// responder function or a default. The tests thus fix the exact command text, the number of tries
// and the handling of odd answers without a simulator. Log text is checked through a LogCapture on
// the shared log_.
class TestWifiMem : public QObject {
    Q_OBJECT

private:
    // Shared by all tests; those that check messages put their own LogCapture on it.
    std::unique_ptr<userlog> log_;

private slots:
    void initTestCase() { log_ = std::make_unique<userlog>(QStringLiteral("wifi_mem_test")); }

    void address_map_data();
    void address_map();
    void refused_access_sends_nothing();
    void rd_answers_data();
    void rd_answers();
    void rd_wr_lines_and_timeouts();
    void rd_retries_on_error_then_gives_up();
    void wr_retries_on_empty_then_gives_up();
    void field_operations_data();
    void field_operations();
    void hex_reads_data();
    void hex_reads();
    void memcheck_data();
    void memcheck();
    void rdmem_bursts_data();
    void rdmem_bursts();
    void rdmem_bytes_little_endian();
    void rdmem_text_mode();
    void rdmem_retries_bad_burst_then_gives_up();
    void rdmem_nothing_to_read();
    void mwr_words();
    void wrmem_groups_data();
    void wrmem_groups();
    void wrmem_refuses_big_values();
};

// The rows sit on both sides of the region borders, where an off-by-one in a range check shows.
// ROM and the flash map can be read but not written.
void TestWifiMem::address_map_data()
{
    QTest::addColumn<quint32>("addr");
    QTest::addColumn<bool>("can_read");
    QTest::addColumn<bool>("can_write");
    QTest::newRow("rom start") << quint32(0x40000000) << true << false;
    QTest::newRow("rom last") << quint32(0x4000FFFF) << true << false;
    QTest::newRow("gap after rom") << quint32(0x40010000) << false << false;
    QTest::newRow("iram") << quint32(0x40100000) << true << true;
    QTest::newRow("iram last") << quint32(0x4012FFFF) << true << true;
    QTest::newRow("after iram") << quint32(0x40130000) << false << false;
    QTest::newRow("flash map") << quint32(0x402FFFFC) << true << false;
    QTest::newRow("after flash map") << quint32(0x40300000) << false << false;
    QTest::newRow("dram") << quint32(0x3FFE8000) << true << true;
    QTest::newRow("dram last") << quint32(0x3FFFFFFF) << true << true;
    QTest::newRow("3ff00000 big region") << quint32(0x3FF00000) << true << true;
    // The last word below the dram row's start; it is reachable only because the region from
    // 0x3FF00000 covers it.
    QTest::newRow("3ffeffff inside big region") << quint32(0x3FFE7FFC) << true << true;
    QTest::newRow("below 3ff00000") << quint32(0x3FEFFFFC) << false << false;
    QTest::newRow("peripherals") << quint32(0x6001C018) << true << true;
    QTest::newRow("peripherals last") << quint32(0x600EFFFF) << true << true;
    QTest::newRow("after peripherals") << quint32(0x600F0000) << false << false;
    QTest::newRow("zero") << quint32(0) << false << false;
    QTest::newRow("top") << quint32(0xFFFFFFFF) << false << false;
}

void TestWifiMem::address_map()
{
    QFETCH(quint32, addr);
    QFETCH(bool, can_read);
    QFETCH(bool, can_write);
    RecordingChn ch(log_.get());
    mem m(&ch, log_.get());
    QCOMPARE(m.addr_valid_ck(QStringLiteral("rd"), addr), can_read);
    QCOMPARE(m.addr_valid_ck(QStringLiteral("wr"), addr), can_write);
    // An operation name other than "rd" or "wr" is refused, even where both of those are allowed.
    QCOMPARE(m.addr_valid_ck(QStringLiteral("rw"), addr), false);
}

void TestWifiMem::refused_access_sends_nothing()
{
    RecordingChn ch(log_.get());
    // An answer other than 0, so that a refused read returning 0 cannot be mistaken for one that
    // was sent.
    ch.default_answer = QStringLiteral("0x5");
    mem m(&ch, log_.get());
    LogCapture logs(*log_);
    QCOMPARE(m.wr(0x40000004, 1), QString());
    QCOMPARE(m.rd(0x50000000), 0u);
    QCOMPARE(m.getbits(0x10, 3, 0), quint64(0));
    m.setmask(0x40000004, 1);  // readable, but not writable: the read goes out, the write not
    QCOMPARE(ch.lines(), QStringList{"rd 0x40000004"});
    // One warning for each refusal: wr, rd, getbits and the write half of setmask.
    QCOMPARE(logs.messages("WARNING"),
             QStringList(QVector<QString>(4, "Invalid address or operation!").toList()));
    ch.clear();
    // The same ROM address reads normally; clear() dropped the recorded lines but left the default
    // answer in place.
    QCOMPARE(m.rd(0x40000004), 5u);
    QCOMPARE(ch.lines(), QStringList{"rd 0x40000004"});
}

void TestWifiMem::rd_answers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<quint32>("value");
    QTest::newRow("prefixed") << "0x2000000" << quint32(0x2000000);
    QTest::newRow("bare hex") << "deadbeef" << quint32(0xDEADBEEF);
    QTest::newRow("trailing CR") << "0x12\r" << quint32(0x12);
    // Answers that cannot be parsed give 0 without an exception, so a caller of rd() cannot tell a
    // timeout from a register that holds 0.
    QTest::newRow("Timeout") << "Timeout" << quint32(0);
    QTest::newRow("empty") << "" << quint32(0);
    QTest::newRow("not hex") << "0xzz" << quint32(0);
    // One more than 0xFFFFFFFF, so it does not fit the 32-bit result.
    QTest::newRow("too wide") << "0x100000000" << quint32(0);
}

void TestWifiMem::rd_answers()
{
    QFETCH(QString, answer);
    QFETCH(quint32, value);
    RecordingChn ch(log_.get());
    ch.default_answer = answer;
    mem m(&ch, log_.get());
    QCOMPARE(m.rd(0x60000018), value);
    // An unreadable answer is not asked for again; of the answers tried in this class only
    // "Error!" makes rd() repeat.
    QCOMPARE(ch.calls.size(), 1);
}

void TestWifiMem::rd_wr_lines_and_timeouts()
{
    RecordingChn ch(log_.get());
    // Fits wr() but is no number for rd(), whose result does not matter here; the test is about
    // the lines sent.
    ch.default_answer = QStringLiteral("OK");
    mem m(&ch, log_.get());
    m.rd(0x40000004);
    // A last argument of 1 switches to the slv_ form of the command, for rd() as well as wr().
    m.rd(0x3FFE8010, kRoute, 1);
    QCOMPARE(m.wr(0x60000018, 0xABCDEF), QStringLiteral("OK"));
    m.wr(0x3FFE8010, 0, QStringLiteral("com_thread"), 1);
    QCOMPARE(ch.lines(), (QStringList{"rd 0x40000004", "slv_rd 0x3ffe8010", "wr 0x60000018 0xabcdef",
                                      "slv_wr 0x3ffe8010 0x0"}));
    // Single reads and writes wait up to 3000; the gb, FlashRead, CacheRead and RdMem calls tested
    // further down use 2000.
    for (const RecordedCall &c : ch.calls) {
        QCOMPARE(c.timeout, 3000);
        QCOMPARE(c.chan_id, kRoute);
    }
}

void TestWifiMem::rd_retries_on_error_then_gives_up()
{
    RecordingChn ch(log_.get());
    // Two errors and then a value: the third call ends the loop and its value is returned.
    ch.script = {QStringLiteral("Error!"), QStringLiteral("Error!"), QStringLiteral("0x7")};
    mem m(&ch, log_.get());
    QCOMPARE(m.rd(0x60000504), 7u);
    QCOMPARE(ch.calls.size(), 3);

    ch.clear();
    ch.default_answer = QStringLiteral("Error!");
    // The try block is written out because the message has to be checked: it must name the address
    // in hex. QFAIL ends the test if nothing is thrown.
    try {
        m.rd(0x60000504);
        QFAIL("no failure");
    } catch (const rfglobal::command_error &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("0x60000504")), e.what());
    }
    // clear() reset the count, so this is the second read alone: max_tries calls in total, not
    // that many on top of the first.
    QCOMPARE(ch.calls.size(), mem::max_tries);
}

void TestWifiMem::wr_retries_on_empty_then_gives_up()
{
    RecordingChn ch(log_.get());
    // For wr() only an empty answer means "try again". "Timeout" counts as an answer and is handed
    // to the caller, so two calls are made.
    ch.script = {QString(), QStringLiteral("Timeout")};
    mem m(&ch, log_.get());
    QCOMPARE(m.wr(0x60000504, 1), QStringLiteral("Timeout"));
    QCOMPARE(ch.calls.size(), 2);

    ch.clear();
    // With no answer at all wr() acts as it does on an empty one: it repeats until the limit and
    // then throws.
    ch.default_answer = std::nullopt;
    try {
        m.wr(0x3FFE8000, 1);
        QFAIL("no failure");
    } catch (const rfglobal::command_error &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("0x3ffe8000")), e.what());
    }
    QCOMPARE(ch.calls.size(), mem::max_tries);
}

// Each row gives the register's start value, one operation and the write it must cause. The
// operations read, change some bits and write the whole word back, so the start value shows
// whether the other bits survive.
void TestWifiMem::field_operations_data()
{
    QTest::addColumn<quint32>("initial");
    QTest::addColumn<MemOp>("op");
    QTest::addColumn<QStringList>("writes");
    QTest::newRow("wrm bit 25 on zero") << quint32(0) << MemOp([](mem &m) { m.wrm(0x60000018, 25, 25, 1); })
                                        << QStringList{"wr 0x60000018 0x2000000"};
    // Bits 7 to 4 are cleared first and then filled: 0xffffff0f | 0x50 = 0xffffff5f.
    QTest::newRow("wrm field keeps others")
        << quint32(0xFFFFFFFF) << MemOp([](mem &m) { m.wrm(0x60000018, 7, 4, 0x5); })
        << QStringList{"wr 0x60000018 0xffffff5f"};
    // The value is cut to the three bits of the field, so 0xFF becomes 0x7 and cannot spill into
    // bit 3.
    QTest::newRow("wrm value wider than field")
        << quint32(0) << MemOp([](mem &m) { m.wrm(0x60000018, 2, 0, 0xFF); })
        << QStringList{"wr 0x60000018 0x7"};
    // A field that ends at bit 31: 0xAB moves up by 24 and the lower 24 bits stay.
    QTest::newRow("wrm top bits") << quint32(0x12345678)
                                  << MemOp([](mem &m) { m.wrm(0x60000018, 31, 24, 0xAB); })
                                  << QStringList{"wr 0x60000018 0xab345678"};
    QTest::newRow("setmask") << quint32(0x10) << MemOp([](mem &m) { m.setmask(0x60000018, 0x3); })
                             << QStringList{"wr 0x60000018 0x13"};
    // The mask names the bits to clear: 0xFF without 0x81 is 0x7e.
    QTest::newRow("clrmask") << quint32(0xFF) << MemOp([](mem &m) { m.clrmask(0x60000018, 0x81); })
                             << QStringList{"wr 0x60000018 0x7e"};
}

void TestWifiMem::field_operations()
{
    QFETCH(quint32, initial);
    QFETCH(MemOp, op);
    QFETCH(QStringList, writes);
    RecordingChn ch(log_.get());
    quint32 reg = initial;
    // Plays a single register: "wr ADDR VALUE" stores the value and everything else is answered
    // with the current content. The address is ignored, which is enough because each row uses just
    // one.
    ch.responder = [&reg](const QString &line) -> std::optional<QString> {
        const QStringList w = line.split(QLatin1Char(' '));
        if (w[0] == QLatin1String("wr")) {
            reg = w[2].toUInt(nullptr, 16);
            return QStringLiteral("OK");
        }
        return QStringLiteral("0x") + QString::number(reg, 16);
    };
    mem m(&ch, log_.get());
    op(m);
    QStringList got;
    for (const QString &l : ch.lines())
        if (l.startsWith(QLatin1String("wr "))) got << l;
    QCOMPARE(got, writes);
    // The writes alone would not show it: the old value has to be fetched before the word is
    // written.
    QVERIFY(ch.lines().first().startsWith(QLatin1String("rd 0x60000018")));
}

// These three calls share one rule that differs from rd(): an empty answer is 0, but text that is
// not hex throws conversion_error.
void TestWifiMem::hex_reads_data()
{
    QTest::addColumn<HexOp>("op");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<qint64>("value");  // -1: conversion error
    // The bits are picked out by the DUT: the line carries the high and low bit, and the answer is
    // already the field.
    const HexOp gb = [](mem &m) { return m.getbits(0x6001C018, 24, 23); };
    const HexOp fr = [](mem &m) { return m.flashread(0x1000); };
    const HexOp cr = [](mem &m) { return m.cacheread(0x40200010); };
    QTest::newRow("gb") << gb << "gb 0x6001c018 24 23"
                        << "0x3" << qint64(3);
    QTest::newRow("gb empty") << gb << "gb 0x6001c018 24 23"
                              << "" << qint64(0);
    // The same answer gives 0 from rd(); here it must throw.
    QTest::newRow("gb Timeout") << gb << "gb 0x6001c018 24 23"
                                << "Timeout" << qint64(-1);
    // The value column is 64 bits wide so that 0xFFFFFFFF stays apart from the -1 that marks an
    // error row.
    QTest::newRow("FlashRead") << fr << "FlashRead 0x1000"
                               << "ffffffff" << qint64(0xFFFFFFFF);
    QTest::newRow("FlashRead empty") << fr << "FlashRead 0x1000"
                                     << "" << qint64(0);
    QTest::newRow("FlashRead junk") << fr << "FlashRead 0x1000"
                                    << "flash busy" << qint64(-1);
    QTest::newRow("CacheRead") << cr << "CacheRead 0x40200010"
                               << "0x1F" << qint64(31);
}

void TestWifiMem::hex_reads()
{
    QFETCH(HexOp, op);
    QFETCH(QString, line);
    QFETCH(QString, answer);
    QFETCH(qint64, value);
    RecordingChn ch(log_.get());
    ch.default_answer = answer;
    mem m(&ch, log_.get());
    if (value < 0)
        QVERIFY_EXCEPTION_THROWN(op(m), rfglobal::conversion_error);
    else
        QCOMPARE(op(m), quint64(value));
    // Holds for the error rows too: the command went out once and was not repeated.
    QCOMPARE(ch.lines(), QStringList{line});
    QCOMPARE(ch.calls[0].timeout, 2000);
}

// The type names become numbers in the line. The rows show sr as 1 and wr as 2 for reading, bw as
// 0 and ww as 2 for writing, uncache as 0 and encache as 1.
void TestWifiMem::memcheck_data()
{
    QTest::addColumn<QString>("rd_type");
    QTest::addColumn<QString>("wr_type");
    QTest::addColumn<QString>("cache");
    QTest::addColumn<QString>("line");  // empty: nothing sent
    QTest::addColumn<QString>("warning");
    QTest::newRow("ok") << "sr"
                        << "ww"
                        << "encache"
                        << "MemCheck 0x3ffe8000 64 1 2 1"
                        << "";
    QTest::newRow("ok 2") << "wr"
                          << "bw"
                          << "uncache"
                          << "MemCheck 0x3ffe8000 64 2 0 0"
                          << "";
    QTest::newRow("bad read") << "xr"
                              << "ww"
                              << "encache"
                              << ""
                              << "Read Type error,only available type: br,sr,wr";
    // "wr" is a valid read type but no write type, so swapped arguments are caught.
    QTest::newRow("bad write") << "br"
                               << "wr"
                               << "encache"
                               << ""
                               << "Write Type error, only available type: bw,sw,ww";
    QTest::newRow("bad cache") << "br"
                               << "bw"
                               << "cache"
                               << ""
                               << "cache type error, only available type: uncache,encache";
}

void TestWifiMem::memcheck()
{
    QFETCH(QString, rd_type);
    QFETCH(QString, wr_type);
    QFETCH(QString, cache);
    QFETCH(QString, line);
    QFETCH(QString, warning);
    RecordingChn ch(log_.get());
    ch.default_answer = QStringLiteral("MemCheck pass");
    mem m(&ch, log_.get());
    LogCapture logs(*log_);
    const auto r = m.memcheck(0x3FFE8000, 64, rd_type, wr_type, cache);
    if (line.isEmpty()) {
        // A refused call returns no value, which differs from an empty answer, and leaves one
        // warning as the only trace.
        QVERIFY(!r.has_value());
        QVERIFY(ch.calls.isEmpty());
        QCOMPARE(logs.messages("WARNING"), QStringList{warning});
    } else {
        // value_or() turns a missing result into a failed comparison instead of an exception.
        QCOMPARE(r.value_or(QString()), QStringLiteral("MemCheck pass"));
        QCOMPARE(ch.lines(), QStringList{line});
    }
}

// Answers "RdMem ADDR LEN" with ceil(LEN/4) words.
static std::optional<QString> words_for(const QString &line)
{
    // LEN is the third field of the line. It is rounded up to words, so 3 bytes give (3 + 3) / 4 =
    // 1 word. The count must be right, since rdmem() repeats a burst whose answer has the wrong
    // number of words.
    const int len = line.section(QLatin1Char(' '), 2, 2).toInt();
    QStringList w;
    for (int i = 0; i < (len + 3) / 4; ++i) w << QStringLiteral("%1").arg(i, 8, 16, QLatin1Char('0'));
    return w.join(QLatin1Char(' '));
}

// Reads start at the word boundary at or below the address, are rounded up to whole words and
// split into bursts of at most 64 bytes. In loop mode a read that reaches loop_end goes on at
// loop_start.
void TestWifiMem::rdmem_bursts_data()
{
    QTest::addColumn<quint32>("addr");
    QTest::addColumn<int>("len");
    QTest::addColumn<int>("loop_mode");
    QTest::addColumn<quint32>("loop_start");
    QTest::addColumn<quint32>("loop_end");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("burst_log");
    // 2 bytes in front plus 3 wanted make 5, rounded up to 8.
    QTest::newRow("unaligned 3") << quint32(0x3FFE8002) << 3 << 0 << 0u << 0u
                                 << QStringList{"RdMem 0x3ffe8000 8"} << "[8]";
    // 200 = 3 * 64 + 8, so the last burst is a short one.
    QTest::newRow("200 aligned") << quint32(0x3FFE8000) << 200 << 0 << 0u << 0u
                                 << QStringList{"RdMem 0x3ffe8000 64", "RdMem 0x3ffe8040 64",
                                                "RdMem 0x3ffe8080 64", "RdMem 0x3ffe80c0 8"}
                                 << "[64, 64, 64, 8]";
    // The one byte in front makes 65, rounded to 68: the wanted length fits one burst, the aligned
    // one does not.
    QTest::newRow("64 from +1") << quint32(0x3FFE8001) << 64 << 0 << 0u << 0u
                                << QStringList{"RdMem 0x3ffe8000 64", "RdMem 0x3ffe8040 4"} << "[64, 4]";
    QTest::newRow("exactly 64") << quint32(0x40000000) << 64 << 0 << 0u << 0u
                                << QStringList{"RdMem 0x40000000 64"} << "[64]";
    // The read ends before loop_end, so loop mode changes nothing.
    QTest::newRow("loop inside") << quint32(0x3FFE8000) << 16 << 1 << 0x3FFE8000u << 0x3FFE8100u
                                 << QStringList{"RdMem 0x3ffe8000 16"} << "[16]";
    // From 0x3ffe80f0 to the end at 0x3ffe8100 there is room for 16 bytes; the other 24 come from
    // the start of the loop.
    QTest::newRow("loop wraps") << quint32(0x3FFE80F0) << 40 << 1 << 0x3FFE8000u << 0x3FFE8100u
                                << QStringList{"RdMem 0x3ffe80f0 16", "RdMem 0x3ffe8000 24"} << "[16, 24]";
    // The part before the end is 0x48 = 72 bytes and is split like any other read, 64 + 8. The
    // remaining 100 - 72 = 28 follow from loop_start, which may lie above the end.
    QTest::newRow("loop wraps long head")
        << quint32(0x3FFE8000) << 100 << 1 << 0x3FFE9000u << 0x3FFE8048u
        << QStringList{"RdMem 0x3ffe8000 64", "RdMem 0x3ffe8040 8", "RdMem 0x3ffe9000 28"} << "[64, 8, 28]";
    // 6 bytes lie before the end and are read as the 8 from 0x3ffe80f8. The 3 that are left go out
    // as 3, not rounded to 4.
    QTest::newRow("loop wraps unaligned, parts not rounded")
        << quint32(0x3FFE80FA) << 9 << 1 << 0x3FFE8000u << 0x3FFE8100u
        << QStringList{"RdMem 0x3ffe80f8 8", "RdMem 0x3ffe8000 3"} << "[8, 3]";
}

void TestWifiMem::rdmem_bursts()
{
    QFETCH(quint32, addr);
    QFETCH(int, len);
    QFETCH(int, loop_mode);
    QFETCH(quint32, loop_start);
    QFETCH(quint32, loop_end);
    QFETCH(QStringList, lines);
    QFETCH(QString, burst_log);
    RecordingChn ch(log_.get());
    ch.responder = words_for;
    mem m(&ch, log_.get());
    LogCapture logs(*log_);
    m.rdmem(addr, len, kRoute, QStringLiteral("str"), loop_mode, loop_start, loop_end);
    QCOMPARE(ch.lines(), lines);
    // Each call logs the list of its burst lengths once, at warning level.
    QCOMPARE(logs.messages("WARNING"), QStringList{burst_log});
    for (const RecordedCall &c : ch.calls) QCOMPARE(c.timeout, 2000);
}

void TestWifiMem::rdmem_bytes_little_endian()
{
    RecordingChn ch(log_.get());
    // The lowest byte of a word is the first in memory, so these two words are the bytes 1 to 8
    // from 0x3ffe8000 on. Starting 2 bytes in, the three wanted are 3, 4 and 5.
    ch.script = {QStringLiteral("0x04030201 0x08070605")};
    mem m(&ch, log_.get());
    const auto r = m.rdmem(0x3FFE8002, 3, kRoute, QStringLiteral("list"));
    QCOMPARE(ch.lines(), QStringList{"RdMem 0x3ffe8000 8"});
    QVERIFY(std::holds_alternative<QByteArray>(r));
    QCOMPARE(std::get<QByteArray>(r), bytes({3, 4, 5}));

    // Several bursts: the words of all answers in order.
    ch.clear();
    // Since every word is its own address, each byte of the result tells where it was read from.
    ch.responder = [](const QString &line) -> std::optional<QString> {
        const quint32 a = line.section(QLatin1Char(' '), 1, 1).toUInt(nullptr, 16);
        const int n = line.section(QLatin1Char(' '), 2, 2).toInt();
        QStringList w;
        for (int i = 0; i < (n + 3) / 4; ++i)
            w << QString::number(a + 4 * i, 16);  // each word holds its own address
        return w.join(QLatin1Char(' '));
    };
    const auto r2 = m.rdmem(0x3FFE803F, 3, kRoute, QStringLiteral("bytes"));
    QCOMPARE(ch.lines(), (QStringList{"RdMem 0x3ffe803c 8"}));
    // The first word, 0x3ffe803c, gives only its last byte in memory, 0x3f; the next, 0x3ffe8040,
    // gives 0x40 and 0x80.
    QCOMPARE(std::get<QByteArray>(r2), bytes({0x3f, 0x40, 0x80}));
    ch.clear();
    const auto r3 = m.rdmem(0x3FFE8000, 72, kRoute, QStringLiteral("bytes"));
    const QByteArray b3 = std::get<QByteArray>(r3);
    QCOMPARE(b3.size(), 72);
    // 72 bytes take two bursts, 64 + 8. Byte 64 is the first of the second burst and must belong
    // to the word 0x3ffe8040.
    QCOMPARE(b3.mid(64, 4), bytes({0x40, 0x80, 0xfe, 0x3f}));
}

void TestWifiMem::rdmem_text_mode()
{
    RecordingChn ch(log_.get());
    // 65 bytes round up to 68, so the second burst is a single word. Its "0x" prefix is as valid
    // as the bare words before it.
    ch.script = {QStringLiteral("1 2 3 4 5 6 7 8 9 a b c d e f 10"), QStringLiteral("0x11")};
    mem m(&ch, log_.get());
    const auto r = m.rdmem(0x3FFE8000, 65);
    // In text mode the answers are joined as they came, each with a blank in front; nothing is cut
    // back to the 65 bytes asked for.
    QCOMPARE(std::get<QString>(r), QStringLiteral(" 1 2 3 4 5 6 7 8 9 a b c d e f 10 0x11"));
}

void TestWifiMem::rdmem_retries_bad_burst_then_gives_up()
{
    RecordingChn ch(log_.get());
    // Three ways to fail for an 8-byte burst: no hex at all, three words instead of two, and one
    // word that is not hex. The fourth answer is good, because extra blanks do not count as words.
    ch.script = {QStringLiteral("Timeout"), QStringLiteral("1 2 3"), QStringLiteral("1 zz"),
                 QStringLiteral(" 1  2 ")};
    mem m(&ch, log_.get());
    // The blanks of the answer are kept and one more is put in front.
    QCOMPARE(std::get<QString>(m.rdmem(0x3FFE8000, 8)), QStringLiteral("  1  2 "));
    QCOMPARE(ch.lines(), QStringList(QVector<QString>(4, "RdMem 0x3ffe8000 8").toList()));

    ch.clear();
    ch.default_answer = QStringLiteral("Timeout");
    try {
        m.rdmem(0x3FFE8040, 8, kRoute, QStringLiteral("list"));
        QFAIL("no failure");
    } catch (const rfglobal::command_error &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("0x3ffe8040")), e.what());
    }
    // The limit is the same as for rd() and wr(), and the error again names the burst's address.
    QCOMPARE(ch.calls.size(), mem::max_tries);
}

void TestWifiMem::rdmem_nothing_to_read()
{
    RecordingChn ch(log_.get());
    mem m(&ch, log_.get());
    LogCapture logs(*log_);
    // A length of 0 or below yields an empty result of the type asked for, text or bytes, with a
    // warning and no command.
    QCOMPARE(std::get<QString>(m.rdmem(0x3FFE8000, 0)), QString());
    QCOMPARE(std::get<QByteArray>(m.rdmem(0x3FFE8000, -4, kRoute, QStringLiteral("list"))), QByteArray());
    QVERIFY(ch.calls.isEmpty());
    QCOMPARE(logs.messages("WARNING"), (QStringList{"No data need read!", "No data need read!"}));
}

// mwr() packs four bytes into a word, lowest first, and sends address, word count and words in one
// line without leading zeros.
void TestWifiMem::mwr_words()
{
    RecordingChn ch(log_.get());
    ch.default_answer = QStringLiteral("mwr ok");
    mem m(&ch, log_.get());
    QCOMPARE(m.mwr(0x3FFE8000, {1, 2, 3, 4}), QStringLiteral("mwr ok"));
    // Only full words go out: 0xff and 0xee are left over and dropped, which makes the line equal
    // to the first. Callers have to pad the data, as wrmem() does.
    m.mwr(0x3FFE8000, {1, 2, 3, 4, 0xff, 0xee});
    // No data still sends a line, with a count of 0.
    m.mwr(0x3FFE8010, {});
    // The top byte 0x80 must end up as 0x80000000, without a sign getting in the way.
    m.mwr(0x3FFE8010, {0xef, 0xbe, 0xad, 0xde, 0, 0, 0, 0x80});
    QCOMPARE(ch.lines(), (QStringList{"mwr 0x3ffe8000 0x1 0x4030201", "mwr 0x3ffe8000 0x1 0x4030201",
                                      "mwr 0x3ffe8010 0x0", "mwr 0x3ffe8010 0x2 0xdeadbeef 0x80000000"}));
}

// wrmem() pads to whole words and sends groups of 32 bytes, which is 8 words, moving the address
// by 0x20 each time.
void TestWifiMem::wrmem_groups_data()
{
    QTest::addColumn<QVector<int>>("data");
    QTest::addColumn<QStringList>("heads");  // each line up to its word count
    QTest::newRow("36 bytes") << seq(36) << QStringList{"mwr 0x3ffe8000 0x8", "mwr 0x3ffe8020 0x1"};
    // An exact multiple of 32 is followed by one more line with a count of 0 at the next address.
    // It writes no words, but it is part of the expected traffic.
    QTest::newRow("32 bytes") << seq(32) << QStringList{"mwr 0x3ffe8000 0x8", "mwr 0x3ffe8020 0x0"};
    // 70 bytes are padded to 72 = 32 + 32 + 8, so the last group has 2 words.
    QTest::newRow("70 bytes") << seq(70)
                              << QStringList{"mwr 0x3ffe8000 0x8", "mwr 0x3ffe8020 0x8",
                                             "mwr 0x3ffe8040 0x2"};
    QTest::newRow("5 bytes") << seq(5) << QStringList{"mwr 0x3ffe8000 0x2"};
    QTest::newRow("none") << QVector<int>() << QStringList{"mwr 0x3ffe8000 0x0"};
}

void TestWifiMem::wrmem_groups()
{
    QFETCH(QVector<int>, data);
    QFETCH(QStringList, heads);
    RecordingChn ch(log_.get());
    ch.default_answer = QStringLiteral("OK");
    mem m(&ch, log_.get());
    m.wrmem(0x3FFE8000, data);
    QStringList got;
    // Command, address and count only; the words themselves are checked below.
    for (const QString &l : ch.lines()) got << l.section(QLatin1Char(' '), 0, 2);
    QCOMPARE(got, heads);
    // Every byte goes out once, little-endian, zero padded.
    QVector<int> padded = data;
    while (padded.size() % 4) padded << 0;
    // Takes the words of all lines, from the fourth field on, apart into bytes again, lowest
    // first. Comparing the joined list catches bytes lost or doubled at a group border.
    QVector<int> sent;
    for (const QString &l : ch.lines())
        for (const QString &w : l.split(QLatin1Char(' ')).mid(3)) {
            const quint32 v = w.toUInt(nullptr, 16);
            sent << int(v & 0xff) << int((v >> 8) & 0xff) << int((v >> 16) & 0xff) << int(v >> 24);
        }
    QCOMPARE(sent, padded);
    // The fifth byte fills a word of its own with three zeros above it, printed as 0x5.
    if (data.size() == 5) QCOMPARE(ch.lines(), QStringList{"mwr 0x3ffe8000 0x2 0x4030201 0x5"});
}

void TestWifiMem::wrmem_refuses_big_values()
{
    RecordingChn ch(log_.get());
    mem m(&ch, log_.get());
    LogCapture logs(*log_);
    // One value above 255 stops the whole call before anything is sent, so memory is never half
    // written on account of bad data.
    m.wrmem(0x3FFE8000, {1, 256, 3, 300});
    QVERIFY(ch.calls.isEmpty());
    // Positions count from 0, so 256 is no.1. Only the first bad value is named, not the 300, and
    // the full list follows at debug level.
    QCOMPARE(logs.records(),
             (QStringList{"WARNING:no.1 data is 256, more than 255!", "DEBUG:[1, 256, 3, 300]"}));
}

QTEST_GUILESS_MAIN(TestWifiMem)
#include "tst_wifi_mem.moc"
