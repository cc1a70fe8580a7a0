// PowerLimitTool: Generate. The generator runs as a plain call on the GUI thread; it is fast
// enough that the window does not visibly stall, and its log lines reach the pane as it goes.
#include "power_limit/ui/PowerLimitTool.h"

#include "power_limit/generate.h"
#include "shell/print_sink.h"

#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QPushButton>

#include <stdexcept>

namespace {

// The first file of `folder` whose name contains one of `parts`; empty when none.
QString first_file_with(const QString &folder, const QStringList &parts)
{
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names)
        for (const QString &part : parts)
            if (name.contains(part)) return name;
    return QString();
}

}  // namespace

QString PowerLimitTool::generated_line(const QString &folder)
{
    // Some generators sort their images into subfolders (single and combined): those are named
    // from the run's folder.
    const QDir dir(QDir(folder).absolutePath());
    QStringList names;
    QDirIterator it(dir.path(), {QStringLiteral("*.bin")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) names << dir.relativeFilePath(it.next());
    names.sort();
    return QStringLiteral("Generated %1 image(s) in %2: %3")
        .arg(names.size())
        .arg(dir.path(), names.join(QStringLiteral(", ")));
}

void PowerLimitTool::slot_generate_power_limit_firmware()
{
    // The generators log every table they build at debug level: only on the user's request.
    const auto quiet = quiet_debug_unless_asked();
    try {
        QString initBin, defaultXls;
        // The TAV5A generator looks for its template and default sheet itself.
        if (generator() != chip_table::PhyGenerator::tav5a) {
            const QString folder = QStringLiteral("%1/system/%2").arg(power_limit_path, chip_type);
            initBin = first_file_with(folder, {QStringLiteral(".bin")});
            defaultXls = first_file_with(folder, {QStringLiteral(".xls"), QStringLiteral(".xlsx")});
            if (initBin.isEmpty())
                logger().error(QStringLiteral("The default init data bin file was not found,such as "
                                              "\"TAV2A_Init_data_bin_v06_20191016.bin\""));
            if (defaultXls.isEmpty())
                logger().error(QStringLiteral("The default phy init excel was not found,such as "
                                              "\"phy_7.0_init_param_v6.xls\""));
        }

        country_list = regions_of_text(cbCountrySelect->currentText());
        for (const QString &region : country_list) {
            if (!country_code.contains(region))
                throw std::runtime_error(QStringLiteral("Not support country:%1,only support countries:%2")
                                             .arg(region, logging::to_text(country_code.keys()))
                                             .toStdString());
        }
        const bool combined = country_list.contains(QStringLiteral("Multi Country Combine"));

        // The generator reads the workbook the user opened, edited and saved: the one on screen,
        // wherever it was chosen from.
        phy_gen::Request request;
        request.chip = chip_type;
        request.root = power_limit_path;
        request.workbook = power_limit_table;
        request.combined = combined;
        if (!combined) request.regions = country_list;
        request.power_by_rate = en_power_by_rate != 0;
        request.power_limit = en_power_limit != 0;
        const phy_gen::RunResult result = phy_gen::generate(request, logger(), PrintSink::instance());
        const QString folder = result.folder;
        if (combined) {
            // Only the combined image is wanted; the single images were its ingredients.
            QDir dir(folder);
            for (const QString &name : dir.entryList(QDir::Files))
                if (!name.contains(QLatin1String("Combined"))) dir.remove(name);
        }
        logger().info(generated_line(folder));
        choose_file(QStringLiteral("Generate Bin File"), folder,
                    QStringLiteral("Init_data_bin(*.bin);;all(*.*)"));
    } catch (const std::exception &e) {
        logger().error(QString::fromUtf8(e.what()));
    }
    pbOpenTable->setEnabled(false);
    pbGenerateBin->setEnabled(false);
    pbSaveTable->setEnabled(true);
}
