// Core commands of the simulated firmware (everything else gets the default answer).
#include "dut_sim/dut_simulator.h"

void register_core_commands(DutSimulator &sim)
{
    // "reboot": the firmware restarts and prints its boot text.
    sim.add_handler(QStringLiteral("reboot"), [&sim](const QString &, const QStringList &, DutReply &reply) {
        reply.delay(50);
        reply.lines(sim.boot_lines());
    });
}
