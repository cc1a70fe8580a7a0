// rfc2217: the Telnet COM-PORT-OPTION layer spoken to a network serial server, as a pure unit:
// bytes in, bytes out and events, no sockets and no clocks, so that it can be checked against
// byte sequences written by hand.
//
// The client side only: it offers COM-PORT-OPTION and BINARY both ways, answers the server's
// option negotiation (agreeing to what it knows, refusing the rest, never answering a reply that
// changes nothing, so two ends cannot loop), doubles 0xFF in data it sends and undoubles it in
// what it receives, and turns the server's answers to its COM-PORT requests into events.
// Notifications the server may send unasked (line state, modem state, flow control) are
// swallowed. A subnegotiation may be split over any number of reads.
#pragma once

#include <QByteArray>
#include <QVector>

#include <array>

namespace rfc2217 {

// Telnet commands and options.
constexpr quint8 kSe = 240, kNop = 241, kSb = 250, kWill = 251, kWont = 252, kDo = 253, kDont = 254,
                 kIac = 255;
constexpr quint8 kOptBinary = 0, kOptEcho = 1, kOptSga = 3, kOptComPort = 44;

// COM-PORT-OPTION commands, client to server; the server answers with the same code + 100.
constexpr quint8 kSetBaudRate = 1, kSetDataSize = 2, kSetParity = 3, kSetStopSize = 4, kSetControl = 5,
                 kNotifyLineState = 6, kNotifyModemState = 7, kFlowControlSuspend = 8, kFlowControlResume = 9,
                 kSetLineStateMask = 10, kSetModemStateMask = 11, kPurgeData = 12;
constexpr quint8 kServerOffset = 100;

// Values of SET-PARITY, SET-STOPSIZE, SET-CONTROL and PURGE-DATA used here.
constexpr quint8 kParityNone = 1;
constexpr quint8 kStopOne = 1;
constexpr quint8 kControlNoFlow = 1, kControlDtrOn = 8, kControlDtrOff = 9, kControlRtsOn = 11,
                 kControlRtsOff = 12;
constexpr quint8 kPurgeReceive = 1, kPurgeTransmit = 2, kPurgeBoth = 3;

// A subnegotiation longer than this is not a COM-PORT answer; it is dropped unread.
constexpr int kMaxSubnegotiation = 64;

struct Event {
    enum Type {
        ComPortAccepted,  // the server does COM-PORT-OPTION: requests may follow
        ComPortRefused,   // the server will not do COM-PORT-OPTION
        Answer,           // the server answered a request: `command` (client code), `value`
    };
    Type type;
    quint8 command = 0;
    quint32 value = 0;  // SET-BAUDRATE: the rate; the one-byte requests: their byte
};

class Codec {
public:
    // What one read gave: the serial data in it, what must be written back to the server (answers
    // to its negotiation) and the events.
    struct Output {
        QByteArray data;
        QByteArray reply;
        QVector<Event> events;
    };

    // The opening offers: WILL COM-PORT-OPTION, WILL BINARY, DO BINARY.
    QByteArray start();
    // Serial data as it goes on the wire: 0xFF doubled; a CR not followed by LF becomes CR NUL
    // while the server has not agreed to receive binary.
    QByteArray encode(const QByteArray &data) const;
    Output feed(const QByteArray &bytes);

    // COM-PORT requests, ready to write.
    static QByteArray set_baud_rate(quint32 baud);
    static QByteArray set_data_size(quint8 bits);
    static QByteArray set_parity(quint8 parity);
    static QByteArray set_stop_size(quint8 stop);
    static QByteArray set_control(quint8 value);
    static QByteArray purge_data(quint8 which);

    bool com_port_accepted() const { return us_[kOptComPort]; }
    bool com_port_refused() const { return com_port_refused_; }
    // Whether the server sends, and receives, binary (no CR NUL).
    bool server_sends_binary() const { return him_[kOptBinary]; }
    bool server_takes_binary() const { return us_[kOptBinary]; }

private:
    enum class State { Data, Iac, Verb, Sb, SbIac };
    void negotiate(quint8 verb, quint8 opt, Output &out);
    void subnegotiation(Output &out);

    State state_ = State::Data;
    quint8 verb_ = 0;
    bool cr_pending_ = false;  // a CR came while the server did not send binary: a NUL after it goes
    bool sb_overflow_ = false;
    QByteArray sb_;
    // Option states, ours (WILL) and the server's (DO on our side); requested_ marks offers we
    // made and have no answer to yet.
    std::array<bool, 256> us_{};
    std::array<bool, 256> him_{};
    std::array<bool, 256> us_requested_{};
    std::array<bool, 256> him_requested_{};
    bool com_port_refused_ = false;
};

}  // namespace rfc2217
