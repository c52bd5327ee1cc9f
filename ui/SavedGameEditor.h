#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>
#include <vector>

#include "commands/Commands.h"
#include "savedgame/SavedGame.h"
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

  const savedgame::SavedGameImage& Image() const { return image_; }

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
  // What follows an entry in a box: nothing, or a refill of the objective's
  // controls that selects the radio button the words call for or keeps the one selected.
  enum class Refill { None, Objective, ObjectiveKeepingRadio };
  // One of the eight edit boxes: what it shows of the image, and how what was typed
  // in it goes into the image. A number up to `limit` (none for the title, which
  // takes any text), or `message`, where "%1" stands for what was typed.
  struct Field {
    QLineEdit* box;
    QString (*read)(const savedgame::SavedGameImage& image);
    std::function<void(std::uint16_t value)> write;
    unsigned limit;
    const char* message;
    Refill refill;
  };

  // When it shows: the load dialog at once, and a warning when it loads nothing.
  void AskForFirstGame();
  // The load through its dialog, or of a game dropped on the window; true when it loaded.
  bool AskAndLoad();
  bool LoadGame(const std::string& path);
  void AskAndSave();
  void EraChosen();
  void LevelChosen();
  void BuiltinChosen();
  void BrowseObjectives();
  void DestroyAllChosen();
  // "Rescue", or which units are rescued: the objective is a rescue of the number typed.
  void RescueChosen();
  void UpdateObjectiveControls(bool setRadio);

  void BuildControls();
  void BuildHeaderControls(QWidget* box);
  void BuildObjectiveControls(QWidget* box);
  void BuildButtonPanel();
  void MakeFields();
  void ConnectHandlers();
  const Field& FieldOf(const QLineEdit* box) const;
  QString TextOfImage(const QLineEdit* box) const;
  void FillControls();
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
  savedgame::SavedGameImage image_;
  bool objectiveUpdating_ = false;
  TitleValidator* titleValidator_ = nullptr;
  std::vector<QWidget*> tabOrder_;
  std::vector<Field> fields_;
};

// The 53 items of the level list: "  (none)", then "  1 Human" ... "X12 Orc".
QStringList LevelItems();

}  // namespace vossik::ui
