/*
 * Keeps the HE-SIG-A words in step with the settings controls and hands the result out when the
 * dialog closes. A change in a field control runs slot_setting_result_update, which rebuilds both
 * words and shows them. The RU lists form a chain: a new bandwidth refills the categories, and a
 * new category refills the allocations. OK and Cancel just set apply_config and close; closeEvent
 * reads that flag, picks the values and emits show_main_win_signal.
 */
#include "wave_set/ui/TavWaveSet.h"

#include "resource/widgets/myQGraphicsView.h"
#include "wave_set/he_sig_a.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGroupBox>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>

#include <iostream>

namespace {

void print(const QString &text) { std::cout << text.toStdString() << std::endl; }

// Runs a slot's work and prints any std::exception instead of letting it escape into Qt's event
// loop, which does not support that. Whatever f changed before the throw stays changed.
template <typename F> void guarded(F &&f)
{
    try {
        f();
    } catch (const std::exception &e) {
        // wave_error stores its text through toStdString, which is UTF-8, so it is read back the
        // same way.
        print(QString::fromUtf8(e.what()));
    }
}

}  // namespace

TavWaveSet::TavWaveSet(QWidget *parent, const QString &picture) : QWidget(parent)
{
    setupUi(this);
    // Only BSS colour, GI+LTF size, nominal PE and the HE-TB group are the engineer's to choose.
    for (QWidget *fixed : QList<QWidget *>{leFormat, cbBeamChange, cbULDL, cbDCM, sbSpatialReuse, sbTXOP,
                                           cbCoding, cbLDPCExtra, cbSTBC, cbBeamformed, cbDoppler})
        fixed->setEnabled(false);

    connect(leFormat, &QLineEdit::textChanged, this, &TavWaveSet::slot_setting_result_update);
    for (QComboBox *c :
         {cbBeamChange, cbULDL, cbDCM, cbGILTFsize, cbCoding, cbLDPCExtra, cbSTBC, cbBeamformed, cbDoppler})
        connect(c, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                &TavWaveSet::slot_setting_result_update);
    for (QSpinBox *s : {sbBssColor, sbSpatialReuse, sbTXOP})
        connect(s, QOverload<int>::of(&QSpinBox::valueChanged), this,
                &TavWaveSet::slot_setting_result_update);
    connect(cbPPDUFormat, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TavWaveSet::slot_ppdu_format_select);
    connect(cbBandwidth, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TavWaveSet::slot_ru_category_update);
    connect(cbRuCategory, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &TavWaveSet::slot_ru_allocation_update);
    connect(pushButton, &QPushButton::clicked, this, &TavWaveSet::slot_ok_setting);
    connect(pushButton_2, &QPushButton::clicked, this, &TavWaveSet::slot_cancel_setting);

    // The controls were filled by setupUi before the connections existed, so the dependent parts
    // are brought up to date once by hand.
    slot_ppdu_format_select();
    slot_ru_category_update();
    slot_setting_result_update();

    // setScene does not take ownership; making the view the scene's parent ties its lifetime to
    // the view.
    auto *scene = new QGraphicsScene(gpvRuAllocation);
    const QPixmap pix(picture);
    if (!pix.isNull()) scene->addPixmap(pix);
    gpvRuAllocation->setScene(scene);
    gpvRuAllocation->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    gpvRuAllocation->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    gpvRuAllocation->setFocusPolicy(Qt::StrongFocus);
}

void TavWaveSet::setDefaultHeSigA(int a1, int a2)
{
    he_sig_a1_init = a1;
    he_sig_a2_init = a2;
}

void TavWaveSet::setRate_Bandwidth(const QString &rate_, const QString &bandwidth_)
{
    // A rate with none of the three marks leaves the PPDU format as it was.
    rate = rate_;
    if (rate.contains(QLatin1String("Hesu")))
        cbPPDUFormat->setCurrentText(QStringLiteral("HE-SU"));
    else if (rate.contains(QLatin1String("Heer")))
        cbPPDUFormat->setCurrentText(QStringLiteral("HE-ER"));
    else if (rate.contains(QLatin1String("Hetb")))
        cbPPDUFormat->setCurrentText(QStringLiteral("HE-TB"));
    bandwidth = bandwidth_;
    // Clearing and adding makes the index change even when the bandwidth is the same: first to -1,
    // which slot_ru_category_update skips because the list is empty, then to 0, which updates the
    // RU lists.
    cbBandwidth->clear();
    cbBandwidth->addItem(bandwidth);
}

// Disabled controls are read as well, so their fixed values go into the words. The bandwidth comes
// from the member, in the upper-case form Bandwidth_dic needs. The members he_sig_a1 and he_sig_a2
// hide the functions of the same name, hence the wave_set:: on the calls.
void TavWaveSet::he_sig_a1_caculate()
{
    using namespace wave_set;
    he_sig_a_fields f;
    f.format = leFormat->text().toInt();
    f.beam_change = cbBeamChange->currentText().toInt();
    f.ul_dl = choice(UL_DL_dic, "UL_DL_dic", cbULDL->currentText());
    f.mcs = mcs_of_rate(rate);
    f.dcm = choice(DCM_dic, "DCM_dic", cbDCM->currentText());
    f.bss_color = sbBssColor->value();
    f.spatial_reuse = sbSpatialReuse->value();
    f.bandwidth = choice(Bandwidth_dic, "Bandwidth_dic", bandwidth);
    f.giltf = choice(GILTF_dic, "GILTF_dic", cbGILTFsize->currentText());
    f.txop = sbTXOP->value();
    f.coding = choice(Coding_dic, "Coding_dic", cbCoding->currentText());
    f.ldpc_extra = cbLDPCExtra->currentText().toInt();
    f.stbc = cbSTBC->currentText().toInt();
    f.beamformed = cbBeamformed->currentText().toInt();
    f.doppler = cbDoppler->currentText().toInt();
    // Both words change together or not at all.
    const int a1 = wave_set::he_sig_a1(f), a2 = wave_set::he_sig_a2(f);
    he_sig_a1 = a1;
    he_sig_a2 = a2;
}

void TavWaveSet::slot_setting_result_update()
{
    // If the build throws, the members and both result fields keep the last words that could be
    // built.
    guarded([this] {
        he_sig_a1_caculate();
        leHESIGA1->setText(QString::number(he_sig_a1));
        leHESIGA2->setText(QString::number(he_sig_a2));
    });
}

void TavWaveSet::slot_ppdu_format_select()
{
    gbTBSetting->setEnabled(cbPPDUFormat->currentText().contains(QLatin1String("HE-TB")));
}

void TavWaveSet::slot_ru_category_update()
{
    // Emptied while setRate_Bandwidth puts the new bandwidth in: nothing to show yet.
    if (cbBandwidth->count() == 0) return;
    guarded([this] {
        const QString bw = cbBandwidth->currentText().toLower();
        // Gives 4, 5, 6 and 7 categories for 20m, 40m, 80m and 160m, so the length alone tells the
        // bandwidths apart. An unknown bandwidth throws here, before anything has changed.
        const QStringList cats = wave_set::ru_categories(bw);
        // Has to be set before the category list is refilled: addItems fires
        // slot_ru_allocation_update, which builds its key from bandwidth_tb.
        bandwidth_tb = bw;
        cbSegment->setEnabled(bw.contains(QLatin1String("160m")));
        // Same list length means the same bandwidth: the engineer's choice stays.
        if (cats.size() != cbRuCategory->count()) {
            cbRuCategory->clear();
            cbRuCategory->addItems(cats);
        }
    });
}

void TavWaveSet::slot_ru_allocation_update()
{
    const auto values =
        wave_set::ru_allocation(cbRuCategory->currentText() + QLatin1Char('_') + bandwidth_tb);
    // Clearing the category list also lands here, with an empty category and a key such as "_20m";
    // that finds nothing and the old allocations stay until the new category arrives.
    if (!values) return;
    cbRuAllocation->clear();
    for (int v : *values) cbRuAllocation->addItem(QString::number(v));
}

void TavWaveSet::slot_ok_setting()
{
    // Set before close(), because close() runs closeEvent before it returns.
    apply_config = 1;
    close();
}

void TavWaveSet::slot_cancel_setting()
{
    apply_config = 0;
    close();
}

void TavWaveSet::closeEvent(QCloseEvent *e)
{
    int a1, a2, ru;
    if (apply_config == 1) {
        print(QStringLiteral("Click the ok button, update the parameters."));
        a1 = he_sig_a1;
        a2 = he_sig_a2;
        bool ok = false;
        // With no allocation listed the text is empty and the conversion fails, so the default is
        // sent.
        ru = cbRuAllocation->currentText().toInt(&ok);
        if (!ok) ru = wave_set::ru_allocation_default;
    } else {
        print(QStringLiteral("Click the cancel button or close the widget, keep the original parameters."));
        a1 = he_sig_a1_init;
        a2 = he_sig_a2_init;
        ru = wave_set::ru_allocation_default;
    }
    // Nominal PE and GI+LTF are taken from the controls on both paths; apply_config decides just
    // the two words and the RU allocation.
    const int pe = cbNominalPE->currentText().toInt();
    // Stays 1 if the lookup below throws, so the signal still goes out with a full list of five
    // values.
    int giltf = 1;
    guarded([&] { giltf = wave_set::choice(wave_set::GILTF_dic, "GILTF_dic", cbGILTFsize->currentText()); });
    emit show_main_win_signal(QList<int>{a1, a2, pe, giltf, ru});
    e->accept();
}
