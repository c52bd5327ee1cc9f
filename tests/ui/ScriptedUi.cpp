/*
 * Plays the person at the screen for UI tests. Each file dialog is recorded and then answered by
 * the next queued reply. Message boxes are only recorded. A modal dialog is shown without
 * blocking, so that whileModal can act on it before it is closed.
 */
#include "ui/ScriptedUi.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

namespace vossik::test {

bool ScriptedUi::RunFileDialog(commands::FileDialogSpec& dialog, QWidget*) {
  dialogsShown.push_back(dialog);
  // An empty queue fails the test but still answers as Cancel, so the code under test runs on.
  if (fileAnswers.empty()) {
    ADD_FAILURE() << "unexpected file dialog: " << dialog.title;
    return false;
  }
  const auto answer = fileAnswers.front();
  fileAnswers.pop_front();
  // A queued nullopt stands for Cancel and leaves fileName untouched.
  if (!answer) return false;
  dialog.fileName = *answer;
  return true;
}

void ScriptedUi::ShowMessage(ui::MessageIcon icon, const QString& caption, const QString& text, QWidget*) {
  messages.push_back({icon, caption, text});
}

int ScriptedUi::ExecModal(QDialog& dialog) {
  modalsShown.push_back(&dialog);
  // Resetting the result keeps a dialog reused from an earlier run from reporting its old answer.
  dialog.setResult(0);
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();
  // Lets the dialog's show and layout events run before the script touches it.
  QApplication::processEvents();
  if (whileModal) whileModal(dialog);
  // done() sets the result to Rejected for a window the script left open.
  if (dialog.isVisible()) dialog.done(QDialog::Rejected);
  dialog.hide();
  return dialog.result();
}

}  // namespace vossik::test
