// The GUI-free core reports through the sink its caller passes in and never prints: no write to
// std::cout or std::cerr and no printf( call in the sources of the targets registered with
// tav_gui_free (listed at configure time). The logger's stream handler (userlog.cpp) writes to
// the standard-error stream; that is its job.
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

class TestCorePrintsNothing : public QObject {
    Q_OBJECT
private slots:
    void no_printing_in_the_core();
};

void TestCorePrintsNothing::no_printing_in_the_core()
{
    QFile list(QStringLiteral(TAV_GUI_FREE_SOURCES));
    QVERIFY2(list.open(QIODevice::ReadOnly), qPrintable(list.fileName()));
    const QStringList sources =
        QString::fromUtf8(list.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(sources.size() > 20);  // the list really holds the core's sources
    static const QRegularExpression printing(
        QStringLiteral("std::cout|std::cerr|(^|[^A-Za-z0-9_])printf\\s*\\("));
    QStringList found;
    for (const QString &path : sources) {
        if (QFileInfo(path).fileName() == QLatin1String("userlog.cpp")) continue;
        QFile f(path);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i)
            if (printing.match(lines[i]).hasMatch())
                found << QStringLiteral("%1:%2: %3").arg(path).arg(i + 1).arg(lines[i].trimmed());
    }
    QVERIFY2(found.isEmpty(),
             qPrintable(QStringLiteral("the core prints instead of reporting through its sink:\n") +
                        found.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestCorePrintsNothing)
#include "tst_core_prints_nothing.moc"
