// A throw-away tool root for generator tests: the chip's sample template and workbook, which
// a test changes cell by cell before it runs a generator.
#pragma once

#include "power_limit/generate.h"
#include "power_limit/phy_init_image.h"
#include "power_limit_samples/plt_samples.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

struct GenRoot {
    explicit GenRoot(const QString &chip_)
        : chip(chip_), book(plt_samples::workbook(chip_)), templ(plt_samples::template_image(chip_))
    {}

    QString chip;
    plt_samples::Book book;
    QByteArray templ;
    QByteArray workbook_bytes;  // when set, written instead of `book`
    QTemporaryDir dir;

    QString root() const { return dir.path(); }
    QString workbook_path() const
    {
        return QDir(dir.path()).filePath("TX_Power_setting/" + plt_samples::workbook_name(chip));
    }
    // Sets a template block byte (the template is otherwise the sample's).
    void template_byte(int blockIndex, int value)
    {
        templ[phy_init::kHeaderLength + blockIndex] = char(value);
    }

    void write()
    {
        QDir(dir.path()).mkpath("TX_Power_setting");
        QDir(dir.path()).mkpath("system/" + chip);
        phy_init::write_file_atomic(workbook_path(),
                                    workbook_bytes.isEmpty() ? book.build() : workbook_bytes);
        phy_init::write_file_atomic(
            QDir(dir.path()).filePath("system/" + chip + "/" + plt_samples::template_name(chip)), templ);
    }

    phy_gen::RunResult run(const QStringList &regions, bool pbr, bool pl, bool combined = false)
    {
        write();
        phy_gen::Request rq;
        rq.chip = chip;
        rq.root = dir.path();
        rq.workbook = workbook_path();
        rq.regions = regions;
        rq.combined = combined;
        rq.power_by_rate = pbr;
        rq.power_limit = pl;
        return phy_gen::generate(rq, userlog("gen_test", "warn"));
    }

    // Every generated file under the root, by path relative to it.
    QMap<QString, QByteArray> outputs() const
    {
        QMap<QString, QByteArray> out;
        QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString p = it.next();
            if (!p.contains("init_data_bin_")) continue;
            QFile f(p);
            f.open(QIODevice::ReadOnly);
            out.insert(QDir(dir.path()).relativeFilePath(p), f.readAll());
        }
        return out;
    }
};

// The block of a single image.
inline QByteArray block_of(const QByteArray &image, int block_size)
{
    return image.mid(phy_init::kHeaderLength, block_size);
}
inline int byte_at(const QByteArray &block, int i) { return uint8_t(block.at(i)); }
