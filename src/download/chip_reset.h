// chip_reset: starts the firmware a flash download has just written.
//
// A flash download ends with the chip still in its boot ROM (the loader does not leave it), so
// the new firmware does not run and the DUT answers nothing until it is restarted. After a
// successful flash load the front ends call restart_into_firmware on the same port:
//   1. where the port has modem lines, it pulses the reset line (RTS, with DTR, the boot strap,
//      released) - the wiring the download itself uses to enter the ROM - and the chip boots
//      from flash;
//   2. where it has none (a pseudo-terminal, a bridge without those lines), it asks the boot ROM,
//      which is still listening, to leave the loader and run the firmware in flash (FLASH_END
//      with its run flag, PROTOCOL.md);
//   3. when neither is possible, the outcome's line tells the user to reset or power-cycle the
//      DUT.
// After 1 or 2 it keeps the port until the firmware has printed its ready line (the last line of
// its boot text), so that what the caller sends next meets a listening firmware and its answer
// is not a boot line. Both waits are bounded generously (kRomAnswerMs, kFirmwareReadyMs): a
// busy host may be slow to read what the chip said at once, and the bounds only cost time when
// nothing comes. A firmware that never says it is ready (not our RF test firmware) still counts
// as restarted; the line says it has not answered.
// The outcome carries the one line the front end prints either way. GUI-free, prints nothing.
#pragma once

#include <QString>

namespace chip_reset {

// The last line of the RF test firmware's boot text.
constexpr char kFirmwareReadyLine[] = "rf test mode ready";
// How long the boot ROM is given to acknowledge the request to run the firmware (the loader's
// own bound for any answer), and the firmware to print its ready line after the restart.
constexpr int kRomAnswerMs = 3000;
constexpr int kFirmwareReadyMs = 5000;

enum class Way {
    reset_line,   // the reset line was pulsed
    run_request,  // the boot ROM acknowledged the request to run the firmware
    none,         // the user has to reset the DUT
};

struct Outcome {
    Way way = Way::none;
    bool ready = false;  // the firmware printed its ready line within kFirmwareReadyMs
    QString line;        // what to tell the user, one line
    bool restarted() const { return way != Way::none; }
};

// `port_name` must be free (the download has closed it). `before` is the download's reset mode
// ("default_reset" or "usb_reset"); both read a pulse on RTS with DTR low as a plain reset.
Outcome restart_into_firmware(const QString &port_name,
                              const QString &before = QStringLiteral("default_reset"));

}  // namespace chip_reset
