// The download tool window: writes up to four firmware images into the device's flash at chosen
// addresses, loads one image into RAM or erases the whole flash, through the download engine on a
// worker thread. It also checks the image rows as they are filled in and combines the ticked rows
// into one image.
//
// The window only maps widgets to core calls: the row rules and the combiner live in
// download/bin_combine.h, the transfer in the download engine. The worker reports through the
// window's signals (queued to the GUI thread) and never touches a widget.
#pragma once

#include "download/bin_combine.h"
#include "download/download_engine.h"
#include "download/tav_param.h"
#include "download/ui/Ui_DownloadTool.h"
#include "link/byte_transport.h"
#include "shell/window_output.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QCloseEvent;
class QShowEvent;
class TavDownloadTool;

// The window's worker: one run of the download engine (with the window's options) on its own thread.
// What escapes the engine is caught and printed as "捕获的异常为: <text>". stop() cancels the
// run: the engine reports nothing more and closes its port. Destroying the worker waits for its
// thread.
class thread_download_bin : public download_worker {
public:
    thread_download_bin(TavDownloadTool *window, const tav_param &args, userlog &log);
};

class TavDownloadTool : public QWidget, public Ui_DownloadTool {
    Q_OBJECT
public:
    // Enabled controls of the window, by the state of the port and the run.
    enum class State { PortClosed, PortOpen, RunStarted };

    explicit TavDownloadTool(QWidget *parent = nullptr);
    ~TavDownloadTool() override;

    // The download parameter record, one for the window's life; each run takes its own copy.
    tav_param tav_params;

    QString download_mode = QStringLiteral("RAM");
    QString bin_path = QStringLiteral("./Bin");
    QStringList _combine_bin_addr;

    // The window's logger and its redirection record: the shell makes both (std_DownloadTool)
    // before the window is shown. Used on its own, the window makes a logger on first use.
    std::optional<userlog> log;
    std::unique_ptr<StdRedirect> std;
    userlog &logger();
    // Routes printed and logged text into this window's log pane (the window switching calls it
    // when the window is shown; WindowOutput::release(std) gives the output back).
    void std_DownloadTool();

    // The current worker; none before the first start.
    std::unique_ptr<thread_download_bin> thread_load;

    // The window's own handle on the device's port: opened to reserve and test the port; nothing
    // is read or written through it.
    // The port held open between Open and Close (local or network, link/byte_transport.h).
    std::unique_ptr<serial_link::ByteTransport> _ser;

    State state() const { return state_; }
    // The rows as the user filled them in.
    QVector<download::ImageRow> image_rows_entered() const;
    // The warning that stops a flash download with a ticked row that names an image but no
    // address (rows count from 1).
    static QString missing_address_message(int row, const QString &path);
    // The line that follows a stopped run of `mode` ("RAM", "Flash" or "Erase"): what the
    // DUT holds now.
    static QString stopped_run_message(const QString &mode);

signals:
    void download_done();
    void download_status(int status);
    void download_progressBar(int percent);
    void get_mac(const QString &mac);
    void erase_done();
    void show_main_win_signal(const QString &note);

public slots:
    void slot_chip_type_select(const QString &chip = QString());
    void slot_com_port_select(const QString &note = QString());
    void slot_baud_rate_select(const QString &baud);
    void slot_open_com();
    void slot_close_com();
    void slot_load_bin(const QString &mode = QString());
    void slot_download_mode_select(const QString &mode = QString());
    void slot_select_bin(const QString &buttonName);
    void slot_log_clear();
    void slot_log_save();
    void slot_stop_load_bin();
    void slot_erase_flash();
    void slot_combine_bin();

    void download_status_update(int status);
    void download_progressBar_update(int percent);
    void write_mac(const QString &mac);

    // Row colours: a tick box's row, or the row of a path or address field.
    void slot_check_bin_file(int row);
    void slot_check_bin_file_ex(int row);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

    // Dialogs, one place each so a test can answer them.
    virtual QString ask_open_bin(const QString &folder);
    // Whether the user confirms erasing the whole flash.
    virtual bool ask_erase_flash();
    virtual QString ask_save_log();
    virtual void show_combined(const QString &folder);

private:
    void paraInit();
    // Clears the status, progress and MAC of the last run (and the image paths: `images_too`).
    void forget_dut(bool images_too);
    void enter_state(State s);
    void _checkBox_enable(const QString &mode);
    static void _check_bin_default(QLineEdit *field);
    void fill_flash_rows();

    friend class thread_download_bin;
    // The owner a run reports to: its reports reach the window's signals on the GUI thread, and
    // only while the run is the window's current one (a stopped run's late reports are dropped).
    download_owner make_owner();
    // What this window decides about its runs.
    static download_options run_options();
    void start_worker();

    State state_ = State::PortClosed;
    quint64 run_id_ = 0;          // the current run; a stop moves it on
    bool run_succeeded_ = false;  // the current run reported SUCC: its bar may show 100 %
    bool window_closed_ = false;  // closed (hidden) by the user since it was last shown
};
