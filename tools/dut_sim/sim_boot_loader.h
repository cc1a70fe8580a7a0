// Simulated boot ROM (and RAM stub) of the TAV chips, for downloads without hardware.
//
// A frame of the boot-loader protocol (src/download/PROTOCOL.md) arriving while the firmware
// runs acts as if the host had pulled the chip into its boot ROM: from then on the simulator
// speaks the protocol until a RAM image is started (the test firmware prints its boot text and
// answers commands again), the chip restarts (restart(): the reset line, a power cycle, the ROM
// told to run the firmware; it then boots what its flash holds) or a test calls
// reset_to_firmware(). The personality (identity,
// crystal, features, MAC, flash size, what the ROM can do) follows the simulator's chip.
//
//     PtyDut dut(opt);                                  // every simulator has a boot loader
//     SimBootLoader &rom = sim_boot_loader(dut.sim());
//     rom.set_pacing(true);                             // bytes take 10 bits / baud on the wire
//     rom.faults().corrupt_block = 2;                   // scripted faults
//     QByteArray written = rom.flash(0x1000, 4096);     // read the simulated flash back
#pragma once

#include "dut_sim/dut_simulator.h"

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <mutex>

struct SimBootFaults {
    bool no_sync_answer = false;      // the chip never answers a sync
    int corrupt_block = -1;           // this flash data block lands with one byte flipped
    int drop_link_at_block = -1;      // the line dies when this data block (RAM or flash, counted
                                      // from 0 since the chip entered its ROM) arrives
    int erase_delay_ms = 0;           // every erase takes this long
    bool refuse_baud_change = false;  // the ROM refuses a baud change even where it could
};

class SimBootLoader {
public:
    explicit SimBootLoader(DutSimulator &sim);
    ~SimBootLoader();

    SimBootFaults &faults();
    void set_pacing(bool on);
    // Current wire speed of the boot link (115200 after entering the ROM).
    int baud() const;
    bool in_boot_mode() const;
    bool stub_running() const;
    // Leaves the ROM as after a reset with the boot strap released: answers not yet sent are
    // lost, a half-received frame is forgotten. Prints nothing (see restart for the whole boot).
    void reset_to_firmware();
    // The chip restarts with its boot strap released (`cause`: "power-on", "reset line",
    // "software", "run request"): the ROM prints its banner and starts the firmware at the
    // chip's boot address in flash (sim_boot_address). Our test firmware there prints its boot
    // text and answers commands; with no valid image the ROM stays in download mode and text
    // commands get no answer. Returns what the chip prints; the caller sends it (and drops
    // output the reset lost, see PtyDut::reset_chip).
    DutReply restart(const QString &cause);
    // Whether the firmware is running (false while the ROM or the stub has the line).
    bool firmware_running() const { return !in_boot_mode(); }

    // Simulated flash of the chip's size (0xFF where erased).
    QByteArray flash(quint32 offset, quint32 size) const;
    int flash_size() const;
    void fill_flash(quint32 offset, const QByteArray &bytes);
    // Requests the chip has handled, one line each ("SYNC", "SET_BAUD 230400", "DEFL_DATA 3"...).
    QStringList requests() const;
    // Bytes the chip has received while in its ROM or stub (frames and all).
    quint64 wire_bytes_in() const;
    void clear_requests();

    DutRawOutcome feed(const QByteArray &bytes, qint64 now_ns);

private:
    struct State;
    DutReply boot_from_flash(const QString &cause);  // lock_ held
    std::unique_ptr<State> st_;
    DutSimulator &sim_;
    mutable std::mutex lock_;
};

// The boot loader of a simulator (created with the simulator's command families).
SimBootLoader &sim_boot_loader(DutSimulator &sim);
