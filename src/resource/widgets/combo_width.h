// The width a combo box needs to show its longest item whole. A window that keeps a box as wide
// as its items asks this instead of the box's size hint: the hint that follows the items
// (QComboBox::AdjustToContents) makes the box build its drop-down list at once, a costly part of
// a window's start-up, and the default hint stays as it was at the box's first show.
#pragma once

#include <QStringList>

class QComboBox;

// The width of the box's size hint under QComboBox::AdjustToContents for its items as they are
// now: the widest item text (with its icon), the box's minimum contents length and placeholder,
// plus the style's frame and arrow.
int combo_content_width(const QComboBox *box);
// The same for a box of `box`'s font, style and editability holding just `texts`, the first one
// current (the room a box keeps for texts it may hold later).
int combo_content_width(const QComboBox *box, const QStringList &texts);
