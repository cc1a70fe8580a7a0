// tav_helpgen: build-time helper of the RF test tool.
//   tav_helpgen pdf <source.html> <output.pdf>   lay an HTML help document out as an A4 PDF
//   tav_helpgen logo <output.png> [size]          draw the window logo (default 64 px)
// Run it with QT_QPA_PLATFORM=offscreen: it needs fonts but no display.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextStream>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: tav_helpgen pdf <source.html> <output.pdf>\n"
                         "       tav_helpgen logo <output.png> [size]\n");
    return 2;
}

int fail(const QString &text)
{
    std::fprintf(stderr, "tav_helpgen: %s\n", qPrintable(text));
    return 1;
}

int make_pdf(const QString &source, const QString &output)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(QStringLiteral("cannot read %1: %2").arg(source, in.errorString()));
    const QString html = QString::fromUtf8(in.readAll());

    if (!QDir().mkpath(QFileInfo(output).absolutePath()))
        return fail(QStringLiteral("cannot create the folder of %1").arg(output));

    // Written beside the target and renamed at the end, so a failed run leaves no half file.
    QSaveFile out(output);
    if (!out.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1: %2").arg(output, out.errorString()));

    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    doc.setHtml(html);

    QPdfWriter pdf(&out);
    pdf.setTitle(doc.metaInformation(QTextDocument::DocumentTitle));
    pdf.setCreator(QStringLiteral("TAV RF test tool help generator"));
    pdf.setResolution(300);
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                                  QPageLayout::Millimeter));
    doc.print(&pdf);  // paginates and numbers the pages

    if (!out.commit()) return fail(QStringLiteral("cannot finish %1: %2").arg(output, out.errorString()));
    return 0;
}

// A rounded blue tile with "TAV" and three radio arcs above it.
int make_logo(const QString &output, int size)
{
    if (size < 16 || size > 1024) return fail(QStringLiteral("logo size must be 16 to 1024"));
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;

    QLinearGradient bg(0, 0, 0, s);
    bg.setColorAt(0, QColor(0x1e, 0x6f, 0xd9));
    bg.setColorAt(1, QColor(0x0b, 0x3a, 0x7a));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);

    QPen arc(QColor(0xff, 0xc8, 0x3d));
    arc.setWidthF(s * 0.045);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    p.setBrush(Qt::NoBrush);
    const QPointF centre(s * 0.5, s * 0.50);
    for (int i = 1; i <= 3; ++i) {
        const qreal r = s * (0.09 + 0.09 * i);
        p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 50 * 16, 80 * 16);
    }
    p.setBrush(QColor(0xff, 0xc8, 0x3d));
    p.setPen(Qt::NoPen);
    p.drawEllipse(centre, s * 0.045, s * 0.045);

    QFont f(QStringLiteral("DejaVu Sans"));
    f.setBold(true);
    f.setPixelSize(qRound(s * 0.30));
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, s * 0.56, s, s * 0.38), Qt::AlignHCenter | Qt::AlignVCenter, QStringLiteral("TAV"));
    p.end();

    if (!img.save(output, "PNG")) return fail(QStringLiteral("cannot write %1").arg(output));
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    // Fonts are all it needs from the platform: never ask for a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args[1] == QLatin1String("pdf")) return make_pdf(args[2], args[3]);
    if ((args.size() == 3 || args.size() == 4) && args[1] == QLatin1String("logo")) {
        bool ok = true;
        const int size = args.size() == 4 ? args[3].toInt(&ok) : 64;
        if (!ok) return usage();
        return make_logo(args[2], size);
    }
    return usage();
}
