// libFuzzer entry for the parsers of DUT answers: the input is cut at '\x1e' into answers that a
// recording channel hands out one per command; every parser (RX statistics, rd, RdMem in both
// forms, read_flash in both formats, init_para_chg, temperature, calibration, MAC) must either
// return or fail with one of the command library's errors.
#include "wifi_auto_test/wifi_lib/mem.h"
#include "wifi_auto_test/wifi_lib/recording_chn.h"
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>

namespace {

template <typename F> void guarded(F &&f)
{
    try {
        f();
    } catch (const rfglobal::conversion_error &) {
    } catch (const rfglobal::index_error &) {
    } catch (const rfglobal::lookup_error &) {
    } catch (const rfglobal::command_error &) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::stringbuf quiet;
    static std::streambuf *const keepOut = std::cout.rdbuf(&quiet);
    static std::streambuf *const keepErr = std::cerr.rdbuf(&quiet);
    (void)keepOut;
    (void)keepErr;
    static userlog log(QStringLiteral("fuzz"));

    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<int>(size));
    const QStringList answers = text.split(QChar(0x1e));
    RecordingChn ch(&log);
    mem m(&ch, &log);
    wifi w(&ch, &m, &log);
    w.pause_hook = [](int) {};
    auto load = [&] {
        ch.clear();
        for (const QString &a : answers) ch.script.append(a);
    };

    const QStringList tokens = answers.first().split(QLatin1Char(' '));
    guarded([&] { (void)wifi::GetGoodPackNum(tokens); });
    guarded([&] { (void)wifi::GetFrmCount(tokens); });
    guarded([&] { (void)wifi::GetEntryAddr(tokens); });
    guarded([&] { (void)wifi::GetValidCount(tokens); });
    guarded([&] { (void)wifi::GetRxHung(tokens); });
    guarded([&] { (void)wifi::GetRxHung_status(tokens); });

    load();
    guarded([&] { (void)m.rd(0x60000000u); });
    load();
    guarded([&] { (void)m.rdmem(0x3FFE0001u, 37, QStringLiteral("com_thread"), QStringLiteral("hex")); });
    load();
    guarded([&] { (void)m.rdmem(0x3FFE0000u, 2100, QStringLiteral("com_thread"), QStringLiteral("str")); });
    load();
    guarded([&] { (void)w.read_flash(61440, 1072); });
    load();
    guarded([&] { (void)w.read_flash_tav5a(61440, 176); });
    load();
    guarded([&] { (void)w.init_para_chg(0, 62, 0); });
    load();
    guarded([&] { w.fcc_limit_set(4, 1, 0, 2); });
    load();
    guarded([&] { (void)w.temp_read(QStringLiteral("TAV3A")); });
    load();
    guarded([&] { (void)w.tav_set_bt_correct(QStringLiteral("1"), QStringLiteral("2")); });
    load();
    guarded([&] { (void)w.read_mac(); });
    quiet.str(std::string());
    return 0;
}
