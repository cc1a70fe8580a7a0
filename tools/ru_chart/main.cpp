// tav-ru-chart OUT.png: draws the HE-TB RU allocation chart from the RU tables — one block per
// bandwidth, one row per RU category, each RU a box carrying its RU Allocation subfield value
// in its place across the channel (lowest frequency on the left).
#include "wave_set/he_sig_a.h"

#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <iostream>

namespace {

constexpr int kWidth = 1400;
// With kRight this leaves 1400 - 110 - 20 = 1270 pixels for the channel, the same for every
// bandwidth.
constexpr int kLeft = 110;  // room for the category names
constexpr int kRight = 20;
constexpr int kRowH = 30;
constexpr int kRowGap = 6;
constexpr int kBlockGap = 26;
constexpr int kTitleH = 60;
constexpr int kHeadH = 30;

// draw_block() cycles through these with r % 7, so a change in the number of colours must be made
// there too.
const QColor kFill[] = {QColor(0xdb, 0xea, 0xfe), QColor(0xd1, 0xfa, 0xe5), QColor(0xfe, 0xf3, 0xc7),
                        QColor(0xfc, 0xe7, 0xf3), QColor(0xe0, 0xe7, 0xff), QColor(0xff, 0xed, 0xd5),
                        QColor(0xe5, 0xe7, 0xeb)};

// Has to match how far draw_block() moves down, since main() uses it both to size the image and to
// place the next block. Seven rows take 30 + 7 * 36 = 282 pixels.
int block_height(const QString &bw)
{
    const int rows = wave_set::ru_categories(bw).size();
    return kHeadH + rows * (kRowH + kRowGap);
}

void draw_block(QPainter &p, const QString &bw, int top)
{
    const QStringList cats = wave_set::ru_categories(bw);
    QFont head = p.font();
    head.setBold(true);
    head.setPointSize(13);
    p.setFont(head);
    p.setPen(Qt::black);
    // Upper case comes first so that the "m" is found: "80m" becomes "80M", then "80 MHz".
    QString title = bw.toUpper().replace(QLatin1Char('M'), QLatin1String(" MHz"));
    if (bw == QLatin1String("160m")) title += QStringLiteral("  (each 80 MHz segment; ru996*2 spans both)");
    p.drawText(QRect(10, top, kWidth - 20, kHeadH), Qt::AlignLeft | Qt::AlignVCenter, title);

    // The painter holds the bold heading font by now, so the copy must switch bold off.
    QFont cell = p.font();
    cell.setBold(false);
    cell.setPointSize(9);
    const int span = kWidth - kLeft - kRight;
    int y = top + kHeadH;
    for (int r = 0; r < cats.size(); ++r) {
        // Each category listed for a bandwidth needs an allocation under the joined key, as the
        // result is dereferenced directly.
        const QList<int> values = *wave_set::ru_allocation(cats[r] + QLatin1Char('_') + bw);
        p.setFont(head);
        p.setPen(Qt::black);
        p.drawText(QRect(10, y, kLeft - 16, kRowH), Qt::AlignRight | Qt::AlignVCenter, cats[r]);
        p.setFont(cell);
        for (int i = 0; i < values.size(); ++i) {
            // Both edges are computed from the full span, so rounding never adds up and the boxes
            // meet: with 9 values the first runs from 110 to 251 and the last ends at 1380. The 1
            // pixel taken off the width keeps neighbouring outlines apart.
            const int x0 = kLeft + span * i / values.size();
            const int x1 = kLeft + span * (i + 1) / values.size();
            const QRect box(x0, y, x1 - x0 - 1, kRowH);
            p.fillRect(box, kFill[r % 7]);
            p.setPen(QColor(0x47, 0x55, 0x69));
            p.drawRect(box);
            p.setPen(Qt::black);
            p.drawText(box, Qt::AlignCenter, QString::number(values[i]));
        }
        y += kRowH + kRowGap;
    }
}

}  // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: tav-ru-chart OUT.png" << std::endl;
        return 2;
    }
    int height = kTitleH;
    // The height is summed before the image is created, because its size is then fixed; the
    // drawing loop below takes the same steps.
    for (const QString &bw : wave_set::ru_bandwidths()) height += block_height(bw) + kBlockGap;

    QImage img(kWidth, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont title = p.font();
    title.setPointSize(16);
    title.setBold(true);
    p.setFont(title);
    p.drawText(QRect(10, 10, kWidth - 20, kTitleH - 20), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("HE-TB RU Allocation subfield values by bandwidth and RU size"));
    int top = kTitleH;
    for (const QString &bw : wave_set::ru_bandwidths()) {
        draw_block(p, bw, top);
        top += block_height(bw) + kBlockGap;
    }
    // Painting must end before the image is saved.
    p.end();
    // No format is given, so the file name's suffix selects it; an unsupported one ends in the
    // error below.
    if (!img.save(QString::fromLocal8Bit(argv[1]))) {
        std::cerr << "cannot write " << argv[1] << std::endl;
        return 1;
    }
    return 0;
}
