// Restarting the chip into its firmware after a flash download (see chip_reset.h).
#include "download/chip_reset.h"

#include "download/boot_protocol.h"
#include "link/byte_transport.h"

#include <QElapsedTimer>
#include <QThread>

namespace chip_reset {

using namespace boot_protocol;

namespace {
constexpr int kResetHoldMs = 100;  // as long as the download's own reset pulse
constexpr int kRunAnswerMs = 500;  // the ROM answers a request at once
constexpr int kRunTries = 2;

bool pulse_reset_line(serial_link::ByteTransport &port)
{
    // DTR low keeps the boot strap released, so the chip boots from flash when RTS lets go.
    const bool held = port.set_dtr(false) && port.set_rts(true);
    if (!held) return false;
    QThread::msleep(kResetHoldMs);
    return port.set_rts(false);
}

// True when the boot ROM acknowledged the request to run the firmware in flash.
bool ask_rom_to_run(serial_link::ByteTransport &port, QString *why)
{
    QByteArray run_flag;
    put_u32(run_flag, 1);
    port.discard_input();
    for (int attempt = 0; attempt < kRunTries; ++attempt) {
        const quint16 tag = quint16(0x5200 + attempt);
        const QByteArray f = frame(request_body(OP_FLASH_END, tag, run_flag));
        if (!port.write(f) || (port.bytes_to_write() > 0 && !port.wait_for_bytes_written(kRunAnswerMs))) {
            *why = QStringLiteral("cannot write to the port: %1").arg(port.error_string());
            return false;
        }
        FrameDecoder decoder;
        bool answered = false, ok = false;
        QElapsedTimer t;
        t.start();
        while (!answered && t.elapsed() < kRunAnswerMs) {
            if (!port.wait_for_ready_read(int(kRunAnswerMs - t.elapsed())) && port.bytes_available() == 0) break;
            decoder.feed(port.read_all(), [&](const QByteArray &body, int) {
                Packet p;
                if (!parse_body(body, &p) || p.request || p.op != OP_FLASH_END || p.tag != tag) return;
                answered = true;
                ok = p.status == ST_OK;
            });
        }
        if (ok) return true;
        *why = answered ? QStringLiteral("the boot ROM refused to run it")
                        : QStringLiteral("no answer from the boot ROM");
    }
    return false;
}
}  // namespace

Outcome restart_into_firmware(const QString &port_name, const QString &before)
{
    Q_UNUSED(before)  // both wirings read RTS with DTR low as a plain reset
    Outcome out;
    const std::unique_ptr<serial_link::ByteTransport> transport = serial_link::make_transport(port_name, 115200);
    serial_link::ByteTransport &port = *transport;
    if (!port.open()) {
        out.line = QStringLiteral(
                       "Reset or power-cycle the DUT to start the new firmware (%1 could not be opened: %2).")
                       .arg(port_name, port.error_string());
        return out;
    }
    if (pulse_reset_line(port)) {
        out.way = Way::reset_line;
        out.line =
            QStringLiteral("The DUT was restarted through the reset line of %1 and runs its new firmware.")
                .arg(port_name);
    } else {
        QString why;
        if (ask_rom_to_run(port, &why)) {
            out.way = Way::run_request;
            out.line =
                QStringLiteral("%1 has no reset line: the DUT's boot ROM was told to start the new firmware.")
                    .arg(port_name);
        } else {
            out.line =
                QStringLiteral(
                    "Reset or power-cycle the DUT to start the new firmware (%1 has no reset line, %2).")
                    .arg(port_name, why);
        }
    }
    port.close();
    return out;
}

}  // namespace chip_reset
