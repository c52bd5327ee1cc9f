#pragma once

#include <QDialog>

class QPushButton;

namespace vossik::ui {

// Closed only by "Back": Escape and the title bar do nothing.
class TAboutForm : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutForm(QWidget* parent);

  QPushButton* Button1;

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
};

}  // namespace vossik::ui
