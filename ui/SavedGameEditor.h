#pragma once

#include <QDialog>
#include <array>
#include <vector>

#include "commands/Commands.h"
#include "savedgame/GameEditor.h"
#include "ui/Settings.h"
#include "ui/UiServices.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QTabWidget;

namespace vossik::ui {

class ObjectiveBrowser;
class TitleValidator;

// Edits the header and victory condition of one saved game, held as a whole image.
class SavedGameEditor : public QDialog, private commands::FrameHost {
  Q_OBJECT

 public:
  SavedGameEditor(UiServices& services, Settings& settings, QWidget* parent);
  void SetBrowser(ObjectiveBrowser* browser) { browser_ = browser; }

  const savedgame::SavedGameImage& Image() const { return model_.Image(); }

  QWidget* ButtonPanel;
  QPushButton *BtLoad, *BtSave, *BtExit;
  QTabWidget* Pages;
  QScrollArea* SettingsScroll;
  QLineEdit *EdTitle, *EdMapNo, *EdSong;
  QComboBox* EraCombo;
  QCheckBox *CbCustomGame, *CbFog;
  QGroupBox* ObjectivesBox;
  QComboBox* ComboLevels;
  QRadioButton *RbBuiltin, *RbDestroyAll, *RbRescue, *RbManual;
  QWidget *PanelBuildIn, *PanelRescue, *PanelManual;
  QPushButton* BtBuiltin;
  QLineEdit *EdNumBuiltin, *EdNumRescue;
  QRadioButton *RbRescueUnits, *RbRescueNPCs;
  QLineEdit *EdVicCondition, *EdVicRescue, *EdVicRegion;

 protected:
  void done(int result) override;
  bool focusNextPrevChild(bool next) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // When it shows: the load dialog at once, and a warning when it loads nothing.
  void AskForFirstGame();
  // The load through its dialog, or of a game dropped on the window; true when it loaded.
  bool AskAndLoad();
  bool LoadGame(const std::string& path);
  void AskAndSave();
  void BrowseObjectives();
  // What the user did came to: a refused entry in `box`, or the objective shown anew.
  void Show(const savedgame::Outcome& outcome, QLineEdit* box);
  // The game in every control, once loaded; the objective's controls alone.
  void ShowGame();
  void ShowObjective();

  void BuildControls();
  void BuildHeaderControls(QWidget* box);
  void BuildObjectiveControls(QWidget* box);
  void BuildButtonPanel();
  void ConnectHandlers();
  savedgame::Box BoxOf(const QLineEdit* box) const;
  QString TextOfGame(const QLineEdit* box) const;
  // Takes what was typed in one of the edit boxes, as its exit handler; false for an
  // invalid entry.
  bool CommitBox(QLineEdit* box);
  void InvalidEntry(QLineEdit* box, const QString& text);

  // commands::FrameHost: the dialogs open in their kind's folder.
  bool RunFileDialog(commands::FileDialogSpec& dialog) override;
  void ShowError(const std::string& text) override;

  UiServices& services_;
  Settings& settings_;
  commands::SavedGameEditorDialogs dialogs_;
  ObjectiveBrowser* browser_ = nullptr;
  savedgame::GameEditor model_;
  // While the objective's controls are filled, their handlers do nothing.
  bool objectiveUpdating_ = false;
  TitleValidator* titleValidator_ = nullptr;
  std::vector<QWidget*> tabOrder_;
  // The edit boxes, in the order of the editor's fields.
  std::array<QLineEdit*, savedgame::kBoxCount> boxes_{};
};

// The 53 items of the level list: "  (none)", then "  1 Human" ... "X12 Orc".
QStringList LevelItems();

}  // namespace vossik::ui
