// Which window of this program holds a serial port open. The windows share one process and
// only one of them is shown at a time: a window that cannot open a port asks here whether a
// hidden sibling holds it, so that the user is told where to close it instead of only "occupied".
#pragma once

#include <QString>

class QWidget;

namespace port_holder {

// `window` now holds `port` open (an empty port: it holds none).
void set_held_port(QWidget *window, const QString &port);
QString held_port(const QWidget *window);
// The title of another top-level window that holds `port` open; empty when none does.
QString holder_of(const QString &port, const QWidget *asking);

}  // namespace port_holder
