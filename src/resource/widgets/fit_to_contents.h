// Fields that widen to show their whole text. Form widths were chosen for a small font; with the
// desktop's font a port name or an address would be cut. A fitted field keeps the form's width
// as its floor and grows (and with it the window) whenever its text or list changes.
#pragma once

class QComboBox;
class QLineEdit;
class QString;
template <typename T> class QList;

namespace widget_fit {

// As wide as the longest item (never narrower than the form made it), refitted when the list is
// refilled or the choice changes.
void fit_combo_to_contents(QComboBox *combo);
// Fields of one column, each at least as wide as the longest text any of them holds, refitted on
// every edit, so the column stays aligned.
void fit_line_edits_to_text(const QList<QLineEdit *> &column);
// The width a line edit needs to show `text` whole (frame, margins and cursor included).
int line_edit_width_for(const QLineEdit *edit, const QString &text);

} // namespace widget_fit
