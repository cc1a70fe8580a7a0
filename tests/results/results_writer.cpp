// Writes sample DUT records into a results database, one transaction each, and prints the id
// of each record once it is committed: the tests kill it in the middle of writing, or run
// several at once.
//   tav_results_writer URL STATION FIRST COUNT [MEASUREMENTS]
// MEASUREMENTS (40 by default) per record: many make each record take many statements, so that
// a kill lands inside a record's transaction.
#include "support/sample_records.h"

#include "results/store.h"

#include <QCoreApplication>

#include <iostream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = QCoreApplication::arguments();
    if (a.size() != 5 && a.size() != 6) {
        std::cerr << "usage: tav_results_writer URL STATION FIRST COUNT [MEASUREMENTS]\n";
        return 2;
    }
    try {
        const auto store = results::open_store(a[1]);
        const int first = a[3].toInt();
        const int count = a[4].toInt();
        const int measurements = a.size() > 5 ? a[5].toInt() : 40;
        for (int n = first; n < first + count; ++n) {
            const qint64 id = store->write(sample_records::make(n, a[2], 20, measurements));
            std::cout << n << " " << id << std::endl;
        }
    } catch (const std::exception &e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
