// Flash contents of the simulated DUT: placed images over the fixed pattern, and the default
// PHY init data image of the chip.
#include "dut_sim/sim_flash.h"

#include "phy_fixtures/phy_fixtures.h"

#include <mutex>

quint8 sim_cert_flash_byte(qint64 addr);

namespace {

struct FlashState {
    std::mutex lock;
    std::map<qint64, QByteArray> placed;  // start address -> bytes
    bool defaultImage = true;
    QString imageChip;                    // chip of the cached default image
    QByteArray image;
};

FlashState &flash(DutSimulator &sim)
{
    return sim.family_state<FlashState>("flash");
}

} // namespace

void sim_set_flash(DutSimulator &sim, qint64 addr, const QByteArray &bytes)
{
    FlashState &f = flash(sim);
    std::lock_guard<std::mutex> g(f.lock);
    f.placed[addr] = bytes;
    if (addr == kSimPhyInitAddr)
        f.defaultImage = false;
}

void sim_set_phy_image(DutSimulator &sim, const QByteArray &image)
{
    sim_set_flash(sim, kSimPhyInitAddr, image);
}

void sim_reset_flash(DutSimulator &sim)
{
    FlashState &f = flash(sim);
    std::lock_guard<std::mutex> g(f.lock);
    f.placed.clear();
    f.defaultImage = true;
}

quint8 sim_flash_byte(DutSimulator &sim, qint64 addr)
{
    FlashState &f = flash(sim);
    std::lock_guard<std::mutex> g(f.lock);
    for (const auto &p : f.placed)
        if (addr >= p.first && addr < p.first + p.second.size())
            return quint8(p.second.at(int(addr - p.first)));
    if (f.defaultImage && addr >= kSimPhyInitAddr) {
        const QString chip = sim.chip();
        if (f.imageChip != chip || f.image.isEmpty()) {
            f.image = phy_fixtures::combined_image(chip, {2, 3});
            f.imageChip = chip;
        }
        if (addr < kSimPhyInitAddr + f.image.size())
            return quint8(f.image.at(int(addr - kSimPhyInitAddr)));
    }
    return sim_cert_flash_byte(addr);
}
