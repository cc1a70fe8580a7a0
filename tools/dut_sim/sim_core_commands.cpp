// Core commands of the simulated firmware (everything else gets the default answer).
#include "dut_sim/dut_simulator.h"

#include <algorithm>
#include <memory>

void register_core_commands(DutSimulator &sim)
{
    // "tav_fw_info": what the DUT is, in one line: the chip the firmware runs on and the
    // firmware's version (the ones its boot text names).
    sim.add_handler(QStringLiteral("tav_fw_info"), [&sim](const QString &, const QStringList &,
                                                          DutReply &reply) {
        reply.line(
            QStringLiteral("tav_fw_info:chip=%1,fw=%2").arg(sim.chip(), QLatin1String(kSimFirmwareVersion)));
    });

    // "reboot": the firmware resets the chip, which boots again from its flash.
    sim.add_handler(QStringLiteral("reboot"), [&sim](const QString &, const QStringList &, DutReply &reply) {
        reply = sim.restart(QStringLiteral("software"));
    });

    // "echo_burst N": the firmware's loop-back test. It answers "echo_burst ready", then sends
    // back the next N bytes it receives exactly as they came (binary, no line handling) and
    // ends with "echo_burst done N". Meanwhile it takes input only as fast as its echo leaves.
    sim.add_handler(QStringLiteral("echo_burst"),
                    [&sim](const QString &, const QStringList &words, DutReply &reply) {
                        bool ok = false;
                        const qint64 total = words.size() == 2 ? words[1].toLongLong(&ok, 0) : 0;
                        if (!ok || total <= 0) {
                            reply.line(QStringLiteral("Error! echo_burst wants a byte count"));
                            return;
                        }
                        auto left = std::make_shared<qint64>(total);
                        const DutRawFilter before = sim.raw_filter();
                        sim.set_raw_filter([&sim, left, total, before](const QByteArray &bytes, qint64) {
                            DutRawOutcome o;
                            const qint64 n = std::min<qint64>(*left, bytes.size());
                            o.reply.raw(bytes.left(int(n)));
                            *left -= n;
                            if (*left == 0) {
                                o.reply.line(QStringLiteral("echo_burst done %1").arg(total));
                                o.for_lines = bytes.mid(int(n));
                                sim.set_raw_filter(before);
                            }
                            return o;
                        });
                        reply.line(QStringLiteral("echo_burst ready"));
                    });
}
