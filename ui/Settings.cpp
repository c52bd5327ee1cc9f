/*
 * Stores the program's remembered choices in one QSettings object owned through a unique_ptr. It
 * keeps a recent-file list read back as at most kRecentCount entries, the last folder for each
 * file type under "folders/", and window geometry and the summary's visibility under "windows/".
 */
#include "ui/Settings.h"

#include <QFileInfo>
#include <QSettings>
#include <memory>

namespace vossik::ui {

namespace {

const char* const kRecentFiles = "recentFiles";

}  // namespace

// The application's and organisation's names (ConfigureApplication) choose where the
// store lives; its format is the platform's, unless the tests chose another.
Settings::Settings() : store_(std::make_unique<QSettings>()) {}

Settings::~Settings() = default;

// Entries beyond kRecentCount are dropped on read, so a longer stored list never shows.
QStringList Settings::RecentFiles() const { return store_->value(kRecentFiles).toStringList().mid(0, kRecentCount); }

// Example: with [a, b, c] stored, adding b gives [b, a, c]; paths are stored absolute, so two
// spellings of one file become one entry.
void Settings::AddRecentFile(const QString& path) {
  const QString absolute = QFileInfo(path).absoluteFilePath();
  QStringList files = RecentFiles();
  files.removeAll(absolute);
  files.prepend(absolute);
  store_->setValue(kRecentFiles, files.mid(0, kRecentCount));
}

void Settings::RemoveRecentFile(const QString& path) {
  QStringList files = RecentFiles();
  files.removeAll(path);
  store_->setValue(kRecentFiles, files);
}

void Settings::ClearRecentFiles() { store_->remove(kRecentFiles); }

QString Settings::Folder(const QString& fileType) const {
  return store_->value("folders/" + fileType).toString();
}

void Settings::SetFolderOf(const QString& path) {
  const QFileInfo file(path);
  const QString type = file.suffix().toLower();
  // The suffix is compared in lower case; files of any other type leave the stored folders
  // unchanged.
  if (type == "pud" || type == "sav" || type == "vsk") store_->setValue("folders/" + type, file.absolutePath());
}

void Settings::OfferFolder(commands::FileDialogSpec& dialog) const {
  if (dialog.fileName.empty()) dialog.folder = Folder(QString::fromStdString(dialog.fileType)).toUtf8().toStdString();
}

QByteArray Settings::Geometry(const QString& window) const {
  return store_->value("windows/" + window + "/geometry").toByteArray();
}

void Settings::SetGeometry(const QString& window, const QByteArray& geometry) {
  store_->setValue("windows/" + window + "/geometry", geometry);
}

bool Settings::SummaryShown() const { return store_->value("windows/summary/shown", false).toBool(); }

void Settings::SetSummaryShown(bool shown) { store_->setValue("windows/summary/shown", shown); }

}  // namespace vossik::ui
