/*
 * Speaks the client side of Telnet with COM-PORT-OPTION as a state machine over single bytes,
 * while the caller does the reading and writing. feed() separates serial data from commands and
 * passes option requests to negotiate() and finished subnegotiations to subnegotiation(); both add
 * to the Output that feed() returns. The option states that negotiate() keeps also decide how
 * encode() and feed() treat a CR. Parser state lives in the Codec between calls, so one object
 * serves one connection, and start() opens the negotiation.
 */
#include "link/rfc2217.h"

namespace rfc2217 {

namespace {
QByteArray command(quint8 verb, quint8 opt)
{
    QByteArray b;
    b += char(kIac);
    b += char(verb);
    b += char(opt);
    return b;
}

// IAC SB COM-PORT-OPTION <code> <value, 0xFF doubled> IAC SE
QByteArray request(quint8 code, const QByteArray &value)
{
    QByteArray b;
    b += char(kIac);
    b += char(kSb);
    b += char(kOptComPort);
    b += char(code);
    // A single 0xFF in the value would be read at the other end as the start of a command and
    // break the subnegotiation.
    for (char c : value) {
        b += c;
        if (quint8(c) == kIac) b += c;
    }
    b += char(kIac);
    b += char(kSe);
    return b;
}

QByteArray one_byte(quint8 v) { return QByteArray(1, char(v)); }

// Options we agree to: for us (the server asks DO) and for the server (it offers WILL).
bool we_do(quint8 opt) { return opt == kOptBinary || opt == kOptComPort || opt == kOptSga; }
// COM-PORT-OPTION is absent here because the client is the side that offers it; a server's own
// WILL for it is answered with DONT.
bool server_may(quint8 opt) { return opt == kOptBinary || opt == kOptSga; }
}  // namespace

QByteArray Codec::start()
{
    // These marks let negotiate() see the server's DO or WILL as the answer to our offer; without
    // them it would send each agreement a second time.
    us_requested_[kOptComPort] = true;
    us_requested_[kOptBinary] = true;
    him_requested_[kOptBinary] = true;
    return command(kWill, kOptComPort) + command(kWill, kOptBinary) + command(kDo, kOptBinary);
}

QByteArray Codec::encode(const QByteArray &data) const
{
    QByteArray out;
    out.reserve(data.size() + data.size() / 16 + 4);
    const bool binary = us_[kOptBinary];
    for (int i = 0; i < data.size(); ++i) {
        const char c = data[i];
        out += c;
        if (quint8(c) == kIac) {
            out += c;
        } else if (c == '\r' && !binary && (i + 1 >= data.size() || data[i + 1] != '\n')) {
            // A CR at the end of `data` counts as bare, because encode() keeps nothing between
            // calls and cannot see what follows.
            out += '\0';
        }
    }
    return out;
}

Codec::Output Codec::feed(const QByteArray &bytes)
{
    Output out;
    out.data.reserve(bytes.size());
    for (char ch : bytes) {
        const quint8 c = quint8(ch);
        switch (state_) {
        case State::Data:
            if (c == kIac) {
                state_ = State::Iac;
                break;
            }
            // The flag outlives the call, so a NUL that opens the next read is still dropped.
            // Other bytes pass as data, which leaves CR LF unchanged.
            if (cr_pending_) {
                cr_pending_ = false;
                if (c == 0) break;  // NVT CR NUL is a bare CR
            }
            out.data += ch;
            if (c == '\r' && !him_[kOptBinary]) cr_pending_ = true;
            break;
        case State::Iac:
            if (c == kIac) {
                out.data += ch;
                // The doubled 0xFF is a data byte, so a CR before it is complete and a NUL after
                // it must be kept.
                cr_pending_ = false;
                state_ = State::Data;
            } else if (c == kWill || c == kWont || c == kDo || c == kDont) {
                verb_ = c;
                state_ = State::Verb;
            } else if (c == kSb) {
                sb_.clear();
                sb_overflow_ = false;
                state_ = State::Sb;
            } else {
                state_ = State::Data;  // NOP, GA, DM, a stray SE: nothing for the serial data
            }
            break;
        case State::Verb:
            negotiate(verb_, c, out);
            state_ = State::Data;
            break;
        case State::Sb:
            if (c == kIac) {
                state_ = State::SbIac;
            } else if (sb_.size() < kMaxSubnegotiation) {
                sb_ += ch;
            } else {
                // Reading goes on to IAC SE so that the rest does not spill into the serial data;
                // the flag then has the whole subnegotiation dropped instead of a shortened one
                // being acted on.
                sb_overflow_ = true;
            }
            break;
        case State::SbIac:
            if (c == kSe) {
                if (!sb_overflow_) subnegotiation(out);
                sb_.clear();
                state_ = State::Data;
            } else if (c == kIac) {
                if (sb_.size() < kMaxSubnegotiation)
                    sb_ += ch;
                else
                    sb_overflow_ = true;
                state_ = State::Sb;
            } else {
                // IAC and anything but SE or IAC inside a subnegotiation: the server broke off.
                // Drop it and read the byte as a command of its own.
                sb_.clear();
                state_ = State::Iac;
                // state_ must be Iac before this nested call. The byte is neither IAC nor SE here,
                // so the call handles it as a command and cannot nest again.
                const QByteArray rest(1, ch);
                Output more = feed(rest);
                out.data += more.data;
                out.reply += more.reply;
                out.events += more.events;
            }
            break;
        }
    }
    return out;
}

void Codec::negotiate(quint8 verb, quint8 opt, Output &out)
{
    // RFC 1143 in short: a request that changes an option's state is answered once; one that
    // confirms the state it is in (or answers our own request) is not answered at all.
    switch (verb) {
    case kDo:
        if (us_[opt]) break;
        if (we_do(opt)) {
            // A DO that follows start() answers our own WILL and needs no reply; one the server
            // sends unasked, as for SGA, gets its WILL here.
            if (!us_requested_[opt]) out.reply += command(kWill, opt);
            us_requested_[opt] = false;
            us_[opt] = true;
            if (opt == kOptComPort) {
                com_port_refused_ = false;
                out.events.append(Event{Event::ComPortAccepted});
            }
        } else {
            // A refusal changes no state, so a repeated DO for such an option is refused again.
            out.reply += command(kWont, opt);
        }
        break;
    case kDont:
        if (us_[opt]) {
            us_[opt] = false;
            out.reply += command(kWont, opt);
        }
        us_requested_[opt] = false;
        // The event is given once per refusal, also when the option had been accepted before. A
        // later DO clears the flag, so a new DONT is reported again.
        if (opt == kOptComPort && !com_port_refused_) {
            com_port_refused_ = true;
            out.events.append(Event{Event::ComPortRefused});
        }
        break;
    case kWill:
        if (him_[opt]) break;
        if (server_may(opt)) {
            if (!him_requested_[opt]) out.reply += command(kDo, opt);
            him_requested_[opt] = false;
            him_[opt] = true;
        } else {
            out.reply += command(kDont, opt);
        }
        break;
    case kWont:
        // Only a WONT that ends an option in use is confirmed; one that turns down our offer just
        // clears the mark below.
        if (him_[opt]) {
            him_[opt] = false;
            out.reply += command(kDont, opt);
        }
        him_requested_[opt] = false;
        break;
    default: break;
    }
}

void Codec::subnegotiation(Output &out)
{
    // sb_ holds the option, the code and then the value, with doubled 0xFF already undone by
    // feed().
    if (sb_.size() < 2 || quint8(sb_[0]) != kOptComPort) return;
    const quint8 code = quint8(sb_[1]);
    // Code 101 answers client code 1, SET-BAUDRATE. Lower codes must stop here, since the
    // subtraction would wrap in quint8 for those below 100.
    if (code <= kServerOffset) return;
    const quint8 client_code = quint8(code - kServerOffset);
    const QByteArray value = sb_.mid(2);
    switch (client_code) {
    case kSetBaudRate: {
        // A value of the wrong length gives no event, so a request may stay without an Answer even
        // though the server replied.
        if (value.size() != 4) return;
        quint32 v = 0;
        for (char c : value) v = (v << 8) | quint8(c);
        out.events.append(Event{Event::Answer, client_code, v});
        return;
    }
    case kSetDataSize:
    case kSetParity:
    case kSetStopSize:
    case kSetControl:
    case kPurgeData:
        if (value.size() != 1) return;
        out.events.append(Event{Event::Answer, client_code, quint8(value[0])});
        return;
    default: return;  // notifications and masks the server sends on its own: not ours to act on
    }
}

// The rate goes out as four bytes, highest first: 115200 is 0x0001C200 and is sent as 00 01 C2 00.
// subnegotiation() puts the answer together in the same order.
QByteArray Codec::set_baud_rate(quint32 baud)
{
    QByteArray v;
    v += char((baud >> 24) & 0xFF);
    v += char((baud >> 16) & 0xFF);
    v += char((baud >> 8) & 0xFF);
    v += char(baud & 0xFF);
    return request(kSetBaudRate, v);
}

QByteArray Codec::set_data_size(quint8 bits) { return request(kSetDataSize, one_byte(bits)); }
QByteArray Codec::set_parity(quint8 parity) { return request(kSetParity, one_byte(parity)); }
QByteArray Codec::set_stop_size(quint8 stop) { return request(kSetStopSize, one_byte(stop)); }
QByteArray Codec::set_control(quint8 value) { return request(kSetControl, one_byte(value)); }
QByteArray Codec::purge_data(quint8 which) { return request(kPurgeData, one_byte(which)); }

}  // namespace rfc2217
