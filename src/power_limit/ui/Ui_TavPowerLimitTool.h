#pragma once

// Static form of the power limit tool window.
//
// setupUi() builds every widget with its start-up captions, lists and tooltips and only then
// connects the widgets to the window's slots, so building the form runs none of them. The
// connections are string based (as generated forms do), so the window object handed to setupUi()
// must declare these public slots:
//
//   slot_select_power_limit_table()        pbSelectTable clicked()
//   slot_open_power_limit_table()          pbOpenTable clicked()
//   slot_save_power_limit_table()          pbSaveTable clicked()
//   slot_generate_power_limit_firmware()   pbGenerateBin clicked()
//   slot_select_chip_type(QString)         cbChipType currentTextChanged(QString)
//
// The Help menu's action (actionPower_Limit_Firmware) is connected by the window itself.

#include <QtCore/QString>
#include <QtCore/QStringList>

class QAction;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTextBrowser;
class QVBoxLayout;
class QWidget;
class myQTableWidget;

class Ui_TavPowerLimitTool {
public:
    QAction *actionPower_Limit_Firmware;
    // Checked: Open, Save and Generate also log the sheets' data and the generators' working
    // values at debug level (off by default: they bury the result lines).
    QAction *actionDebugOutput;
    QWidget *centralwidget;
    QVBoxLayout *verticalLayout;
    QHBoxLayout *horizontalLayout;
    QLabel *label_3;
    QComboBox *cbChipType;
    QLabel *label;
    QLineEdit *lePowerLimitTable;
    QPushButton *pbSelectTable;
    QPushButton *pbOpenTable;
    QHBoxLayout *horizontalLayout_2;
    QLabel *label_2;
    QComboBox *cbCountrySelect;
    QPushButton *pbSaveTable;
    QPushButton *pbGenerateBin;
    QSplitter *splitter;
    QTabWidget *twTableSheet;
    QWidget *tab;
    QGridLayout *gridLayout;
    myQTableWidget *tableWidget;
    QGroupBox *groupBox;
    QGridLayout *gridLayout_2;
    QTextBrowser *tbSerialLog;
    QLabel *label_4;
    QMenuBar *menubar;
    QMenu *menuHelp;
    QStatusBar *statusbar;

    // The chips the form lists before the window replaces them.
    static const QStringList &form_chip_items();
    // The region choices of cbCountrySelect.
    static const QStringList &form_country_items();

    void setupUi(QMainWindow *TavPowerLimitTool);
    void retranslateUi(QMainWindow *TavPowerLimitTool);

private:
    void connectSlots(QMainWindow *TavPowerLimitTool);
};

namespace Ui {
class TavPowerLimitTool : public Ui_TavPowerLimitTool {};
}  // namespace Ui
