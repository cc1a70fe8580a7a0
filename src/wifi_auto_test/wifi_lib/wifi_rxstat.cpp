// RX statistics accessors and the receiver noise check of the `wifi` object.
#include "wifi_auto_test/wifi_lib/wifi.h"

#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/wifi_lib/mem.h"

namespace {

// Reads fields of a tokenised receive-statistics line by fixed position, and measures receiver
// noise through registers. The text accessors return a token as it stands through token_at; the
// numeric ones go through number_at, which fetches by token_at and then parses. Both helpers put
// the accessor's name into the exception they throw, so a short list or a bad token can be traced
// to its caller. noise_check works on registers alone: it sets up the measurement, polls for its
// end and converts the result.
const QString &token_at(const QStringList &tokens, int pos, const char *who)
{
    if (pos >= tokens.size())
        throw rfglobal::index_error(
            QStringLiteral("%1: the statistics list has %2 tokens, position %3 is missing")
                .arg(QLatin1String(who))
                .arg(tokens.size())
                .arg(pos));
    return tokens.at(pos);
}

qint64 number_at(const QStringList &tokens, int pos, int base, const char *who)
{
    const QString &t = token_at(tokens, pos, who);
    const auto v = rfglobal::parse_int(t, base);
    // The test is on the optional and not on the number, so a token of 0 is a valid result.
    if (!v)
        throw rfglobal::conversion_error(
            QStringLiteral("%1: token '%2' at position %3 is not a %4 number")
                .arg(QLatin1String(who), t)
                .arg(pos)
                .arg(base == 16 ? QStringLiteral("hexadecimal") : QStringLiteral("decimal")));
    return *v;
}

// Registers of the noise measurement.
constexpr quint32 kGainCtrl = 0x6001C02C;
constexpr quint32 kNoiseCtrl = 0x6001C018;
constexpr quint32 kNoiseResult = 0x6001C050;

}  // namespace

QString wifi::GetGoodPackNum(const QStringList &t) { return token_at(t, 1, "GetGoodPackNum"); }
QString wifi::GetDesirePackNum(const QStringList &t) { return token_at(t, 3, "GetDesirePackNum"); }
QString wifi::GetRssi(const QStringList &t) { return token_at(t, 5, "GetRssi"); }
QString wifi::GetGain(const QStringList &t) { return token_at(t, 7, "GetGain"); }
// GetGain, GetNoise and GetFrmCount read the same position 7, so the caller must pick the accessor
// that fits the list it holds.
QString wifi::GetNoise(const QStringList &t) { return token_at(t, 7, "GetNoise"); }
qint64 wifi::GetFrmCount(const QStringList &t) { return number_at(t, 7, 10, "GetFrmCount"); }
QString wifi::GetTotErr(const QStringList &t) { return token_at(t, 9, "GetTotErr"); }
QString wifi::GetFcsErr(const QStringList &t) { return token_at(t, 11, "GetFcsErr"); }
QString wifi::GetFreqoff(const QStringList &t) { return token_at(t, 13, "GetFreqoff"); }
QString wifi::GetGoodData(const QStringList &t) { return token_at(t, 15, "GetGoodData"); }
// Position 15 again, as in GetGoodData, but parsed as hexadecimal.
qint64 wifi::GetEntryAddr(const QStringList &t) { return number_at(t, 15, 16, "GetEntryAddr"); }
QString wifi::GetRxState(const QStringList &t) { return token_at(t, 17, "GetRxState"); }
QString wifi::GetKeyMatch(const QStringList &t) { return token_at(t, 19, "GetKeyMatch"); }
qint64 wifi::GetValidCount(const QStringList &t) { return number_at(t, 21, 10, "GetValidCount"); }
qint64 wifi::GetRxHung(const QStringList &t) { return number_at(t, 23, 10, "GetRxHung"); }
QString wifi::GetRxHung_status(const QStringList &t) { return token_at(t, 25, "GetRxHung_status"); }

double wifi::noise_check(int chan_en, int chan, int cbw2040_cfg, int force_gain_en, int force_gain,
                         int check_level, const QString &chan_id)
{
    // Channels from 15 up skip the retune and its wait.
    if (chan_en && chan < 15) {
        rfchsel(chan, chan_id, cbw2040_cfg);
        dut_pause(500);
    }
    const quint32 gain = mem_->rd(kGainCtrl, chan_id);
    // Kept whole before the bit writes below, and written back on both ways out.
    const quint32 ctrl = mem_->rd(kNoiseCtrl, chan_id);

    // Keeps the low 23 bits, leaves bit 23 clear and puts force_gain from bit 24 up: a force_gain
    // of 0x20 gives 0x20000000 plus the kept bits. The enable flag is added in the write itself,
    // so this word can serve again with bit 23 at 0.
    const quint32 forced = (gain & 0x7FFFFFu) | (quint32(force_gain) << 24);
    mem_->wr(kGainCtrl, forced | (quint32(force_gain_en) << 23), chan_id);
    dut_pause(500);

    mem_->wrm(kNoiseCtrl, 2, 0, quint32(check_level), chan_id);
    mem_->wrm(kNoiseCtrl, 28, 28, 0, chan_id);
    mem_->wrm(kNoiseCtrl, 23, 23, 0, chan_id);
    // Bit 25 is pulsed while bit 23 is low; bit 23 rises after the pulse.
    mem_->wrm(kNoiseCtrl, 25, 25, 1, chan_id);
    mem_->wrm(kNoiseCtrl, 25, 25, 0, chan_id);
    mem_->wrm(kNoiseCtrl, 23, 23, 1, chan_id);
    dut_pause(500);

    bool done = false;
    for (int poll = 0; poll < noise_done_polls; ++poll) {
        // The first read comes without a wait, so a timeout costs noise_done_polls - 1 waits.
        if (poll > 0) dut_pause(noise_poll_ms);
        if (mem_->rdm(kNoiseCtrl, 24, 24, chan_id) == 1) {
            done = true;
            break;
        }
    }
    if (!done) {
        // Leave the receiver as it was before giving up.
        mem_->wr(kGainCtrl, forced, chan_id);
        mem_->wr(kNoiseCtrl, ctrl, chan_id);
        throw rfglobal::command_error(
            QStringLiteral(
                "noise_check: the measurement-done bit (bit 24 of 0x6001c018) did not rise after %1 reads")
                .arg(noise_done_polls));
    }

    const quint32 raw = mem_->rd(kNoiseResult, chan_id);
    // The low ten bits map to -256.0 up to -0.25 in quarter steps: 624 gives (624 - 1024) / 4 =
    // -100.
    const double noise = (double(int(raw & 1023u)) - 1024.0) / 4.0;

    mem_->wr(kGainCtrl, forced, chan_id);
    mem_->wr(kNoiseCtrl, ctrl, chan_id);
    return noise;
}
