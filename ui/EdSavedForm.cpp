/*
 * Gives the saved-game dialog its object name and title only.
 */
#include "ui/EdSavedForm.h"

namespace vossik::ui {

TEdSavedForm::TEdSavedForm(QWidget* parent) : QDialog(parent) {
  setObjectName("EdSavedForm");
  setWindowTitle("Edit saved game");
}

}  // namespace vossik::ui
