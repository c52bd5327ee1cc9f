#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

#include "commands/Commands.h"

class QSettings;

namespace vossik::ui {

// What Vossik keeps between runs, where the platform keeps settings (QSettings:
// ~/.config/Vossik/ on Linux, HKCU\Software\Vossik on Windows). A store that cannot
// be read starts with the defaults, and one that cannot be written loses the
// change; neither says anything nor stops a command.
class Settings {
 public:
  Settings();
  ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  static constexpr int kRecentCount = 8;
  // The files last loaded or saved, newest first.
  QStringList RecentFiles() const;
  void AddRecentFile(const QString& path);
  void RemoveRecentFile(const QString& path);
  void ClearRecentFiles();

  // The folder where a file of the kind ("pud", "sav", "vsk") was last opened or
  // saved; empty when none was. Set from such a file, by its name's extension.
  QString Folder(const QString& fileType) const;
  void SetFolderOf(const QString& path);
  // Lets a dialog that offers no name open in its kind's folder.
  void OfferFolder(commands::FileDialogSpec& dialog) const;

  // A window's size and place, as QWidget::saveGeometry gives it.
  QByteArray Geometry(const QString& window) const;
  void SetGeometry(const QString& window, const QByteArray& geometry);
  bool SummaryShown() const;
  void SetSummaryShown(bool shown);

 private:
  std::unique_ptr<QSettings> store_;
};

}  // namespace vossik::ui
