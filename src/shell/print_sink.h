// PrintSink: the windows' sink for what the GUI-free core reports. Each record becomes the
// product's line (report::display_line) on std::cout, which the visible window's output routing
// carries into its log pane, so a window shows the core's lines exactly as the product prints them.
#pragma once

#include "wifi_auto_test/baselib/report.h"

#include <mutex>

class PrintSink : public report::Sink {
public:
    // One line per record, written and flushed under a lock (workers report from their threads).
    void record(const report::Record &r) override;

    // The process's printing sink, shared by every window.
    static PrintSink &instance();

private:
    std::mutex lock_;
};
