#pragma once

// Static form of the download tool window.
//
// setupUi() builds every widget, fills the start-up captions, lists and values and only then
// connects the widgets to the window's slots, so building the form runs none of them. The
// connections are string based (as generated forms do), so the widget handed to setupUi() must
// declare every slot below as a public slot with exactly this signature:
//
//   slot_chip_type_select(QString)      cbChipType currentIndexChanged(QString)
//   slot_com_port_select(QString)       cbComPort myclicked(QString)
//   slot_baud_rate_select(QString)      cbBaudRate currentIndexChanged(QString)
//   slot_open_com()                     pbOpenCom clicked()
//   slot_close_com()                    pbCloseCom clicked()
//   slot_load_bin()                     pbLoadBin clicked(): the mode is read from cbLoadMode
//   slot_download_mode_select(QString)  cbLoadMode currentIndexChanged(QString)
//   slot_select_bin(QString)            pbSelectBin, pbSelectBin_2 .. _4 myclicked(QString):
//                                       the button's object name
//   slot_log_clear()                    pbLogClear clicked()
//   slot_log_save()                     pbLogSave clicked()
//   slot_stop_load_bin()                pbStopLoad clicked()
//   slot_erase_flash()                  pbErase clicked()
//   slot_combine_bin()                  pbLogClear_2 clicked() ("Combine Bin")
//
// The image rows are also reachable as arrays (index 0 is row 1) so the window can walk them.

#include <QtCore/QString>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTextBrowser;
class QTextEdit;
class QVBoxLayout;
class QWidget;
class myQComboBox;
class myQPushButton;

class Ui_DownloadTool {
public:
    static constexpr int image_rows = 4;

    QVBoxLayout *vlDownloadTool = nullptr;

    // Port row
    QHBoxLayout *hlPortRow = nullptr;
    QLabel *lbChipType = nullptr;
    QComboBox *cbChipType = nullptr;
    QLabel *lbComPort = nullptr;
    myQComboBox *cbComPort = nullptr;
    QLabel *lbBaudRate = nullptr;
    QComboBox *cbBaudRate = nullptr;
    QPushButton *pbOpenCom = nullptr;
    QPushButton *pbCloseCom = nullptr;

    // Image rows, status, MAC and modes
    QGroupBox *gpBoxConfig = nullptr;
    QGridLayout *glConfig = nullptr;
    QLineEdit *leDownloadStatus = nullptr;
    QCheckBox *cbSelectBin_1 = nullptr;
    QCheckBox *cbSelectBin_2 = nullptr;
    QCheckBox *cbSelectBin_3 = nullptr;
    QCheckBox *cbSelectBin_4 = nullptr;
    QLineEdit *leBinFile_1 = nullptr;
    QLineEdit *leBinFile_2 = nullptr;
    QLineEdit *leBinFile_3 = nullptr;
    QLineEdit *leBinFile_4 = nullptr;
    myQPushButton *pbSelectBin = nullptr;
    myQPushButton *pbSelectBin_2 = nullptr;
    myQPushButton *pbSelectBin_3 = nullptr;
    myQPushButton *pbSelectBin_4 = nullptr;
    QLineEdit *leAddress_1 = nullptr;
    QLineEdit *leAddress_2 = nullptr;
    QLineEdit *leAddress_3 = nullptr;
    QLineEdit *leAddress_4 = nullptr;
    QTextEdit *teMac = nullptr;
    QProgressBar *progressBar = nullptr;
    QComboBox *cbSerialMode = nullptr;
    QComboBox *cbLoadMode = nullptr;

    QCheckBox *selectBin[image_rows] = {};
    QLineEdit *binFile[image_rows] = {};
    myQPushButton *selectBinButton[image_rows] = {};
    QLineEdit *address[image_rows] = {};

    // Log pane and its buttons
    QGroupBox *groupBox = nullptr;
    QHBoxLayout *hlLog = nullptr;
    QTextBrowser *tbSerialDownload = nullptr;
    QVBoxLayout *vlLogButtons = nullptr;
    QPushButton *pbLoadBin = nullptr;
    QPushButton *pbStopLoad = nullptr;
    QPushButton *pbErase = nullptr;
    QPushButton *pbLogClear_2 = nullptr;
    QPushButton *pbLogClear = nullptr;
    QPushButton *pbLogSave = nullptr;

    void setupUi(QWidget *DownloadTool);
    void retranslateUi(QWidget *DownloadTool);

private:
    void setupPortRow(QWidget *w);
    void setupConfigGroup(QWidget *w);
    void setupLogGroup(QWidget *w);
    void connectSlots(QWidget *w);
};

namespace Ui {
class DownloadTool : public Ui_DownloadTool {};
}  // namespace Ui
