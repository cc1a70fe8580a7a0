/*
 * Builds the lookup_error message and keeps table and key separately readable.
 */
#include "catalogue/text_table.h"

// The two-argument arg() substitutes in one pass, so a "%2" inside the key stays literal.
lookup_error::lookup_error(const QString &table, const QString &key)
    : std::out_of_range(QStringLiteral("'%1' is not in %2").arg(key, table).toStdString()), table_(table),
      key_(key)
{}
