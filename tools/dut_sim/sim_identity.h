// Who a simulated DUT is: the station MAC address its test firmware answers to "tav_origin_mac".
// Every simulator starts with the same address; one of several simulated DUTs (a production run
// on simulators) takes its own, so that its records can be told apart by MAC as real DUTs' are.
#pragma once

#include <QString>

class DutSimulator;

// The address every simulator starts with.
inline constexpr const char kSimDefaultMac[] = "24:0a:c4:12:ab:7e";

// Sets the address (six hex pairs with colons, stored lower-case); false, nothing changed, for
// anything else. Thread-safe.
bool sim_set_mac(DutSimulator &sim, const QString &mac);
QString sim_mac(DutSimulator &sim);

// The address of the simulator announced as ttyTAVSIM<n>: the default one with its last byte
// counted up by n (ttyTAVSIM0 keeps the default).
QString sim_mac_for_instance(int n);
