/*
 * Builds the download window's form in code: a port row, a group with the image rows, status, MAC,
 * progress and modes, and a log pane with its buttons, stacked in one vertical layout. setupUi()
 * runs the three group builders, then retranslateUi() for the captions and start-up texts, then
 * connectSlots(). The builders leave their widgets in the class's pointer members, which the later
 * steps use without a null check, so that order is fixed. Widgets and layouts belong to their Qt
 * parents, so nothing is deleted here.
 */
#include "download/ui/Ui_DownloadTool.h"

#include "resource/widgets/combo_text.h"
#include "resource/widgets/myQComboBox.h"
#include "resource/widgets/myQPushButton.h"

#include <QtCore/QObject>
#include <QtGui/QFont>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

namespace {

// Returns the pointer with its own type, so one expression can create a widget, name it and assign
// it to its member. The names match the member names.
template <typename W> W *named(W *w, const QString &name)
{
    w->setObjectName(name);
    return w;
}

// Adding items to an empty combo box makes the first one current, so the order of `items` also
// picks the start-up choice, for example "RAM" for cbLoadMode.
QComboBox *makeCombo(QWidget *parent, const char *name, const QStringList &items, bool editable = false)
{
    QComboBox *cb = named(new QComboBox(parent), QLatin1String(name));
    cb->setEditable(editable);
    cb->addItems(items);
    return cb;
}

}  // namespace

void Ui_DownloadTool::setupUi(QWidget *DownloadTool)
{
    // A name the caller has already given the window is kept.
    if (DownloadTool->objectName().isEmpty()) DownloadTool->setObjectName(QStringLiteral("DownloadTool"));
    DownloadTool->resize(692, 669);

    // Passing the window to the constructor installs this as its layout. It has to exist first,
    // because each of the three builders appends its part to it, and the call order is the order
    // from top to bottom.
    vlDownloadTool = named(new QVBoxLayout(DownloadTool), QStringLiteral("vlDownloadTool"));
    setupPortRow(DownloadTool);
    setupConfigGroup(DownloadTool);
    setupLogGroup(DownloadTool);

    // Needs every widget in place, since it writes to members that all three builders set.
    retranslateUi(DownloadTool);

    // Last: from here on every change of a connected widget reaches the window.
    connectSlots(DownloadTool);
}

void Ui_DownloadTool::setupPortRow(QWidget *w)
{
    hlPortRow = named(new QHBoxLayout(), QStringLiteral("hlPortRow"));

    lbChipType = named(new QLabel(w), QStringLiteral("lbChipType"));
    cbChipType =
        makeCombo(w, "cbChipType",
                  {"TAV1A", "TAV1B", "TAV2A", "TAV2B", "TAV3A", "TAV3B", "TAV4A", "TAV7A", "TAV4B", "TAV5A"});
    lbComPort = named(new QLabel(w), QStringLiteral("lbComPort"));
    cbComPort = named(new myQComboBox(w), QStringLiteral("cbComPort"));
    // Editable: a network port's address (rfc2217://HOST:PORT, socket://HOST:PORT) can be typed.
    cbComPort->setEditable(true);
    // A typed address stays in the edit field and is not added to the list when Enter is pressed.
    cbComPort->setInsertPolicy(QComboBox::NoInsert);
    cbComPort->setMinimumWidth(110);
    lbBaudRate = named(new QLabel(w), QStringLiteral("lbBaudRate"));
    // Also editable, but with Qt's default insert policy: a new rate confirmed with Enter is
    // appended to the list and becomes current.
    cbBaudRate = makeCombo(w, "cbBaudRate",
                           {"74880", "115200", "230400", "460800", "576000", "921600", "1152000"}, true);
    pbOpenCom = named(new QPushButton(w), QStringLiteral("pbOpenCom"));
    pbCloseCom = named(new QPushButton(w), QStringLiteral("pbCloseCom"));

    // The casts give the braced list one element type, without which the loop does not compile.
    // The list order is the order from left to right.
    for (QWidget *x : {static_cast<QWidget *>(lbChipType), static_cast<QWidget *>(cbChipType),
                       static_cast<QWidget *>(lbComPort), static_cast<QWidget *>(cbComPort),
                       static_cast<QWidget *>(lbBaudRate), static_cast<QWidget *>(cbBaudRate),
                       static_cast<QWidget *>(pbOpenCom), static_cast<QWidget *>(pbCloseCom)})
        hlPortRow->addWidget(x);
    // The row layout was created without a parent; adding it here hands it over to the window's
    // layout.
    vlDownloadTool->addLayout(hlPortRow);
}

void Ui_DownloadTool::setupConfigGroup(QWidget *w)
{
    gpBoxConfig = named(new QGroupBox(w), QStringLiteral("gpBoxConfig"));
    glConfig = named(new QGridLayout(gpBoxConfig), QStringLiteral("glConfig"));

    leDownloadStatus = named(new QLineEdit(gpBoxConfig), QStringLiteral("leDownloadStatus"));
    // Display only: the user cannot type here, while setText() from code still works.
    leDownloadStatus->setEnabled(false);
    leDownloadStatus->setAlignment(Qt::AlignCenter);
    QFont statusFont(QStringLiteral("Calibri"));
    statusFont.setPointSize(22);
    leDownloadStatus->setFont(statusFont);
    leDownloadStatus->setFixedWidth(100);
    // Column 0 is shared: the status field covers grid rows 0 and 1, and the MAC field rows 2 to
    // 4.
    glConfig->addWidget(leDownloadStatus, 0, 0, 2, 1);

    // Columns 1 to 4: tick box, path, browse button, address.
    for (int i = 0; i < image_rows; ++i) {
        const QString n = QString::number(i + 1);
        QCheckBox *tick = named(new QCheckBox(gpBoxConfig), QStringLiteral("cbSelectBin_") + n);
        tick->setFixedSize(16, 16);
        QLineEdit *path = named(new QLineEdit(gpBoxConfig), QStringLiteral("leBinFile_") + n);
        path->setMinimumWidth(355);
        // The first button has no number suffix, the others end in _2 to _4. The name matters
        // beyond styling, because slot_select_bin() receives it to tell which row was clicked.
        myQPushButton *browse =
            named(new myQPushButton(gpBoxConfig),
                  i == 0 ? QStringLiteral("pbSelectBin") : QStringLiteral("pbSelectBin_") + n);
        browse->setMaximumWidth(50);
        QLineEdit *addr = named(new QLineEdit(gpBoxConfig), QStringLiteral("leAddress_") + n);
        addr->setMaximumWidth(75);
        glConfig->addWidget(tick, i, 1);
        glConfig->addWidget(path, i, 2);
        glConfig->addWidget(browse, i, 3);
        glConfig->addWidget(addr, i, 4);
        selectBin[i] = tick;
        binFile[i] = path;
        selectBinButton[i] = browse;
        address[i] = addr;
    }
    // The numbered members point to the same widgets as the arrays. These lines assume exactly
    // four rows, so a change of image_rows must be carried through here and in the grid below.
    cbSelectBin_1 = selectBin[0], cbSelectBin_2 = selectBin[1];
    cbSelectBin_3 = selectBin[2], cbSelectBin_4 = selectBin[3];
    leBinFile_1 = binFile[0], leBinFile_2 = binFile[1];
    leBinFile_3 = binFile[2], leBinFile_4 = binFile[3];
    pbSelectBin = selectBinButton[0], pbSelectBin_2 = selectBinButton[1];
    pbSelectBin_3 = selectBinButton[2], pbSelectBin_4 = selectBinButton[3];
    leAddress_1 = address[0], leAddress_2 = address[1];
    leAddress_3 = address[2], leAddress_4 = address[3];

    teMac = named(new QTextEdit(gpBoxConfig), QStringLiteral("teMac"));
    teMac->setFixedSize(100, 90);
    glConfig->addWidget(teMac, 2, 0, 3, 1);

    progressBar = named(new QProgressBar(gpBoxConfig), QStringLiteral("progressBar"));
    progressBar->setMinimumWidth(352);
    // A new QProgressBar starts below its minimum and shows no percentage; setting 0 makes it read
    // 0 %.
    progressBar->setValue(0);
    // Grid row 4 is the first one below the image rows, which take 0 to 3. The bar spans the tick
    // box and path columns, leaving columns 3 and 4 to the mode lists.
    glConfig->addWidget(progressBar, 4, 1, 1, 2);

    cbSerialMode = makeCombo(gpBoxConfig, "cbSerialMode", {"UART", "USB"});
    glConfig->addWidget(cbSerialMode, 4, 3);
    cbLoadMode = makeCombo(gpBoxConfig, "cbLoadMode", {"RAM", "Flash"});
    cbLoadMode->setFixedWidth(75);
    glConfig->addWidget(cbLoadMode, 4, 4);

    vlDownloadTool->addWidget(gpBoxConfig);
}

void Ui_DownloadTool::setupLogGroup(QWidget *w)
{
    groupBox = named(new QGroupBox(w), QStringLiteral("groupBox"));
    hlLog = named(new QHBoxLayout(groupBox), QStringLiteral("hlLog"));

    tbSerialDownload = named(new QTextBrowser(groupBox), QStringLiteral("tbSerialDownload"));
    hlLog->addWidget(tbSerialDownload);

    vlLogButtons = named(new QVBoxLayout(), QStringLiteral("vlLogButtons"));
    pbLoadBin = named(new QPushButton(groupBox), QStringLiteral("pbLoadBin"));
    pbStopLoad = named(new QPushButton(groupBox), QStringLiteral("pbStopLoad"));
    pbErase = named(new QPushButton(groupBox), QStringLiteral("pbErase"));
    // Despite its name this is the "Combine Bin" button; pbLogClear below is the one that clears
    // the log.
    pbLogClear_2 = named(new QPushButton(groupBox), QStringLiteral("pbLogClear_2"));
    pbLogClear = named(new QPushButton(groupBox), QStringLiteral("pbLogClear"));
    pbLogSave = named(new QPushButton(groupBox), QStringLiteral("pbLogSave"));
    vlLogButtons->addWidget(pbLoadBin);
    vlLogButtons->addWidget(pbStopLoad);
    vlLogButtons->addWidget(pbErase);
    // The stretch keeps the load, stop and erase buttons at the top and pushes the rest to the
    // bottom.
    vlLogButtons->addStretch();
    vlLogButtons->addWidget(pbLogClear_2);
    vlLogButtons->addWidget(pbLogClear);
    vlLogButtons->addWidget(pbLogSave);
    hlLog->addLayout(vlLogButtons);

    vlDownloadTool->addWidget(groupBox);
}

// Besides captions this sets the status text and the first address, so calling it again later
// overwrites what those two fields hold.
void Ui_DownloadTool::retranslateUi(QWidget *DownloadTool)
{
    DownloadTool->setWindowTitle(QStringLiteral("DownloadTool"));
    lbChipType->setText(QStringLiteral("Chip Type"));
    lbComPort->setText(QStringLiteral("Com Port"));
    lbBaudRate->setText(QStringLiteral("Baud Rate"));
    pbOpenCom->setText(QStringLiteral("Open"));
    pbCloseCom->setText(QStringLiteral("Close"));

    gpBoxConfig->setTitle(QString());
    leDownloadStatus->setText(QStringLiteral("IDLE"));
    for (int i = 0; i < image_rows; ++i) {
        selectBin[i]->setText(QString());
        selectBinButton[i]->setText(QStringLiteral("..."));
    }
    // Only row 1 starts with an address; the other three address fields start empty.
    leAddress_1->setText(QStringLiteral("0x1000"));
    cbSerialMode->setToolTip(
        QStringLiteral("If select uart, use uart to download. If select usb, use usb to download."));

    groupBox->setTitle(QStringLiteral("Log"));
    pbLoadBin->setText(QStringLiteral("Start Load"));
    pbLoadBin->setToolTip(QStringLiteral("Start download bin."));
    pbStopLoad->setText(QStringLiteral("Stop Load"));
    pbStopLoad->setToolTip(QStringLiteral("Stop download bin."));
    pbErase->setText(QStringLiteral("Erase"));
    pbErase->setToolTip(QStringLiteral("Erase the flash."));
    pbLogClear_2->setText(QStringLiteral("Combine Bin"));
    pbLogClear_2->setToolTip(QStringLiteral("Combine multi firmwares to one firmware."));
    pbLogClear->setText(QStringLiteral("Log Clear"));
    pbLogSave->setText(QStringLiteral("Log Save"));
}

// String-based connections are checked at run time: a renamed slot or changed signature still
// builds, but Qt prints a warning and the widget then does nothing. cbSerialMode is not connected,
// so changing it runs no slot.
void Ui_DownloadTool::connectSlots(QWidget *w)
{
    // This helper takes the bare slot name, not a SLOT() signature.
    combo_text::connect_index_text(cbChipType, w, "slot_chip_type_select");
    // Connected to the click, not to a change of selection, so picking or typing a port calls no
    // slot from here.
    QObject::connect(cbComPort, SIGNAL(myclicked(QString)), w, SLOT(slot_com_port_select(QString)));
    combo_text::connect_index_text(cbBaudRate, w, "slot_baud_rate_select");
    QObject::connect(pbOpenCom, SIGNAL(clicked()), w, SLOT(slot_open_com()));
    QObject::connect(pbCloseCom, SIGNAL(clicked()), w, SLOT(slot_close_com()));
    // Matches although the slot declares a mode parameter: moc also registers the form without it
    // because the parameter has a default.
    QObject::connect(pbLoadBin, SIGNAL(clicked()), w, SLOT(slot_load_bin()));
    combo_text::connect_index_text(cbLoadMode, w, "slot_download_mode_select");
    // All browse buttons share one slot, so the signal has to carry the button's name.
    for (myQPushButton *b : selectBinButton)
        QObject::connect(b, SIGNAL(myclicked(QString)), w, SLOT(slot_select_bin(QString)));
    QObject::connect(pbLogClear, SIGNAL(clicked()), w, SLOT(slot_log_clear()));
    QObject::connect(pbLogSave, SIGNAL(clicked()), w, SLOT(slot_log_save()));
    QObject::connect(pbStopLoad, SIGNAL(clicked()), w, SLOT(slot_stop_load_bin()));
    QObject::connect(pbErase, SIGNAL(clicked()), w, SLOT(slot_erase_flash()));
    QObject::connect(pbLogClear_2, SIGNAL(clicked()), w, SLOT(slot_combine_bin()));
}
