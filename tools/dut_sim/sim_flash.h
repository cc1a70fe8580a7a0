// The simulated DUT's flash and PHY init parameters, as tests and tools see them.
//
// Flash reads answer a fixed pattern (sim_cert_flash_byte) except where an image is placed.
// By default the PHY init data address 0x1fc000 holds a combined image of the simulator's
// chip (default block and the blocks of codes 2 and 3, see tools/phy_fixtures); a test can
// put any bytes there, e.g. a single-country or a corrupt image:
//
//     sim_set_phy_image(dut.sim(), phy_fixtures::single_image("TAV4A", 2));
//     ... the console reads 0x1fc000 and pushes ...
//     QCOMPARE(sim_written_params(dut.sim()).at(19), 0x44);
#pragma once

#include "dut_simulator.h"

#include <QByteArray>
#include <QString>

#include <map>

constexpr qint64 kSimPhyInitAddr = 0x1fc000;

// Places `bytes` in flash at `addr` (replacing what an earlier call put there).
void sim_set_flash(DutSimulator &sim, qint64 addr, const QByteArray &bytes);
// The PHY init data image at 0x1fc000.
void sim_set_phy_image(DutSimulator &sim, const QByteArray &image);
// Back to the default flash (the chip's combined image at 0x1fc000, the pattern elsewhere).
void sim_reset_flash(DutSimulator &sim);
// One flash byte as a read answers it.
quint8 sim_flash_byte(DutSimulator &sim, qint64 addr);

// PHY init parameters written with "init_para_chg 1 ...", by index (16-bit values as sent).
std::map<int, int> sim_written_params(DutSimulator &sim);
void sim_clear_params(DutSimulator &sim);
// The last "RF_init_sel EN ADDR" received: en -1 when none came.
struct SimRfInitSel {
    int en = -1;
    qint64 addr = -1;
    int count = 0;
};
SimRfInitSel sim_rf_init_sel(DutSimulator &sim);
