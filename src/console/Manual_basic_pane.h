// Manual_basic_pane: keeps the chip, band and Wi-Fi selectors consistent with the chosen chip
// (Manual_basic_pane.cpp) and opens and closes the serial connection to the DUT
// (Manual_basic_pane_serial.cpp) through the console's DUT session, which every test pane
// shares; closing or reopening stops the job talking to the DUT (a certification push) first.
// The band flag the selectors set is the session's too, where the Wi-Fi part reads it.
#pragma once

#include <atomic>

#include "console/Basic_pane.h"
#include "shell/print_sink.h"

#include <QString>
#include <QStringList>

#include <memory>

class QComboBox;
class QFrame;
class userlog;

class Manual_basic_pane : public Basic_pane {
    Q_OBJECT
public:
    explicit Manual_basic_pane(QWidget *parent = nullptr);
    ~Manual_basic_pane() override;

    QString &chip_type = session.chip_type;  // chip chosen at the last open

    // Test modes the DUT transmits in.
    static bool is_tx_mode(const QString &mode);

    // Refills a selector when its items differ from `items`; true when it was refilled.
    static bool refill_if_different(QComboBox *box, const QStringList &items);

    // Rate selector refill, giving every item its own text as tooltip.
    void refill_rate_selector(const QStringList &rates);
    void _add_data_rate_tool_tip(const QStringList &rates);

    // The band whose rules apply: the band selector's text for the chips that show it,
    // 2.4 GHz for every other chip.
    QString effective_band_text() const;

    // The device names offered in the port selector, sorted.
    static QStringList sorted_port_names();

public slots:
    // Chip, band and Wi-Fi selectors.
    void slot_chip_type_select(const QString &chip) override;
    void slot_chip_type_select(bool refill_band = true);
    void slot_freq_band_select(const QString &band = QString()) override;
    void slot_wifi_widget_update(QComboBox *changed) override;
    void slot_wifi_channel_update(const QString &bandwidth = QString()) override;
    void slot_com_port_update(const QString &note) override;
    void slot_com_baud_select(int index) override;

    // Serial connection.
    void slot_open_serial() override;
    void slot_close_serial() override;
    // The session has opened the port (`ok`) or given up on it (`why`: the port facility's text).
    void on_serial_ready(bool ok, const QString &why);
    // The link could not open the port (`reason` is the port facility's text).
    void on_open_failed(const QString &reason);
    // The open port went away: closed state, reopen possible at once.
    void on_port_lost(const QString &text);
    // What the DUT prints, shown behind "Receive <- ". Called in the link thread as the lines are
    // read (printing is thread-safe), so they keep their order with the command echoes.
    static void print_received_data(const QString &text);
    void print_received_lines(const QStringList &lines);

protected:
    // What belongs to the DUT of before no longer holds: the connection was made anew (another
    // DUT may be on the port, or the same one restarted), the user closed the port ("close"),
    // or another chip was chosen. The window passes it on to the parts that show such state.
    enum class DutChange { Reopened, Closed, ChipChanged };
    virtual void dut_changed(DutChange change) { Q_UNUSED(change) }

    void _slot_chip_vs_bt_update();
    void _slot_chip_vs_zigbee_update();
    // The chip's BT test modes and adaptivity socket ids, on pages already filled.
    void fill_bt_modes_for_chip();
    void set_socket_ids_for_chip();
    void prepare_test_page(QWidget *page) override;

    // The pause between the chain selection commands of a TAV6A, in milliseconds (the session's).
    int &chain_select_pause_ms = session.chain_select_pause_ms;

private:
    // Sizes and places the form's controls for the desktop (Manual_basic_pane_layout.cpp).
    void fit_layout();

    // The port of the current connection (what Close names) and the port list last logged.
    QString open_port_;
    bool ever_opened_ = false;  // an open was asked for (close has a link to stop)
    QStringList listed_ports_;
    // The baud rate of an open the link has not answered yet (0: none pending).
    int opening_baud_ = 0;
    // Set while an open is pending; read in the link thread, which prints what the DUT sends.
    std::atomic<bool> opening_{false};
    // The chip the selectors were last set up for.
    QString selected_chip_;

    void add_placeholder_frames();
    void remove_placeholder_frames();

    QFrame *frame_1 = nullptr;
    QFrame *frame_2 = nullptr;
};
