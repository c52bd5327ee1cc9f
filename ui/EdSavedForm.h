#pragma once

#include <QDialog>

namespace vossik::ui {

// The saved-game editor.
class TEdSavedForm : public QDialog {
  Q_OBJECT

 public:
  explicit TEdSavedForm(QWidget* parent);
};

}  // namespace vossik::ui
