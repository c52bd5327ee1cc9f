/*
 * Builds and runs the main window: a tab for each section over a scrolling column of 32 check
 * boxes, a player list, bulk buttons and file menus generated from CommandTable, and Section and
 * Player menus that mirror the tabs and the list. The boxes show the current player's word in the
 * current section. Every edit goes through RecordChange, which snapshots the whole set as a Block
 * before and after and pushes a SetChange only when the two differ. Settings keep window geometry,
 * the summary's visibility, recent files and the last folder. SetWindows has to supply the other
 * windows first, because showEvent, KeepWindows and the menu handlers dereference them.
 */
#include "ui/MainForm.h"

#include <algorithm>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QUndoStack>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTabBar>

#include "commands/CommandTable.h"
#include "core/WindowTexts.h"
#include "ui/AboutForm.h"
#include "ui/EdSavedForm.h"
#include "ui/SummaryForm.h"
#include "ui/Widgets.h"

namespace vossik::ui {

namespace {

// One box for each bit of a section word; CheckBoxn stands for bit n-1.
constexpr int kCheckBoxCount = 32;

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry, Qt::Alignment align) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(geometry);
  // Vertical centring is always added, so text sits in the middle of the given height.
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text, QRect geometry) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setGeometry(geometry);
  return button;
}

// The hint is kept as written (lines split by a carriage return); the tooltip
// shows each of its lines.
void SetHint(QWidget* widget, const QString& hint) {
  widget->setProperty("Hint", hint);
  widget->setToolTip(QString(hint).replace('\r', '\n'));
}

// Gives -1 for a null sender or for a Tag that is missing or not an int, so the callers' range
// checks reject it.
int TagOf(QObject* sender) {
  bool ok = false;
  const int tag = sender ? sender->property("Tag").toInt(&ok) : 0;
  return ok ? tag : -1;
}

}  // namespace

// A bare tab bar over a plain page rather than a tab widget. Every control is a child of
// TabControl itself, so the same controls serve every tab. page_ is lowered so that it only paints
// the background beneath them.
TabControl::TabControl(QWidget* parent) : QWidget(parent), Tabs(new QTabBar(this)), page_(new QWidget(this)) {
  Tabs->setObjectName("TabControl1Tabs");
  Tabs->setDrawBase(false);
  Tabs->setExpanding(false);
  page_->setAutoFillBackground(true);
  page_->lower();
}

void TabControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int tabHeight = Tabs->sizeHint().height();
  Tabs->setGeometry(0, 0, width(), tabHeight);
  page_->setGeometry(0, tabHeight, width(), height() - tabHeight);
  // Resized runs after the tab bar and page have their new geometry, so the window can fit the
  // check-box column to the new height.
  if (Resized) Resized();
}

// One change of the set from the window, undone and redone as whole blocks: what
// the set held before and after it.
class SetChange : public QUndoCommand {
 public:
  SetChange(TMainForm& form, const QString& text, const Block& before, const Block& after, bool marks)
      : QUndoCommand(text), form_(form), before_(before), after_(after), marks_(marks) {}
  // Undo puts back the whole set as it was before the change, then redraws.
  void undo() override { form_.ShowChange(before_, marks_); }
  void redo() override {
    // Pushed after the change was made: only a later redo makes it again.
    if (!done_) form_.ShowChange(after_, marks_);
    done_ = false;
  }

 private:
  TMainForm& form_;
  Block before_, after_;
  bool marks_;
  // True only until QUndoStack::push makes its immediate redo() call, which has to be skipped
  // because the change is already in the set.
  bool done_ = true;
};

TMainForm::TMainForm(RestrictionSet& set, UiServices& services, Settings& settings)
    : set_(set), services_(services), settings_(settings), undo_(new QUndoStack(this)) {
  setObjectName("MainForm");
  setWindowTitle("Vossik");
  setAcceptDrops(true);
  BuildControls();
  BuildMenu();
  // The designed 547 pixels plus whatever the tab captions need beyond it.
  const int width = 547 + WidenForTabs();
  FollowResizes(width);
  resize(width, 403);
  // Centring gives a place on the first run; restoreGeometry overrides it when Settings holds a
  // valid saved geometry and leaves it as it is otherwise.
  CentreOnScreen(*this);
  // Where it was when Vossik last ended, moved onto a screen that is there now.
  restoreGeometry(settings_.Geometry("main"));
}

void TMainForm::SetWindows(TAboutForm* about, TEdSavedForm* edSaved, TVossikSummaryForm* summary) {
  about_ = about;
  edSaved_ = edSaved;
  summary_ = summary;
}

// Whole-set snapshots make undo independent of what the change did. A change that leaves the set
// equal, such as setting a bit that is already set, pushes nothing.
void TMainForm::RecordChange(const QString& text, bool marks, const std::function<void()>& change) {
  const Block before = set_.ToBlock();
  change();
  const Block after = set_.ToBlock();
  if (after != before) undo_->push(new SetChange(*this, text, before, after, marks));
}

// Bulk edits pass marks as false, so their undo and redo leave the modified mark alone.
void TMainForm::ShowChange(const Block& block, bool marks) {
  set_.FromBlock(block);
  Redisplay();
  if (marks) SetModified(true);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  // A file of another kind is refused here, by the cursor.
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  // A dropped file takes the same path as a file named on the command line.
  LoadFromCommandLine({path});
}

void TMainForm::OpenRecent(const QString& path) {
  // A vanished file is reported, dropped from Settings and from the rebuilt menu instead of being
  // loaded.
  if (!QFileInfo::exists(path)) {
    ShowError(std::string(commands::kErrorPrefix) + QDir::toNativeSeparators(path).toUtf8().toStdString() +
              " is no longer there; it leaves the list of recent files.");
    settings_.RemoveRecentFile(path);
    FillRecentMenu();
    return;
  }
  commands::LoadByName(*this, dialogs_, set_, path.toUtf8().toStdString());
}

void TMainForm::FillRecentMenu() {
  // The menu is rebuilt from Settings after every change to the list, so it always matches the
  // stored order.
  recentMenu_->clear();
  const QStringList files = settings_.RecentFiles();
  for (int i = 0; i < files.size(); ++i) {
    // The access keys 1 to 8, as the list never holds more.
    QAction* item = recentMenu_->addAction(QString("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(files[i])));
    item->setObjectName(QString("Recent%1").arg(i + 1));
    // Each item keeps its own copy of the path, not an index into the list.
    connect(item, &QAction::triggered, this, [this, path = files[i]] { OpenRecent(path); });
  }
  recentMenu_->addSeparator();
  QAction* clear = recentMenu_->addAction("Clear list");
  clear->setObjectName("ClearRecent1");
  connect(clear, &QAction::triggered, this, [this] {
    settings_.ClearRecentFiles();
    FillRecentMenu();
  });
  // With no files the whole submenu, "Clear list" included, is disabled.
  recentMenu_->setEnabled(!files.isEmpty());
}

void TMainForm::PlaceSummary() {
  // Once, when it first shows: where it was when Vossik last ended.
  if (summaryPlaced_) return;
  // Set before restoring, so later calls from Button1Click or showEvent never move a summary the
  // user has placed.
  summaryPlaced_ = true;
  summary_->restoreGeometry(settings_.Geometry("summary"));
}

// Stores what the constructor, PlaceSummary and showEvent read back at the next start.
void TMainForm::KeepWindows() {
  settings_.SetGeometry("main", saveGeometry());
  settings_.SetGeometry("summary", summary_->saveGeometry());
  settings_.SetSummaryShown(summary_->isVisible());
}

int TMainForm::WidenForTabs() {
  // The tab captions must all show; where the font is wider than the one the window
  // was drawn for, the window grows and the extra room goes to the check boxes and,
  // half of it, to the gap beside them.
  const int extra = TabControl1->Tabs->sizeHint().width() + 8 - 547;
  if (extra <= 0) return 0;
  CbScrollBox->resize(CbScrollBox->width() + extra / 2, CbScrollBox->height());
  checkBoxPane_->resize(checkBoxPane_->width() + extra / 2, checkBoxPane_->height());
  LbPlayer->resize(checkBoxPane_->width(), LbPlayer->height());
  for (QWidget* child : TabControl1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // x >= 256 picks the controls to the right of the check-box column.
    if (child != CbScrollBox && child != TabControl1->Tabs && child->x() >= 256) child->move(child->x() + extra / 2, child->y());
  }
  return extra;
}

void TMainForm::FollowResizes(int designedWidth) {
  // The check-box column keeps its designed gap to the bottom at any height, so its
  // scroll arrows and last boxes stay in sight.
  const int pageHeight = 403 - menuBar()->sizeHint().height();
  // For example, with a 22-pixel menu bar: pageHeight = 381, the column's bottom is 27 + 316 - 1 =
  // 342, so gap = 38. At the designed size, Resized gives 381 - 27 - 38 = 316, the designed
  // height.
  const int gap = pageHeight - CbScrollBox->geometry().bottom() - 1;
  TabControl1->Resized = [this, gap] {
    // The 48-pixel floor keeps part of the column visible in a very short window.
    CbScrollBox->resize(CbScrollBox->width(), std::max(48, TabControl1->height() - CbScrollBox->y() - gap));
  };
  // Smaller than this, the buttons beside the column would be cut off.
  QRect controls;
  for (QWidget* child : TabControl1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child != CbScrollBox && child != TabControl1->Tabs) controls |= child->geometry();
  }
  // The width floor never exceeds the designed width. Each floor leaves a 9-pixel margin past the
  // furthest control.
  setMinimumSize(std::min(designedWidth, controls.right() + 9),
                 menuBar()->sizeHint().height() + controls.bottom() + 9);
}

void TMainForm::BuildControls() {
  TabControl1 = new TabControl(this);
  TabControl1->setObjectName("TabControl1");
  setCentralWidget(TabControl1);
  // Tab index and section index are the same number throughout this file.
  for (const SectionInfo& section : Sections) TabControl1->Tabs->addTab(section.caption);
  connect(TabControl1->Tabs, &QTabBar::currentChanged, this, [this] { TabControl1Change(); });
  BuildCheckBoxColumn();

  LbOnlySG = MakeLabel(TabControl1, "LbOnlySG", kOnlyForSavedGames, {264, 32, 249, 25}, Qt::AlignHCenter);
  // Borrows LbPlayer's bold font, so BuildCheckBoxColumn must run first.
  LbOnlySG->setFont(LbPlayer->font());
  LbOnlySG->setStyleSheet("color: red");
  LbOnlySG->hide();

  QLabel* playerLabel = MakeLabel(TabControl1, "Label4", kPlayerLabel, {256, 60, 57, 16}, Qt::AlignRight);
  PlayerCombo = new QComboBox(TabControl1);
  PlayerCombo->setObjectName("PlayerCombo");
  PlayerCombo->setGeometry(320, 56, 129, 24);
  for (const char* name : PlayerNames) PlayerCombo->addItem(name);
  // No player is selected until FormShow picks the first one. Until then CurrentPlayer is -1, and
  // the handlers check for that.
  PlayerCombo->setCurrentIndex(-1);
  playerLabel->setBuddy(PlayerCombo);  // so that a screen reader names the list
  // activated fires only on the user's choice, not on setCurrentIndex, so code that changes the
  // selection calls PlayerComboChange itself.
  connect(PlayerCombo, &QComboBox::activated, this, [this] { PlayerComboChange(); });
  TakeWheelOnlyWithFocus(*PlayerCombo);

  const std::vector<QWidget*> duplicateButtons = BuildBulkButtons(true);
  Button1 = MakeButton(TabControl1, "Button1", kShowSummary, {320, 160, 107, 25});
  connect(Button1, &QPushButton::clicked, this, &TMainForm::Button1Click);
  const std::vector<QWidget*> rowButtons = BuildBulkButtons(false);

  // The designed tab order: the boxes, the bulk buttons, the player, duplicate, summary.
  std::vector<QWidget*> order = rowButtons;
  order.push_back(PlayerCombo);
  order.insert(order.end(), duplicateButtons.begin(), duplicateButtons.end());
  order.push_back(Button1);
  // The chain continues from CheckBox32, the last box in the order BuildCheckBoxColumn set.
  QWidget* previous = FindCheckBox(kCheckBoxCount);
  for (QWidget* next : order) {
    QWidget::setTabOrder(previous, next);
    previous = next;
  }
}

void TMainForm::BuildCheckBoxColumn() {
  CbScrollBox = new QScrollArea(TabControl1);
  CbScrollBox->setObjectName("CbScrollBox");
  CbScrollBox->setGeometry(4, 27, 245, 316);
  CbScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Created without a parent; setWidget below gives the scroll area ownership of it.
  checkBoxPane_ = new QWidget;
  LbPlayer = new QLabel(checkBoxPane_);
  LbPlayer->setObjectName("LbPlayer");
  LbPlayer->setAlignment(Qt::AlignCenter);
  QFont bold = LbPlayer->font();
  bold.setBold(true);
  LbPlayer->setFont(bold);
  LbPlayer->setGeometry(0, 0, 241, 16);
  for (int n = 1; n <= kCheckBoxCount; ++n) {
    auto* box = new QCheckBox(checkBoxPane_);
    box->setObjectName(QString::asprintf("CheckBox%d", n));
    // Boxes step 16 pixels apart: CheckBox1 at y 24, CheckBox32 at y 24 + 16 * 31 = 520.
    box->setGeometry(8, 24 + 16 * (n - 1), 209, 17);
    // Bit n-1 as a signed 32-bit number: CheckBox32 carries -2147483648.
    box->setProperty("Tag", static_cast<int>(static_cast<std::uint32_t>(1u) << (n - 1)));
    // toggled also fires on setChecked from FillCheckBoxes; CheckBoxClick filters those calls
    // through gridUpdating_.
    connect(box, &QCheckBox::toggled, this, [this, box] { CheckBoxClick(box); });
  }
  // Full height for all 32 boxes, 540 pixels. FillCheckBoxes shrinks it to the boxes that are
  // shown.
  checkBoxPane_->resize(241, 24 + 16 * kCheckBoxCount + 4);
  CbScrollBox->setWidget(checkBoxPane_);
  QWidget* previous = TabControl1->Tabs;
  for (int n = 1; n <= kCheckBoxCount; ++n) {
    QWidget* box = FindCheckBox(n);
    QWidget::setTabOrder(previous, box);
    previous = box;
  }
}

std::vector<QWidget*> TMainForm::BuildBulkButtons(bool forPlayer) {
  // The Duplicate buttons side by side under their label; the others in rows of
  // "This" and "All" 32 pixels apart, each after its row's label.
  std::vector<QWidget*> buttons;
  const char* row = nullptr;
  int rows = 0, inRow = 0;
  // CommandTable's order decides the layout: a new row starts whenever a bulk command's group
  // differs from the previous one, so the commands of a group must be adjacent.
  for (const commands::Command& command : commands::CommandTable) {
    if (command.kind != commands::CommandKind::Bulk || command.needsPlayer != forPlayer) continue;
    QRect place;
    if (forPlayer) {
      if (buttons.empty()) MakeLabel(TabControl1, "Label5", command.group, {256, 88, 249, 25}, Qt::AlignHCenter);
      place = {272 + 104 * static_cast<int>(buttons.size()), 112, 97, 25};
    } else {
      if (!row || std::string_view(row) != command.group) {
        row = command.group;
        inRow = 0;
        ++rows;
        MakeLabel(TabControl1, QString("Label%1").arg(rows).toLatin1().constData(), row,
                  {256, 224 + 32 * (rows - 1) + 4, 113, 16}, Qt::AlignRight);
      }
      // Row 1's buttons sit at y 224 with x 376, 440 and so on; its label sits 4 pixels lower, at
      // y 228.
      place = {376 + 64 * inRow++, 224 + 32 * (rows - 1), 57, 25};
    }
    QPushButton* button = MakeButton(TabControl1, command.name, command.caption, place);
    SetHint(button, command.hint);
    connect(button, &QPushButton::clicked, this, [this, &command] { RunBulk(command); });
    buttons.push_back(button);
  }
  return buttons;
}

QAction* TMainForm::AddAction(QMenu* menu, const char* name, const QString& caption) {
  auto* action = new QAction(caption, this);
  action->setObjectName(name);
  menu->addAction(action);
  return action;
}

void TMainForm::BuildFileMenu(QMenu* file) {
  // A submenu for each group of file commands, and a separator where one starts a
  // group of its own.
  QMenu* group = nullptr;
  // Starts at 1 because N1 is the separator BuildMenu adds before Open Recent, so the group
  // separators are numbered from N2.
  int separators = 1;
  for (const commands::Command& command : commands::CommandTable) {
    if (command.kind == commands::CommandKind::Bulk) continue;
    // Named as the form designer named them: a submenu by its caption, the
    // separators by number.
    if (!group || group->title() != command.group) {
      // A new submenu starts whenever the group differs from the current submenu's title, so the
      // commands of a group must be adjacent in CommandTable.
      group = file->addMenu(command.group);
      group->setObjectName(QString(command.group).remove('&') + "1");
    } else if (command.startsGroup) {
      group->addSeparator()->setObjectName(QString("N%1").arg(++separators));
    }
    QAction* item = AddAction(group, command.name, command.caption);
    // An empty shortcut string means the item gets no key.
    if (*command.shortcut) item->setShortcut(QKeySequence::fromString(command.shortcut, QKeySequence::PortableText));
    connect(item, &QAction::triggered, this, [this, &command] { command.runFile(*this, dialogs_, set_); });
  }
}

void TMainForm::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu1");

  QMenu* file = bar->addMenu(kFileMenuCaption);
  file->setObjectName("File1");
  BuildFileMenu(file);
  file->addSeparator()->setObjectName("N1");
  recentMenu_ = file->addMenu("Open &Recent");
  recentMenu_->setObjectName("OpenRecent1");
  FillRecentMenu();
  QAction* exit = AddAction(file, "Exit1", "E&xit");
  connect(exit, &QAction::triggered, this, &TMainForm::Exit1Click);

  // Alt+D: Alt+E stays with "&Extras".
  QMenu* editMenu = bar->addMenu("E&dit");
  editMenu->setObjectName("Edit1");
  // Actions made by the stack enable themselves and name the next command from the stack's state.
  QAction* undo = undo_->createUndoAction(this, "&Undo");
  undo->setObjectName("Undo1");
  undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  QAction* redo = undo_->createRedoAction(this, "&Redo");
  redo->setObjectName("Redo1");
  QList<QKeySequence> redoKeys{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)};
#ifdef Q_OS_WIN
  redoKeys << QKeySequence(Qt::CTRL | Qt::Key_Y);
#endif
  redo->setShortcuts(redoKeys);
  editMenu->addActions({undo, redo});

  QMenu* section = bar->addMenu("&Section");
  section->setObjectName("Section1");
  sectionGroup_ = new QActionGroup(this);
  // The order must match the section indices, since each item's Tag selects the tab of the same
  // number.
  const std::pair<const char*, const char*> sections[kSectionCount] = {
      {"AllowedUnitsBuildings1", "Allowed &Units/Buildings"}, {"AllowedSpells1", "Allowed &Spells"},
      {"Spellstostartwith1", "S&pells learned"},              {"AllowedUpgrades1", "Allowed Up&grades"},
      {"SpellsinProcess1", "Spe&lls in Process"},             {"UpgradesinProcess1", "Upg&rades in Process"},
  };
  for (int i = 0; i < kSectionCount; ++i) {
    QAction* item = AddAction(section, sections[i].first, sections[i].second);
    item->setProperty("Tag", i);
    item->setCheckable(true);
    sectionGroup_->addAction(item);
    connect(item, &QAction::triggered, this, [this, item] { SectionClick(item); });
  }

  QMenu* player = bar->addMenu("&Player");
  player->setObjectName("Player1");
  playerGroup_ = new QActionGroup(this);
  for (int i = 0; i < kShownPlayers; ++i) {
    QAction* item = AddAction(player, QString("P%1").arg(i + 1).toLatin1().constData(),
                              QString("&") + PlayerNames[static_cast<std::size_t>(i)]);
    item->setProperty("Tag", i);
    item->setCheckable(true);
    item->setChecked(i == 0);
    // The plain number keys 1, 2 and upwards choose players, with no modifier.
    item->setShortcut(QKeySequence(Qt::Key_1 + i));
    playerGroup_->addAction(item);
    connect(item, &QAction::triggered, this, [this, item] { PlayerClick(item); });
  }

  QMenu* extras = bar->addMenu("&Extras");
  extras->setObjectName("Extras1");
  QAction* edit = AddAction(extras, "Editasavedgame1", "&Edit a saved game...");
  connect(edit, &QAction::triggered, this, &TMainForm::Editasavedgame1Click);

  auto* about = new QAction("&About", this);
  about->setObjectName("About1");
  // About sits directly on the menu bar as an action, not as a menu.
  bar->addAction(about);
  connect(about, &QAction::triggered, this, &TMainForm::About1Click);
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Only the first show resets the set and restores the summary; later shows, such as after a
  // minimise, change nothing.
  if (!shown_) {
    shown_ = true;
    FormShow();
    if (settings_.SummaryShown()) {
      // Back as it was, without taking the keyboard from the main window.
      summary_->setAttribute(Qt::WA_ShowWithoutActivating);
      PlaceSummary();
      summary_->show();
      summary_->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
  }
}

void TMainForm::closeEvent(QCloseEvent* event) {
  event->accept();
  // Exit1Click saves the windows and ends the event loop, whatever other windows are open.
  Exit1Click();
}

int TMainForm::CurrentSection() const { return TabControl1->Tabs->currentIndex(); }

int TMainForm::CurrentPlayer() const { return PlayerCombo->currentIndex(); }

void TMainForm::SetModified(bool modified) {
  modified_ = modified;
  setWindowTitle(QString(kWindowCaption) + (modified ? kModifiedMark : ""));
}

// Starts from the reset set with the first player and the current tab drawn, and with no modified
// mark.
void TMainForm::FormShow() {
  set_.ResetAllSections();
  PlayerCombo->setCurrentIndex(0);
  TabControl1Change();
  SetModified(false);
}

QCheckBox* TMainForm::FindCheckBox(int n) const {
  const QString name = QString::asprintf("CheckBox%d", n);
  // Matches names case-insensitively over all descendants. Gives nullptr when no box has the name.
  for (QCheckBox* box : findChildren<QCheckBox*>()) {
    if (box->objectName().compare(name, Qt::CaseInsensitive) == 0) return box;
  }
  return nullptr;
}

void TMainForm::FillCheckBoxes(const char* const* names, int lastNamedBit, const SlotArray& words) {
  const int player = CurrentPlayer();
  // With no player selected, every shown box is drawn unchecked.
  const Word word = IsPlayerIndex(player) ? words[static_cast<std::size_t>(player)] : 0;
  Word mask = 1;
  int bottom = 24;
  gridUpdating_ = true;
  for (int n = 1; n <= kCheckBoxCount; ++n) {
    const int bit = n - 1;
    QCheckBox* box = FindCheckBox(n);
    // A bit past lastNamedBit or with an empty name hides its box. For example, lastNamedBit 5
    // shows at most boxes 1 to 6.
    if (bit <= lastNamedBit && names[bit][0] != '\0') {
      box->setText(names[bit]);
      box->setVisible(true);
      box->setChecked((word & mask) != 0);
      // For example, if box 6 (y 104, height 17) is the last one shown, bottom becomes 121 and the
      // pane becomes 125 tall.
      bottom = box->geometry().bottom() + 1;
    } else {
      box->setText("-");
      box->setVisible(false);
    }
    mask <<= 1;
  }
  gridUpdating_ = false;
  // Scroll only as far as the last box that is shown.
  checkBoxPane_->resize(checkBoxPane_->width(), bottom + 4);
}

void TMainForm::TabControl1Change() {
  const int section = CurrentSection();
  if (CurrentPlayer() >= 0) LbPlayer->setText("Player " + PlayerCombo->currentText());
  const SectionInfo& info = Sections[static_cast<std::size_t>(section)];
  FillCheckBoxes(info.names, info.lastNamedBit, set_.SectionArray(section));
  // Sections 4 and 5, the two in-process ones, show the notice that they apply only to saved
  // games.
  LbOnlySG->setVisible(section > 3);
  // Keeps the Section menu's check on the tab that is shown.
  sectionGroup_->actions().at(section)->setChecked(true);
}

void TMainForm::PlayerComboChange() {
  TabControl1Change();
  const int player = CurrentPlayer();
  if (player >= 0) playerGroup_->actions().at(player)->setChecked(true);
}

void TMainForm::CheckBoxClick(QObject* sender) {
  // Ignores toggles caused by redrawing, so only the user's clicks become edits.
  if (gridUpdating_) return;
  const int player = CurrentPlayer();
  if (player < 0) return;
  auto* box = qobject_cast<QCheckBox*>(sender);
  if (!box) return;
  // The undo text names the box and the player. SetModified runs even when RecordChange pushed
  // nothing.
  RecordChange(box->text() + " for " + PlayerCombo->currentText(), true, [&] {
    // The Tag turns back into the box's bit; CheckBox32's -2147483648 becomes the top bit of the
    // Word.
    set_.SetBit(CurrentSection(), player, static_cast<Word>(TagOf(box)), box->isChecked());
  });
  SetModified(true);
}

void TMainForm::SectionClick(QObject* sender) {
  const int tag = qobject_cast<QAction*>(sender) ? TagOf(sender) : -1;
  if (!IsSectionIndex(tag)) return;
  {
    // The blocker stops currentChanged from running TabControl1Change as well, so the tab is
    // redrawn once, below.
    const QSignalBlocker blocker(TabControl1->Tabs);
    TabControl1->Tabs->setCurrentIndex(tag);
  }
  TabControl1Change();
}

void TMainForm::PlayerClick(QObject* sender) {
  const int tag = qobject_cast<QAction*>(sender) ? TagOf(sender) : -1;
  if (!IsPlayerIndex(tag)) return;
  // setCurrentIndex emits no activated, so the change handler is called directly.
  PlayerCombo->setCurrentIndex(tag);
  PlayerComboChange();
}

// A bulk button leaves the caption as it is, and so do its undo and redo.
void TMainForm::RunBulk(const commands::Command& command) {
  // Commands that CanRun rejects for this section and player do nothing and record nothing.
  if (!commands::CanRun(command, CurrentSection(), CurrentPlayer())) return;
  RecordChange(QString(command.group) + ": " + command.caption, false,
               [&] { command.edit(set_, CurrentSection(), CurrentPlayer()); });
  // Redraws the boxes, because the edit may have changed bits of the player shown.
  TabControl1Change();
}

void TMainForm::Button1Click() {
  // Restores the summary's saved place before its first show.
  PlaceSummary();
  summary_->show();
  summary_->raise();
  summary_->activateWindow();
}

// Both dialogs run through UiServices, so a test can stand in for the person answering them.
void TMainForm::About1Click() { services_.ExecModal(*about_); }

void TMainForm::Editasavedgame1Click() { services_.ExecModal(*edSaved_); }

void TMainForm::LoadFromCommandLine(const QStringList& arguments) {
  std::vector<std::string> names;
  // The storage layer takes UTF-8 names on every system.
  for (const QString& argument : arguments) names.push_back(argument.toUtf8().toStdString());
  commands::LoadFromArguments(*this, dialogs_, set_, names);
}

// exit() rather than quit(): quit() first asks every window to close, and the about box refuses.
void TMainForm::Exit1Click() {
  // Saves the window state first, because exit() skips the usual closing of the windows.
  KeepWindows();
  QCoreApplication::exit(0);
}

bool TMainForm::RunFileDialog(commands::FileDialogSpec& dialog) {
  // Settings sees the spec first; the dialog then runs with this window as its parent.
  settings_.OfferFolder(dialog);
  return services_.RunFileDialog(dialog, this);
}

void TMainForm::FileUsed(const std::string& path) {
  const QString name = QString::fromStdString(path);
  // A file that was loaded or saved goes to the top of the recent list and sets the folder used
  // for the next dialog.
  settings_.AddRecentFile(name);
  settings_.SetFolderOf(name);
  FillRecentMenu();
}

void TMainForm::ShowError(const std::string& text) {
  services_.ShowMessage(MessageIcon::Error, kErrorCaption, QString::fromStdString(text), this);
}

void TMainForm::ShowInformation(const std::string& text) {
  services_.ShowMessage(MessageIcon::Information, kInformationCaption, QString::fromStdString(text), this);
}

void TMainForm::Redisplay() {
  // Redraws the current tab and player from set_ without a box toggle being recorded as an edit.
  gridUpdating_ = true;
  TabControl1Change();
  gridUpdating_ = false;
}

// The set now stands for a file: what was done before is no longer undone.
void TMainForm::MarkUnmodified() {
  SetModified(false);
  // Clearing the stack also disables Undo and Redo until the next edit.
  undo_->clear();
}

}  // namespace vossik::ui
