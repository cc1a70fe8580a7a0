// Total_pane: the RF test console's top-level window. For now a main window holding the log pane
// `tbSerial`; it carries the shell's handles `std` (output redirection) and `log` (logger handle).
#pragma once

#include "shell.h"
#include "userlog.h"

#include <QMainWindow>

#include <memory>
#include <optional>

class QTextBrowser;

class Total_pane : public QMainWindow {
    Q_OBJECT
public:
    // Prints the version banner to whatever standard output is current (no redirection yet).
    explicit Total_pane(QWidget *parent = nullptr);
    // Puts back the standard output and error the process started with.
    ~Total_pane() override;

    // Redirects std::cout and std::cerr into `tbSerial` (a new `std` record), then makes a new
    // logger handle "test" in `log`, which binds to the just-installed standard error.
    void std_RFTool();

    QTextBrowser *tbSerial = nullptr;
    std::unique_ptr<StdRedirect> std;
    // Empty until std_RFTool; replaced in place afterwards, so `&*log` stays valid for holders.
    std::optional<userlog> log;

signals:
    void show_download_win_signal();
    void show_powerlimit_win_signal();
};
