#pragma once

#include <QDialog>

#include "ui/UiServices.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vossik::ui {

// Pages through the game's built-in objectives and hands back the one chosen.
class TBuiltinObjForm : public QDialog {
  Q_OBJECT

 public:
  TBuiltinObjForm(UiServices& services, QWidget* parent);

  void ShowEntry(int number);
  int CurrentObjective = 0;

  void BtPrevClick();
  void BtNextClick();
  void BtSelectClick();

  QWidget* Panel1;
  QPushButton* BtPrev;
  QPushButton* BtNext;
  QWidget* Panel3;
  QLabel* StatusPanel;
  QPlainTextEdit* Memo;
  QWidget* Panel4;
  QPushButton* BtCancel;
  QPushButton* BtSelect;

  void setVisible(bool visible) override;

 private:
  UiServices& services_;
};

}  // namespace vossik::ui
