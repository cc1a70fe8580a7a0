// The simulated DUT's flash: one per simulator, shared by the boot ROM (downloads write it, MD5
// reads it, a reset boots the firmware from it) and the test firmware ("read_flash").
//
// A new flash is seeded as a DUT leaves the factory: old data (a fixed pattern,
// sim_cert_flash_byte, so a reader can check every byte) everywhere, the chip's RF test
// firmware at its boot address and a PHY init data image at 0x1fc000: the built-in combined
// image of the simulator's chip (default block and the blocks of codes 2 and 3, see
// tools/phy_fixtures) or the image given to sim_seed_phy_image (tav-dut-sim --phy-image). A
// chip change seeds a new flash of the new chip's size. Addresses beyond the end wrap, as the
// address bits beyond a flash's size are not decoded.
//
//     sim_set_phy_image(dut.sim(), phy_fixtures::single_image("TAV4A", 2));
//     ... the console reads 0x1fc000 and pushes ...
//     QCOMPARE(sim_written_params(dut.sim()).at(19), 0x44);
#pragma once

#include "dut_simulator.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <mutex>

constexpr qint64 kSimPhyInitAddr = 0x1fc000;
constexpr int kSimFlashSector = 4096;

class SimFlash {
public:
    explicit SimFlash(DutSimulator &sim) : sim_(sim) {}

    int size() const;
    QByteArray read(qint64 offset, qint64 size) const;
    quint8 byte(qint64 addr) const;
    // Writes as programmed (no erase first); bytes beyond the end are dropped.
    void write(qint64 offset, const QByteArray &bytes);
    // Sets the bytes to 0xFF (callers round to sectors where the chip does).
    void erase(qint64 offset, qint64 size);
    void erase_all();
    // The image seeding puts at 0x1fc000 (empty: the built-in one); takes effect at the next seeding.
    void set_phy_seed(const QByteArray &image);
    // Back to the seeded contents.
    void reseed();

private:
    void ensure() const;  // seeds on first use and after a chip change; lock_ held
    void seed() const;

    DutSimulator &sim_;
    mutable std::mutex lock_;
    mutable QString chip_;
    mutable QByteArray bytes_;
    QByteArray phy_seed_;
};

// The flash of a simulator.
SimFlash &sim_flash(DutSimulator &sim);
// Where the chip's boot ROM looks for the firmware to start (0x1000 TAV2A/TAV2B, 0x2000 TAV5A,
// else 0).
qint64 sim_boot_address(const QString &chip);

// Erases the sectors `bytes` cover at `addr` and writes them there, as a flash tool would.
void sim_set_flash(DutSimulator &sim, qint64 addr, const QByteArray &bytes);
// The PHY init data image at 0x1fc000.
void sim_set_phy_image(DutSimulator &sim, const QByteArray &image);
// The image seeding puts at 0x1fc000 from now on (tav-dut-sim --phy-image); written at once.
void sim_seed_phy_image(DutSimulator &sim, const QByteArray &image);
// Back to the seeded flash.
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
