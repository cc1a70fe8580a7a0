// Shared by the harnesses that talk to the simulated DUT: start it on a pty and open a link to it.
#pragma once

#include "bench_link_open.h"
#include "dut_sim/pty_dut.h"

#include <cstdio>
#include <memory>

// Starts `dut` and opens `link` on its pty; prints why and gives false when either fails.
inline bool bench_open_dut_link(PtyDut &dut, std::unique_ptr<SerialThread> &link)
{
    if (!dut.start()) {
        std::fprintf(stderr, "pty: %s\n", qPrintable(dut.error()));
        return false;
    }
    link = std::make_unique<SerialThread>(dut.slave_path(), 115200);
    if (!bench_open_link(*link)) {
        std::fprintf(stderr, "link did not open %s\n", qPrintable(dut.slave_path()));
        return false;
    }
    return true;
}
