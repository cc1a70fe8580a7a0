// Basic_pane: the core of the RF test console window. A Qt main window carrying the generated
// form; the chip catalogue is the session's. It declares every slot the form connects to (as
// virtual slots with empty bodies) so that the form's connections resolve while the form is set
// up; the chip selectors and the connection (Manual_basic_pane) override theirs, and the window
// that joins the feature parts (Manual_Total_Part) overrides the rest by passing them on to its
// part objects.
//
// Construction runs in two stages. The constructor makes the main window and sets up the form
// (nothing else: during a base constructor virtual calls would reach only the empty slots).
// The most derived console class calls build_window() at the end of its own constructor, which
// runs the rest of the fixed construction order: window icon, paraInit, version banner,
// connect_function and the support-file reading.
//
// The parts share the DUT and the catalogue only through `session` (console_session.h), not
// through each other.
#pragma once

#include "catalogue/bt_parameters.h"
#include "catalogue/wf_parameters.h"
#include "console/console_session.h"
#include "console/forms/Ui_TavRFtestTool.h"
#include "download/tav_param.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QMainWindow>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QComboBox;
class QWidget;

class Basic_pane : public QMainWindow, public Ui_TavRFtestTool {
    Q_OBJECT
public:
    explicit Basic_pane(QWidget *parent = nullptr);
    ~Basic_pane() override;

    // Window-level settings (the band flag is the session's, below; the log group's flags are its
    // part's).
    int _CurrentTabIndex = 1;

    // What the download engine gets from the console; the chip selector keeps chip_type current.
    tav_param tav_params;

    WFParameters wifi_parameters{0};
    BTParameters bt_parameters;

    // Help topic (lower-case key) -> file name in the help folder.
    QMap<QString, QString> help_type_dic;

    // The window's logger handle. Made by the shell after construction and re-made in place
    // whenever the console becomes the visible window again, so its address stays valid for
    // the objects that hold it; empty while the window is being built.
    std::optional<userlog> log;

    // What every part shares: the chip catalogue and the DUT session every part submits its jobs
    // to. Declared after `log`, so that it (and a job still running) ends before the logger
    // handle the jobs write to.
    ConsoleSession session;
    int &flag_band = session.flag_band;  // 0 = 2.4 GHz, 1 = 5 GHz, 2 = 6 GHz

    // Construction steps.
    void paraInit();
    void connect_function();

    // The version banner printed during construction.
    static QString version_banner();

    // Absolute path of the help folder "./help".
    static QString help_folder();

signals:
    void download_done();
    void download_status(int status);
    void download_progressBar(int percent);
    void get_mac(const QString &mac);
    void show_download_win_signal();
    void show_powerlimit_win_signal();
    void open_rf_tool_help_signal(const QString &file_name);
    void open_download_tool_help_signal(const QString &file_name);
    void open_powerlimit_tool_help_signal(const QString &file_name);
    void open_rf_test_help_signal(const QString &file_name);
    void open_fcc_cer_help_signal(const QString &file_name);
    void open_ce_cer_help_signal(const QString &file_name);
    void open_srrc_cer_help_signal(const QString &file_name);

public slots:
    // ---- menus -----------------------------------------------------------------------
    void go_download_window();
    void go_powerlimit_window();
    void update_help_file();
    void open_help(const QString &file_name);

    // ---- slots the form connects (overridden by the console's parts) --------------------
    // Chip, band and Wi-Fi selectors; serial connection.
    virtual void slot_chip_type_select(const QString &chip) { Q_UNUSED(chip) }
    virtual void slot_com_port_update(const QString &note) { Q_UNUSED(note) }
    virtual void slot_com_baud_select(int index) { Q_UNUSED(index) }
    virtual void slot_freq_band_select(const QString &band = QString()) { Q_UNUSED(band) }
    virtual void slot_wifi_channel_update(const QString &bandwidth = QString()) { Q_UNUSED(bandwidth) }
    virtual void slot_wifi_widget_update(QComboBox *changed) { Q_UNUSED(changed) }
    virtual void slot_open_serial() {}
    virtual void slot_close_serial() {}
    // Test firmware download pane.
    virtual void slot_select_test_bin() {}
    virtual void slot_load_test_bin() {}
    virtual void slot_download_mode_select(const QString &mode) { Q_UNUSED(mode) }
    virtual void download_status_update(int status) { Q_UNUSED(status) }
    virtual void download_progressBar_update(int percent) { Q_UNUSED(percent) }
    virtual void write_mac(const QString &mac) { Q_UNUSED(mac) }
    // Wi-Fi test and certification settings.
    virtual void slot_start_wifi_test() {}
    virtual void slot_stop_wifi_test() {}
    virtual void slot_config_11ax_wave() {}
    virtual void get11axWaveSet(const QList<int> &settings) { Q_UNUSED(settings) }
    virtual void slot_enable_certification_setting_test(bool checked) { Q_UNUSED(checked) }
    virtual void slot_certification_code_update(const QString &code) { Q_UNUSED(code) }
    // Bluetooth.
    virtual void slot_bt_widget_update(const QString &mode = QString()) { Q_UNUSED(mode) }
    virtual void slot_BTUlap_update(const QString &text) { Q_UNUSED(text) }
    virtual void slot_BTItaddr_update(const QString &text) { Q_UNUSED(text) }
    virtual void slot_BTSyncw_update(const QString &text) { Q_UNUSED(text) }
    virtual void slot_start_bt_test() {}
    virtual void slot_stop_bt_test() {}
    // 802.15.4.
    virtual void slot_zigbee_widget_update(const QString &mode) { Q_UNUSED(mode) }
    virtual void slot_start_zigbee_test() {}
    virtual void slot_stop_zigbee_test() {}
    // Wi-Fi adaptivity.
    virtual void slot_sta_connect_ap() {}
    virtual void slot_sta_disconnect_ap() {}
    virtual void slot_sta_send_data() {}
    virtual void slot_ap_create_ap() {}
    virtual void slot_ap_send_data() {}
    // Manual commands and log tools.
    virtual void slot_manual_cmd_send() {}
    virtual void slot_select_manual_cmd(const QString &cmd) { Q_UNUSED(cmd) }
    virtual void slot_show_flag(bool checked) { Q_UNUSED(checked) }
    virtual void slot_clear_uart_log() {}
    virtual void slot_save_uart_log() {}
    // The test-mode tab widget has a single page: its page change never fires.
    virtual void slot_current_tab_changed(int index) { Q_UNUSED(index) }

protected:
    // Runs construction steps 2 to 6; called once by the most derived console class.
    void build_window();

    // Manual command list loading (manual command pane).
    virtual void _load_cmd_list() {}

    // The start-up state of a later test page, given right after the form has filled it (at
    // its first show): the selectors' class fills the lists that follow the chip, then the
    // window hands the page to each of its parts.
    virtual void prepare_test_page(QWidget *page) { Q_UNUSED(page) }

    // Hands a document to the desktop's default application; false when that failed.
    virtual bool open_document(const QString &path);
    // Asks the user for a help file after a failed help request (the choice is not opened).
    virtual QString ask_help_file();

    // Logging through the window's handle; before the shell has made one, the record goes to
    // the standard error stream in the logger's own line format.
    void log_debug(const QString &msg);
    void log_info(const QString &msg);
    void log_warn(const QString &msg);
    void log_error(const QString &msg);

    // Prints one line on the standard output.
    static void print_line(const QString &text);

private slots:
    void open_rf_tool_help();
    void open_download_tool_help();
    void open_powerlimit_tool_help();
    void open_rf_test_help();
    void open_fcc_cer_help();
    void open_ce_cer_help();
    void open_srrc_cer_help();

private:
    bool built_ = false;
};
