// tester_model: the simulated one-box Wi-Fi/BT tester behind tav-tester-sim, without any I/O.
//
// It takes SCPI program messages a line at a time and gives what the tester answers, how long
// the line keeps the tester busy and any misbehaviour a test asked for. The I/O around it (a TCP
// server, a pseudo-terminal) lives in main.cpp.
//
// Physics, simple and deterministic for a seed:
//   - each RF port has a "DUT" transmitting at power P (dBm) with EVM E (dB) and a frequency
//     error F (ppm), set with --dut-model or SIM:DUT; a port without one measures nothing
//     (9.91E37, and -230 in the error queue);
//   - the reported power is P + tilt * (f - 2437 MHz) / 100 MHz - the port's real cable loss
//     (--cable-loss) + the loss correction the user set (SENS:CORR:LOSS) + a Gaussian noise of
//     0.05 dB;
//   - EVM worsens by 1.5 dB per dB of power above the DUT's compression point (22 dBm), plus
//     0.1 dB of noise; the frequency error gets 0.02 ppm of noise;
//   - a signal more than 10 dB above the expected power (SENS:POW:EXP) is still measured but
//     leaves -231,"Data questionable;input overload".
// The random draws come from one generator seeded with --seed, in the order of the measurements.
//
// Later the per-port DUT model is to come from tav-dut-sim instances wired to the ports (a bench
// link): DutModel is the seam, set per port through set_dut().
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

#include <deque>
#include <optional>
#include <random>

namespace tester_sim {

struct DutModel {
    double power_dbm = 15;
    double evm_db = -30;
    double freq_error_ppm = 0;
};

// How a command misbehaves when a test asks it to (--fault HEADER=MODE).
enum class Fault { None, Silent, Garbage, Endless, Vanish };

struct Reply {
    QByteArray answer;  // with its terminator; empty when the line asked nothing
    int busy_ms = 0;    // the tester is busy this long before the answer goes out
    Fault fault = Fault::None;
};

struct Settings {
    int rf_ports = 4;
    int measurement_ms = 50;
    quint32 seed = 1;
    double tilt_db_per_100mhz = -0.1;
    QString serial;  // *IDN? serial number; SIM<seed> when empty
};

class TesterModel {
public:
    explicit TesterModel(const Settings &s);

    // One line as received (CR/LF already taken off): program messages separated by ';'.
    Reply handle(const QByteArray &line);

    void set_dut(int port, const std::optional<DutModel> &dut);
    void set_cable_loss(int port, double db);
    // Commands whose header starts with `header_prefix` (short form, upper case) misbehave.
    void set_fault(const QString &header_prefix, Fault f) { faults_.insert(header_prefix, f); }
    // An input line too long to be a command: dropped, with -363 in the queue.
    void overrun() { push_error(-363, "Input buffer overrun"); }

    int packets_sent(int port) const { return packets_.value(port); }
    const Settings &settings() const { return s_; }

private:
    struct Measurement {
        bool valid = false;
        double power = 0, evm = 0, ppm = 0;
    };
    QByteArray run(const QString &header, const QStringList &args, bool query, int *busy_ms, bool *answered);
    void push_error(int code, const char *text);
    bool port_arg(const QString &word, int *port);
    Measurement measure();
    void reset();

    Settings s_;
    std::mt19937 rng_;
    std::deque<QByteArray> errors_;
    QMap<QString, Fault> faults_;
    QVector<std::optional<DutModel>> duts_;  // index 0 = port 1
    QVector<double> real_loss_, loss_correction_;
    QMap<int, int> packets_;
    int port_ = 1;
    double freq_mhz_ = 2437, expected_dbm_ = 10, source_dbm_ = -60;
    QString standard_ = QStringLiteral("WLAN"), rate_ = QStringLiteral("MCS7"),
            source_rate_ = QStringLiteral("MCS7");
    int packet_count_ = 1000;
    bool cw_ = false;
    Measurement last_;
};

// SCPI's short form of a header ("SOURce:POWer" -> "SOUR:POW"), upper case, optional ":NEXT" and a
// leading ':' dropped; '?' kept.
QString short_header(const QString &header);

}  // namespace tester_sim
