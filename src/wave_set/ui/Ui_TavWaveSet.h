/*
 * Keeps the pointers through which a dialog reaches its controls once setupUi() has created them.
 * They are all null before that call, so it has to come first. The widgets belong to their Qt
 * parents, not to this class: destroying it leaves them alone, and the pointers dangle once the
 * parent widget is gone.
 */
#pragma once

// Static form of the 11ax waveform settings dialog: PPDU format, the HE-SIG-A fields, the
// resulting words, the HE-TB RU group with its chart, OK and Cancel. setupUi() builds and
// fills the widgets; the dialog connects them.

class QComboBox;
// Names alone are enough for pointer members; code that calls through them includes the widget
// headers itself.
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;
class myQGraphicsView;

class Ui_TavWaveSet {
public:
    QGridLayout *gridLayout = nullptr;
    QLabel *lbPPDUFormat = nullptr;
    QComboBox *cbPPDUFormat = nullptr;

    QGroupBox *gbWaveSetting = nullptr;
    QGridLayout *glWaveSetting = nullptr;
    QLabel *lbFormat = nullptr;
    QLineEdit *leFormat = nullptr;
    QLabel *lbTXOP = nullptr;
    QSpinBox *sbTXOP = nullptr;
    QLabel *lbBeamChange = nullptr;
    QComboBox *cbBeamChange = nullptr;
    // A caption in spite of the prefix it shares with leFormat, as are leBandwidth, leSegment,
    // leRuCategory and leRuAllocation below.
    QLabel *leCoding = nullptr;
    QComboBox *cbCoding = nullptr;
    QLabel *lbULDL = nullptr;
    QComboBox *cbULDL = nullptr;
    QLabel *lbLDPCExtra = nullptr;
    QComboBox *cbLDPCExtra = nullptr;
    QLabel *lbDCM = nullptr;
    QComboBox *cbDCM = nullptr;
    QLabel *lbSTBC = nullptr;
    QComboBox *cbSTBC = nullptr;
    QLabel *lbBssColor = nullptr;
    QSpinBox *sbBssColor = nullptr;
    QLabel *lbBeamformed = nullptr;
    QComboBox *cbBeamformed = nullptr;
    QLabel *lbSpatialReuse = nullptr;
    QSpinBox *sbSpatialReuse = nullptr;
    QLabel *lbDoppler = nullptr;
    QComboBox *cbDoppler = nullptr;
    QLabel *lbGILTFsize = nullptr;
    QComboBox *cbGILTFsize = nullptr;
    QLabel *lbNominalPE = nullptr;
    QComboBox *cbNominalPE = nullptr;

    QGroupBox *gbSettingResult = nullptr;
    QLabel *lbHESIGA1 = nullptr;
    QLineEdit *leHESIGA1 = nullptr;
    QLabel *lbHESIGA2 = nullptr;
    QLineEdit *leHESIGA2 = nullptr;

    QGroupBox *gbTBSetting = nullptr;
    QLabel *leBandwidth = nullptr;
    QComboBox *cbBandwidth = nullptr;
    QLabel *leSegment = nullptr;
    QComboBox *cbSegment = nullptr;
    QLabel *leRuCategory = nullptr;
    QComboBox *cbRuCategory = nullptr;
    QLabel *leRuAllocation = nullptr;
    QComboBox *cbRuAllocation = nullptr;
    myQGraphicsView *gpvRuAllocation = nullptr;

    QPushButton *pushButton = nullptr;    // "OK"
    QPushButton *pushButton_2 = nullptr;  // "Cancel"

    // The widget passed in becomes the parent of the form and must outlive any use of the members.
    void setupUi(QWidget *TavWaveSet);
};
