#pragma once

// Static form of the RF test console's main window.
//
// setupUi() builds the window, the port and download rows, the log area and the
// "WiFi Test" page, fills their start-up captions, lists and values, selects the
// first page of each tab widget and only then connects the widgets to the
// window's slots, so building the form runs none of them.
//
// The other test pages ("BT Test", "WiFi Adaptivity", "Zigbee Test", "Manual":
// tab_4, tab_14, tab_2, tab_5) join the test tab widget empty and are filled the
// first time they become the current page, or by fillTestPage()/fillTestPages().
// Until then their widget and layout members are null. Filling a page builds its
// widgets with the captions and values below, selects "STA" first on the
// adaptivity tabs, connects the page's widgets to the window's slots (running
// none of them) and then calls onTestPageFilled, where the window puts the page
// in its start-up state. The connections are string based (as generated forms do),
// so the window object handed to setupUi() must declare every slot below as a
// public slot with exactly this signature:
//
//   slot_chip_type_select(QString)                  cbChipType currentIndexChanged(QString)
//   slot_com_port_update(QString)                   cbComPort myclicked(QString)
//   slot_com_baud_select(int)                       cbComBaud currentIndexChanged(int)
//   slot_freq_band_select(QString)                  cbBand currentIndexChanged(QString)
//   slot_open_serial()                              pbOpenCom clicked()
//   slot_close_serial()                             pbCloseCom clicked()
//   slot_select_test_bin()                          pbOpenFile clicked()
//   slot_load_test_bin()                            pbLoadBin clicked()
//   slot_download_mode_select(QString)              cbLoadType currentIndexChanged(QString)
//   slot_wifi_channel_update(QString)               cbWFBandWidth currentIndexChanged(QString)
//   slot_start_wifi_test()                          pbWFTestStart clicked()
//   slot_stop_wifi_test()                           pbWFTestStop clicked()
//   slot_config_11ax_wave()                         pb11axSetWave clicked()
//   slot_enable_certification_setting_test(bool)    ckbCertificationEn clicked(bool): the new state
//   slot_certification_code_update(QString)         cbCertificationCode currentIndexChanged(QString)
//   slot_bt_widget_update(QString)                  cbBTTestMode currentIndexChanged(QString)
//   slot_BTUlap_update(QString)                     cbBTUlap currentIndexChanged(QString)
//   slot_BTItaddr_update(QString)                   cbBTItaddr currentIndexChanged(QString)
//   slot_BTSyncw_update(QString)                    cbBTSyncw currentIndexChanged(QString)
//   slot_start_bt_test()                            pbBTTestStart clicked()
//   slot_stop_bt_test()                             pbBTTestStop clicked()
//   slot_zigbee_widget_update(QString)              cbZigbeeTestMode currentIndexChanged(QString)
//   slot_start_zigbee_test()                        pbZBTestStart clicked()
//   slot_stop_zigbee_test()                         pbZBTestStop clicked()
//   slot_sta_connect_ap()                           STA_pbConnectAP clicked()
//   slot_sta_disconnect_ap()                        STA_pbDisConnectAP clicked()
//   slot_sta_send_data()                            STA_pbSendData clicked()
//   slot_ap_create_ap()                             AP_pbCreateAP clicked()
//   slot_ap_send_data()                             AP_pbSendData clicked()
//   slot_manual_cmd_send()                          pbManualSend clicked()
//   slot_select_manual_cmd(QString)                 cbAddCmd currentIndexChanged(QString)
//   slot_show_flag(bool)                            ckbShowSend toggled(bool), ckbTimeFlag toggled(bool)
//   slot_clear_uart_log()                           pbClearLog clicked()
//   slot_save_uart_log()                            pbSaveLog clicked()
//   slot_current_tab_changed(int)                   twTestMode currentChanged(int)
//
// Declared in a QObject class as, for example:
//   public slots:
//     virtual void slot_chip_type_select(const QString &chip);
//     virtual void slot_com_baud_select(int index);
//     virtual void slot_show_flag(bool checked);
//     virtual void slot_open_serial();
//
// Layouts the behaviour code may need (all public, object name = member name):
//   glWiFiTest   grid of the "WiFi Test" page (tab_3); row 4 columns 0 and 1 hold
//                lb11axSetWave and lbStionID, the place of the placeholder frames.
//   glBTTest, glZigbeeTest, glAP, glSTA, glDownloadRow, glManualTest, hlPortRow, hlLog.
//
// The pass phrase fields STA_leAPpassword and AP_leAPpassword start empty and
// masked: the form carries no built-in pass phrase.

#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QString>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTextBrowser;
class QTextEdit;
class QVBoxLayout;
class QWidget;
class myQComboBox;

class Ui_TavRFtestTool {
public:
    // Window
    QWidget *centralwidget = nullptr;
    QVBoxLayout *vlCentral = nullptr;
    QMenuBar *menubar = nullptr;
    QStatusBar *statusbar = nullptr;

    // Actions (menus and the four tools that are in no menu)
    QAction *actiondownload_tool = nullptr;
    QAction *actionPowerLimit_Tool = nullptr;
    QAction *actionRF_Test_help = nullptr;
    QAction *actionUpdate_Help = nullptr;
    QAction *actionRF_Tool_help = nullptr;
    QAction *actionDownload_Tool_help = nullptr;
    QAction *actionPowerLimit_Tool_Help = nullptr;
    QAction *actionPSD_Tool_Help = nullptr;
    QAction *actionFCC_Certification = nullptr;
    QAction *actionCE_Certification = nullptr;
    QAction *actionSRRC_Certification = nullptr;
    QAction *actionPSD_Tool = nullptr;
    QAction *actionClibrationSB_Tool = nullptr;
    QAction *actionTempConfigTool = nullptr;
    QAction *actionXtalFreqOffsetTool = nullptr;

    // Menus
    QMenu *menuFile = nullptr;
    QMenu *menuHelp = nullptr;
    QMenu *menuTool_Help = nullptr;
    QMenu *menuRF_Certification_help = nullptr;

    // "Manual Test" tab widget and its page
    QTabWidget *twTestMode = nullptr;
    QWidget *tab = nullptr;
    QGridLayout *glManualTest = nullptr;

    // Port row
    QHBoxLayout *hlPortRow = nullptr;
    QLabel *label = nullptr;
    QComboBox *cbChipType = nullptr;
    QLabel *label_2 = nullptr;
    myQComboBox *cbComPort = nullptr;
    QLabel *label_3 = nullptr;
    QComboBox *cbComBaud = nullptr;
    QLabel *lbBand = nullptr;
    QComboBox *cbBand = nullptr;
    QLabel *lbChanSel = nullptr;
    QComboBox *cbChanSel = nullptr;
    QPushButton *pbOpenCom = nullptr;
    QPushButton *pbCloseCom = nullptr;

    // Download row
    QGridLayout *glDownloadRow = nullptr;
    QLineEdit *leStatus = nullptr;
    QTextEdit *textEdit = nullptr;
    QLineEdit *leBinFile = nullptr;
    QComboBox *cbSerialMode = nullptr;
    QComboBox *cbLoadType = nullptr;
    QPushButton *pbOpenFile = nullptr;
    QProgressBar *progressBar = nullptr;
    QPushButton *pbLoadBin = nullptr;

    // Test tabs
    QTabWidget *tabWidget = nullptr;
    QWidget *tab_3 = nullptr;   // WiFi Test
    QWidget *tab_4 = nullptr;   // BT Test
    QWidget *tab_14 = nullptr;  // WiFi Adaptivity
    QWidget *tab_2 = nullptr;   // Zigbee Test
    QWidget *tab_5 = nullptr;   // Manual

    // "WiFi Test"
    QGridLayout *glWiFiTest = nullptr;
    QLabel *label_4 = nullptr;
    QLabel *label_7 = nullptr;
    QLabel *label_6 = nullptr;
    QLabel *label_5 = nullptr;
    QComboBox *cbWFTestMode = nullptr;
    QComboBox *cbWFDataRate = nullptr;
    QComboBox *cbWFBandWidth = nullptr;
    QComboBox *cbWFChannel = nullptr;
    QLabel *label_8 = nullptr;
    QLabel *label_26 = nullptr;
    QCheckBox *ckbCertificationEn = nullptr;
    QLabel *label_37 = nullptr;
    QLineEdit *leWFAtten = nullptr;
    QComboBox *cbWFDutyCycle = nullptr;
    QLineEdit *lePhyInitAddr = nullptr;
    QComboBox *cbCertificationCode = nullptr;
    QLabel *lb11axSetWave = nullptr;
    QLabel *lbStionID = nullptr;
    QPushButton *pb11axSetWave = nullptr;
    QComboBox *cbStionID = nullptr;
    QHBoxLayout *hlWFButtons = nullptr;
    QPushButton *pbWFTestStart = nullptr;
    QPushButton *pbWFTestStop = nullptr;

    // "BT Test"
    QGridLayout *glBTTest = nullptr;
    QLabel *label_9 = nullptr;
    QLabel *label_PowerLevel = nullptr;
    QLabel *label_19 = nullptr;
    QLabel *label_20 = nullptr;
    QComboBox *cbBTTestMode = nullptr;
    QComboBox *cbBTPowerLevel = nullptr;
    QComboBox *cbBTChannel = nullptr;
    QComboBox *cbBTHoppe = nullptr;
    QLabel *label_21 = nullptr;
    QLabel *label_22 = nullptr;
    QLabel *label_23 = nullptr;
    QLabel *label_24 = nullptr;
    QComboBox *cbBTUlap = nullptr;
    QComboBox *cbBTItaddr = nullptr;
    QComboBox *cbBTSyncw = nullptr;
    QLineEdit *leBTPayloadLength = nullptr;
    QLabel *label_25 = nullptr;
    QComboBox *cbBTDateRate = nullptr;
    QHBoxLayout *hlBTButtons = nullptr;
    QPushButton *pbBTTestStart = nullptr;
    QPushButton *pbBTTestStop = nullptr;

    // "WiFi Adaptivity"
    QHBoxLayout *hlWiFiAdaptivity = nullptr;
    QTabWidget *twAdaptivity = nullptr;
    QWidget *tab_16 = nullptr;  // AP
    QWidget *tab_15 = nullptr;  // STA

    // "AP"
    QHBoxLayout *hlAP = nullptr;
    QGridLayout *glAP = nullptr;
    QLabel *label_40 = nullptr;
    QLineEdit *AP_leAPssid = nullptr;
    QLabel *label_46 = nullptr;
    QLineEdit *AP_leAPchan = nullptr;
    QLabel *label_45 = nullptr;
    QLineEdit *AP_leAPpassword = nullptr;
    QLabel *label_55 = nullptr;
    QLineEdit *AP_leAPmode = nullptr;
    QLabel *label_43 = nullptr;
    QLineEdit *AP_leServerIP = nullptr;
    QLabel *label_42 = nullptr;
    QLineEdit *AP_lePacketNum = nullptr;
    QLabel *label_41 = nullptr;
    QLineEdit *AP_leServerPORT = nullptr;
    QLabel *label_39 = nullptr;
    QLineEdit *AP_lePacketLen = nullptr;
    QLabel *label_44 = nullptr;
    QLineEdit *AP_leSocketID = nullptr;
    QLabel *label_38 = nullptr;
    QLineEdit *AP_lePacketDelay = nullptr;
    QVBoxLayout *vlAPButtons = nullptr;
    QPushButton *AP_pbCreateAP = nullptr;
    QPushButton *AP_pbSendData = nullptr;

    // "STA"
    QGridLayout *glSTA = nullptr;
    QLabel *label_47 = nullptr;
    QLineEdit *STA_leAPssid = nullptr;
    QLabel *label_48 = nullptr;
    QLineEdit *STA_leAPpassword = nullptr;
    QLabel *label_49 = nullptr;
    QLineEdit *STA_leServerIP = nullptr;
    QLabel *label_52 = nullptr;
    QLineEdit *STA_lePacketNum = nullptr;
    QLabel *label_50 = nullptr;
    QLineEdit *STA_leServerPORT = nullptr;
    QLabel *label_53 = nullptr;
    QLineEdit *STA_lePacketLen = nullptr;
    QLabel *label_51 = nullptr;
    QLineEdit *STA_leSocketID = nullptr;
    QLabel *label_54 = nullptr;
    QLineEdit *STA_lePacketDelay = nullptr;
    QPushButton *STA_pbConnectAP = nullptr;
    QPushButton *STA_pbSendData = nullptr;
    QPushButton *STA_pbDisConnectAP = nullptr;

    // "Zigbee Test"
    QGridLayout *glZigbeeTest = nullptr;
    QLabel *label_10 = nullptr;
    QLabel *label_PowerLevel_Zigbee = nullptr;
    QLabel *label_27 = nullptr;
    QLabel *label_28 = nullptr;
    QComboBox *cbZigbeeTestMode = nullptr;
    QComboBox *cbZigbeePowerLevel = nullptr;
    QComboBox *cbZigbeeChannel = nullptr;
    QComboBox *cbZigbeePacketLength = nullptr;
    QHBoxLayout *hlZBButtons = nullptr;
    QPushButton *pbZBTestStart = nullptr;
    QPushButton *pbZBTestStop = nullptr;

    // "Manual"
    QHBoxLayout *hlManual = nullptr;
    QGroupBox *groupBox = nullptr;
    QVBoxLayout *vlDataSendArea = nullptr;
    QTextEdit *teManualSend = nullptr;
    QComboBox *cbAddCmd = nullptr;
    QVBoxLayout *vlManualButtons = nullptr;
    QPushButton *pbManualSend = nullptr;

    // Log area
    QGroupBox *groupBox_2 = nullptr;
    QHBoxLayout *hlLog = nullptr;
    QTextBrowser *tbSerial = nullptr;
    QVBoxLayout *vlLogButtons = nullptr;
    QCheckBox *ckbShowSend = nullptr;
    QCheckBox *ckbTimeFlag = nullptr;
    QPushButton *pbClearLog = nullptr;
    QPushButton *pbSaveLog = nullptr;

    void setupUi(QMainWindow *TavRFtestTool);
    void retranslateUi(QMainWindow *TavRFtestTool);

    // Fills one of the four later pages if it is still empty (anything else: nothing).
    void fillTestPage(QWidget *page);
    // Fills every page still empty, in tab order.
    void fillTestPages();
    // Whether the page's widgets exist ("WiFi Test" always).
    bool testPageFilled(const QWidget *page) const;
    // Called with each page just filled.
    std::function<void(QWidget *page)> onTestPageFilled;
    // cbCertificationCode's index change to slot_certification_code_update, cut while the window
    // refills the codes.
    QMetaObject::Connection certification_code_connection;

    // A tooltip as the form stores it: the sentence in a minimal rich-text paragraph.
    static QString richTip(const QString &sentence);

private:
    void setupPortRow();
    void setupDownloadRow();
    void setupWiFiPage();
    void setupBTPage();
    void setupAdaptivityPage();
    void setupZigbeePage();
    void setupManualPage();
    void setupLogArea();
    void setupMenus(QMainWindow *TavRFtestTool);
    void connectSlots(QMainWindow *TavRFtestTool);
    void retranslatePage(QWidget *page);
    void connectPage(QWidget *page);

    QMainWindow *window_ = nullptr;
    QList<QWidget *> filledPages_;
};

namespace Ui {
class TavRFtestTool : public Ui_TavRFtestTool {};
}  // namespace Ui
