// Calibration commands of the `wifi` command object: tester calibration mode, power indices,
// Bluetooth power correction, calibration data to flash or efuse.
#include "wifi_auto_test/wifi_lib/wifi.h"

#include "link/chn.h"
#include "wifi_auto_test/baselib/userlog.h"
#include "wifi_auto_test/wifi_lib/rfglobal.h"

#include <exception>
#include <functional>

namespace {

// A text argument goes into the line unchanged; a line break inside it would end the command
// early and make the DUT run the rest as a command of its own.
const QString &arg_text(const QString &cmd, const QString &text)
{
    for (const QChar c : text)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            throw rfglobal::command_error(QStringLiteral("%1: an argument holds a line break").arg(cmd));
    // This is a reference to the caller's own string, so it must be used while that argument is
    // still alive, as line_of does by appending it at once.
    return text;
}

// Builds a command line with one blank before each argument: "tav_bt_pwr_correct" with {"3", "-2"}
// becomes "tav_bt_pwr_correct 3 -2". A line break in any argument raises before a line exists to
// be sent.
QString line_of(const QString &cmd, const QStringList &args)
{
    QString line = cmd;
    for (const QString &a : args) line += QLatin1Char(' ') + arg_text(cmd, a);
    return line;
}

// The list operations never raise: a short list or a failure is logged as a warning.
void send_list(userlog *log, const std::function<void(const QString &)> &send, const QString &cmd,
               const QStringList &parameter, int count)
{
    // An empty list counts as nothing to do: no command goes out and no warning is logged, unlike
    // a list that is merely too short.
    if (parameter.isEmpty()) return;
    try {
        // This is thrown inside the try block on purpose of the same path as other failures: the
        // handler below turns it into a warning, and the caller never sees it.
        if (parameter.size() < count)
            throw rfglobal::index_error(
                QStringLiteral("%1 needs %2 parameters, got %3").arg(cmd).arg(count).arg(parameter.size()));
        // Surplus parameters are dropped: with a count of 8, a list of ten sends its first eight.
        send(line_of(cmd, parameter.mid(0, count)));
    } catch (const std::exception &e) {
        // Errors from building or sending the line end here too. The log pointer may be null, in
        // which case the failure leaves no trace.
        if (log) log->warn(e);
    }
}

}  // namespace

void wifi::tav_tester_cali_en(int enable) { dut_send(QStringLiteral("tav_tester_cali_en %1").arg(enable)); }

QString wifi::tav_set_wifi_index(int power_index)
{
    return dut_send(QStringLiteral("tav_set_wifi_index %1").arg(power_index));
}

void wifi::tav_wifi_power_index(const QString &rate_index1, const QString &power_index10,
                                const QString &power_index11, const QString &power_index12,
                                const QString &rate_index2, const QString &power_index20,
                                const QString &power_index21, const QString &power_index22)
{
    // The command word is "tav_wifi_pwr_index", not the method's name. The line carries two
    // groups, each a rate index followed by its three power indices, and the order of this list is
    // the order on the wire.
    dut_send(line_of(QStringLiteral("tav_wifi_pwr_index"),
                     {rate_index1, power_index10, power_index11, power_index12, rate_index2, power_index20,
                      power_index21, power_index22}));
}

void wifi::tav_bt_pwr_correct(const QString &chan_index, const QString &offset)
{
    dut_send(line_of(QStringLiteral("tav_bt_pwr_correct"), {chan_index, offset}));
}

// Sends the channel index and offset, then returns the three numbers of the answer, where
// tav_bt_pwr_correct discards its answer. The example answer below gives {4, 29, 56}.
QList<int> wifi::tav_set_bt_correct(const QString &chan_index, const QString &offset)
{
    const QString resp = dut_send(line_of(QStringLiteral("tav_set_bt_correct"), {chan_index, offset}));
    // "offset:4,atten:29,cal_power:56"
    const QStringList pieces = resp.split(QLatin1Char(','));
    // Fewer than three fields raise; fields after the third are ignored.
    if (pieces.size() < 3)
        throw rfglobal::index_error(
            QStringLiteral("tav_set_bt_correct: the answer \"%1\" has not three fields").arg(resp));
    QList<int> out;
    for (int i = 0; i < 3; ++i) {
        // The names before the colons are not compared, so the result relies on the DUT keeping
        // the order offset, attenuation, calibration power. One bad field raises and no partial
        // list is returned.
        const int colon = pieces[i].indexOf(QLatin1Char(':'));
        if (colon < 0)
            throw rfglobal::index_error(
                QStringLiteral("tav_set_bt_correct: no \":\" in \"%1\" of the answer").arg(pieces[i]));
        out << rfglobal::parse_dec(pieces[i].mid(colon + 1), QStringLiteral("tav_set_bt_correct"));
    }
    return out;
}

void wifi::tav_set_cali_data(const QString &enable_cali, const QString &rate_index_wifi,
                             const QString &pwr_index10, const QString &pwr_index11,
                             const QString &pwr_index12, const QString &pwr_index20,
                             const QString &pwr_index21, const QString &pwr_index22,
                             const QString &bt_cal_pwr, const QString &bt_atten0, const QString &bt_atten1,
                             const QString &bt_atten2)
{
    // The DUT gets twelve values told apart only by position, so this list must keep the order of
    // the command's arguments.
    dut_send(line_of(QStringLiteral("tav_set_cali_data"),
                     {enable_cali, rate_index_wifi, pwr_index10, pwr_index11, pwr_index12, pwr_index20,
                      pwr_index21, pwr_index22, bt_cal_pwr, bt_atten0, bt_atten1, bt_atten2}));
}

void wifi::tav_set_wifi_cali_data(const QStringList &parameter)
{
    // The lambda lets the free helper send through this object and drops the DUT's answer. Exactly
    // eight values are sent; because failures are only logged, a normal return does not prove that
    // the data went out.
    send_list(
        log, [this](const QString &line) { dut_send(line); }, QStringLiteral("tav_set_wifi_cali_data"),
        parameter, 8);
}

void wifi::tav_set_bt_cali_data(const QStringList &parameter)
{
    // Works like the Wi-Fi variant, but with five values.
    send_list(
        log, [this](const QString &line) { dut_send(line); }, QStringLiteral("tav_set_bt_cali_data"),
        parameter, 5);
}

void wifi::tav_wr_flash_data(const QString &flash_addr)
{
    // The address is text, so it goes through line_of to get the line break check.
    dut_send(line_of(QStringLiteral("tav_wr_flash_data"), {flash_addr}));
}

void wifi::tav_wr_efuse_data(int print_en) { dut_send(QStringLiteral("tav_wr_efuse_data %1").arg(print_en)); }

void wifi::tav_recover_efuse_data(int print_en)
{
    dut_send(QStringLiteral("tav_recover_efuse_data %1").arg(print_en));
}

void wifi::tav_en_reboot() { dut_send(QStringLiteral("tav_en_reboot")); }

void wifi::test_rf_cal_level(int en, const QString &flash_addr)
{
    // The address is checked while the line is put together, so a line break in it raises before
    // the send. It is appended as text, which leaves its notation to the caller.
    dut_send(QStringLiteral("test_rf_cal_level %1 ").arg(en) +
             arg_text(QStringLiteral("test_rf_cal_level"), flash_addr));
}
