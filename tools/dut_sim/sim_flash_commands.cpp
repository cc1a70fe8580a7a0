// The simulated DUT's flash (see sim_flash.h): seeding, reads that wrap, writes and erases.
#include "dut_sim/sim_flash.h"

#include "download/firmware_image.h"
#include "phy_fixtures/phy_fixtures.h"

#include <algorithm>
#include <cstring>

// Keeps one byte array per simulator as its flash contents, filled lazily. The public methods take
// lock_ and, except for set_phy_seed and reseed, call ensure(), which seeds the array when it is
// empty or the simulator's chip has changed; a chip change therefore discards earlier writes. The
// free functions reach the array through sim_flash() and add sector rounding and PHY image
// handling.
quint8 sim_cert_flash_byte(qint64 addr);
int sim_flash_size_of(const QString &chip);

qint64 sim_boot_address(const QString &chip)
{
    if (chip == QLatin1String("TAV2A") || chip == QLatin1String("TAV2B")) return 0x1000;
    if (chip == QLatin1String("TAV5A")) return 0x2000;
    return 0;
}

// Expects lock_ to be held: std::mutex is not recursive, so locking again here would deadlock the
// callers.
void SimFlash::seed() const
{
    chip_ = sim_.chip();
    const int n = sim_flash_size_of(chip_);
    bytes_.resize(n);
    char *d = bytes_.data();
    for (int i = 0; i < n; ++i) d[i] = char(sim_cert_flash_byte(i));
    // Replaces as many bytes as it inserts, so the array keeps its size; an image running past the
    // end is cut off, not wrapped. The start does wrap: in a 0x100000-byte flash, 0x1fc000 lands
    // at 0xfc000.
    auto place = [this, n](qint64 at, const QByteArray &b) {
        const int from = int(at % n);
        bytes_.replace(from, std::min<int>(b.size(), n - from), b.left(n - from));
    };
    place(sim_boot_address(chip_), firmware_image::sample_test_firmware(chip_));
    // Placed last, so the PHY image wins where it overlaps the firmware.
    place(kSimPhyInitAddr, phy_seed_.isEmpty() ? phy_fixtures::combined_image(chip_, {2, 3}) : phy_seed_);
}

void SimFlash::ensure() const
{
    if (bytes_.isEmpty() || chip_ != sim_.chip()) seed();
}

int SimFlash::size() const
{
    std::lock_guard<std::mutex> g(lock_);
    ensure();
    return bytes_.size();
}

QByteArray SimFlash::read(qint64 offset, qint64 size) const
{
    std::lock_guard<std::mutex> g(lock_);
    ensure();
    const qint64 n = bytes_.size();
    QByteArray out(int(std::max<qint64>(0, size)), Qt::Uninitialized);
    // Copied in runs up to the end of the flash, where the address wraps: a boot reads megabytes
    // here while the host waits for the chip's first line, and several simulators may boot at
    // once on a loaded machine.
    qint64 at = (offset % n + n) % n;
    // Only the first run can start mid-flash; later ones start at 0. With n = 100, offset 90 and
    // size 30, it copies 10 bytes, then 20.
    for (qint64 done = 0; done < out.size(); at = 0) {
        const qint64 run = std::min<qint64>(out.size() - done, n - at);
        std::memcpy(out.data() + done, bytes_.constData() + at, size_t(run));
        done += run;
    }
    return out;
}

quint8 SimFlash::byte(qint64 addr) const
{
    std::lock_guard<std::mutex> g(lock_);
    ensure();
    return quint8(bytes_.at(int(addr % bytes_.size())));
}

void SimFlash::write(qint64 offset, const QByteArray &bytes)
{
    std::lock_guard<std::mutex> g(lock_);
    ensure();
    if (offset < 0) return;
    offset %= bytes_.size();
    const int n = int(std::min<qint64>(bytes.size(), bytes_.size() - offset));
    bytes_.replace(int(offset), n, bytes.left(n));
}

void SimFlash::erase(qint64 offset, qint64 size)
{
    std::lock_guard<std::mutex> g(lock_);
    ensure();
    if (offset < 0) return;
    offset %= bytes_.size();
    // Stops at the end of the flash without wrapping; a zero or negative size erases nothing.
    const qint64 end = std::min<qint64>(bytes_.size(), offset + size);
    if (end > offset) std::memset(bytes_.data() + offset, 0xFF, size_t(end - offset));
}

void SimFlash::erase_all()
{
    std::lock_guard<std::mutex> g(lock_);
    ensure();
    bytes_.fill(char(0xFF));
}

void SimFlash::set_phy_seed(const QByteArray &image)
{
    std::lock_guard<std::mutex> g(lock_);
    phy_seed_ = image;
}

void SimFlash::reseed()
{
    std::lock_guard<std::mutex> g(lock_);
    seed();
}

namespace {
struct FlashHolder {
    std::once_flag once;
    std::unique_ptr<SimFlash> flash;
};
}  // namespace

SimFlash &sim_flash(DutSimulator &sim)
{
    auto &h = sim.family_state<FlashHolder>("flash");
    // Threads racing on the first call still get a single SimFlash.
    std::call_once(h.once, [&] { h.flash.reset(new SimFlash(sim)); });
    return *h.flash;
}

void sim_set_flash(DutSimulator &sim, qint64 addr, const QByteArray &bytes)
{
    SimFlash &f = sim_flash(sim);
    const qint64 start = addr / kSimFlashSector * kSimFlashSector;
    // Rounds up to a sector boundary: 4 bytes at 0x1ffe give start 0x1000 and end 0x3000, so two
    // sectors are erased.
    const qint64 end = (addr + bytes.size() + kSimFlashSector - 1) / kSimFlashSector * kSimFlashSector;
    f.erase(start, end - start);
    f.write(addr, bytes);
}

void sim_set_phy_image(DutSimulator &sim, const QByteArray &image)
{
    sim_set_flash(sim, kSimPhyInitAddr, image);
}

void sim_seed_phy_image(DutSimulator &sim, const QByteArray &image)
{
    // Stored as the seed too, so the image survives a later reseed or chip change.
    sim_flash(sim).set_phy_seed(image);
    sim_set_phy_image(sim, image);
}

void sim_reset_flash(DutSimulator &sim) { sim_flash(sim).reseed(); }

quint8 sim_flash_byte(DutSimulator &sim, qint64 addr) { return sim_flash(sim).byte(addr); }
