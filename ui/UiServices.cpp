#include "ui/UiServices.h"

#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace vossik::ui {

void SetNameFilters(QFileDialog& dialog, const std::string& filter) {
  const QStringList parts = QString::fromStdString(filter).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    // Qt takes the patterns from the last parentheses and hides them from the list,
    // so each caption shows as written. "*.*" would hide names without a dot.
    const QString patterns = QString(parts[i + 1]).replace(';', ' ').replace("*.*", "*");
    filters << parts[i] + " (" + patterns + ")";
  }
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(filters);
}

bool QtUiServices::RunFileDialog(commands::FileDialogSpec& wanted, QWidget* parent) {
  const bool saving = wanted.kind == commands::FileDialogSpec::Kind::Save;
  QFileDialog dialog(parent, QString::fromStdString(wanted.title));
  SetNameFilters(dialog, wanted.filter);
  dialog.setOption(QFileDialog::ReadOnly, false);
  if (!wanted.defaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(wanted.defaultExt).remove(0, 1));
  if (saving && !wanted.fileMustExist) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !wanted.overwritePrompt);
  } else {
    // A save into a file that must exist already (a map, a saved game) picks an
    // existing file: an open dialog whose button says what it does.
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (saving) dialog.setLabelText(QFileDialog::Accept, QObject::tr("&Save"));
  }
  if (!wanted.fileName.empty()) {
    const QFileInfo last(QString::fromStdString(wanted.fileName));
    dialog.setDirectory(last.absolutePath());
    dialog.selectFile(last.fileName());
  } else if (!wanted.folder.empty()) {
    dialog.setDirectory(QString::fromStdString(wanted.folder));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  wanted.fileName = dialog.selectedFiles().constFirst().toUtf8().toStdString();  // UTF-8, as storage takes it
  return true;
}

void QtUiServices::ShowMessage(MessageIcon icon, const QString& caption, const QString& text, QWidget* parent) {
  const QMessageBox::Icon qtIcon = icon == MessageIcon::Error         ? QMessageBox::Critical
                                   : icon == MessageIcon::Information ? QMessageBox::Information
                                                                      : QMessageBox::Warning;
  QMessageBox box(qtIcon, caption, text, QMessageBox::Ok, parent);
  box.exec();
}

int QtUiServices::ExecModal(QDialog& dialog) { return dialog.exec(); }

}  // namespace vossik::ui
