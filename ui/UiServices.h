#pragma once

#include <QString>

#include "commands/Commands.h"

class QDialog;
class QFileDialog;
class QWidget;

namespace vossik::ui {

enum class MessageIcon { Error, Information, Warning };

// Every file dialog, message box and modal window goes through here, so that
// tests can answer them without a person at the screen.
class UiServices {
 public:
  virtual ~UiServices() = default;
  // Shows the dialog; on OK stores the chosen name in `dialog.fileName` and returns true.
  virtual bool RunFileDialog(commands::FileDialogSpec& dialog, QWidget* parent) = 0;
  // A modal box with one "OK" button.
  virtual void ShowMessage(MessageIcon icon, const QString& caption, const QString& text, QWidget* parent) = 0;
  // Shows the window modally and returns its result.
  virtual int ExecModal(QDialog& dialog) = 0;
};

// The real dialogs, message boxes and modal loops.
class QtUiServices : public UiServices {
 public:
  bool RunFileDialog(commands::FileDialogSpec& dialog, QWidget* parent) override;
  void ShowMessage(MessageIcon icon, const QString& caption, const QString& text, QWidget* parent) override;
  int ExecModal(QDialog& dialog) override;
};

// Gives the dialog the filters "caption|patterns|caption|patterns", each listed by
// its caption as written.
void SetNameFilters(QFileDialog& dialog, const std::string& filter);

}  // namespace vossik::ui
