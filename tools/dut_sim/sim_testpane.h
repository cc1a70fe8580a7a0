// In-process control of the simulated firmware's Wi-Fi receiver, for tests that need exact
// RX statistics instead of the counters that grow with the time the receiver runs.
//
//     sim_script_rx(dut.sim(), 6, 1000, 950, -61);   // "tav_rx 6 ..." then "rx_stat": 1000 seen, 950 good
#pragma once

#include <QtGlobal>

class DutSimulator;

// From now on a receive run started with channel argument `channel` (the first argument of
// "tav_rx", as the DUT gets it) reports `received` packets, `good` of them good, and `rssi`,
// however long it runs and whether or not the counters were reset in between.
void sim_script_rx(DutSimulator &sim, int channel, qint64 received, qint64 good, int rssi);
