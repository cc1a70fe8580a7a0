// Packet length and gap for transmit tests at a set duty cycle, and the register-level
// packet TX that uses them.
#include "wifi_auto_test/wifi_lib/wifi.h"

#include <cmath>

namespace {

// Preamble allowance in microseconds for the fixed-duty operations.
int len_ext_fixed(int idx)
{
    if (idx < 4) return 200;  // 11b long preamble (and the unknown symbol's -1)
    if (idx < 8) return 100;  // 11b short preamble
    if (idx < 16) return 20;  // OFDM
    return 40;                // HT, HE, VHT
}

// Drops the fraction towards zero: 2.9 becomes 2 and -2.9 becomes -2.
int cut(double v) { return static_cast<int>(std::trunc(v)); }

// An empty line follows each row of the timing table.
void print_len_delay(report::Sink &out, int length, int delay)
{
    out.note(QStringLiteral("len=%1, delay=%2").arg(length).arg(delay));
    out.note(QString());
}

}  // namespace

// Computes the packet length that fills a given air time, and passes the matching gap through. The
// rates act as bits per microsecond: for a long-preamble rate of 1 and 600 us of air, (600 - 200)
// * 1 / 8 gives 50 bytes. Indices below 8 use the 11b pair of air and gap, the rest the OFDM pair.
QPair<int, int> wifi::length_delay_fixed(const QString &rate, int air_b, int air_ofdm, int gap_b,
                                         int gap_ofdm)
{
    const int idx = ratecheck(rate);
    const double bps = rfglobal::tx_rate_bps_dic.at(rate);
    const int air = idx < 8 ? air_b : air_ofdm;
    const int gap = idx < 8 ? gap_b : gap_ofdm;
    const int length = cut((air - len_ext_fixed(idx)) * bps / 8);
    print_len_delay(out(), length, gap);
    return qMakePair(length, gap);
}

QPair<int, int> wifi::get_length_delay_10per(const QString &rate, int cbw40)
{
    // The bandwidth does not affect the result; the parameter stays because txout_duty calls all
    // three variants through one member pointer type. The share of air time is 600 / (600 + 5354),
    // about 10 percent.
    Q_UNUSED(cbw40)
    return length_delay_fixed(rate, 600, 200, 5354, 1754);
}

QPair<int, int> wifi::get_length_delay_50per(const QString &rate, int cbw40)
{
    Q_UNUSED(cbw40)
    return length_delay_fixed(rate, 600, 200, 554, 154);
}

QPair<int, int> wifi::get_length_delay_90per(const QString &rate, int cbw40)
{
    Q_UNUSED(cbw40)
    return length_delay_fixed(rate, 1017, 612, 67, 22);
}

// Works out length and gap for any duty, given as a fraction. A time_us or length of 0 means
// "choose one". For rate index 8 at 6 bits per microsecond and duty 0.5, 200 us of air gives (200
// - 40) * 6 / 8 = 120 bytes and a gap of 200.
QPair<int, int> wifi::get_length_delay_duty(int rate, double duty, double time_us, int length)
{
    const double bps = rfglobal::rate_bps_dict.at(rate);
    // The negated test also refuses NaN, and keeps zero out of the division for the gap.
    if (!(duty > 0))
        throw rfglobal::command_error(
            QStringLiteral("get_length_delay_duty: duty %1 is not above 0").arg(duty));
    const int len_ext = rate < 4 ? 200 : (rate < 8 ? 100 : 40);
    double air = time_us != 0 ? time_us : (rate < 8 ? 600 : 200);
    int len = length != 0 ? length : cut((air - len_ext) * bps / 8);
    const int limit = rate < 16 ? 4095 : 12095;
    if (len > limit) len = limit;
    // The air time is derived again from the final length, since the cap, the rounding or a
    // caller's own length may have changed it. The gap would otherwise miss the requested duty.
    air = cut(len * 8 / bps + len_ext);
    const int gap = cut((air - air * duty) / duty);
    return qMakePair(len, gap);
}

void wifi::txout_duty(const QString &rate_sym, int PackNum, int cbw40, int ht_dup, int backoff_qdb,
                      QPair<int, int> (wifi::*fixed)(const QString &, int))
{
    // Transmission is stopped first, so the packet and power settings are changed before txstart
    // begins the new run.
    cmdstop();
    ratecheck(rate_sym);
    const QPair<int, int> ld = (this->*fixed)(rate_sym, 0);
    print_len_delay(out(), ld.first, ld.second);
    filltxpacket(655360 + qint64(ld.first));
    // Maps a negative back-off to its unsigned byte: -4 becomes 252. The second modulo is needed
    // because % keeps the sign in C++, and it turns -256 into 0 rather than 256.
    if (backoff_qdb < 0) backoff_qdb = ((backoff_qdb % 256) + 256) % 256;
    out().note(QStringLiteral("backoff_qdb=%1").arg(backoff_qdb));
    target_power_backoff(backoff_qdb);
    txstart(rate_sym, PackNum, 10, QStringLiteral("com_thread"), ld.second, cbw40, ht_dup);
}

void wifi::txout_10per(const QString &rate_sym, int PackNum, int cbw40, int ht_dup, int backoff_qdb)
{
    txout_duty(rate_sym, PackNum, cbw40, ht_dup, backoff_qdb, &wifi::get_length_delay_10per);
}

void wifi::txout_50per(const QString &rate_sym, int PackNum, int cbw40, int ht_dup, int backoff_qdb)
{
    txout_duty(rate_sym, PackNum, cbw40, ht_dup, backoff_qdb, &wifi::get_length_delay_50per);
}

void wifi::txout_90per(const QString &rate_sym, int PackNum, int cbw40, int ht_dup, int backoff_qdb)
{
    txout_duty(rate_sym, PackNum, cbw40, ht_dup, backoff_qdb, &wifi::get_length_delay_90per);
}
