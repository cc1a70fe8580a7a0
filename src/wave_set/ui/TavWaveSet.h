#pragma once

#include "wave_set/ui/Ui_TavWaveSet.h"

#include <QList>
#include <QString>
#include <QWidget>

class QCloseEvent;

// The 11ax waveform settings dialog: the engineer sets the HE-SIG-A fields the firmware
// leaves free (BSS colour, GI+LTF size, nominal PE) and, for HE-TB, the RU allocation. The
// dialog sends nothing to the DUT: every close hands [HE-SIG-A1, HE-SIG-A2, nominal PE,
// GI+LTF number, RU allocation] back through show_main_win_signal; OK gives the new values,
// Cancel or the close button the defaults handed in (and RU allocation 61).
class TavWaveSet : public QWidget, public Ui_TavWaveSet {
    Q_OBJECT
public:
    // `picture`: the RU allocation chart shown in the HE-TB group (missing file: empty view).
    explicit TavWaveSet(QWidget *parent = nullptr,
                        const QString &picture = QStringLiteral("./resource/image/hetb_ru_allocation.png"));

    QString rate = QStringLiteral("11ax Mcs0_Hesu");
    QString bandwidth = QStringLiteral("20M");
    int apply_config = 0;
    int he_sig_a1_init = 0;
    int he_sig_a2_init = 0;
    int he_sig_a1 = 0;
    int he_sig_a2 = 0;
    QString bandwidth_tb = QStringLiteral("20m");

    // The console's default words for its current rate (returned on cancel).
    void setDefaultHeSigA(int a1, int a2);
    // The console's rate text and bandwidth text.
    void setRate_Bandwidth(const QString &rate_, const QString &bandwidth_);
    // Builds both words from the controls; wave_set::wave_error when the rate or bandwidth
    // cannot give them.
    void he_sig_a1_caculate();

signals:
    void show_main_win_signal(const QList<int> &values);

public slots:
    void slot_setting_result_update();
    void slot_ppdu_format_select();
    void slot_ru_category_update();
    void slot_ru_allocation_update();
    void slot_ok_setting();
    void slot_cancel_setting();

protected:
    void closeEvent(QCloseEvent *e) override;
};
