#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "ui/UiServices.h"

namespace vossik::test {

// Stands in for the person at the screen: answers file dialogs from a script,
// records message boxes and runs a script while a modal window is open.
class ScriptedUi : public ui::UiServices {
 public:
  struct Message {
    ui::MessageIcon icon;
    QString caption;
    QString text;
  };

  std::deque<std::optional<std::string>> fileAnswers;  // a path, or nothing for Cancel
  std::vector<commands::FileDialogSpec> dialogsShown;   // as they were when shown
  std::vector<Message> messages;
  // Runs while a modal window is open; the window is closed afterwards if still open.
  std::function<void(QDialog&)> whileModal;
  std::vector<QDialog*> modalsShown;

  bool RunFileDialog(commands::FileDialogSpec& dialog, QWidget* parent) override;
  void ShowMessage(ui::MessageIcon icon, const QString& caption, const QString& text, QWidget* parent) override;
  int ExecModal(QDialog& dialog) override;
};

}  // namespace vossik::test
