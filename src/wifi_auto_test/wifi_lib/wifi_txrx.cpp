// TX / RX / tone / stop commands of the `wifi` object, and its rate helpers.
#include "wifi_auto_test/wifi_lib/wifi.h"

#include "wifi_auto_test/baselib/userlog.h"

namespace {
// Builds the text commands for transmit, receive, tones and stop and passes them to dut_send,
// whose reply is returned, dropped, or reduced to a bool by testing it for empty. Rate symbols
// first become an index through ratecheck, where -1 marks an unknown symbol. The larger operations
// chain the small ones: txframe selects the channel, fills the packet and starts, while txout
// stops, sets the backoff, fills and starts. The rate helpers forward to rfglobal, some with this
// object's logger or output sink.
const QString kRoute = QStringLiteral("com_thread");
}

// ---- rate helpers ---------------------------------------------------------------------

int wifi::ratecheck(const QString &rate_sym) { return rfglobal::ratecheck(rate_sym, log); }

QStringList wifi::get_ratelst(const QStringList &ratelst, const QString &rx_rate_option)
{
    return rfglobal::get_ratelst(ratelst, rx_rate_option, log, out());
}

QPair<int, int> wifi::get_cbw40(const QString &rate) const { return rfglobal::get_cbw40(rate); }

std::optional<int> wifi::chan2freq(int chan) const { return rfglobal::chan2freq(chan, out()); }

QVariantList wifi::test_para(const QString &para_set, const QString &rate) const
{
    return rfglobal::test_para(para_set, rate);
}

quint32 wifi::rate2addr(const QString &rate_sym) const { return rfglobal::rate2addr(rate_sym); }

// ---- TX / RX --------------------------------------------------------------------------

QString wifi::tav_tx(int chan, const QString &rate_sym, int backoff, int length)
{
    const int idx = ratecheck(rate_sym);
    return dut_send(QStringLiteral("tav_tx %1 %2 %3 %4").arg(chan).arg(idx).arg(backoff).arg(length));
}

QString wifi::tav_tx_new(int chan, const QString &rate_sym, int backoff, int length, int frame_delay,
                         int packet_num)
{
    // Same tav_tx command as in tav_tx, with two more fields; their order is fixed by the line
    // built here.
    const int idx = ratecheck(rate_sym);
    return dut_send(QStringLiteral("tav_tx %1 %2 %3 %4 %5 %6")
                        .arg(chan)
                        .arg(idx)
                        .arg(backoff)
                        .arg(length)
                        .arg(frame_delay)
                        .arg(packet_num));
}

QString wifi::wifitxout(int chan, const QString &rate_sym, int backoff)
{
    const int idx = ratecheck(rate_sym);
    // The command sent is tav_tx without a length; it is wifitxout2 that sends the command called
    // wifitxout.
    return dut_send(QStringLiteral("tav_tx %1 %2 %3").arg(chan).arg(idx).arg(backoff));
}

QString wifi::wifitxout2(int chan, const QString &rate_sym, int backoff)
{
    const int idx = ratecheck(rate_sym);
    return dut_send(QStringLiteral("wifitxout %1 %2 %3").arg(chan).arg(idx).arg(backoff));
}

QString wifi::tav_rx(int chan, const QString &rate_sym)
{
    const int idx = ratecheck(rate_sym);
    return dut_send(QStringLiteral("tav_rx %1 %2").arg(chan).arg(idx));
}

QString wifi::wifiscwout(int en, int chan, int backoff)
{
    return dut_send(QStringLiteral("wifiscwout %1 %2 %3").arg(en).arg(chan).arg(backoff));
}

QString wifi::tx_contin_en(int en) { return dut_send(QStringLiteral("tx_contin_en %1").arg(en)); }

QString wifi::cbw40m_en(int en) { return dut_send(QStringLiteral("cbw40m_en %1").arg(en)); }

// The firmware's command table has this one with a trailing blank.
QString wifi::tx_cbw40m_en(int en) { return dut_send(QStringLiteral("tx_cbw40m_en %1 ").arg(en)); }

QString wifi::cmdstop(const QString &chan_id) { return dut_send(QStringLiteral("cmdstop"), chan_id); }

void wifi::cmdstop_cont(const QString &chan_id) { dut_send(QStringLiteral("cmdstop_cont"), chan_id); }

QString wifi::read_mac()
{
    QString resp = dut_send(QStringLiteral("tav_origin_mac"));
    // Line ends go first, or they would end up inside the joined number.
    resp.remove(QLatin1Char('\r'));
    resp.remove(QLatin1Char('\n'));
    // A reply of "mac:12:34:56:78:9a:bc" becomes 0x123456789abc. An empty reply still splits into
    // one empty piece, so removeFirst has something to take and the result is a bare 0x.
    QStringList pieces = resp.split(QLatin1Char(':'));
    pieces.removeFirst();  // the label before the first colon
    const QString mac = QStringLiteral("0x") + pieces.join(QString());
    out().note(mac);
    return mac;
}

// ---- register-level packet TX ----------------------------------------------------------

bool wifi::rfchsel(int rf_chan, const QString &rx_tx_sel, int cbw2040_cfg)
{
    if (rf_chan >= 1 && rf_chan <= 14)
        dut_send(QStringLiteral("RFChannelSel %1 %2").arg(rf_chan).arg(cbw2040_cfg), rx_tx_sel);
    else if (log)
        log->warn(QStringLiteral("RF Channel %1 not exist").arg(rf_chan));
    // The result is true for a refused channel as well, so it does not tell whether a line was
    // sent; the warning does.
    return true;
}

namespace {
// Both ends are included: 36 to 64 by 4 accepts 36, 40 and so on up to 64, and rejects 38 because
// 2 % 4 is not 0.
bool in_steps(int v, int from, int to, int step) { return v >= from && v <= to && (v - from) % step == 0; }

// The ranges cannot be merged: 149 is not a whole number of 4-steps above 100, so the top range
// has its own start.
bool is_5g_channel(int c)
{
    // 20 MHz channels, then the 40 MHz centre channels.
    return in_steps(c, 36, 64, 4) || in_steps(c, 100, 144, 4) || in_steps(c, 149, 177, 4) ||
           in_steps(c, 38, 62, 8) || in_steps(c, 102, 142, 8) || in_steps(c, 151, 175, 8);
}
}  // namespace

void wifi::rfchsel_5g(int rf_chan, const QString &rx_tx_sel, int cbw2040_cfg)
{
    // Unlike rfchsel, which sends the channel number, this sends the centre frequency in MHz under
    // the same command: channel 36 becomes 5000 + 5 * 36 = 5180.
    if (is_5g_channel(rf_chan))
        dut_send(QStringLiteral("RFChannelSel %1 %2").arg(5000 + 5 * rf_chan).arg(cbw2040_cfg), rx_tx_sel);
    else if (log)
        log->warn(QStringLiteral("RF Channel %1 not exist").arg(rf_chan));
}

void wifi::rfchsel_offset(int freq_offset, const QString &rx_tx_sel)
{
    dut_send(QStringLiteral("set_chan_offset %1").arg(freq_offset), rx_tx_sel);
}

bool wifi::rxstart(const QString &rate_sym, const QString &chan_id, int product_mode)
{
    const int idx = ratecheck(rate_sym);
    // product_mode sits above the low 16 bits: index 11 with mode 1 gives 0x1000b. An index of -1
    // has all bits set once widened, so the OR leaves -1 whatever the mode, and the test below
    // still detects an unknown symbol.
    const qint64 value = idx | (qint64(product_mode) << 16);
    out().note(hex_text(value));
    QString resp;
    if (value != -1) {
        resp = dut_send(QStringLiteral("WifiRxStart ") + hex_text(value), chan_id);
    } else {
        // Not a known symbol: a caller may give the raw index as a number.
        const auto raw = rfglobal::parse_int(rate_sym, 10);
        // The trimmed comparison refuses a number with blanks around it, even where it would
        // parse.
        if (!raw || rate_sym.trimmed() != rate_sym)
            throw rfglobal::command_error(QStringLiteral("rxstart: unknown rate '%1'").arg(rate_sym));
        // The raw index goes out in decimal and without product_mode.
        resp = dut_send(QStringLiteral("WifiRxStart %1").arg(*raw), chan_id);
    }
    return !resp.isEmpty();
}

bool wifi::txstart(const QString &rate_sym, int packnum, int que_no, const QString &chan_id, int frm_delay,
                   int cbw40, int ht_dup, int dis_cca)
{
    const int idx = ratecheck(rate_sym);
    que_check(que_no);
    // The queue check comes before this exit, so a bad queue number is noted even when the rate is
    // unknown and nothing is sent.
    if (idx == -1) return false;
    // Queue number above, rate index in the low 16 bits: queue 10 with index 11 gives 655371,
    // noted as 0xa000b but sent in decimal.
    const qint64 first = (qint64(que_no) << 16) + idx;
    const QString rest =
        QStringLiteral(" %1 %2 %3 %4 %5").arg(packnum).arg(frm_delay).arg(cbw40).arg(ht_dup).arg(dis_cca);
    out().note(QStringLiteral("WifiTxStart ") + hex_text(first) + rest);
    return !dut_send(QStringLiteral("WifiTxStart %1").arg(first) + rest, chan_id).isEmpty();
}

bool wifi::filltxpacket(qint64 PackLen, int pdu0len, int pdu1len, const QString &chan_id)
{
    // Apart from PackLen the line is fixed, so the two pdu lengths have no effect. txframe and
    // txout pass the queue number in the bits of PackLen from 16 up.
    Q_UNUSED(pdu0len)
    Q_UNUSED(pdu1len)
    const QString line = QStringLiteral("FillTxPacket %1 28  0 0 0 0  5 4 3 2 1 0").arg(PackLen);
    out().note(line);
    return !dut_send(line, chan_id).isEmpty();
}

QString wifi::target_power_backoff(int backoff_qdb, const QString &chan_id)
{
    return dut_send(QStringLiteral("target_power_backoff %1").arg(backoff_qdb), chan_id);
}

void wifi::txframe(int rf_chan, const QString &rate_sym, int packlen, int packnum, const QString &gi_type,
                   int que_no, const QString &txchan)
{
    Q_UNUSED(gi_type)
    que_check(que_no);
    rfchsel(rf_chan, txchan);
    ratecheck(rate_sym);
    // The packet is filled before the start command. An unknown rate stops txstart, but by then
    // the channel and the packet have already been sent.
    filltxpacket((qint64(que_no) << 16) + packlen, 0, 0, txchan);
    txstart(rate_sym, packnum, que_no, txchan);
}

void wifi::txout(const QString &rate_sym, int PackNum, int PackLen, int cbw40, int ht_dup, int backoff_qdb,
                 int frm_delay)
{
    cmdstop();
    // Wraps a negative backoff into 0 to 255. The remainder of a negative number is negative or
    // zero in C++, hence the added 256 and the second remainder: -4 gives 252, -256 gives 0. Other
    // values pass unchanged.
    if (backoff_qdb < 0) backoff_qdb = ((backoff_qdb % 256) + 256) % 256;
    out().note(QStringLiteral("backoff_qdb=%1").arg(backoff_qdb));
    target_power_backoff(backoff_qdb);
    // 655360 is 10 * 65536, the same queue 10 that txstart gets below; the two must be changed
    // together.
    filltxpacket(655360 + qint64(PackLen));
    txstart(rate_sym, PackNum, 10, kRoute, frm_delay, cbw40, ht_dup);
}

QString wifi::que_check(int que_no)
{
    // From 0 to 27, the numbers 1 to 3, 10 to 17 and 20 to 27 pass without a note.
    if (que_no == 0 || que_no > 27 || (que_no >= 4 && que_no <= 9) || (que_no >= 18 && que_no <= 19))
        out().note(QStringLiteral("que_no is error!"));
    // The text is the same for a refused queue, so the note is the sole sign of it and the callers
    // above carry on.
    return QStringLiteral("Success!");
}

// ---- tones -----------------------------------------------------------------------------

QString wifi::gentone(int rf_chan, int frq_mhz, int atten, const QString &chan_id)
{
    return dut_send(QStringLiteral("WifiTxTone %1 %2 %3").arg(rf_chan).arg(frq_mhz).arg(atten), chan_id);
}

void wifi::txtone_step(int en1, int freq_offset1, int tone_atten1, int en2, int freq_offset2, int tone_atten2)
{
    dut_send(QStringLiteral("txtone_step %1 %2 %3 %4 %5 %6")
                 .arg(en1)
                 .arg(freq_offset1)
                 .arg(tone_atten1)
                 .arg(en2)
                 .arg(freq_offset2)
                 .arg(tone_atten2));
}

void wifi::stoptone() { dut_send(QStringLiteral("stoptone")); }

void wifi::force_txon_mode(int en) { dut_send(QStringLiteral("force_txon_mode %1").arg(en)); }
