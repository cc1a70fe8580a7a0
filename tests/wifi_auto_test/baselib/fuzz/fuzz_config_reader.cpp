// libFuzzer entry for the configuration reader: any file must either read or fail with a
// ini::ConfigError, in bounded time and memory, and what reads must also expand (or fail
// the same way) and write back.
#include "wifi_auto_test/baselib/config_txt.h"
#include "wifi_auto_test/baselib/userlog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static std::stringbuf quiet;
    static std::streambuf *const keep = std::cerr.rdbuf(&quiet);
    (void)keep;
    static userlog log(QStringLiteral("fuzz"));
    static const QString path =
        QDir(QDir::tempPath())
            .filePath(QStringLiteral("fuzz_config_%1.txt").arg(QCoreApplication::applicationPid()));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size));
    }
    try {
        config_txt cfg(&log, path);
        for (const QString &s : cfg.get_sections()) {
            (void)cfg.get_options(s);
            try {
                (void)cfg.get_items(s);
            } catch (const ini::InterpolationError &) {
            }
        }
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        cfg.write(out);
    } catch (const ini::ConfigError &) {
    }
    quiet.str(std::string());
    return 0;
}
