// mem: reads and writes the DUT's registers, memory, flash and cache through the debug
// commands of the RF test firmware ("rd", "wr", "gb", "RdMem", "mwr", ...).
#pragma once

#include "wifi_auto_test/wifi_lib/rfglobal.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>
#include <variant>

#include "wifi_auto_test/baselib/report.h"

class chn;
class userlog;

class mem {
public:
    // `chn` and `log` are not owned; they live as long as the serial connection.
    // `sink` (not owned) receives the library's notes; null: the channel's sink.
    mem(chn *chn_, userlog *log_, report::Sink *sink = nullptr);

    chn *chn_ = nullptr;  // the command channel ("chn")
    userlog *log = nullptr;
    // Where the library's notes go: the sink given at construction, else the channel's.
    report::Sink &out() const;

    // How often rd ("Error!"), wr (empty answer) and each RdMem burst (unparsable answer)
    // are sent before the operation gives up with a command_error naming the address.
    static constexpr int max_tries = 10;
    // Single reads and writes wait this long for the DUT.
    static constexpr int rdwr_timeout_ms = 3000;

    // true when the address map allows the access ("rd" or "wr").
    bool addr_valid_ck(const QString &opmode, quint32 addr) const;

    // "rd 0x%x" ("slv_rd" with slv_sel 1): the answer read as hexadecimal, 0 if it is not a
    // number or the address is refused.
    quint32 rd(quint32 reg_addr, const QString &chan_id = QStringLiteral("com_thread"), int slv_sel = 0);
    // "wr 0x%x 0x%x" ("slv_wr"): the answer; empty when the address is refused.
    QString wr(quint32 reg_addr, quint32 value, const QString &chan_id = QStringLiteral("com_thread"),
               int slv_sel = 0);
    // Field msb..lsb of a register.
    quint32 rdm(quint32 reg_addr, int msb, int lsb, const QString &chan_id = QStringLiteral("com_thread"),
                int slv_sel = 0);
    // Read-modify-write of field msb..lsb; returns the register read back afterwards.
    quint32 wrm(quint32 reg_addr, int msb, int lsb, quint32 value,
                const QString &chan_id = QStringLiteral("com_thread"), int slv_sel = 0);
    void setmask(quint32 reg_addr, quint32 mask);
    void clrmask(quint32 reg_addr, quint32 mask);
    // "gb 0x%x %d %d": the DUT extracts the field; empty answer gives 0.
    quint64 getbits(quint32 reg_addr, int highbit, int lowbit);

    // "MemCheck ...": the answer, or nothing (false) for a type outside the tables.
    std::optional<QString> memcheck(quint32 start_addr, int byte_len, const QString &rd_type,
                                    const QString &wr_type, const QString &cache_flag);
    quint64 flashread(quint32 start_addr);
    QString flasherase(quint32 start_addr, int byte_len);
    QString flashwrite(quint32 start_addr, quint32 data);
    quint64 cacheread(quint32 start_addr);

    // Reads data_len bytes from mem_addr in bursts of at most 64 bytes. mode "str": the words
    // as text (each answer preceded by one blank); any other mode: the bytes.
    std::variant<QString, QByteArray> rdmem(quint32 mem_addr, int data_len,
                                            const QString &chan_id = QStringLiteral("com_thread"),
                                            const QString &mode = QStringLiteral("str"), int loop_mode = 0,
                                            quint32 loop_start = 0, quint32 loop_end = 0);
    // "mwr 0x<addr> 0x<count> 0x<word>...": little-endian words of the bytes (trailing bytes
    // that fill no word are dropped).
    QString mwr(quint32 start_addr, const QVector<int> &data_lst);
    // Writes bytes with one mwr per 8 words (and a last, possibly empty, one).
    void wrmem(quint32 start_addr, const QVector<int> &wrdata_content);

private:
    std::optional<QString> send(const QString &line, const QString &chan_id, int timeout = 2000);

private:
    report::Sink *sink_;
};
