// Fields that widen to show their whole text. Form widths were chosen for a small font; with the
// desktop's font a port name or an address would be cut. A fitted field keeps the form's width
// as its floor and grows (and with it the window) whenever its text or list changes.
//
// A fitted selector only ever widens: a list refilled with shorter items (a port list, a chip's
// bands) keeps the box as it was, so the controls beside it stay where the user saw them.
#pragma once

#include <QStringList>

class QComboBox;
class QLineEdit;
class QString;
class QWidget;
template <typename T> class QList;

namespace widget_fit {

// As wide as the longest item and the longest of `reserve` (texts the list will hold later, such
// as port names before the ports are listed), never narrower than the form made it; widened when
// the list is refilled with a longer item.
void fit_combo_to_contents(QComboBox *combo, const QStringList &reserve = {});
// Port names a port box makes room for before the ports are listed.
QStringList typical_port_names();

// A top-level window sized and placed so that it lies whole, frame included, on the available
// part of its screen (a panel excluded). Call before the first show and whenever it may have
// grown.
void place_on_screen(QWidget *window);
// A top-level window centred over `over` (another top-level window), then moved and sized as
// little as it takes to lie whole on its screen.
void centre_over(QWidget *window, const QWidget *over);
// The window comes back where it was when it was hidden (a window manager would otherwise place
// it anew each time it is shown again), and lies whole on its screen at every show.
void keep_place(QWidget *window);
// Fields of one column, each at least as wide as the longest text any of them holds, refitted on
// every edit, so the column stays aligned.
void fit_line_edits_to_text(const QList<QLineEdit *> &column);
// The width a line edit needs to show `text` whole (frame, margins and cursor included).
int line_edit_width_for(const QLineEdit *edit, const QString &text);

}  // namespace widget_fit
