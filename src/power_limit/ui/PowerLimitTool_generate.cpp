// PowerLimitTool: Generate. The generator runs as a plain call on the GUI thread; it is fast
// enough that the window does not visibly stall, and its log lines reach the pane as it goes.
#include "power_limit/ui/PowerLimitTool.h"

#include "console/shell/print_sink.h"
#include "power_limit/gen_phy_init_data_bin_tav2a.h"
#include "power_limit/gen_phy_init_data_bin_tav4a.h"
#include "power_limit/gen_phy_init_data_bin_tav5a.h"

#include <QComboBox>
#include <QDir>
#include <QPushButton>

#include <stdexcept>

namespace {

// The first file of `folder` whose name contains one of `parts`; empty when none.
QString first_file_with(const QString &folder, const QStringList &parts)
{
    const QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names)
        for (const QString &part : parts)
            if (name.contains(part))
                return name;
    return QString();
}

} // namespace

void PowerLimitTool::slot_generate_power_limit_firmware()
{
    try {
        QString initBin, defaultXls;
        if (chip_type != QLatin1String("TAV5A")) {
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

        phy_gen::RunResult result;
        if (chip_type == QLatin1String("TAV5A")) {
            gen_phy_init_data_bin_tav5a::gen_init_bin gen(logger(), chip_type, power_limit_table, power_limit_path);
            gen.sink = &PrintSink::instance();
            result = combined ? gen.gen_init_data_combined(en_power_by_rate, en_power_limit)
                              : gen.gen_init_data(country_list, en_power_by_rate, en_power_limit);
        } else if (chip_type == QLatin1String("TAV2A")) {
            gen_phy_init_data_bin_tav2a::gen_init_bin gen(logger());
            gen.sink = &PrintSink::instance();
            result = combined ? gen.gen_init_data_combined(power_limit_path, initBin, defaultXls, power_limit_table_name,
                                                           QString(), chip_type, en_power_by_rate, en_power_limit)
                              : gen.gen_init_data(power_limit_path, initBin, defaultXls, power_limit_table_name,
                                                  country_list, chip_type, en_power_by_rate, en_power_limit);
        } else {
            gen_phy_init_data_bin_tav4a::gen_init_bin gen(logger(), chip_type);
            gen.sink = &PrintSink::instance();
            result = combined ? gen.gen_init_data_combined(power_limit_path, initBin, defaultXls, power_limit_table_name,
                                                           QString(), chip_type, en_power_by_rate, en_power_limit)
                              : gen.gen_init_data(power_limit_path, initBin, defaultXls, power_limit_table_name,
                                                  country_list, chip_type, en_power_by_rate, en_power_limit);
        }
        const QString folder = result.folder;
        if (combined) {
            // Only the combined image is wanted; the single images were its ingredients.
            QDir dir(folder);
            for (const QString &name : dir.entryList(QDir::Files))
                if (!name.contains(QLatin1String("Combined")))
                    dir.remove(name);
        }
        choose_file(QStringLiteral("Generate Bin File"), folder, QStringLiteral("Init_data_bin(*.bin);;all(*.*)"));
    } catch (const std::exception &e) {
        logger().error(QString::fromUtf8(e.what()));
    }
    pbOpenTable->setEnabled(false);
    pbGenerateBin->setEnabled(false);
    pbSaveTable->setEnabled(true);
}
