#pragma once

#include <QDialog>

namespace vossik::ui {

// The browser of the game's built-in objectives.
class TBuiltinObjForm : public QDialog {
  Q_OBJECT

 public:
  explicit TBuiltinObjForm(QWidget* parent);
};

}  // namespace vossik::ui
