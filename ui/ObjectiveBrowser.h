#pragma once

#include <QDialog>

#include "ui/UiServices.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vossik::ui {

// Pages through the game's built-in objectives and hands back the one chosen.
class ObjectiveBrowser : public QDialog {
  Q_OBJECT

 public:
  ObjectiveBrowser(UiServices& services, QWidget* parent);

  void ShowEntry(int number);
  int CurrentObjective = 0;

  QWidget* SideButtons;
  QPushButton* BtPrev;
  QPushButton* BtNext;
  QWidget* TextPanel;
  QLabel* StatusPanel;
  QPlainTextEdit* Memo;
  QWidget* ChoiceButtons;
  QPushButton* BtCancel;
  QPushButton* BtSelect;

  void setVisible(bool visible) override;

 private:
  void ShowPrevious();
  void ShowNext();
  // Hands back the objective shown, reminding of the number to rescue where it needs one.
  void Select();

  UiServices& services_;
};

}  // namespace vossik::ui
