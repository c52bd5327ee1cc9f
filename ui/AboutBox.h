#pragma once

#include <QDialog>

class QPushButton;

namespace vossik::ui {

// Closed only by "Back": Escape and the title bar do nothing.
class AboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit AboutBox(QWidget* parent);

  QPushButton* BackButton;

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
};

}  // namespace vossik::ui
