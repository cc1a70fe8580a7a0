// Band, chain and chip-mode selection, 11ax / VHT / wide-channel PHY set-up and the board-test
// commands of the `wifi` command object.
#include "wifi_auto_test/wifi_lib/wifi.h"

#include "link/chn.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/wifi_lib/rfglobal.h"

#include <QRegularExpression>

namespace {

// Bandwidth code of a bandwidth text ("20M", "40m", ...), compared in lower case.
int bandwidth_code(const QString &cmd, const QString &obw)
{
    // Only the four spellings with the "m" suffix match, in upper or lower case. "20M" gives 0 and
    // "160m" gives 3, while "20" or "20MHz" falls through to the error, which quotes the text as
    // the caller wrote it.
    const QString b = obw.toLower();
    if (b == QLatin1String("20m")) return 0;
    if (b == QLatin1String("40m")) return 1;
    if (b == QLatin1String("80m")) return 2;
    if (b == QLatin1String("160m")) return 3;
    throw rfglobal::command_error(QStringLiteral("%1: unknown bandwidth \"%2\"").arg(cmd, obw));
}

}  // namespace

void wifi::test_5g(int en) { dut_send(QStringLiteral("test_5g %1").arg(en)); }

// Reads the band flag back by collecting the digit runs of the answer. The command's own name
// contributes the first run: "5g_en:1" yields "5" and "1", so the flag is at index 1 and the
// result is 1.
int wifi::get_5g_en()
{
    const QString resp = dut_send(QStringLiteral("get_5g_en"));
    // The flag is the second number of the answer ("5g_en:1").
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    QStringList runs;
    auto it = digits.globalMatch(resp);
    while (it.hasNext()) runs << it.next().captured(0);
    // An answer with fewer than two numbers, such as an empty one, raises here rather than being
    // indexed past its end.
    if (runs.size() < 2)
        throw rfglobal::index_error(QStringLiteral("get_5g_en: no band flag in the answer \"%1\"").arg(resp));
    return rfglobal::parse_dec(runs[1], QStringLiteral("get_5g_en"));
}

void wifi::chip_mode_sel(int mode) { dut_send(QStringLiteral("chip_mode_sel %1").arg(mode)); }

void wifi::chan_sel(int chan) { dut_send(QStringLiteral("chan_sel %1").arg(chan)); }

void wifi::rf_chan_sel(int chan) { dut_send(QStringLiteral("rf_chan_sel %1").arg(chan)); }

void wifi::chip_6g_enable(int en) { dut_send(QStringLiteral("chip_6g_enable %1").arg(en)); }

void wifi::phy_mode(int phy_mode, int m20_position)
{
    dut_send(QStringLiteral("phy_mode %1 %2").arg(phy_mode).arg(m20_position));
}

// Turns the rate texts into the numeric fields of one command line. Every check runs before the
// single dut_send, so an unknown mode, rate or bandwidth raises with nothing sent. The rate is
// compared in lower case, but rate_mode must match exactly. The fields go out as format,
// bandwidth, coding, gi, pe, nsts, which is not the order of the parameters.
void wifi::tav_tx_config(const QString &rate, const QString &rate_mode, const QString &obw, int coding,
                         int gi, int nsts, int pe)
{
    const QString lrate = rate.toLower();
    // The guard interval field stays 0 unless the mode is 11ax, so a gi passed for any other mode
    // has no effect.
    int gi_field = 0;
    int format = 0;
    if (rate_mode == QLatin1String("11b") || rate_mode == QLatin1String("11g") ||
        rate_mode == QLatin1String("11a") || rate_mode == QLatin1String("11n_20") ||
        rate_mode == QLatin1String("11n_40")) {
        format = 0;
    } else if (rate_mode == QLatin1String("11ax")) {
        // For 11ax the mode alone does not settle the format; the rate text must name HE-SU (1) or
        // HE-ER (2). An "hetb" rate, which get_he_format knows, is refused here.
        if (lrate.contains(QLatin1String("hesu")))
            format = 1;
        else if (lrate.contains(QLatin1String("heer")))
            format = 2;
        else
            throw rfglobal::command_error(
                QStringLiteral("tav_tx_config: the 11ax rate \"%1\" is neither HE-SU nor HE-ER").arg(rate));
        gi_field = gi;
    } else if (rate_mode == QLatin1String("11ac")) {
        format = 3;
    } else {
        throw rfglobal::command_error(
            QStringLiteral("tav_tx_config: unknown rate mode \"%1\"").arg(rate_mode));
    }
    // MCS10 and MCS11 force the coding field to 1 whatever the caller asked for; a rate containing
    // "mcs11" with coding 0 still sends 1. Other rates pass the caller's value through.
    const int coding_field =
        (lrate.contains(QLatin1String("mcs10")) || lrate.contains(QLatin1String("mcs11"))) ? 1 : coding;
    const int bw = bandwidth_code(QStringLiteral("tav_tx_config"), obw);
    dut_send(QStringLiteral("tav_tx_config %1 %2 %3 %4 %5 %6")
                 .arg(format)
                 .arg(bw)
                 .arg(coding_field)
                 .arg(gi_field)
                 .arg(pe)
                 .arg(nsts));
}

void wifi::tav_rx_config(const QString &obw)
{
    // The bandwidth is converted while the line is being built, so an unknown text raises before
    // anything reaches the DUT.
    dut_send(QStringLiteral("tav_rx_config %1").arg(bandwidth_code(QStringLiteral("tav_rx_config"), obw)));
}

void wifi::phy_11ax_tx_set(int he_format, int pe, int giltf_num, int tb_ru_index)
{
    const QString line =
        QStringLiteral("phy_11ax_tx_set %1 %2 %3 %4").arg(he_format).arg(pe).arg(giltf_num).arg(tb_ru_index);
    // The line is noted before it is sent, so the log shows the attempted setting even if the send
    // raises.
    out().note(line);
    dut_send(line);
}

int wifi::get_he_format(const QString &rate) const
{
    // The search is case-sensitive and takes lower-case names only. A rate without any of the
    // three markers gives 0, so callers can use 0 as "not an HE rate".
    if (rate.contains(QLatin1String("hesu"))) return 1;
    if (rate.contains(QLatin1String("heer"))) return 2;
    if (rate.contains(QLatin1String("hetb"))) return 3;
    return 0;
}

void wifi::ht20_rx_opt(int en) { dut_send(QStringLiteral("ht20_rx_opt %1").arg(en)); }

void wifi::phy_11ax_rx_set(int station_id) { dut_send(QStringLiteral("phy_11ax_rx_set %1").arg(station_id)); }

// Gives the two temperatures in the order of the answer, current value first and initial value
// second. An empty optional means the chip's table row has no sensor, and then no command is sent;
// a malformed answer raises instead, so the two cases stay distinct.
std::optional<QPair<int, int>> wifi::temp_read(const QString &chip_name)
{
    if (!chip_table::row(chip_name).temp_sensor) return std::nullopt;
    const QString resp = dut_send(QStringLiteral("temp_read"));
    // "temp=35,init_temp=30"
    const QStringList pieces = resp.split(QLatin1Char(','));
    if (pieces.size() < 2)
        throw rfglobal::index_error(
            QStringLiteral("temp_read: no temperature pair in the answer \"%1\"").arg(resp));
    int values[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        // Fields are taken by position and their names are not checked. In "temp=35" the "=" is at
        // 4, so the text from 5 on, "35", is parsed.
        const int eq = pieces[i].indexOf(QLatin1Char('='));
        if (eq < 0)
            throw rfglobal::index_error(
                QStringLiteral("temp_read: no \"=\" in \"%1\" of the answer").arg(pieces[i]));
        values[i] = rfglobal::parse_dec(pieces[i].mid(eq + 1), QStringLiteral("temp_read"));
    }
    return qMakePair(values[0], values[1]);
}

QString wifi::gpio_output_set(int gpio_no, int out_set, int drv)
{
    return dut_send(QStringLiteral("gpio_output_set %1 %2 %3").arg(gpio_no).arg(out_set).arg(drv));
}

void wifi::flash_test_enable(int en) { dut_send(QStringLiteral("flash_test_enable %1").arg(en)); }

void wifi::flash_test_init(int clk, int clk_drv, int data_drv, int mode)
{
    dut_send(QStringLiteral("flash_test_init %1 %2 %3 %4").arg(clk).arg(clk_drv).arg(data_drv).arg(mode));
}

void wifi::psram_test_enable(int en) { dut_send(QStringLiteral("psram_test_enable %1").arg(en)); }

void wifi::psram_test_init(int clk, int clk_drv, int data_drv, int mode)
{
    dut_send(QStringLiteral("psram_test_init %1 %2 %3 %4").arg(clk).arg(clk_drv).arg(data_drv).arg(mode));
}

QString wifi::init_print()
{
    // The answer spans several lines, so the call names "print end" as the text that completes it,
    // with a timeout of 2000 ms.
    return dut_send(QStringLiteral("init_print"), QStringLiteral("com_thread"), 2000,
                    QStringLiteral("print end"));
}
