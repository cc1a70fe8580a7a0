// A simulated chip for downloads: the simulator on its pty with its boot loader, pacing the wire
// when asked (every byte then takes 10 bits / baud, as on a real UART), and the image the
// download figures are taken with. The download tests and benchmarks set their chips up through
// it, so the benchmarks' figures stay comparable with one another.
#pragma once

#include "dut_sim/pty_dut.h"
#include "dut_sim/sim_boot_loader.h"
#include "dut_sim/test_patterns.h"

#include <QString>

struct SimChip {
    explicit SimChip(const QString &chip) : dut(options(chip)) {}
    static PtyDutOptions options(const QString &chip)
    {
        PtyDutOptions o;
        o.chip = chip;
        return o;
    }
    // Starts serving; false with `why` set when the pty could not be set up.
    bool start(QString *why = nullptr, bool paced = false)
    {
        if (!dut.start()) {
            if (why) *why = dut.error();
            return false;
        }
        rom().set_pacing(paced);
        return true;
    }
    SimBootLoader &rom() { return sim_boot_loader(dut.sim()); }
    QString port() const { return dut.slave_path(); }

    PtyDut dut;
};

// The flash image of the download figures: 1 MiB, half compressible, always the same bytes.
inline QByteArray figures_flash_image() { return half_compressible(1 << 20, 12345); }
// The chip the download figures are taken on.
inline QString figures_chip() { return QStringLiteral("TAV3A"); }
