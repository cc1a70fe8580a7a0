#include "shell/print_sink.h"

#include <iostream>

void PrintSink::record(const report::Record &r)
{
    // Progress is shown by the windows' own bars, not printed.
    if (r.kind == report::Kind::Progress) return;
    const std::string line = report::display_line(r).toStdString();
    std::lock_guard<std::mutex> g(lock_);
    std::cout << line << '\n' << std::flush;
}

PrintSink &PrintSink::instance()
{
    static PrintSink sink;
    return sink;
}
