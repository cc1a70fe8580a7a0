// Wi-Fi, register and memory commands of the simulated test firmware.
//
// One 32-bit word store backs "rd"/"wr"/"gb"/"slv_rd"/"slv_wr" and "RdMem"/"mwr" (words are
// little-endian in memory; a word lives at its 4-byte aligned address). Unwritten words read 0.
//
// Noise measurement: the control register 0x6001c018 starts a measurement when bit 25 has
// been pulsed (set, then cleared) and bit 23 is then set; the done bit 24 rises on the
// second read after that and falls when bit 23 is cleared. The result register 0x6001c050
// holds a raw reading of 0x390 (-28.0 dB) until something else is written there.
#include "dut_sim/dut_simulator.h"
#include "dut_sim/sim_identity.h"

#include <QRegularExpression>

#include <map>
#include <mutex>

namespace {

constexpr quint32 kNoiseCtrl = 0x6001C018;
constexpr quint32 kNoiseResult = 0x6001C050;
constexpr quint32 kBit23 = 1u << 23, kBit24 = 1u << 24, kBit25 = 1u << 25;

struct WifiSimState {
    std::map<quint32, quint32> words;
    bool pulsed = false;        // bit 25 went 1 then 0 since the last measurement
    int reads_until_done = -1;  // >0: reads of the control register left before bit 24 rises
    bool initialised = false;
};

// The station address "tav_origin_mac" answers. A state of its own: it is set from other threads
// (sim_set_mac), which must not meet the word store's first-use set-up.
struct SimIdentity {
    std::mutex lock;
    QString mac = QString::fromLatin1(kSimDefaultMac);
};

bool parse_u32(const QString &text, quint32 &out)
{
    bool ok = false;
    const qulonglong v = text.toULongLong(&ok, 0);
    if (!ok || v > 0xFFFFFFFFull) return false;
    out = static_cast<quint32>(v);
    return true;
}

QString hex(quint32 v) { return QStringLiteral("0x") + QString::number(v, 16); }

WifiSimState &state(DutSimulator &sim)
{
    auto &st = sim.family_state<WifiSimState>("wifi");
    if (!st.initialised) {
        st.words[kNoiseResult] = 0x390;
        st.initialised = true;
    }
    return st;
}

quint32 read_word(WifiSimState &st, quint32 addr)
{
    addr &= ~3u;
    if (addr == kNoiseCtrl && st.reads_until_done > 0) {
        if (--st.reads_until_done == 0) st.words[addr] |= kBit24;
    }
    auto it = st.words.find(addr);
    return it == st.words.end() ? 0 : it->second;
}

void write_word(WifiSimState &st, quint32 addr, quint32 value)
{
    addr &= ~3u;
    if (addr == kNoiseCtrl) {
        const quint32 old = st.words[addr];
        if ((old & kBit25) && !(value & kBit25)) st.pulsed = true;
        if (!(value & kBit23)) {
            value &= ~kBit24;
            st.reads_until_done = -1;
        } else if (!(old & kBit23) && st.pulsed) {
            st.pulsed = false;
            st.reads_until_done = 2;
        }
        // Bit 24 belongs to the hardware: writes keep whatever it shows.
        value = (value & ~kBit24) | (old & kBit24 & ((value & kBit23) ? ~0u : 0u));
    }
    st.words[addr] = value;
}

}  // namespace

void register_wifi_commands(DutSimulator &sim)
{
    auto rd = [&sim](const QString &, const QStringList &words, DutReply &reply) {
        quint32 addr = 0;
        if (words.size() != 2 || !parse_u32(words[1], addr)) {
            reply.line(QStringLiteral("Error!"));
            return;
        }
        reply.line(hex(read_word(state(sim), addr)));
    };
    auto wr = [&sim](const QString &, const QStringList &words, DutReply &reply) {
        quint32 addr = 0, value = 0;
        if (words.size() != 3 || !parse_u32(words[1], addr) || !parse_u32(words[2], value)) {
            reply.line(QStringLiteral("Error!"));
            return;
        }
        write_word(state(sim), addr, value);
        reply.line(QStringLiteral("OK"));
    };
    sim.add_handler(QStringLiteral("rd"), rd);
    sim.add_handler(QStringLiteral("slv_rd"), rd);
    sim.add_handler(QStringLiteral("wr"), wr);
    sim.add_handler(QStringLiteral("slv_wr"), wr);

    // "gb ADDR HIGH LOW": the field, in hexadecimal.
    sim.add_handler(QStringLiteral("gb"), [&sim](const QString &, const QStringList &words, DutReply &reply) {
        quint32 addr = 0;
        bool okh = false, okl = false;
        const int hi = words.value(2).toInt(&okh), lo = words.value(3).toInt(&okl);
        if (words.size() != 4 || !parse_u32(words[1], addr) || !okh || !okl || lo < 0 || hi > 31 || lo > hi) {
            reply.line(QStringLiteral("Error!"));
            return;
        }
        const quint64 mask = (quint64(1) << (hi + 1)) - (quint64(1) << lo);
        reply.line(hex(static_cast<quint32>((read_word(state(sim), addr) & mask) >> lo)));
    });

    // "RdMem ADDR LEN": ceil(LEN/4) words from ADDR, blank-separated, 8 hex digits each.
    sim.add_handler(
        QStringLiteral("RdMem"), [&sim](const QString &, const QStringList &words, DutReply &reply) {
            quint32 addr = 0, len = 0;
            if (words.size() != 3 || !parse_u32(words[1], addr) || !parse_u32(words[2], len) || len > 4096) {
                reply.line(QStringLiteral("Error!"));
                return;
            }
            auto &st = state(sim);
            QStringList out;
            for (quint32 k = 0; k < (len + 3) / 4; ++k)
                out << QStringLiteral("%1").arg(read_word(st, addr + 4 * k), 8, 16, QLatin1Char('0'));
            reply.line(out.join(QLatin1Char(' ')));
        });

    // "mwr ADDR COUNT W0 W1 ...": COUNT words from ADDR.
    sim.add_handler(QStringLiteral("mwr"),
                    [&sim](const QString &, const QStringList &words, DutReply &reply) {
                        quint32 addr = 0, count = 0;
                        if (words.size() < 3 || !parse_u32(words[1], addr) || !parse_u32(words[2], count) ||
                            words.size() != int(3 + count)) {
                            reply.line(QStringLiteral("Error!"));
                            return;
                        }
                        auto &st = state(sim);
                        for (quint32 k = 0; k < count; ++k) {
                            quint32 w = 0;
                            if (!parse_u32(words[int(3 + k)], w)) {
                                reply.line(QStringLiteral("Error!"));
                                return;
                            }
                            write_word(st, addr + 4 * k, w);
                        }
                        reply.line(QStringLiteral("OK"));
                    });

    sim.add_handler(QStringLiteral("tav_origin_mac"),
                    [&sim](const QString &, const QStringList &, DutReply &reply) {
                        reply.line(QStringLiteral("tav_origin_mac:") + sim_mac(sim));
                    });
}

bool sim_set_mac(DutSimulator &sim, const QString &mac)
{
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{2}(:[0-9a-f]{2}){5}$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (!form.match(mac).hasMatch()) return false;
    SimIdentity &id = sim.family_state<SimIdentity>("identity");
    std::lock_guard<std::mutex> g(id.lock);
    id.mac = mac.toLower();
    return true;
}

QString sim_mac(DutSimulator &sim)
{
    SimIdentity &id = sim.family_state<SimIdentity>("identity");
    std::lock_guard<std::mutex> g(id.lock);
    return id.mac;
}

QString sim_mac_for_instance(int n)
{
    const QString base = QString::fromLatin1(kSimDefaultMac);
    const int last = (base.right(2).toInt(nullptr, 16) + n) & 0xFF;
    return base.left(base.size() - 2) + QStringLiteral("%1").arg(last, 2, 16, QLatin1Char('0'));
}
