// Manual_download_pane: the console's test firmware download pane. It has the console's DUT
// session close the connection and run the download engine on the same port as a job, shows the
// engine's status, progress and the DUT's MAC, and the engine's download_done reopens the
// connection (queued behind the load) so that the freshly started test firmware can be driven at
// once.
//
// One load at a time: while a load owns the port, a second "Load Bin" and an "Open" of the
// connection are refused (two writers on one wire would corrupt the transfer). Being a job, the
// load has the DUT to itself; closing the connection stops a certification push first.
//
// Beside the session and the form it is given only what a download needs from the window: the
// download record the chip selector keeps current, the closing of the connection and the
// open-file dialog.
#pragma once

#include "console/console_part.h"
#include "download/tav_param.h"

#include <QString>

#include <functional>

#include <atomic>
#include <memory>
#include <optional>

struct download_options;

class Manual_download_pane : public ConsolePart {
    Q_OBJECT
public:
    Manual_download_pane(ConsoleSession &session, Ui_TavRFtestTool &ui, tav_param &tav_params,
                         QObject *parent = nullptr);
    ~Manual_download_pane() override;

    // What the engine gets from the console (the window's record).
    tav_param &tav_params;
    // Download target chosen in the load type selector.
    QString download_mode = QStringLiteral("RAM");
    // Closes the console's connection before the engine takes the port (the window sets it).
    std::function<void()> close_serial;
    // The open-file dialog (the window's, which a test replaces).
    std::function<QString(const QString &caption, const QString &folder, const QString &filter)> ask_bin_file;

    // Folder the next "Open Bin File" dialog starts in.
    QString bin_path = QStringLiteral("./Bin");

    // Flash address of the test firmware image by chip (none for TAV6A).
    static std::optional<qint64> flash_address_of(const QString &chip);
    // What the console decides about its firmware downloads.
    static download_options run_options();
    // Whether a load still owns the port.
    bool load_running() const;
    // True (after saying so) while a load owns the port: the connection must not open then.
    bool refuse_open();
    // Clears the status, progress and MAC of the last load, and the image too (`image_too`:
    // another chip was chosen, the image was the previous chip's).
    void forget_dut(bool image_too);

signals:
    // The engine's reports, passed on by the window as its own signals.
    void download_done();
    void download_status(int status);
    void download_progressBar(int percent);
    void get_mac(const QString &mac);

public slots:
    void slot_select_test_bin();
    void slot_load_test_bin();
    void slot_download_mode_select(const QString &mode);
    void download_status_update(int status);
    void download_progressBar_update(int percent);
    void write_mac(const QString &mac);

private:
    void start_load();
    // "open" and "Load Bin", off while a load owns the port.
    void set_load_controls_enabled(bool on);
    userlog &engine_log();

    quint64 load_job_ = 0;  // the session's job running the load (0: none)
    // Set once the engine has let go of the port (just before download_done).
    std::shared_ptr<std::atomic<bool>> port_released_;
    std::unique_ptr<userlog> fallback_log_;
    bool run_succeeded_ = false;  // the current load reported SUCC: the bar may show 100 %
};
