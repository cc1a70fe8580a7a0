// Reads configuration files with many keys in one section and with many one-key sections, at two
// sizes, and prints the read and expand times: doubling the size should roughly double the time.
#include "bench_report.h"
#include "wifi_auto_test/baselib/config_txt.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(content);
    return path;
}

double timeRead(userlog &log, const QString &label, const QString &path)
{
    QElapsedTimer t;
    t.start();
    config_txt cfg(&log, path);
    const qint64 readMs = t.elapsed();
    t.restart();
    const ini::Content c = cfg.get_file_content();
    std::printf("%-22s read %6lld ms   expand %6lld ms   (%d sections)\n", qPrintable(label),
                static_cast<long long>(readMs), static_cast<long long>(t.elapsed()), c.size());
    return double(readMs + t.elapsed());
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    userlog log(QStringLiteral("bench"));
    double keysMs[2] = {0, 0}, sectionsMs[2] = {0, 0};
    for (int n : {20000, 40000}) {
        QByteArray keys("[many]\n");
        QByteArray sections;
        for (int i = 0; i < n; ++i) {
            keys += "key" + QByteArray::number(i) + " = value " + QByteArray::number(i) + "\n";
            sections += "[s" + QByteArray::number(i) + "]\nk = v\n";
        }
        const int at = n == 20000 ? 0 : 1;
        keysMs[at] = timeRead(log, QStringLiteral("%1 keys").arg(n),
                              writeFile(dir, QStringLiteral("keys%1.txt").arg(n), keys));
        sectionsMs[at] = timeRead(log, QStringLiteral("%1 sections").arg(n),
                                  writeFile(dir, QStringLiteral("sections%1.txt").arg(n), sections));
    }
    // A file built to expand: 20,000 keys that each expand to 57,600 characters. The reader
    // refuses it; the figure is how long it takes to find that out.
    QByteArray wide("[wide]\nb = " + QByteArray(60, 'x') + "\nl1 = ");
    for (int i = 0; i < 30; ++i) wide += "%(b)s";
    wide += "\nl2 = ";
    for (int i = 0; i < 32; ++i) wide += "%(l1)s";
    wide += "\n";
    for (int i = 0; i < 20000; ++i) wide += "k" + QByteArray::number(i) + " = %(l2)s\n";
    const QString widePath = writeFile(dir, QStringLiteral("wide.txt"), wide);
    QElapsedTimer t;
    t.start();
    config_txt cfg(&log, widePath);
    QString outcome = QStringLiteral("read");
    try {
        cfg.get_file_content();
    } catch (const ini::ConfigError &) {
        outcome = QStringLiteral("refused");
    }
    std::printf("%-22s read+expand %6lld ms   (%d KB file, %s)\n", "20000 expanding keys",
                static_cast<long long>(t.elapsed()), int(wide.size() / 1000), qPrintable(outcome));
    // Twice the size, twice the time: the floor of the larger file is twice the smaller one's
    // time (a millisecond's resolution: at least 1 ms each).
    bench::report({"config_read_40000_keys", std::max(1.0, keysMs[1]), "ms", 2 * std::max(1.0, keysMs[0]),
                   bench::Judge::RatioAtMost, 1.5});
    bench::report({"config_read_40000_sections", std::max(1.0, sectionsMs[1]), "ms",
                   2 * std::max(1.0, sectionsMs[0]), bench::Judge::RatioAtMost, 1.5});
    return 0;
}
