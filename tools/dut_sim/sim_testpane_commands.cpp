// Test-pane commands of the simulated firmware: Wi-Fi RX with its counters, the TX/tone
// commands, Bluetooth, 802.15.4 and the network shell (the band flag is in the cert family).
//
// RX: "tav_rx" starts counting received packets (one per millisecond of simulated air time,
// 96 % of them good) until "cmdstop"; "rx_stat" answers the counters as name/value pairs,
// values at the odd positions of the blank-split line. A channel scripted with sim_script_rx
// (sim_testpane.h) reports its scripted figures instead.
// Every other command here checks its argument count and answers "OK" or "Error!".
#include "dut_sim/dut_simulator.h"
#include "dut_sim/sim_testpane.h"

#include <chrono>
#include <map>

namespace {

using Clock = std::chrono::steady_clock;

struct RxScript {
    qint64 received = 0;
    qint64 good = 0;
    int rssi = 0;
};

struct PaneSimState {
    bool rx_running = false;
    Clock::time_point rx_since;
    qint64 rx_before = 0;  // packets counted by earlier runs since the last reset
    int rx_channel = -1;   // channel argument of the last "tav_rx"
    std::map<int, RxScript> scripted;
};

PaneSimState &state(DutSimulator &sim) { return sim.family_state<PaneSimState>("testpane"); }

qint64 rx_packets(const PaneSimState &st)
{
    qint64 n = st.rx_before;
    if (st.rx_running)
        n += std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - st.rx_since).count();
    return n;
}

bool all_numbers(const QStringList &words, int from)
{
    for (int i = from; i < words.size(); ++i) {
        bool ok = false;
        words[i].toLongLong(&ok, 0);
        if (!ok) return false;
    }
    return true;
}

// A command taking `min`..`max` arguments (numbers unless `numeric` is false).
void add_counted(DutSimulator &sim, const QString &word, int min, int max, bool numeric = true)
{
    sim.add_handler(word, [min, max, numeric](const QString &, const QStringList &words, DutReply &reply) {
        const int n = words.size() - 1;
        const bool ok = n >= min && n <= max && (!numeric || all_numbers(words, 1));
        reply.line(ok ? QStringLiteral("OK") : QStringLiteral("Error!"));
    });
}

}  // namespace

void sim_script_rx(DutSimulator &sim, int channel, qint64 received, qint64 good, int rssi)
{
    state(sim).scripted[channel] = RxScript{received, good, rssi};
}

void register_testpane_commands(DutSimulator &sim)
{
    sim.add_handler(QStringLiteral("tav_rx"),
                    [&sim](const QString &, const QStringList &words, DutReply &reply) {
                        if (words.size() != 3 || !all_numbers(words, 1)) {
                            reply.line(QStringLiteral("Error!"));
                            return;
                        }
                        PaneSimState &st = state(sim);
                        st.rx_channel = words.at(1).toInt(nullptr, 0);
                        if (!st.rx_running) {
                            st.rx_running = true;
                            st.rx_since = Clock::now();
                        }
                        reply.line(QStringLiteral("OK"));
                    });
    sim.add_handler(QStringLiteral("cmdstop"), [&sim](const QString &, const QStringList &, DutReply &reply) {
        PaneSimState &st = state(sim);
        st.rx_before = rx_packets(st);
        st.rx_running = false;
        reply.line(QStringLiteral("OK"));
    });
    // "rx_stat [reset]": the counters; "reset" clears them after answering.
    sim.add_handler(QStringLiteral("rx_stat"), [&sim](const QString &, const QStringList &words,
                                                      DutReply &reply) {
        PaneSimState &st = state(sim);
        qint64 total = rx_packets(st);
        qint64 good = total * 96 / 100;
        int rssi = -52;
        const auto script = st.scripted.find(st.rx_channel);
        if (script != st.scripted.end()) {
            total = script->second.received;
            good = script->second.good;
            rssi = script->second.rssi;
        }
        reply.line(QStringLiteral("good_pkt: %1 desire_pkt: %2 rssi: %6 frm_cnt: %3 tot_err: %4 fcs_err: %4 "
                                  "freq_off: 3 good_data: 0x3ffc0000 rx_state: %5")
                       .arg(good)
                       .arg(total)
                       .arg(total)
                       .arg(total - good)
                       .arg(st.rx_running ? 1 : 0)
                       .arg(rssi));
        if (words.value(1) == QLatin1String("reset")) {
            st.rx_before = 0;
            st.rx_since = Clock::now();
        }
    });

    // Wi-Fi TX and tone.
    add_counted(sim, QStringLiteral("tav_tx"), 3, 6);
    add_counted(sim, QStringLiteral("wifitxout"), 3, 3);
    add_counted(sim, QStringLiteral("wifiscwout"), 3, 3);
    add_counted(sim, QStringLiteral("cbw40m_en"), 1, 1);
    add_counted(sim, QStringLiteral("tx_contin_en"), 1, 1);
    // Bluetooth.
    add_counted(sim, QStringLiteral("fcc_bt_tx"), 6, 6);
    add_counted(sim, QStringLiteral("fcc_le_tx"), 5, 7);
    add_counted(sim, QStringLiteral("fcc_le_tx_syncw"), 5, 8);
    add_counted(sim, QStringLiteral("rw_rx_per"), 4, 4);
    add_counted(sim, QStringLiteral("rw_le_rx_per"), 2, 3);
    add_counted(sim, QStringLiteral("bt_tx_tone"), 3, 3);
    // 802.15.4.
    add_counted(sim, QStringLiteral("zb_tx"), 5, 5);
    add_counted(sim, QStringLiteral("zb_rx"), 1, 1);
    add_counted(sim, QStringLiteral("zb_tx_tone"), 1, 3);
    // Network shell: option words and free text (SSID, pass phrase, address).
    for (const char *w : {"op", "sta", "ap", "phy", "gpiotmp", "soc"})
        add_counted(sim, QString::fromLatin1(w), 1, 32, false);
}
