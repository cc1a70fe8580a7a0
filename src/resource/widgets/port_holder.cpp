#include "resource/widgets/port_holder.h"

#include <QApplication>
#include <QVariant>
#include <QWidget>

namespace port_holder {

namespace {
// A dynamic property of the top-level window, so that any window can be asked without knowing
// its class.
constexpr const char *kProperty = "tav_held_port";
}  // namespace

void set_held_port(QWidget *window, const QString &port)
{
    window->window()->setProperty(kProperty, port.isEmpty() ? QVariant() : QVariant(port));
}

QString held_port(const QWidget *window) { return window->window()->property(kProperty).toString(); }

QString holder_of(const QString &port, const QWidget *asking)
{
    if (port.isEmpty()) return QString();
    const QWidget *own = asking ? asking->window() : nullptr;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (const QWidget *w : windows) {
        if (w == own || held_port(w) != port) continue;
        return w->windowTitle().isEmpty() ? w->objectName() : w->windowTitle();
    }
    return QString();
}

}  // namespace port_holder
