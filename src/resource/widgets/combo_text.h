// A selector's slot that takes the text of the item that became current, called the moment the
// current index changes. The forms connect their selectors this way: QComboBox's signal carrying
// that text exists on Qt 5 only, and currentTextChanged is not the same (it also fires while an
// editable box is typed into, and not when the index moves to an item of the same text).
#pragma once

#include <QMetaObject>

class QComboBox;
class QObject;

namespace combo_text {

// Calls `receiver`'s slot named `slot` (e.g. "slot_chip_type_select", taking one QString) with
// the text of the new current item (an empty text for no item) on each change of the box's
// current index, until the box or the receiver is gone. A receiver without such a slot gets no
// connection (a warning, and an invalid connection is returned).
QMetaObject::Connection connect_index_text(QComboBox *combo, QObject *receiver, const char *slot);

}  // namespace combo_text
