// resource: where an instrument is, written as test engineers write it for VISA.
//
//   TCPIP::<host>::<port>::SOCKET    raw SCPI over TCP (LXI instruments listen on 5025)
//   ASRL<device>::INSTR              a serial line: ASRL/dev/ttyUSB0::INSTR (a bare number N
//                                    names /dev/ttyS<N-1>, as VISA counts COM ports from 1)
//   /dev/usbtmc<N>                   a USB instrument through the Linux USBTMC driver
//
// Words are matched without regard to case ("tcpip::..::socket" is the same resource). An
// instrument used often gets a name in the station's network port file, under [instruments]:
// "tester1 = TCPIP::10.0.0.7::5025::SOCKET" (names are read lower-cased, like the port names).
#pragma once

#include <QString>

namespace instrument {

struct Resource {
    enum class Kind { Tcp, Serial, Usbtmc };
    Kind kind = Kind::Tcp;
    QString host;      // Tcp
    quint16 port = 0;  // Tcp
    QString device;    // Serial, Usbtmc: the device file
    QString text;      // as written
};

// Parses a resource string; false with the reason in `why` when it is none of the forms above.
bool parse_resource(const QString &text, Resource *out, QString *why);

// True when `text` has the shape of a resource string (and so is not a configured name).
bool looks_like_resource(const QString &text);

// The station's file that names network ports and instruments, and its instruments' section.
inline constexpr const char kInstrumentsSection[] = "instruments";

// `name_or_resource` as a resource: itself when it looks like one, else the resource configured
// for that name in `config_file` (section [instruments]). False with the reason otherwise (no such
// name, the file cannot be read, the configured text is no resource).
bool resolve_resource(const QString &name_or_resource, const QString &config_file, Resource *out,
                      QString *why);

}  // namespace instrument
