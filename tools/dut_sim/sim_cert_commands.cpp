// Certification, calibration, band and reference-receiver answers of the simulated firmware:
// PHY init parameters ("init_para_chg"), flash reads in both answer formats, band flag,
// temperature, Bluetooth power correction, the init-data dump, the 11ax/band set-up commands
// and the "iwpriv" shell of a reference receiver.
#include "dut_sim/dut_simulator.h"
#include "dut_sim/sim_flash.h"

#include <QMap>

#include <map>

// Content of the simulated flash: a fixed pattern, so a reader can check every byte.
quint8 sim_cert_flash_byte(qint64 addr)
{
    const quint64 a = static_cast<quint64>(addr);
    return static_cast<quint8>((a * 31u + (a >> 8) * 7u + 0x5au) & 0xffu);
}

// Power-on value of PHY init parameter `index`.
int sim_cert_init_param(int index) { return (index * 37 + 0x1b) & 0xff; }

namespace {

struct CertState {
    std::map<int, int> params;  // written PHY init parameters
    SimRfInitSel rf_init_sel;
    int band_5g = 0;
    int phy_ok = 1000;
    int phy_crc = 3;
};

CertState &state(DutSimulator &sim) { return sim.family_state<CertState>("cert"); }

// A number as the console writes it: decimal, or hexadecimal with "0x".
bool number(const QString &text, qint64 &out)
{
    bool ok = false;
    out = text.toLongLong(&ok, 0);
    return ok;
}

QString hex_bytes(DutSimulator &sim, qint64 addr, qint64 len)
{
    QString out;
    out.reserve(int(len) * 3);
    for (qint64 i = 0; i < len; ++i) {
        if (i) out += QLatin1Char(' ');
        out += QStringLiteral("%1").arg(sim_flash_byte(sim, addr + i), 2, 16, QLatin1Char('0'));
    }
    return out;
}

// Commands that only configure the PHY: answer "OK" with the right argument count.
void add_setter(DutSimulator &sim, const QString &word, int nargs)
{
    sim.add_handler(word, [word, nargs](const QString &, const QStringList &words, DutReply &reply) {
        if (words.size() - 1 != nargs)
            reply.line(QStringLiteral("%1: need %2 arguments").arg(word).arg(nargs));
        else
            reply.line(QStringLiteral("OK"));
    });
}

}  // namespace

std::map<int, int> sim_written_params(DutSimulator &sim) { return state(sim).params; }

void sim_clear_params(DutSimulator &sim) { state(sim).params.clear(); }

SimRfInitSel sim_rf_init_sel(DutSimulator &sim) { return state(sim).rf_init_sel; }

void register_cert_commands(DutSimulator &sim)
{
    // "init_para_chg WR INDEX DATA": read (0) or write (1) one PHY init parameter; the answer
    // carries the value after a single "=".
    sim.add_handler(
        QStringLiteral("init_para_chg"), [&sim](const QString &, const QStringList &words, DutReply &reply) {
            qint64 wr = 0, index = 0, data = 0;
            if (words.size() != 4 || !number(words[1], wr) || !number(words[2], index) ||
                !number(words[3], data) || index < 0 || index > 1023) {
                reply.line(QStringLiteral("init_para_chg: bad arguments"));
                return;
            }
            CertState &st = state(sim);
            if (wr == 1) st.params[int(index)] = int(data & 0xffff);
            const auto it = st.params.find(int(index));
            const int value = it != st.params.end() ? it->second : sim_cert_init_param(int(index));
            reply.line(QStringLiteral("init_para[%1] = 0x%2").arg(index).arg(value, 2, 16, QLatin1Char('0')));
        });

    // "read_flash ADDR LEN" (at most 1024 bytes). TAV5A prints a header line ending with a
    // colon, the bytes on the next line and "type_len: 1"; the other chips print the bytes
    // after a colon and end with "FLASH READ END.".
    sim.add_handler(QStringLiteral("read_flash"), [&sim](const QString &, const QStringList &words,
                                                         DutReply &reply) {
        const bool tav5a = sim.chip() == QLatin1String("TAV5A");
        const QString end = tav5a ? QStringLiteral("type_len: 1") : QStringLiteral("FLASH READ END.");
        qint64 addr = 0, len = 0;
        if (words.size() != 3 || !number(words[1], addr) || !number(words[2], len) || addr < 0 || len <= 0 ||
            len > 1024) {
            reply.lines({QStringLiteral("read_flash: bad arguments"), end});
            return;
        }
        if (tav5a) {
            reply.lines({QStringLiteral("flash read addr 0x%1 len %2:").arg(addr, 0, 16).arg(len),
                         hex_bytes(sim, addr, len), end});
        } else {
            reply.lines({QStringLiteral("flash read 0x%1 %2: ").arg(addr, 8, 16, QLatin1Char('0')).arg(len) +
                             hex_bytes(sim, addr, len),
                         end});
        }
    });

    sim.add_handler(QStringLiteral("RF_init_sel"), [&sim](const QString &, const QStringList &words,
                                                          DutReply &reply) {
        qint64 en = 0, addr = 0;
        if (words.size() == 3 && number(words[1], en) && number(words[2], addr)) {
            SimRfInitSel &r = state(sim).rf_init_sel;
            r.en = int(en);
            r.addr = addr;
            ++r.count;
        }
        reply.line(words.size() == 3 ? QStringLiteral("RF init from %1")
                                           .arg(words[1] == QLatin1String("1") ? QStringLiteral("flash")
                                                                               : QStringLiteral("firmware"))
                                     : QStringLiteral("RF_init_sel: bad arguments"));
    });

    // Band switch and band flag ("5g_en:1").
    sim.add_handler(QStringLiteral("test_5g"),
                    [&sim](const QString &, const QStringList &words, DutReply &reply) {
                        state(sim).band_5g = words.value(1) == QLatin1String("1") ? 1 : 0;
                        reply.line(QStringLiteral("OK"));
                    });
    sim.add_handler(QStringLiteral("get_5g_en"),
                    [&sim](const QString &, const QStringList &, DutReply &reply) {
                        reply.line(QStringLiteral("5g_en:%1").arg(state(sim).band_5g));
                    });

    sim.add_handler(QStringLiteral("temp_read"), [](const QString &, const QStringList &, DutReply &reply) {
        reply.line(QStringLiteral("temp=38,init_temp=35"));
    });

    // "tav_set_bt_correct CHAN OFFSET": offset is an 8-bit two's complement value.
    sim.add_handler(QStringLiteral("tav_set_bt_correct"), [](const QString &, const QStringList &words,
                                                             DutReply &reply) {
        qint64 chan = 0, offset = 0;
        if (words.size() != 3 || !number(words[1], chan) || !number(words[2], offset) || chan < 0 ||
            chan > 2) {
            reply.line(QStringLiteral("tav_set_bt_correct: bad arguments"));
            return;
        }
        if (offset >= 128) offset -= 256;
        reply.line(
            QStringLiteral("offset:%1,atten:%2,cal_power:%3").arg(offset).arg(29 + chan).arg(56 + offset));
    });

    sim.add_handler(QStringLiteral("gpio_output_set"),
                    [](const QString &, const QStringList &words, DutReply &reply) {
                        reply.line(QStringLiteral("gpio %1 out %2").arg(words.value(1), words.value(2)));
                    });

    // The init-data dump ends with "print end".
    sim.add_handler(QStringLiteral("init_print"), [&sim](const QString &, const QStringList &,
                                                         DutReply &reply) {
        CertState &st = state(sim);
        QStringList lines;
        for (int row = 0; row < 4; ++row) {
            QStringList cells;
            for (int i = row * 16; i < row * 16 + 16; ++i) {
                const auto it = st.params.find(i);
                cells << QStringLiteral("%1").arg(it != st.params.end() ? it->second : sim_cert_init_param(i),
                                                  2, 16, QLatin1Char('0'));
            }
            lines << cells.join(QLatin1Char(' '));
        }
        lines << QStringLiteral("print end");
        reply.lines(lines);
    });

    // 11ax, chain and board-test set-up commands.
    add_setter(sim, QStringLiteral("chip_mode_sel"), 1);
    add_setter(sim, QStringLiteral("chan_sel"), 1);
    add_setter(sim, QStringLiteral("rf_chan_sel"), 1);
    add_setter(sim, QStringLiteral("chip_6g_enable"), 1);
    add_setter(sim, QStringLiteral("phy_mode"), 2);
    add_setter(sim, QStringLiteral("tav_tx_config"), 6);
    add_setter(sim, QStringLiteral("tav_rx_config"), 1);
    add_setter(sim, QStringLiteral("phy_11ax_tx_set"), 4);
    add_setter(sim, QStringLiteral("ht20_rx_opt"), 1);
    add_setter(sim, QStringLiteral("phy_11ax_rx_set"), 1);
    add_setter(sim, QStringLiteral("flash_test_enable"), 1);
    add_setter(sim, QStringLiteral("flash_test_init"), 4);
    add_setter(sim, QStringLiteral("psram_test_enable"), 1);
    add_setter(sim, QStringLiteral("psram_test_init"), 4);

    // The reference receiver's shell: "iwpriv mp_arx phy" prints its counters and the prompt "#".
    sim.add_handler(QStringLiteral("iwpriv"), [&sim](const QString &line, const QStringList &words,
                                                     DutReply &reply) {
        CertState &st = state(sim);
        const QString sub = words.mid(1).join(QLatin1Char(' '));
        if (sub == QLatin1String("mp_arx phy")) {
            reply.lines({line,
                         QStringLiteral("Phy Received packet OK:%1 CRC error:%2 FA Counter:0")
                             .arg(st.phy_ok)
                             .arg(st.phy_crc),
                         QStringLiteral("#")});
        } else if (sub == QLatin1String("mp_query")) {
            reply.line(
                QStringLiteral("Tx OK:0, Tx Err:0, Rx OK:%1, CRC error:%2").arg(st.phy_ok).arg(st.phy_crc));
        } else {
            reply.line(QStringLiteral("%1: OK").arg(words.value(1)));
        }
    });
}
