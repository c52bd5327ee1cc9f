#pragma once

#include <QObject>

class QWidget;

namespace vossik::ui {

// Places the window in the middle of the screen it is on, whatever its parent.
void CentreOnScreen(QWidget& window);

// Lets a drop-down list change by the mouse wheel only while it has the focus: a
// wheel turned to scroll the window past an unfocused list must not pick an item.
// The wheel then scrolls whatever holds the list.
void TakeWheelOnlyWithFocus(QWidget& list);

}  // namespace vossik::ui
