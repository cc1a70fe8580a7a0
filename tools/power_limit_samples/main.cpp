// tav-plt-samples ROOT: writes the sample workbooks and template images of the power limit
// tool under ROOT (TX_Power_setting/ and system/<chip>/).
#include "power_limit_samples/plt_samples.h"

#include <QCoreApplication>

#include <exception>
#include <iostream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::cerr << "usage: tav-plt-samples ROOT" << std::endl;
        return 2;
    }
    try {
        plt_samples::write_tool_root(QString::fromLocal8Bit(argv[1]));
    } catch (const std::exception &e) {
        std::cerr << "tav-plt-samples: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
