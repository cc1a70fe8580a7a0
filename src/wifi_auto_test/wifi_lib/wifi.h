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

#include "catalogue/chip_table.h"
#include "wifi_auto_test/baselib/report.h"
#include "wifi_auto_test/wifi_lib/rfglobal.h"

class chn;
class mem;
class userlog;

class wifi {
public:
    // `chn`, `mem` and `log` are not owned; they live as long as the serial connection.
    // `sink` (not owned) receives the library's notes (values read, command lines it shows);
    // null: the channel's sink, or nothing without a channel.
    wifi(chn *chn_, mem *mem_, userlog *log_, report::Sink *sink = nullptr);

    chn *chn_ = nullptr;  // the command channel ("chn")
    mem *mem_ = nullptr;  // register and memory access ("mem")
    userlog *log = nullptr;
    // Where the library's notes go: the sink given at construction, else the channel's.
    report::Sink &out() const;

    // ---- TX/RX/tone/stop commands (wifi_txrx.cpp) -------------------------------------
    // Class tables shared by every object: rate index by symbol, bit rate (Mbit/s) by symbol.
    static constexpr const rfglobal::Table<QString, int> &ratedic = rfglobal::ratedic;
    static constexpr const rfglobal::Table<QString, double> &rate_bps_dict = rfglobal::tx_rate_bps_dic;

    // Rate helpers (rfglobal.h); ratecheck warns through `log` and gives -1 for an unknown symbol.
    int ratecheck(const QString &rate_sym);
    QStringList get_ratelst(const QStringList &ratelst, const QString &rx_rate_option = QString());
    QPair<int, int> get_cbw40(const QString &rate) const;
    std::optional<int> chan2freq(int chan) const;
    QVariantList test_para(const QString &para_set = QStringLiteral("default"),
                           const QString &rate = QStringLiteral("mcs7")) const;
    quint32 rate2addr(const QString &rate_sym) const;

    // Continuous / packet TX, RX and tones; each returns the DUT's answer (or "Timeout").
    QString tav_tx(int chan = 1, const QString &rate_sym = QStringLiteral("mcs7"), int backoff = 0,
                   int length = 75000);
    QString tav_tx_new(int chan = 1, const QString &rate_sym = QStringLiteral("mcs7"), int backoff = 0,
                       int length = 0, int frame_delay = 0, int packet_num = 0);
    QString wifitxout(int chan = 1, const QString &rate_sym = QStringLiteral("mcs7"), int backoff = 0);
    QString wifitxout2(int chan = 1, const QString &rate_sym = QStringLiteral("mcs7"), int backoff = 0);
    QString tav_rx(int chan = 1, const QString &rate_sym = QStringLiteral("mcs7"));
    QString wifiscwout(int en = 0, int chan = 1, int backoff = 0);
    QString tx_contin_en(int en = 0);
    QString cbw40m_en(int en = 0);
    QString tx_cbw40m_en(int en = 0);
    QString cmdstop(const QString &chan_id = QStringLiteral("com_thread"));
    void cmdstop_cont(const QString &chan_id = QStringLiteral("com_thread"));
    // "0x" followed by the hex digits of the DUT's MAC.
    QString read_mac();

    // Register-level packet TX (queue-based command set of the firmware).
    bool rfchsel(int rf_chan, const QString &rx_tx_sel = QStringLiteral("com_thread"), int cbw2040_cfg = 0);
    void rfchsel_5g(int rf_chan, const QString &rx_tx_sel = QStringLiteral("com_thread"),
                    int cbw2040_cfg = 0);
    void rfchsel_offset(int freq_offset, const QString &rx_tx_sel = QStringLiteral("com_thread"));
    // `rate_sym` may also be a raw rate index written as a decimal number.
    bool rxstart(const QString &rate_sym, const QString &chan_id = QStringLiteral("com_thread"),
                 int product_mode = 0);
    bool txstart(const QString &rate_sym, int packnum, int que_no = 1,
                 const QString &chan_id = QStringLiteral("com_thread"), int frm_delay = 100, int cbw40 = 0,
                 int ht_dup = 0, int dis_cca = 1);
    bool filltxpacket(qint64 PackLen, int pdu0len = 0, int pdu1len = 0,
                      const QString &chan_id = QStringLiteral("com_thread"));
    QString target_power_backoff(int backoff_qdb, const QString &chan_id = QStringLiteral("com_thread"));
    void txframe(int rf_chan, const QString &rate_sym, int packlen, int packnum,
                 const QString &gi_type = QStringLiteral("long"), int que_no = 1,
                 const QString &txchan = QStringLiteral("com_thread"));
    void txout(const QString &rate_sym, int PackNum = 0, int PackLen = 1024, int cbw40 = 0, int ht_dup = 0,
               int backoff_qdb = 0, int frm_delay = 1500);
    QString que_check(int que_no);

    QString gentone(int rf_chan = 14, int frq_mhz = 1, int atten = 6,
                    const QString &chan_id = QStringLiteral("com_thread"));
    void txtone_step(int en1 = 1, int freq_offset1 = 128, int tone_atten1 = 0, int en2 = 1,
                     int freq_offset2 = 128, int tone_atten2 = 0);
    void stoptone();
    void force_txon_mode(int en = 1);

    // ---- RX statistics accessors and noise check (wifi_rxstat.cpp) --------------------
    // Accessors of an RX statistics answer split at blanks. A list too short throws
    // rfglobal::index_error, a token that is not the number asked for rfglobal::conversion_error.
    static QString GetGoodPackNum(const QStringList &tokens);
    static QString GetDesirePackNum(const QStringList &tokens);
    static QString GetRssi(const QStringList &tokens);
    static QString GetGain(const QStringList &tokens);
    static QString GetNoise(const QStringList &tokens);
    static qint64 GetFrmCount(const QStringList &tokens);
    static QString GetTotErr(const QStringList &tokens);
    static QString GetFcsErr(const QStringList &tokens);
    static QString GetFreqoff(const QStringList &tokens);
    static QString GetGoodData(const QStringList &tokens);
    static qint64 GetEntryAddr(const QStringList &tokens);
    static QString GetRxState(const QStringList &tokens);
    static QString GetKeyMatch(const QStringList &tokens);
    static qint64 GetValidCount(const QStringList &tokens);
    static qint64 GetRxHung(const QStringList &tokens);
    static QString GetRxHung_status(const QStringList &tokens);

    // Noise floor in dB through the DUT's noise registers (register traffic through `mem`).
    // The measurement-done bit is polled at most noise_done_polls times, noise_poll_ms apart;
    // if it never rises the operation throws rfglobal::command_error.
    static constexpr int noise_done_polls = 100;
    static constexpr int noise_poll_ms = 50;
    double noise_check(int chan_en = 0, int chan = 14, int cbw2040_cfg = 0, int force_gain_en = 0,
                       int force_gain = 70, int check_level = 7,
                       const QString &chan_id = QStringLiteral("com_thread"));

    // ---- Duty-cycle packet timing (wifi_duty.cpp) ---------------------------------------
    // [packet length in bytes, gap in us] for a rate symbol at a fixed duty cycle. A symbol
    // without a bit rate throws rfglobal::lookup_error. `cbw40` is accepted and not used.
    QPair<int, int> get_length_delay_10per(const QString &rate = QStringLiteral("mcs7"), int cbw40 = 0);
    QPair<int, int> get_length_delay_50per(const QString &rate = QStringLiteral("mcs7"), int cbw40 = 0);
    QPair<int, int> get_length_delay_90per(const QString &rate = QStringLiteral("mcs7"), int cbw40 = 0);
    // [length, gap] for a rate index at any duty cycle in (0, 1]; time_us / length 0 = derived.
    QPair<int, int> get_length_delay_duty(int rate = 23, double duty = 0.1, double time_us = 0,
                                          int length = 0);
    // Register-level packet TX at a fixed duty cycle.
    void txout_10per(const QString &rate_sym = QStringLiteral("mcs7"), int PackNum = 0, int cbw40 = 0,
                     int ht_dup = 0, int backoff_qdb = 0);
    void txout_50per(const QString &rate_sym = QStringLiteral("mcs7"), int PackNum = 0, int cbw40 = 0,
                     int ht_dup = 0, int backoff_qdb = 0);
    void txout_90per(const QString &rate_sym = QStringLiteral("mcs7"), int PackNum = 0, int cbw40 = 0,
                     int ht_dup = 0, int backoff_qdb = 0);

    // ---- Certification limit, init-parameter and flash-read commands (wifi_cert.cpp) ----
    // PHY init parameters, certification limit tables and flash reads. A negative value is
    // written as its 16-bit two's complement.
    QString init_para_chg(int wr = 0, int index = 0, int data = 0);
    void fcc_limit_set(int chan = 1, int cbw40 = 0, int rate_index = 0, int backoff_db = 0);
    void fcc_limit_set_tav3a(int chan = 1, int cbw40 = 0, const QString &mode = QStringLiteral("11b"),
                             int backoff_qdb = 0);
    void fcc_limit_set_enable(bool enable = true);
    void fcc_limit_set_enable_tav3a(bool enable = true);
    void RF_init_sel(int en, qint64 flash_addr);
    // Bytes of the DUT's flash, read in chunks of at most 1024 bytes.
    QList<int> read_flash(qint64 flash_addr, int data_len);
    QList<int> read_flash_tav5a(qint64 flash_addr, int data_len);

    // ---- Calibration, efuse and power-index commands (wifi_cal.cpp) ---------------------
    // Tester calibration, power indices, calibration data to flash/efuse. "%s" arguments go
    // into the line as the caller wrote them ("0x11", "17").
    void tav_tester_cali_en(int enable = 0);
    QString tav_set_wifi_index(int power_index = 80);
    void tav_wifi_power_index(const QString &rate_index1, const QString &power_index10,
                              const QString &power_index11, const QString &power_index12,
                              const QString &rate_index2, const QString &power_index20,
                              const QString &power_index21, const QString &power_index22);
    void tav_bt_pwr_correct(const QString &chan_index, const QString &offset);
    // [offset, attenuation, calibration power]
    QList<int> tav_set_bt_correct(const QString &chan_index, const QString &offset);
    void tav_set_cali_data(const QString &enable_cali, const QString &rate_index_wifi,
                           const QString &pwr_index10, const QString &pwr_index11, const QString &pwr_index12,
                           const QString &pwr_index20, const QString &pwr_index21, const QString &pwr_index22,
                           const QString &bt_cal_pwr, const QString &bt_atten0, const QString &bt_atten1,
                           const QString &bt_atten2);
    void tav_set_wifi_cali_data(const QStringList &parameter = QStringList());
    void tav_set_bt_cali_data(const QStringList &parameter = QStringList());
    void tav_wr_flash_data(const QString &flash_addr);
    void tav_wr_efuse_data(int print_en);
    void tav_recover_efuse_data(int print_en);
    void tav_en_reboot();
    void test_rf_cal_level(int en = 1, const QString &flash_addr = QString());

    // ---- Multi-band, chain-select and 11ax commands (wifi_band.cpp) ---------------------
    // Band, chain and chip mode; 11ax / VHT / wide-channel PHY set-up; board tests.
    void test_5g(int en = 1);
    int get_5g_en();
    void chip_mode_sel(int mode = 0);
    void chan_sel(int chan = 0);
    void rf_chan_sel(int chan = 0);
    void chip_6g_enable(int en = 0);
    void phy_mode(int phy_mode = 0, int m20_position = 0);
    void tav_tx_config(const QString &rate = QStringLiteral("mcs7_hesu"),
                       const QString &rate_mode = QStringLiteral("11ax"),
                       const QString &obw = QStringLiteral("20m"), int coding = 0, int gi = 0, int nsts = 0,
                       int pe = 16);
    void tav_rx_config(const QString &obw = QStringLiteral("20m"));
    void phy_11ax_tx_set(int he_format = 0, int pe = 16, int giltf_num = 1, int tb_ru_index = 61);
    int get_he_format(const QString &rate = QStringLiteral("mcs7_hesu")) const;
    void ht20_rx_opt(int en = 0);
    void phy_11ax_rx_set(int station_id = 1);
    // (current temperature, initial temperature); empty for chips without a sensor command.
    std::optional<QPair<int, int>> temp_read(const QString &chip_name = chip_table::default_sensor_chip());
    QString gpio_output_set(int gpio_no = 15, int out_set = 1, int drv = 0);
    void flash_test_enable(int en);
    void flash_test_init(int clk, int clk_drv, int data_drv, int mode);
    void psram_test_enable(int en);
    void psram_test_init(int clk, int clk_drv, int data_drv, int mode);
    QString init_print();

    // ---- Network commands for adaptivity (wifi_net.cpp) ---------------------------------
    // Network shell of the test firmware (station / soft-AP / UDP traffic). Answers are not read.
    static const QMap<QString, int> operation_mode;  // "sta" 1, "ap" 2, "sta+ap" 3
    void set_operation_mode(const QString &mode = QStringLiteral("sta"));
    void connect_ap(const QString &ssid = QString(), const QString &password = QString());
    void disconnect_ap();
    void createSoftAP(const QString &ssid = QString(), const QString &password = QString(),
                      const QString &channel = QString());
    void setPhyMode(const QString &mode = QStringLiteral("B/G/N"));
    void setcca_value(const QString &value1 = QStringLiteral("1"),
                      const QString &value2 = QStringLiteral("50"));
    void createUDP_socket(const QString &port = QStringLiteral("8080"));
    void senUDPdata(const QString &socket_id, const QString &server_ip, const QString &server_port,
                    const QString &packet_len, const QString &packet_num, const QString &packet_interval);

    // ---- Reference receiver commands (wifi_rtl.cpp) -------------------------------------
    // A Realtek reference receiver in its mass-production mode, driven with "iwpriv" lines.
    // Class table: rate symbol -> the receiver's rate code (legacy in 500 kbit/s, HT 128 + MCS).
    static constexpr const rfglobal::Table<QString, int> &RTL_rate_index_dic = rfglobal::RTL_rate_index_dic;
    void RTL_initial();
    void RTL_chan_sel();
    void RTL_rate_sel();
    void RTL_mp_reset_stats();
    void RTL_rx_start();
    void RTL_rx(int chan = 1, const QString &rate = QStringLiteral("1m"));
    // [packets received correctly, packets with CRC error]
    QList<int> RTL_rx_stop();

public:
    // Every fixed pause between commands goes through this hook (milliseconds). Empty: wait
    // with the calling thread's events flowing (or sleep when there is no event loop).
    std::function<void(int)> pause_hook;

private:
    // Shared sending helpers used by every family (wifi_send.cpp).
    // Sends one line on `chan_id` and gives the answer ("Timeout" when none came in time;
    // empty text when the channel gives nothing).
    QString dut_send(const QString &line, const QString &chan_id = QStringLiteral("com_thread"),
                     int timeout = 2000, const std::optional<QString> &endstr = std::nullopt);
    // A fixed pause of `ms` milliseconds between commands.
    void dut_pause(int ms);
    // "0x%x" of a value (lower-case digits; a minus sign before the digits if negative).
    static QString hex_text(qint64 v);
    // Fixed-duty length/gap for one row of the timing table.
    QPair<int, int> length_delay_fixed(const QString &rate, int air_b, int air_ofdm, int gap_b, int gap_ofdm);
    void txout_duty(const QString &rate_sym, int PackNum, int cbw40, int ht_dup, int backoff_qdb,
                    QPair<int, int> (wifi::*fixed)(const QString &, int));

private:
    report::Sink *sink_;
};
