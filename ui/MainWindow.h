#pragma once

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <vector>

#include "commands/CommandTable.h"
#include "core/RestrictionSet.h"
#include "ui/Settings.h"
#include "ui/UiServices.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QTabBar;
class QUndoStack;

namespace vossik::ui {

class AboutBox;
class SavedGameEditor;
class SummaryWindow;

// A tab bar over one client area that all tabs share: the controls stay, only
// what they show changes with the tab.
class TabControl : public QWidget {
  Q_OBJECT

 public:
  explicit TabControl(QWidget* parent);
  QTabBar* Tabs;
  std::function<void()> Resized;  // after the page has followed a resize

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* page_;
};

// The restriction set, one section for one player at a time, with the commands
// on it in the menus and the buttons.
class MainWindow : public QMainWindow, private commands::Host {
  Q_OBJECT

 public:
  MainWindow(RestrictionSet& set, UiServices& services, Settings& settings);

  // The windows it reaches, created after it.
  void SetWindows(AboutBox* about, SavedGameEditor* editor, SummaryWindow* summary);
  // Loads the file named on the command line, as its menu command would.
  void LoadFromCommandLine(const QStringList& arguments);

  // Caption-visible edit state.
  bool Modified() const { return modified_; }
  int CurrentSection() const;
  int CurrentPlayer() const;  // -1 before the first showing

  TabControl* SectionTabs;
  QScrollArea* CbScrollBox;
  QLabel* LbPlayer;
  QLabel* LbOnlySG;
  QComboBox* PlayerCombo;
  QPushButton* ShowSummaryButton;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  friend class SetChange;

  void BuildControls();
  void BuildCheckBoxColumn();
  // The bulk buttons that need a player, or the others, in their designed places.
  std::vector<QWidget*> BuildBulkButtons(bool forPlayer);
  void BuildMenu();
  void BuildFileMenu(QMenuBar* bar);
  void BuildEditMenu(QMenuBar* bar);
  void BuildSectionMenu(QMenuBar* bar);
  void BuildPlayerMenu(QMenuBar* bar);
  int WidenForTabs();
  void FollowResizes(int designedWidth);
  QAction* AddAction(QMenu* menu, const char* name, const QString& caption);
  QCheckBox* FindCheckBox(int n) const;
  void FillCheckBoxes(const char* const* names, int lastNamedBit, const SlotArray& words);
  void SetModified(bool modified);
  // Makes the change and puts it on the undo stack under `text`, when it changed the set.
  void RecordChange(const QString& text, bool marks, const std::function<void()>& change);
  // A bulk button's change, under "row: caption", and the redisplay.
  void RunBulk(const commands::Command& command);
  void FillRecentMenu();
  // The windows' places and whether the summary shows, for the next start.
  void KeepWindows();
  void PlaceSummary();

  // When it is first shown: the defaults, player 1 and the first section.
  void StartUp();
  // The redisplay: the check boxes and labels for the current section and player.
  void ShowSection();
  void PlayerChosen();
  void BoxToggled(const QCheckBox& box, Word mask);
  void ChooseSection(int section);
  void ChoosePlayer(int player);
  void ShowSummary();
  // Loads a file from the "Open Recent" list, or says it is gone and drops it.
  void OpenRecent(const QString& path);
  // Shows the set as a change made it or an undo left it; a check box's change,
  // done or undone, is an edit.
  void ShowChange(const Block& block, bool marks);
  // Ends the program at once: nothing is asked and nothing saved.
  void Quit();

  // commands::Host
  bool RunFileDialog(commands::FileDialogSpec& dialog) override;
  void ShowError(const std::string& text) override;
  void ShowInformation(const std::string& text) override;
  void Redisplay() override;
  void MarkUnmodified() override;
  void FileUsed(const std::string& path) override;

  RestrictionSet& set_;
  UiServices& services_;
  Settings& settings_;
  QUndoStack* undo_;
  QMenu* recentMenu_ = nullptr;
  commands::FileDialogs dialogs_;
  AboutBox* about_ = nullptr;
  SavedGameEditor* editor_ = nullptr;
  SummaryWindow* summary_ = nullptr;
  QActionGroup* sectionGroup_ = nullptr;
  QActionGroup* playerGroup_ = nullptr;
  QWidget* checkBoxPane_ = nullptr;
  bool gridUpdating_ = false;
  bool modified_ = false;
  bool shown_ = false;
  bool summaryPlaced_ = false;
};

}  // namespace vossik::ui
