// How the console window sits on the desktop: selectors as wide as their texts (the form's
// widths are minimums), each label of the port row kept against its own field, a default size
// that fits a 1366x768 desktop with a panel, and the port box naming the full port.
#include "console/Manual_basic_pane.h"

#include "resource/widgets/fit_to_contents.h"
#include "resource/widgets/myQComboBox.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// The tallest window (frame included) a 768-line screen with a 40-line panel shows whole.
constexpr int kFitHeight = 768 - 40 - 36;

}  // namespace

void Manual_basic_pane::fit_layout()
{
    // Never narrower than their longest item, whenever the lists are refilled: a squeezed row
    // widens the window instead.
    // The port box has room for the usual port names before the ports are listed; the band box
    // for every band a chip offers.
    widget_fit::fit_combo_to_contents(cbComPort, widget_fit::typical_port_names());
    widget_fit::fit_combo_to_contents(cbBand,
                                      {QStringLiteral("2.4G"), QStringLiteral("5G"), QStringLiteral("6G")});
    for (QComboBox *c : {cbChanSel, cbSerialMode, cbLoadType}) widget_fit::fit_combo_to_contents(c);
    // Band and chain selectors come and go with the chip: they keep their room meanwhile, so the
    // Open and Close buttons after them stay where they are.
    for (QWidget *w : {static_cast<QWidget *>(lbBand), static_cast<QWidget *>(cbBand),
                       static_cast<QWidget *>(lbChanSel), static_cast<QWidget *>(cbChanSel)}) {
        QSizePolicy p = w->sizePolicy();
        p.setRetainSizeWhenHidden(true);
        w->setSizePolicy(p);
    }
    // Fixed-width labels keep their text at the field's side.
    for (QLabel *l : {lbBand, lbChanSel}) l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    // Port row: label and field in pairs, pairs apart, the whole row packed to the left.
    QList<QWidget *> row;
    while (QLayoutItem *item = hlPortRow->takeAt(0)) {
        if (item->widget()) row << item->widget();
        delete item;
    }
    const QList<QPair<QWidget *, QWidget *>> pairs = {{label, cbChipType},
                                                      {label_2, cbComPort},
                                                      {label_3, cbComBaud},
                                                      {lbBand, cbBand},
                                                      {lbChanSel, cbChanSel}};
    hlPortRow->setSpacing(12);
    for (const auto &p : pairs) {
        auto *pair = new QHBoxLayout();
        pair->setSpacing(4);
        pair->addWidget(p.first);
        pair->addWidget(p.second);
        hlPortRow->addLayout(pair);
        row.removeAll(p.first);
        row.removeAll(p.second);
    }
    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(4);
    for (QWidget *w : row)  // Open and Close, in form order
        buttons->addWidget(w);
    hlPortRow->addLayout(buttons);
    hlPortRow->addStretch(1);

    // The port box names the whole chosen port in its tooltip too.
    const QString port_hint = cbComPort->toolTip();
    connect(cbComPort, &QComboBox::currentTextChanged, this, [this, port_hint](const QString &port) {
        cbComPort->setToolTip(port.isEmpty() || port == QLatin1String("--") ? port_hint : port);
    });

    if (height() > kFitHeight) resize(width(), kFitHeight);
    // Shown again after the 11ax dialog or a companion window, the console is where it was.
    widget_fit::keep_place(this);
}
