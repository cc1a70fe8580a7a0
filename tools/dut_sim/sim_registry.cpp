// Registers every command family of the simulated firmware. A new family adds one line here
// (see dut_simulator.h, "How to add commands").
#include "dut_sim/dut_simulator.h"

void register_all_commands(DutSimulator &sim)
{
    register_core_commands(sim);
    register_wifi_commands(sim);
    register_cert_commands(sim);
    register_bootloader_commands(sim);
    TAV_SIM_FAMILY(testpane);
}
