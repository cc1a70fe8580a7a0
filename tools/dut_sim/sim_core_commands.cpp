// Core commands of the simulated firmware (everything else gets the default answer).
#include "dut_sim/dut_simulator.h"

void register_core_commands(DutSimulator &sim)
{
    // "reboot": the firmware resets the chip, which boots again from its flash.
    sim.add_handler(QStringLiteral("reboot"), [&sim](const QString &, const QStringList &, DutReply &reply) {
        reply = sim.restart(QStringLiteral("software"));
    });
}
