// tav-mkimage: writes our sample RF test firmware image for every chip that has a flash loader
// into a folder (the build lays them into ./Bin beside the program).
//
//   tav-mkimage OUTDIR [--code-bytes N]     -> OUTDIR/<CHIP>_rf_test.bin
#include "download/firmware_image.h"
#include "download/tavtool.h"

#include <QDir>
#include <QFile>

#include <iostream>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::cerr << "usage: tav-mkimage OUTDIR [--code-bytes N]" << std::endl;
        return 2;
    }
    const QString out_dir = QString::fromLocal8Bit(argv[1]);
    int code_bytes = 48 * 1024;
    if (argc >= 4 && QByteArray(argv[2]) == "--code-bytes") {
        bool ok = false;
        code_bytes = QByteArray(argv[3]).toInt(&ok);
        if (!ok || code_bytes <= 0 || code_bytes > 1024 * 1024) {
            std::cerr << "tav-mkimage: bad --code-bytes" << std::endl;
            return 2;
        }
    }
    if (!QDir().mkpath(out_dir)) {
        std::cerr << "tav-mkimage: cannot create " << argv[1] << std::endl;
        return 1;
    }
    const char *chips[] = {"TAV1A", "TAV1B", "TAV2A", "TAV2B", "TAV3A",
                           "TAV3B", "TAV4A", "TAV4B", "TAV5A", "TAV7A"};
    for (const char *c : chips) {
        const QString chip = QString::fromLatin1(c);
        if (!tavtool::has_loader(chip)) continue;
        QFile f(QDir(out_dir).filePath(chip + QStringLiteral("_rf_test.bin")));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(firmware_image::sample_test_firmware(chip, code_bytes)) < 0) {
            std::cerr << "tav-mkimage: cannot write " << f.fileName().toStdString() << std::endl;
            return 1;
        }
    }
    return 0;
}
