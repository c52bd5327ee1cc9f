#pragma once

#include <QObject>
#include <QString>

class QMimeData;
class QWidget;

namespace vossik::ui {

// Places the window in the middle of the screen it is on, whatever its parent.
void CentreOnScreen(QWidget& window);

// Lets a drop-down list change by the mouse wheel only while it has the focus: a
// wheel turned to scroll the window past an unfocused list must not pick an item.
// The wheel then scrolls whatever holds the list.
void TakeWheelOnlyWithFocus(QWidget& list);

// The one local file a drag carries, when it is of a kind Vossik loads (`onlyType`,
// "pud", "sav" or "vsk", when given); empty otherwise.
QString DroppedFile(const QMimeData* data, const char* onlyType = nullptr);

}  // namespace vossik::ui
