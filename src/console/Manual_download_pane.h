// Manual_download_pane: the console's test firmware download pane. It closes the console's
// connection, runs the download engine on a worker thread on the same port, shows the engine's
// status, progress and the DUT's MAC, and the engine's download_done reopens the connection so
// that the freshly started test firmware can be driven at once.
//
// One load at a time: while a worker owns the port, a second "Load Bin" and an "Open" of the
// connection are refused (two writers on one wire would corrupt the transfer). The load holds
// the session's DUT busy guard from the close of the connection until the engine lets go of the
// port; closing the connection stops a certification push first.
#pragma once

#include "console/Manual_basic_pane.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

class download_worker;
struct download_options;

class Manual_download_pane : public Manual_basic_pane {
    Q_OBJECT
public:
    explicit Manual_download_pane(QWidget *parent = nullptr);
    ~Manual_download_pane() override;

    // Folder the next "Open Bin File" dialog starts in.
    QString bin_path = QStringLiteral("./Bin");

    // Flash address of the test firmware image by chip (none for TAV6A).
    static std::optional<qint64> flash_address_of(const QString &chip);
    // What the console decides about its firmware downloads.
    static download_options run_options();
    // Whether a load still owns the port.
    bool load_running() const;

public slots:
    void slot_select_test_bin() override;
    void slot_load_test_bin() override;
    void slot_download_mode_select(const QString &mode) override;
    void download_status_update(int status) override;
    void download_progressBar_update(int percent) override;
    void write_mac(const QString &mac) override;
    void slot_open_serial() override;

protected:
    // The open-file dialog (a test replaces it).
    virtual QString ask_bin_file(const QString &caption, const QString &folder, const QString &filter);

private:
    void start_load();
    userlog &engine_log();

    std::unique_ptr<download_worker> thread_load_;
    // Set by the worker once the engine has let go of the port (just before download_done).
    std::shared_ptr<std::atomic<bool>> port_released_;
    std::unique_ptr<userlog> fallback_log_;
    bool run_succeeded_ = false;  // the current load reported SUCC: the bar may show 100 %
};
