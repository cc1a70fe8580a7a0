// The subcommand table of tavrf. A subcommand is one function taking its own arguments (the
// words after its name) and returning the exit code: 0 success, 1 failure (message on
// stderr), 2 wrong usage. Adding one: write cmd_<name>.cpp with its run function and help
// text, and add a row to subcommands() in subcommands.cpp.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace tavrf {

// Usage: nothing was sent. StationError (tavrf run): the station could not test some DUT (its
// record says error) or could not keep a record.
enum ExitCode { Ok = 0, Failed = 1, Usage = 2, StationError = 3 };

struct Subcommand {
    QString name;
    QString summary;  // one line for "tavrf --help"
    int (*run)(const QStringList &args);
};

const std::vector<Subcommand> &subcommands();

// Runs tavrf with all its arguments (argv[0] excluded).
int dispatch(const QStringList &args);

int gen_init_bin(const QStringList &args);

}  // namespace tavrf
