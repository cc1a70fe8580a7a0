// PowerLimitTool: Generate (the generators are wired in when they are available).
#include "power_limit/ui/PowerLimitTool.h"

#include <QPushButton>

void PowerLimitTool::slot_generate_power_limit_firmware()
{
    logger().error(QStringLiteral("Generate is not available in this build"));
    pbOpenTable->setEnabled(false);
    pbGenerateBin->setEnabled(false);
    pbSaveTable->setEnabled(true);
}
