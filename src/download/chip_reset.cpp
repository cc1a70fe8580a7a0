// Restarting the chip into its firmware after a flash download (see chip_reset.h).
#include "download/chip_reset.h"

#include "download/boot_protocol.h"
#include "link/byte_transport.h"

#include <QElapsedTimer>
#include <QList>
#include <QThread>

namespace chip_reset {

using namespace boot_protocol;

namespace {
constexpr int kResetHoldMs = 100;  // as long as the download's own reset pulse
constexpr int kRunTries = 2;
// What is kept of the boot text while looking for the ready line.
constexpr int kMaxHeard = 64 * 1024;

bool pulse_reset_line(serial_link::ByteTransport &port)
{
    // DTR low keeps the boot strap released, so the chip boots from flash when RTS lets go.
    const bool held = port.set_dtr(false) && port.set_rts(true);
    if (!held) return false;
    QThread::msleep(kResetHoldMs);
    return port.set_rts(false);
}

// True when the boot ROM acknowledged the request to run the firmware in flash; `after` gets
// what the port said behind the acknowledgement (the start of the boot text).
bool ask_rom_to_run(serial_link::ByteTransport &port, QByteArray *after, QString *why)
{
    QByteArray run_flag;
    put_u32(run_flag, 1);
    FrameDecoder decoder;
    // An answer to an earlier request that only comes during a later one still counts: the ROM
    // has left the loader by then and will not answer the later one.
    QList<quint16> asked;
    bool answered = false, ok = false;
    for (int attempt = 0; attempt < kRunTries && !answered; ++attempt) {
        const quint16 tag = quint16(0x5200 + attempt);
        asked << tag;
        const QByteArray f = frame(request_body(OP_FLASH_END, tag, run_flag));
        if (!port.write(f) || (port.bytes_to_write() > 0 && !port.wait_for_bytes_written(kRomAnswerMs))) {
            *why = QStringLiteral("cannot write to the port: %1").arg(port.error_string());
            return false;
        }
        QElapsedTimer t;
        t.start();
        while (!answered && t.elapsed() < kRomAnswerMs) {
            if (!port.wait_for_ready_read(int(kRomAnswerMs - t.elapsed())) && port.bytes_available() == 0)
                break;
            const QByteArray bytes = port.read_all();
            decoder.feed(bytes, [&](const QByteArray &body, int end) {
                Packet p;
                if (answered || !parse_body(body, &p) || p.request || p.op != OP_FLASH_END ||
                    !asked.contains(p.tag))
                    return;
                answered = true;
                ok = p.status == ST_OK;
                *after = bytes.mid(end + 1);
            });
        }
    }
    if (!ok)
        *why = answered ? QStringLiteral("the boot ROM refused to run it")
                        : QStringLiteral("no answer from the boot ROM");
    return ok;
}

// Reads until the started firmware has printed its ready line (with its line end), at most
// kFirmwareReadyMs. `heard` is what was already read after the restart.
bool wait_for_ready_line(serial_link::ByteTransport &port, QByteArray heard)
{
    const QByteArray ready(kFirmwareReadyLine);
    QElapsedTimer t;
    t.start();
    for (;;) {
        const int at = heard.indexOf(ready);
        if (at >= 0 && heard.indexOf('\n', at + ready.size()) >= 0) return true;
        const qint64 left = kFirmwareReadyMs - t.elapsed();
        if (left <= 0) return false;
        if (!port.wait_for_ready_read(int(left)) && port.bytes_available() == 0) return false;
        // Nothing complete so far: its last bytes may be the start of the ready line.
        if (heard.size() > kMaxHeard) heard = heard.right(ready.size());
        heard += port.read_all();
    }
}
}  // namespace

Outcome restart_into_firmware(const QString &port_name, const QString &before)
{
    Q_UNUSED(before)  // both wirings read RTS with DTR low as a plain reset
    Outcome out;
    const std::unique_ptr<serial_link::ByteTransport> transport =
        serial_link::make_transport(port_name, 115200);
    serial_link::ByteTransport &port = *transport;
    if (!port.open()) {
        out.line = QStringLiteral(
                       "Reset or power-cycle the DUT to start the new firmware (%1 could not be opened: %2).")
                       .arg(port_name, port.error_string());
        return out;
    }
    const QString not_ready =
        QStringLiteral("has not said it is ready within %1 s").arg(kFirmwareReadyMs / 1000);
    port.discard_input();
    if (pulse_reset_line(port)) {
        out.way = Way::reset_line;
        out.ready = wait_for_ready_line(port, QByteArray());
        out.line =
            out.ready
                ? QStringLiteral(
                      "The DUT was restarted through the reset line of %1 and runs its new firmware.")
                      .arg(port_name)
                : QStringLiteral("The DUT was restarted through the reset line of %1; its new firmware %2.")
                      .arg(port_name, not_ready);
    } else {
        QString why;
        QByteArray after;
        if (ask_rom_to_run(port, &after, &why)) {
            out.way = Way::run_request;
            out.ready = wait_for_ready_line(port, after);
            out.line =
                QStringLiteral("%1 has no reset line: the DUT's boot ROM was told to start the new firmware")
                    .arg(port_name) +
                (out.ready ? QStringLiteral(".") : QStringLiteral(", which %1.").arg(not_ready));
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
