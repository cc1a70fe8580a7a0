// Basic_pane: window construction, start-up state, menus and help documents.
#include "console/Basic_pane.h"

#include "resource/widgets/window_icon.h"
#include "shell/help_docs.h"

#include "wifi_auto_test/baselib/config_txt.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBrowser>

#include <exception>
#include <iostream>

// Builds the console window in two stages and serves its menus, help documents and log output. The
// constructor sets up the form, the default help map and the session's callbacks; build_window
// later fills the selectors, connects the menus and reads the support files. A help menu entry
// emits its topic's signal with a file name from the map, and open_help receives it and opens the
// document. Messages go through the shared logger handle, or to standard error while that handle
// is empty.
Basic_pane::Basic_pane(QWidget *parent) : QMainWindow(parent)
{
    // The form's own connections are made here; they reach the overriding slots once the
    // whole console object exists.
    setupUi(this);

    // Start-up defaults, so a topic has a file name even when no help list can be read. The keys
    // must match the strings the open_*_help slots look up, since a mismatch would yield an empty
    // name. Two topics share one document.
    help_type_dic = {
        {QStringLiteral("rf tool"), QStringLiteral("tav2a_datasheet_cn_1.pdf")},
        {QStringLiteral("download tool"), QStringLiteral("tav2a_datasheet_cn_2.pdf")},
        {QStringLiteral("powerlimit tool"), QStringLiteral("tav2a_datasheet_cn_2.pdf")},
        {QStringLiteral("rf test"), QStringLiteral("tav2a_datasheet_cn_3.pdf")},
        {QStringLiteral("fcc cer"), QStringLiteral("tav2a_datasheet_cn_4.pdf")},
        {QStringLiteral("ce cer"), QStringLiteral("tav2a_datasheet_cn_5.pdf")},
        {QStringLiteral("srrc cer"), QStringLiteral("tav2a_datasheet_cn_6.pdf")},
    };
    // The level arrives as plain text and is compared exactly: "warn" and "error" have their own
    // branches, and anything else, "info" included, is recorded as debug.
    session.report = [this](const char *level, const QString &text) {
        const QLatin1String l(level);
        if (l == QLatin1String("warn"))
            log_warn(text);
        else if (l == QLatin1String("error"))
            log_error(text);
        else
            log_debug(text);
    };
    // The handle is looked up at each call, not captured here, because it is still empty at this
    // point; callers get null until it has been made and must allow for that.
    session.current_log = [this]() -> userlog * { return log ? &*log : nullptr; };
}

Basic_pane::~Basic_pane() = default;

void Basic_pane::build_window()
{
    // A second pass would repeat the connections, and each signal would then run its slot twice.
    // The flag is set before the work starts, so a pass ended by an exception is not repeated
    // either.
    if (built_) return;
    built_ = true;

    setWindowIcon(tav_window_icon());
    // The later test pages are filled when first shown: each then gets its start-up state.
    onTestPageFilled = [this](QWidget *page) { prepare_test_page(page); };
    paraInit();
    // Printed before the shell redirects the output: it goes to the process's own stdout.
    print_line(version_banner());
    // Comes after paraInit, so the selector connections made here do not react to changes made
    // while the lists were being filled.
    connect_function();

    // Rate-name lists and the 2.4 GHz FCC flag from the support files; a missing file or
    // section stops the construction (the exception leaves the constructor).
    wifi_parameters = WFParameters(session.catalogue.read_support_files());
}

QString Basic_pane::version_banner()
{
    return QStringLiteral("***************** RF Tool version for %1: %2 *****************")
        .arg(QStringLiteral("release"), QStringLiteral("v4.7"));
}

void Basic_pane::paraInit()
{
    // Cleared first so that items already in the selector are not kept beside the new ones. The
    // order matches the numbering of flag_band: index 0 is 2.4 GHz, 1 is 5 GHz and 2 is 6 GHz.
    cbBand->clear();
    cbBand->addItems({QStringLiteral("2.4G"), QStringLiteral("5G"), QStringLiteral("6G")});

    cbChipType->clear();
    cbChipType->addItems(Chip_classification::support_chips);

    cbComBaud->clear();
    cbComBaud->addItems(Chip_classification::support_baud_rate);

    progressBar->setValue(0);

    // The lambdas call virtual slots, so the override of the finished console object runs when the
    // signal arrives. With this window as context, a signal emitted from another thread is queued
    // and handled in the window's thread, where widgets may be touched.
    connect(this, &Basic_pane::download_done, this, [this] { slot_open_serial(); });
    connect(this, &Basic_pane::download_status, this, [this](int s) { download_status_update(s); });
    connect(this, &Basic_pane::download_progressBar, this, [this](int p) { download_progressBar_update(p); });
    connect(this, &Basic_pane::get_mac, this, [this](const QString &m) { write_mac(m); });

    tabWidget->setEnabled(false);
    pbOpenCom->setEnabled(true);
    pbCloseCom->setEnabled(true);
    pbWFTestStop->setEnabled(false);

    // Called directly so that the chip-dependent state is set up for the initial entry without
    // relying on a change signal. The text is empty if the list of supported chips is empty.
    slot_chip_type_select(cbChipType->currentText());
    _CurrentTabIndex = twTestMode->currentIndex();
    // Only page index 0 enables the two log boxes; with no page at all the index is -1 and both
    // stay disabled.
    const bool manual_page = (_CurrentTabIndex == 0);
    ckbTimeFlag->setEnabled(manual_page);
    ckbShowSend->setEnabled(manual_page);

    lePhyInitAddr->setEnabled(false);
    cbCertificationCode->setEnabled(false);

    // This is a copy, so the size and underline changes take effect only through setFont below.
    QFont font = tbSerial->font();
    font.setPointSize(10);
    font.setUnderline(false);
    tbSerial->setFont(font);

    // Runs after the chip slot, so the band is applied with the chip already selected.
    slot_freq_band_select(cbBand->currentText());

    cbChanSel->clear();
    cbChanSel->addItems({QStringLiteral("C0"), QStringLiteral("C1"), QStringLiteral("MIMO")});
}

void Basic_pane::connect_function()
{
    // Tool menu.
    connect(actiondownload_tool, &QAction::triggered, this, &Basic_pane::go_download_window);
    connect(actionPowerLimit_Tool, &QAction::triggered, this, &Basic_pane::go_powerlimit_window);

    // Help menu: each topic entry to its handler, each topic signal to open_help.
    connect(actionRF_Tool_help, &QAction::triggered, this, &Basic_pane::open_rf_tool_help);
    connect(actionDownload_Tool_help, &QAction::triggered, this, &Basic_pane::open_download_tool_help);
    connect(actionPowerLimit_Tool_Help, &QAction::triggered, this, &Basic_pane::open_powerlimit_tool_help);
    connect(actionRF_Test_help, &QAction::triggered, this, &Basic_pane::open_rf_test_help);
    connect(actionFCC_Certification, &QAction::triggered, this, &Basic_pane::open_fcc_cer_help);
    connect(actionCE_Certification, &QAction::triggered, this, &Basic_pane::open_ce_cer_help);
    connect(actionSRRC_Certification, &QAction::triggered, this, &Basic_pane::open_srrc_cer_help);
    connect(actionUpdate_Help, &QAction::triggered, this, &Basic_pane::update_help_file);
    // The list can hold these signals together because they all have the same signature; one with
    // other parameters would stop the type deduction and not compile.
    for (auto sig : {&Basic_pane::open_rf_tool_help_signal, &Basic_pane::open_download_tool_help_signal,
                     &Basic_pane::open_powerlimit_tool_help_signal, &Basic_pane::open_rf_test_help_signal,
                     &Basic_pane::open_fcc_cer_help_signal, &Basic_pane::open_ce_cer_help_signal,
                     &Basic_pane::open_srrc_cer_help_signal})
        connect(this, sig, this, &Basic_pane::open_help);
    // "PsdTool Help" has no handler.

    // The 11ax waveform dialog is made by the Wi-Fi part at its first use (its return signal goes
    // to get11axWaveSet there).

    // Test mode and rate selectors: the Wi-Fi widget update learns which one changed.
    connect(cbWFTestMode, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { slot_wifi_widget_update(cbWFTestMode); });
    // QOverload picks the index version of the signal where Qt also offers a text version. The
    // index is dropped because the slot needs the selector itself.
    connect(cbWFDataRate, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int) { slot_wifi_widget_update(cbWFDataRate); });
}

void Basic_pane::go_download_window() { emit show_download_win_signal(); }

void Basic_pane::go_powerlimit_window() { emit show_powerlimit_win_signal(); }

QString Basic_pane::help_folder() { return help_docs::help_folder(); }

// Merges the "help" section of help_list.txt into the map and prints the result. A list holding
// only "rf test" replaces that one file name and leaves the other topics as they were; a topic
// later removed from the list keeps its last value until the window is rebuilt.
void Basic_pane::update_help_file()
{
    try {
        config_txt reader(log ? &*log : nullptr, help_folder() + QStringLiteral("/help_list.txt"));
        // The whole section is read before the first insert, so a read that throws cannot leave
        // the map half updated.
        const auto items = reader.get_items(QStringLiteral("help"));
        for (const auto &entry : items) help_type_dic.insert(entry.first, entry.second);
        QStringList shown;
        // QMap iterates in key order, so with the default map the printed line starts with 'ce
        // cer': 'tav2a_datasheet_cn_5.pdf', whatever the order in the list file.
        for (auto it = help_type_dic.constBegin(); it != help_type_dic.constEnd(); ++it)
            shown << QStringLiteral("'%1': '%2'").arg(it.key(), it.value());
        print_line(QStringLiteral("{") + shown.join(QStringLiteral(", ")) + QStringLiteral("}"));
    } catch (const std::exception &e) {
        // A missing help folder, list file or section: say so and keep the map as it was.
        log_warn(QString::fromUtf8(e.what()));
    }
}

void Basic_pane::open_help(const QString &file_name)
{
    try {
        log_debug(file_name);
        const QString path = help_docs::help_file_path(file_name);
        // Turning the false result into an exception sends it through the same warnings and file
        // dialog as a path lookup that throws.
        if (!open_document(path)) throw std::runtime_error("the desktop could not open the help file");
        log_debug(QStringLiteral("Open help file success!"));
    } catch (const std::exception &e) {
        log_warn(QString::fromUtf8(e.what()));
        log_warn(QStringLiteral("Open help file failed!"));
        ask_help_file();
    }
}

bool Basic_pane::open_document(const QString &path) { return help_docs::open_document(path); }

QString Basic_pane::ask_help_file()
{
    // The relative folder is resolved against the process's working directory. Cancelling returns
    // an empty string.
    return QFileDialog::getOpenFileName(this, QStringLiteral("Help"), QStringLiteral("./help"),
                                        QStringLiteral("all(*.*)"));
}

void Basic_pane::open_rf_tool_help()
{
    // Refreshing first lets an edited help list take effect without a restart; if the refresh
    // fails, the name already in the map is used.
    update_help_file();
    emit open_rf_tool_help_signal(help_type_dic.value(QStringLiteral("rf tool")));
}

void Basic_pane::open_download_tool_help()
{
    update_help_file();
    emit open_download_tool_help_signal(help_type_dic.value(QStringLiteral("download tool")));
}

void Basic_pane::open_powerlimit_tool_help()
{
    update_help_file();
    emit open_powerlimit_tool_help_signal(help_type_dic.value(QStringLiteral("powerlimit tool")));
}

void Basic_pane::open_rf_test_help()
{
    update_help_file();
    emit open_rf_test_help_signal(help_type_dic.value(QStringLiteral("rf test")));
}

void Basic_pane::open_fcc_cer_help()
{
    update_help_file();
    emit open_fcc_cer_help_signal(help_type_dic.value(QStringLiteral("fcc cer")));
}

void Basic_pane::open_ce_cer_help()
{
    // The CE topic uses the map as the last request or "Update Help" left it.
    emit open_ce_cer_help_signal(help_type_dic.value(QStringLiteral("ce cer")));
}

void Basic_pane::open_srrc_cer_help()
{
    update_help_file();
    emit open_srrc_cer_help_signal(help_type_dic.value(QStringLiteral("srrc cer")));
}

void Basic_pane::print_line(const QString &text)
{
    std::cout << text.toStdString();
    // endl also flushes, so the line shows up at once even when the output is a buffered pipe or
    // file.
    std::cout << std::endl;
}

namespace {
void fallback_record(const char *level, const QString &msg)
{
    // Gives lines such as WARNING:text, with no space after the colon.
    std::cerr << level << ':' << msg.toStdString() << '\n';
    std::cerr.flush();
}
}  // namespace

void Basic_pane::log_debug(const QString &msg)
{
    // Tests whether the optional holds a logger, which is decided anew for each message, so output
    // moves to the logger as soon as one exists.
    if (log)
        log->debug(msg);
    else
        fallback_record("DEBUG", msg);
}

void Basic_pane::log_info(const QString &msg)
{
    if (log)
        log->info(msg);
    else
        fallback_record("INFO", msg);
}

void Basic_pane::log_warn(const QString &msg)
{
    if (log)
        log->warn(msg);
    else
        fallback_record("WARNING", msg);
}

void Basic_pane::log_error(const QString &msg)
{
    if (log)
        log->error(msg);
    else
        fallback_record("ERROR", msg);
}
