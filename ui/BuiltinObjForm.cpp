/*
 * Gives the dialog its object name, title and starting size; nothing else is built here.
 */
#include "ui/BuiltinObjForm.h"

namespace vossik::ui {

TBuiltinObjForm::TBuiltinObjForm(QWidget* parent) : QDialog(parent) {
  setObjectName("BuiltinObjForm");
  setWindowTitle("BuiltinObjForm");
  resize(455, 247);
}

}  // namespace vossik::ui
