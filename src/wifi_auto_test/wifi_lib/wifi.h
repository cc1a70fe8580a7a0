// wifi: builds the RF test firmware's Wi-Fi command lines from typed arguments, sends them
// through the command channel and parses the answers. One source file per command family.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>
#include <stdexcept>
#include <utility>

class chn;
class mem;
class userlog;

class wifi {
public:
    // `chn`, `mem` and `log` are not owned; they live as long as the serial connection.
    wifi(chn *chn_, mem *mem_, userlog *log_);

    chn *chn_ = nullptr;   // the command channel ("chn")
    mem *mem_ = nullptr;   // register and memory access ("mem")
    userlog *log = nullptr;

    // ---- TX/RX/tone/stop commands (wifi_txrx.cpp) -------------------------------------
    // BEGIN family: txrx

    // END family: txrx

    // ---- RX statistics accessors and noise check (wifi_rxstat.cpp) --------------------
    // BEGIN family: rxstat

    // END family: rxstat

    // ---- Duty-cycle packet timing (wifi_duty.cpp) ---------------------------------------
    // BEGIN family: duty

    // END family: duty

    // ---- Certification limit, init-parameter and flash-read commands (wifi_cert.cpp) ----
    // BEGIN family: cert

    // END family: cert

    // ---- Calibration, efuse and power-index commands (wifi_cal.cpp) ---------------------
    // BEGIN family: cal

    // END family: cal

    // ---- Multi-band, chain-select and 11ax commands (wifi_band.cpp) ---------------------
    // BEGIN family: band

    // END family: band

    // ---- Network commands for adaptivity (wifi_net.cpp) ---------------------------------
    // BEGIN family: net

    // END family: net

    // ---- Reference receiver commands (wifi_rtl.cpp) -------------------------------------
    // BEGIN family: rtl

    // END family: rtl

private:
    // Shared sending helper used by every family: see wifi_send.cpp.
    // BEGIN helpers

    // END helpers
};
