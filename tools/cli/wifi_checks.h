// What the Wi-Fi subcommands (wifi, sweep) share beyond cli_common: the RF chain option of a
// TAV6A and the check of the settings against what the console offers for the chip. Defined
// in cmd_wifi.cpp.
#pragma once

#include "cli_common.h"

#include <QString>

#include <functional>

namespace test_seq {
struct wifi_test;
}

namespace tavrf {

// The option naming the RF chain ("C0", "C1", "MIMO").
extern const QString kChain;

// The chain of a TAV6A (the chain selector's first item when not given); empty for the other
// chips, which have no chain selector (UsageError when --chain is given for one of them).
QString wifi_chain(const Options &o, const QString &chip);

// Checks `t` against what the console offers for its chip, band and test mode: band, rate,
// bandwidth and duty cycle first (so that the message names the setting that is wrong), then
// runs `look_up_channel` (which sets t.channel) and checks the channel. The core's
// sequence_error names the setting and what the chip offers.
void check_wifi_offer(test_seq::wifi_test &t, const std::function<void()> &look_up_channel);

}  // namespace tavrf
