// Reference receiver commands of the `wifi` command object: a Realtek device in its
// mass-production test mode counts the DUT's packets; its shell takes "iwpriv" lines and
// prints "#" as its prompt.
#include "wifi_auto_test/wifi_lib/wifi.h"

#include "link/chn.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/wifi_lib/rfglobal.h"

#include <QRegularExpression>

// Brings the receiver into a known state: test mode first, then channel 1, rate, power and
// antennas, and last a counter reset so that counting starts from zero.
void wifi::RTL_initial()
{
    static const QStringList lines = {
        QStringLiteral("iwpriv mp_start"),
        QStringLiteral("iwpriv config_get rmap,0,256"),
        QStringLiteral("iwpriv config_get rmap,100,256"),
        QStringLiteral("iwpriv mp_phypara xcap=64"),
        QStringLiteral("iwpriv mp_bandwidth 40M=0,shortGI=0"),
        QStringLiteral("iwpriv mp_channel 1"),
        QStringLiteral("iwpriv mp_rate 2"),
        QStringLiteral("iwpriv mp_bandwidth 40M=0,shortGI=0"),
        QStringLiteral("iwpriv mp_txpower patha=84,pathb=0"),
        QStringLiteral("iwpriv mp_ant_tx a"),
        QStringLiteral("iwpriv mp_ant_rx a"),
        QStringLiteral("iwpriv mp_reset_stats"),
    };
    // The list order is the send order; the answers are not checked.
    for (const QString &line : lines) dut_send(line);
}

void wifi::RTL_chan_sel()
{
    dut_send(QStringLiteral("iwpriv mp_channel 1"));
    dut_send(QStringLiteral("iwpriv mp_ant_rx a"));
}

void wifi::RTL_rate_sel()
{
    dut_send(QStringLiteral("iwpriv mp_rate 2"));
    dut_send(QStringLiteral("iwpriv mp_reset_stats"));
}

void wifi::RTL_mp_reset_stats() { dut_send(QStringLiteral("iwpriv mp_reset_stats")); }

void wifi::RTL_rx_start()
{
    // Clearing the counters before the query keeps earlier packets out of the noted answer.
    dut_send(QStringLiteral("iwpriv mp_reset_stats"));
    dut_pause(100);
    const QString resp = dut_send(QStringLiteral("iwpriv mp_query"));
    dut_pause(1000);
    out().note(resp);
}

// Tunes the receiver and starts a fresh count; RTL_rx_stop reads the result after the DUT has sent
// its packets. The pauses separate the steps.
void wifi::RTL_rx(int chan, const QString &rate)
{
    const int code = rfglobal::RTL_rate_index_dic.at(rate);  // lookup_error before anything is sent
    dut_send(QStringLiteral("iwpriv mp_channel %1").arg(chan));
    dut_pause(100);
    dut_send(QStringLiteral("iwpriv mp_rate %1").arg(code));
    dut_pause(100);
    // The reset comes after the channel and rate changes, so packets received under the old
    // settings do not count.
    dut_send(QStringLiteral("iwpriv mp_reset_stats"));
    dut_pause(100);
    dut_send(QStringLiteral("iwpriv mp_query"));
    dut_pause(200);
}

// Returns the good packets first and the CRC errors second.
QList<int> wifi::RTL_rx_stop()
{
    const QString resp = dut_send(QStringLiteral("iwpriv mp_arx phy"), QStringLiteral("com_thread"), 2000,
                                  QStringLiteral("#"));
    // The raw answer is noted before it is parsed, so it is in the log even when the match below
    // fails.
    out().note(resp);
    // "Phy Received packet OK:1000 CRC error:3 FA:0"
    static const QRegularExpression re(QStringLiteral("Phy Received packet OK:(.*) CRC error:(.*?) (.*)"),
                                       QRegularExpression::CaseInsensitiveOption);
    // The example answer captures "1000" and "3". The second group stops at the first blank, so
    // text must follow the CRC count with a blank between.
    const QRegularExpressionMatch m = re.match(resp);
    if (!m.hasMatch())
        throw rfglobal::command_error(
            QStringLiteral("RTL_rx_stop: no packet counts in the answer to \"iwpriv mp_arx phy\""));
    const int ok = rfglobal::parse_dec(m.captured(1), QStringLiteral("RTL_rx_stop"));
    const int crc = rfglobal::parse_dec(m.captured(2), QStringLiteral("RTL_rx_stop"));
    // This is sent only once both counts have parsed, and its answer is dropped.
    dut_send(QStringLiteral("iwpriv mp_arx mac"));
    return {ok, crc};
}
