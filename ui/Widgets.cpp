/*
 * Helpers shared by the windows: centring a window, keeping a list's wheel for when it has focus,
 * and taking the one loadable file out of a drag.
 */
#include "ui/Widgets.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include "storage/formats/Formats.h"

namespace vossik::ui {

namespace {

class WheelOnlyWithFocus : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* list = static_cast<QWidget*>(watched);
    // Other events, and wheels over a focused list, reach the list untouched.
    if (event->type() != QEvent::Wheel || list->hasFocus()) return false;
    // Qt hands a filtered wheel event to no parent: give it to the scroll box.
    for (QWidget* holder = list->parentWidget(); holder; holder = holder->parentWidget()) {
      if (auto* area = qobject_cast<QAbstractScrollArea*>(holder)) {
        QCoreApplication::sendEvent(area->viewport(), event);
        break;
      }
    }
    // Swallowed either way, so an unfocused list never changes; with no scroll area above it the
    // wheel does nothing.
    return true;
  }
};

}  // namespace

void CentreOnScreen(QWidget& window) {
  // A window with no screen yet uses the primary screen; with neither, it stays where it is.
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window.move(frame.topLeft());
}

void TakeWheelOnlyWithFocus(QWidget& list) {
  list.setFocusPolicy(Qt::StrongFocus);
  // Parented to the list, the filter is deleted with it.
  list.installEventFilter(new WheelOnlyWithFocus(&list));
}

QString DroppedFile(const QMimeData* data, const char* onlyType) {
  if (!data || !data->hasUrls() || data->urls().size() != 1 || !data->urls().constFirst().isLocalFile()) return {};
  const QString path = data->urls().constFirst().toLocalFile();
  const storage::SetFormat* format = storage::FormatOfPath(path.toUtf8().toStdString());
  // For example, "map.sav" with onlyType "pud" gives empty, as does a name FormatOfPath finds no
  // format for.
  if (!format || (onlyType && QLatin1String(format->extension) != QLatin1String(onlyType))) return {};
  return path;
}

}  // namespace vossik::ui
