// The download parameter record: what a window hands the download engine for one run, and what
// the engine hands the flash loader's routines. Each window owns one for its whole life; the
// worker runs on its own copy.
#pragma once

#include "catalogue/chip_table.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// One file of a flash download. The file is read when it is added (when the load starts), so a
// run writes exactly the bytes the user chose even if the file changes during the run, and the
// worker needs no file handle from the window's thread.
struct addr_file {
    qint64 address = 0;
    QString filename;
    QByteArray content;
};

// The image header bytes a flash write may rewrite; "keep" leaves a byte as the file has it.
struct flash_params {
    QString flash_freq = QStringLiteral("keep");
    QString flash_mode = QStringLiteral("keep");
    QString flash_size = QStringLiteral("keep");
};

struct write_flash_param : flash_params {
    // What a flash download writes, in order: each file with its flash address. The only list
    // of files; the windows fill it before a start and empty it right after.
    std::vector<addr_file> addr_filename;
    QString filename_ram;
};

// What a download run does: the codes the engine and the status lines have always used, named.
enum download_mode : int { kRamLoad = 1, kFlashLoad = 2, kFlashErase = 3 };

struct tav_dev_param {
    QString chip_type = chip_table::default_download_chip();
    QString port;
    int port_baud = 115200;
    std::optional<bool> compress = true;
    bool no_compress = false;
    bool no_stub = true;
    bool verify = false;
    int tav_download_mode = kRamLoad;  // a download_mode
    bool encrypt = false;
    bool erase_all = false;
    bool ignore_flash_encryption_efuse_setting = false;
    QString before = QStringLiteral("default_reset");
    int force = 1;
    QString chip;  // set by the engine: lower-case chip_type without "-"
};

struct tav_param : write_flash_param, tav_dev_param {
    // Opens `path` for reading and adds it at `address`. Throws std::runtime_error with the
    // reason when the file cannot be opened (the list is left as it was).
    void add_file(qint64 address, const QString &path);
};
