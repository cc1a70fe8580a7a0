// PowerLimitTool: the companion window in which a user picks a chip, opens that chip's power
// limit workbook with one editable tab per sheet, saves the edits back into the workbook and
// generates PHY init data images for one or more certification regions or as one combined image.
//
// Everything runs on the GUI thread; each slot catches its own failures, logs them at error level
// and leaves the window usable.
#pragma once

#include "catalogue/chip_table.h"
#include "power_limit/ui/Ui_TavPowerLimitTool.h"
#include "shell/shell.h"
#include "wifi_auto_test/baselib/Excel.h"
#include "wifi_auto_test/baselib/config_txt.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QMainWindow>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>

class QCloseEvent;
class QShowEvent;
class myQTableWidget;

class PowerLimitTool : public QMainWindow, public Ui_TavPowerLimitTool {
    Q_OBJECT
public:
    // Reference cells: 20 MHz ones as (table rows, first column, last column), 40 MHz ones as
    // (table row, column). Table row r is sheet row r + 1.
    struct RowsCols {
        QVector<int> rows;
        int first_col;
        int last_col;
    };
    using Cells = QVector<QPair<int, int>>;
    static const RowsCols fill_rules_row_col_20m_2g_tav2a;
    static const Cells fill_rules_row_col_40m_2g_tav2a;
    static const RowsCols fill_rules_row_col_20m_2g;
    static const Cells fill_rules_row_col_40m_2g;
    static const RowsCols fill_rules_row_col_20m_2g_tav5a;
    static const Cells fill_rules_row_col_40m_2g_tav5a;
    static const RowsCols fill_rules_row_col_20m_5g;
    static const Cells fill_rules_row_col_40m_5g;

    explicit PowerLimitTool(QWidget *parent = nullptr);
    ~PowerLimitTool() override;

    QString power_limit_table;       // full path of the selected workbook
    QString power_limit_table_name;  // its file name
    ini::OrderedMap<int> country_code;
    QMap<QString, QString> help_type_dic;
    QString chip_type;
    int en_power_by_rate = 0;
    int en_power_limit = 0;
    QStringList support_chip;
    QString power_limit_path = QStringLiteral("./Power_limit_table");
    QStringList country_list;
    // Set by the window switching each time the window is shown: the logger, and the record that
    // routes printed text and log records into tbSerialLog.
    std::optional<userlog> log;
    std::unique_ptr<StdRedirect> std;

    // Regions asked for by the region text: comma-separated parts as they stand, "Multi Country
    // Combine" for any text with "Multi", else the words.
    static QStringList regions_of_text(const QString &text);
    // The table of tab `index`, or nullptr.
    myQTableWidget *table_of_tab(int index) const;

    void para_init();
    void clear_twTableSheet();

    // Cells changed by the user since the workbook was opened or last saved.
    bool has_unsaved_edits() const { return unsaved_edits_; }
    // What the user wants done with unsaved edits when the window closes.
    enum class UnsavedAnswer { Save, Discard, Cancel };

signals:
    void show_main_win_signal(const QString &note);
    void open_power_limit_setting_signal(const QString &fileName);

public slots:
    void slot_select_power_limit_table();
    void slot_open_power_limit_table();
    void slot_save_power_limit_table();
    void slot_generate_power_limit_firmware();
    void slot_select_chip_type(const QString &chip);
    void open_power_limit_setting_help();
    void update_help_file();
    void open_help(const QString &fileName);

protected:
    void closeEvent(QCloseEvent *e) override;
    // Why a workbook of `file_name` is refused for `chip`: the chip name its file name must carry.
    static QString refused_workbook_reason(const QString &file_name, const QString &chip);
    // The line naming the folder a Generate wrote into and the images in it.
    static QString generated_line(const QString &folder);
    // File dialogs (overridden by tests): returns the chosen path, empty when cancelled.
    virtual QString choose_file(const QString &title, const QString &dir, const QString &filter);
    // Opens a document with the desktop's default application.
    virtual bool open_document(const QString &path);
    // Asks whether the unsaved edits are saved, discarded or the close is cancelled (overridden
    // by tests).
    virtual UnsavedAnswer ask_unsaved_edits();
    void showEvent(QShowEvent *e) override;

private:
    struct ShownSheet {
        QString name;
        SheetValue value;
    };
    userlog &logger();
    QVector<ShownSheet> readTableData(Excel &excel);
    // Appends a tab holding a new table; objects "tab<suffix>", "gridLayout<suffix>", "tableWidget<suffix>".
    myQTableWidget *add_sheet_tab(const QString &suffix);
    void reset_to_one_empty_tab();
    void insertTableData(myQTableWidget *table, const SheetValue &sheet);
    void noCellEdit(myQTableWidget *table);
    void noCellEdit_step2(myQTableWidget *table);
    void noPowerLevelEdit();
    // The generator of the chosen chip: the sheet layout and the read-only rules follow it.
    chip_table::PhyGenerator generator() const;
    // Sheet dumps and the generators' working values reach the log only when the user asked for
    // debug output.
    bool debug_output_asked() const;
    // Until the returned guard goes, debug records are dropped unless the user asked for them
    // (the workbook layer and the generators log whole tables at debug level).
    std::shared_ptr<void> quiet_debug_unless_asked();
    void watch_edits(myQTableWidget *table);
    // The state after a failed Open: no sheets on screen, nothing to save or generate.
    void show_no_workbook();

    bool unsaved_edits_ = false;
};
