/*
 * Builds the widget tree of the waveform settings form on a widget handed in by the caller. Small
 * helpers create a control with its parent and object name in one expression, and setupUi() stores
 * the results in the members and arranges them in an outer grid. Creation order matters: a group
 * box exists before its children, and the children before they enter a layout. Qt's parent links
 * own everything, and no signal is connected here.
 */
#include "wave_set/ui/Ui_TavWaveSet.h"

#include "resource/widgets/myQGraphicsView.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QWidget>

namespace {

// Returns the pointer with its own type, so a new widget can be named and assigned to a typed
// member in one step. findChild() and style sheet selectors look up this name.
template <typename W> W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLabel *label(QWidget *parent, const char *name, const char *text)
{
    return named(new QLabel(QString::fromLatin1(text), parent), name);
}

// Qt makes the first item current when it is added to an empty combo box; with an empty list the
// index stays at -1. AdjustToContents lets the box follow later items.
QComboBox *combo(QWidget *parent, const char *name, const QStringList &items)
{
    auto *c = named(new QComboBox(parent), name);
    c->addItems(items);
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return c;
}

// The range comes first because setValue() clamps to the current range, and a new QSpinBox spans 0
// to 99: a start value of 110 would be stored as 99.
QSpinBox *spin(QWidget *parent, const char *name, int lo, int hi, int value)
{
    auto *s = named(new QSpinBox(parent), name);
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

}  // namespace

// Call once for a given widget: the layout below installs itself on w, and a widget holds just one
// layout.
void Ui_TavWaveSet::setupUi(QWidget *w)
{
    w->setObjectName(QStringLiteral("TavWaveSet"));
    w->setWindowTitle(QStringLiteral("TavWaveSet"));
    w->resize(666, 754);

    gridLayout = named(new QGridLayout(w), "gridLayout");

    // Has no parent until addLayout() hands it to the outer grid. The trailing stretch keeps both
    // controls at the left.
    auto *formatRow = new QHBoxLayout();
    lbPPDUFormat = label(w, "lbPPDUFormat", "PPDU Format");
    cbPPDUFormat = combo(w, "cbPPDUFormat", {"HE-SU", "HE-ER", "HE-TB"});
    formatRow->addWidget(lbPPDUFormat);
    formatRow->addWidget(cbPPDUFormat);
    formatRow->addStretch(1);
    gridLayout->addLayout(formatRow, 0, 0, 1, 2);

    gbWaveSetting = named(new QGroupBox(QStringLiteral("Wave Generation Setting"), w), "gbWaveSetting");
    glWaveSetting = named(new QGridLayout(gbWaveSetting), "glWaveSetting");
    glWaveSetting->setSpacing(12);
    QWidget *g = gbWaveSetting;
    lbFormat = label(g, "lbFormat", "Format");
    leFormat = named(new QLineEdit(QStringLiteral("1"), g), "leFormat");
    lbTXOP = label(g, "lbTXOP", "TXOP Duration");
    sbTXOP = spin(g, "sbTXOP", 0, 124, 0);
    lbBeamChange = label(g, "lbBeamChange", "BeamChange");
    // "1" is listed first, so the form starts with index 0 showing "1"; currentIndex() is the
    // opposite of the text.
    cbBeamChange = combo(g, "cbBeamChange", {"1", "0"});
    leCoding = label(g, "leCoding", "Coding");
    cbCoding = combo(g, "cbCoding", {"BCC", "LDPC"});
    lbULDL = label(g, "lbULDL", "UL-DL");
    cbULDL = combo(g, "cbULDL", {"UL", "DL"});
    lbLDPCExtra = label(g, "lbLDPCExtra", "LDPC Extra");
    cbLDPCExtra = combo(g, "cbLDPCExtra", {"0", "1"});
    lbDCM = label(g, "lbDCM", "DCM");
    cbDCM = combo(g, "cbDCM", {"Without DCM", "With DCM"});
    lbSTBC = label(g, "lbSTBC", "STBC");
    cbSTBC = combo(g, "cbSTBC", {"0", "1"});
    lbBssColor = label(g, "lbBssColor", "Bss Color");
    sbBssColor = spin(g, "sbBssColor", 0, 63, 32);
    lbBeamformed = label(g, "lbBeamformed", "Beamformed");
    cbBeamformed = combo(g, "cbBeamformed", {"0", "1"});
    lbSpatialReuse = label(g, "lbSpatialReuse", "Spatial Reuse");
    sbSpatialReuse = spin(g, "sbSpatialReuse", 0, 15, 0);
    lbDoppler = label(g, "lbDoppler", "Doppler");
    cbDoppler = combo(g, "cbDoppler", {"0", "1"});
    lbGILTFsize = label(g, "lbGILTFsize", "GILTF Size");
    cbGILTFsize = combo(g, "cbGILTFsize", {"2xHE-LTF + 0.8GI", "2xHE-LTF + 1.6GI", "4xHE-LTF + 3.2GI"});
    lbNominalPE = label(g, "lbNominalPE", "Nominal PE");
    cbNominalPE = combo(g, "cbNominalPE", {"0", "8", "16"});
    // Each row holds label, input, label, input. The loop below reads exactly four entries a row,
    // so a shorter one would be indexed past its end. rows[1][3] puts cbCoding at row 1, column 3.
    const QList<QList<QWidget *>> rows = {{lbFormat, leFormat, lbTXOP, sbTXOP},
                                          {lbBeamChange, cbBeamChange, leCoding, cbCoding},
                                          {lbULDL, cbULDL, lbLDPCExtra, cbLDPCExtra},
                                          {lbDCM, cbDCM, lbSTBC, cbSTBC},
                                          {lbBssColor, sbBssColor, lbBeamformed, cbBeamformed},
                                          {lbSpatialReuse, sbSpatialReuse, lbDoppler, cbDoppler},
                                          {lbGILTFsize, cbGILTFsize, lbNominalPE, cbNominalPE}};
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 4; ++c) glWaveSetting->addWidget(rows[r][c], r, c);
    glWaveSetting->setColumnStretch(1, 1);
    glWaveSetting->setColumnStretch(3, 1);
    gridLayout->addWidget(gbWaveSetting, 1, 0, 1, 2);

    gbSettingResult = named(new QGroupBox(QStringLiteral("Setting Result"), w), "gbSettingResult");
    auto *glResult = new QGridLayout(gbSettingResult);
    lbHESIGA1 = label(gbSettingResult, "lbHESIGA1", "HE-SIG-A1");
    leHESIGA1 = named(new QLineEdit(gbSettingResult), "leHESIGA1");
    lbHESIGA2 = label(gbSettingResult, "lbHESIGA2", "HE-SIG-A2");
    leHESIGA2 = named(new QLineEdit(gbSettingResult), "leHESIGA2");
    glResult->addWidget(lbHESIGA1, 0, 0);
    glResult->addWidget(leHESIGA1, 0, 1);
    glResult->addWidget(lbHESIGA2, 0, 2);
    glResult->addWidget(leHESIGA2, 0, 3);
    gridLayout->addWidget(gbSettingResult, 2, 0, 1, 2);

    gbTBSetting = named(new QGroupBox(QStringLiteral("HE-TB RU setting"), w), "gbTBSetting");
    auto *glTB = new QGridLayout(gbTBSetting);
    QWidget *t = gbTBSetting;
    leBandwidth = label(t, "leBandwidth", "Bandwidth");
    cbBandwidth = combo(t, "cbBandwidth", {"20M", "40M", "80M", "160M"});
    leSegment = label(t, "leSegment", "Segment");
    cbSegment = combo(t, "cbSegment", {"0", "1"});
    leRuCategory = label(t, "leRuCategory", "RU Category");
    // Left without items, as is cbRuAllocation, so both report index -1 until items are added.
    cbRuCategory = combo(t, "cbRuCategory", {});
    leRuAllocation = label(t, "leRuAllocation", "RU Allocation subfield");
    cbRuAllocation = combo(t, "cbRuAllocation", {});
    glTB->addWidget(leBandwidth, 0, 0);
    glTB->addWidget(cbBandwidth, 0, 1);
    glTB->addWidget(leSegment, 0, 2);
    glTB->addWidget(cbSegment, 0, 3);
    glTB->addWidget(leRuCategory, 1, 0);
    glTB->addWidget(cbRuCategory, 1, 1);
    glTB->addWidget(leRuAllocation, 1, 2);
    glTB->addWidget(cbRuAllocation, 1, 3);
    gpvRuAllocation = named(new myQGraphicsView(t), "gpvRuAllocation");
    // Dragging pans the chart. NoAnchor stops the view from re-centring when its transform
    // changes, so code that zooms decides itself where the view ends up.
    gpvRuAllocation->setDragMode(QGraphicsView::ScrollHandDrag);
    gpvRuAllocation->setTransformationAnchor(QGraphicsView::NoAnchor);
    glTB->addWidget(gpvRuAllocation, 2, 0, 1, 4);
    glTB->setColumnStretch(1, 1);
    glTB->setColumnStretch(3, 1);
    gridLayout->addWidget(gbTBSetting, 3, 0, 1, 2);
    // Row 3 alone has a stretch factor, so extra window height goes to the chart's group.
    gridLayout->setRowStretch(3, 1);

    auto *buttons = new QHBoxLayout();
    pushButton = named(new QPushButton(QStringLiteral("OK"), w), "pushButton");
    pushButton_2 = named(new QPushButton(QStringLiteral("Cancel"), w), "pushButton_2");
    buttons->addWidget(pushButton);
    buttons->addWidget(pushButton_2);
    gridLayout->addLayout(buttons, 4, 1, Qt::AlignRight);
}
