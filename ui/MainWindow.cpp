/*
 * Builds and runs the main window that edits a restriction set one section and one player at a
 * time. Construction lays out a tab bar, a scrolling column of 32 check boxes mapped to the bits
 * of the set's words, a player list, bulk buttons and menus driven by commands::CommandTable, then
 * sizes the window to the tab captions and the controls. Every edit goes through RecordChange,
 * which takes the set as a Block before and after and pushes a SetChange only when they differ;
 * undo and redo put a whole Block back through ShowChange. ShowSection redraws the boxes for the
 * current section and player, and gridUpdating_ keeps its own setChecked calls from counting as
 * edits. The window places and whether the summary shows go to Settings on quit and come back on
 * the first show.
 */
#include "ui/MainWindow.h"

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
#include "ui/AboutBox.h"
#include "ui/SavedGameEditor.h"
#include "ui/SummaryWindow.h"
#include "ui/Widgets.h"

namespace vossik::ui {

namespace {

// Box n stands for bit n - 1 of the current player's word, so box 1 is the lowest bit.
constexpr int kCheckBoxCount = 32;
// The size the window was drawn at; the controls' places are in its terms.
constexpr int kDesignedWidth = 547;
constexpr int kDesignedHeight = 403;

// The caller's horizontal alignment is kept and vertical centring is always added to it.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry, Qt::Alignment align) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setGeometry(geometry);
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
  // QString::replace works in place, so it runs on a copy and the property keeps the '\r' form.
  widget->setProperty("Hint", hint);
  widget->setToolTip(QString(hint).replace('\r', '\n'));
}

}  // namespace

// Bar and page are placed by hand in resizeEvent; the page is lowered so the bar and the controls
// put straight on the TabControl draw above its filled background.
TabControl::TabControl(QWidget* parent) : QWidget(parent), Tabs(new QTabBar(this)), page_(new QWidget(this)) {
  Tabs->setObjectName("TabControl1Tabs");
  Tabs->setDrawBase(false);
  Tabs->setExpanding(false);
  page_->setAutoFillBackground(true);
  page_->lower();
}

// The bar takes its preferred height across the full width and the page fills the rest: a 24-pixel
// bar in a 380-pixel control leaves a 356-pixel page at y 24. Resized runs last, so its handler
// sees the final size.
void TabControl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int tabHeight = Tabs->sizeHint().height();
  Tabs->setGeometry(0, 0, width(), tabHeight);
  page_->setGeometry(0, tabHeight, width(), height() - tabHeight);
  if (Resized) Resized();
}

// One change of the set from the window, undone and redone as whole blocks: what
// the set held before and after it.
class SetChange : public QUndoCommand {
 public:
  // marks says whether undo and redo of this change set the modified mark (a check box) or leave
  // the caption alone (a bulk button).
  SetChange(MainWindow& form, const QString& text, const Block& before, const Block& after, bool marks)
      : QUndoCommand(text), form_(form), before_(before), after_(after), marks_(marks) {}
  void undo() override { form_.ShowChange(before_, marks_); }
  void redo() override {
    // Pushed after the change was made: only a later redo makes it again.
    if (!done_) form_.ShowChange(after_, marks_);
    done_ = false;
  }

 private:
  // Held by reference; undo_ is a child of the window, so Qt deletes the stack and its commands
  // with it.
  MainWindow& form_;
  Block before_, after_;
  bool marks_;
  // True only until the redo() call that QUndoStack::push makes at once; after that each redo
  // restores after_.
  bool done_ = true;
};

// Order matters: the controls and menu must exist before WidenForTabs measures the tab bar and
// FollowResizes measures the controls and menu bar, and restoreGeometry comes last so a saved
// place wins over the centred one.
MainWindow::MainWindow(RestrictionSet& set, UiServices& services, Settings& settings)
    : set_(set), services_(services), settings_(settings), undo_(new QUndoStack(this)) {
  setObjectName("MainForm");
  setWindowTitle("Vossik");
  setAcceptDrops(true);
  BuildControls();
  BuildMenu();
  // If the captions need 600 pixels, WidenForTabs returns 600 + 8 - 547 = 61 and the window starts
  // 608 wide.
  const int width = kDesignedWidth + WidenForTabs();
  FollowResizes(width);
  resize(width, kDesignedHeight);
  CentreOnScreen(*this);
  // Where it was when Vossik last ended, moved onto a screen that is there now.
  restoreGeometry(settings_.Geometry("main"));
}

// Until this runs the pointers are null, and the menus, the first show and Quit dereference them,
// so it must come before the window is shown.
void MainWindow::SetWindows(AboutBox* about, SavedGameEditor* editor, SummaryWindow* summary) {
  about_ = about;
  editor_ = editor;
  summary_ = summary;
}

// Whole Blocks are compared, so a command that finds nothing to change leaves the undo stack as it
// was.
void MainWindow::RecordChange(const QString& text, bool marks, const std::function<void()>& change) {
  const Block before = set_.ToBlock();
  change();
  const Block after = set_.ToBlock();
  if (after != before) undo_->push(new SetChange(*this, text, before, after, marks));
}

// Redisplay holds gridUpdating_ while the boxes are redrawn, so putting a Block back does not
// record a new change.
void MainWindow::ShowChange(const Block& block, bool marks) {
  set_.FromBlock(block);
  Redisplay();
  if (marks) SetModified(true);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // A file of another kind is refused here, by the cursor.
  if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

// A dropped file goes the same way as a command-line argument, as a list of one.
void MainWindow::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  LoadFromCommandLine({path});
}

// A path that has vanished is pruned from Settings and the menu rebuilt, rather than going through
// a load that would fail.
void MainWindow::OpenRecent(const QString& path) {
  if (!QFileInfo::exists(path)) {
    ShowError(std::string(commands::kErrorPrefix) + QDir::toNativeSeparators(path).toUtf8().toStdString() +
              " is no longer there; it leaves the list of recent files.");
    settings_.RemoveRecentFile(path);
    FillRecentMenu();
    return;
  }
  commands::LoadByName(*this, dialogs_, set_, path.toUtf8().toStdString());
}

// Rebuilt from Settings after each open, prune or clear; each item's lambda holds its own copy of
// the path.
void MainWindow::FillRecentMenu() {
  recentMenu_->clear();
  const QStringList files = settings_.RecentFiles();
  for (int i = 0; i < files.size(); ++i) {
    // The access keys 1 to 8, as the list never holds more.
    QAction* item = recentMenu_->addAction(QString("&%1 %2").arg(i + 1).arg(QDir::toNativeSeparators(files[i])));
    item->setObjectName(QString("Recent%1").arg(i + 1));
    connect(item, &QAction::triggered, this, [this, path = files[i]] { OpenRecent(path); });
  }
  recentMenu_->addSeparator();
  QAction* clear = recentMenu_->addAction("Clear list");
  clear->setObjectName("ClearRecent1");
  connect(clear, &QAction::triggered, this, [this] {
    settings_.ClearRecentFiles();
    FillRecentMenu();
  });
  // With no recent files the whole submenu, "Clear list" included, is disabled.
  recentMenu_->setEnabled(!files.isEmpty());
}

// summaryPlaced_ makes the restore happen once, so later shows keep the summary where it was last
// moved.
void MainWindow::PlaceSummary() {
  // Once, when it first shows: where it was when Vossik last ended.
  if (summaryPlaced_) return;
  summaryPlaced_ = true;
  summary_->restoreGeometry(settings_.Geometry("summary"));
}

// Called from Quit; it reads summary_, so SetWindows must have run.
void MainWindow::KeepWindows() {
  settings_.SetGeometry("main", saveGeometry());
  settings_.SetGeometry("summary", summary_->saveGeometry());
  settings_.SetSummaryShown(summary_->isVisible());
}

int MainWindow::WidenForTabs() {
  // The tab captions must all show; where the font is wider than the one the window
  // was drawn for, the window grows and the extra room goes to the check boxes and,
  // half of it, to the gap beside them.
  const int extra = SectionTabs->Tabs->sizeHint().width() + 8 - kDesignedWidth;
  if (extra <= 0) return 0;
  // extra / 2 drops a remainder: with extra 61 the box and pane each grow 30, and the one pixel
  // left over stays at the right edge.
  CbScrollBox->resize(CbScrollBox->width() + extra / 2, CbScrollBox->height());
  checkBoxPane_->resize(checkBoxPane_->width() + extra / 2, checkBoxPane_->height());
  // The player label keeps the pane's width, so it stays centred over the boxes.
  LbPlayer->resize(checkBoxPane_->width(), LbPlayer->height());
  for (QWidget* child : SectionTabs->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // x 256 or more picks the controls right of the column, which ends at x 249 (4 + 245).
    if (child != CbScrollBox && child != SectionTabs->Tabs && child->x() >= 256) child->move(child->x() + extra / 2, child->y());
  }
  return extra;
}

void MainWindow::FollowResizes(int designedWidth) {
  // The check-box column keeps its designed gap to the bottom at any height, so its
  // scroll arrows and last boxes stay in sight.
  const int pageHeight = kDesignedHeight - menuBar()->sizeHint().height();
  // With a 21-pixel menu bar: pageHeight 382, scroll box bottom 27 + 316 - 1 = 342, gap 382 - 342
  // - 1 = 39.
  const int gap = pageHeight - CbScrollBox->geometry().bottom() - 1;
  SectionTabs->Resized = [this, gap] {
    // 48 pixels is the floor for the column, however low the page gets.
    CbScrollBox->resize(CbScrollBox->width(), std::max(48, SectionTabs->height() - CbScrollBox->y() - gap));
  };
  // Smaller than this, the buttons beside the column would be cut off.
  QRect controls;
  for (QWidget* child : SectionTabs->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    // The scroll box is left out, so the minimum size follows the other controls and the column
    // may shrink.
    if (child != CbScrollBox && child != SectionTabs->Tabs) controls |= child->geometry();
  }
  // Width is the rightmost control plus 9 but never more than the designed width; height is the
  // menu bar plus the lowest control plus 9.
  setMinimumSize(std::min(designedWidth, controls.right() + 9),
                 menuBar()->sizeHint().height() + controls.bottom() + 9);
}

void MainWindow::BuildControls() {
  SectionTabs = new TabControl(this);
  SectionTabs->setObjectName("TabControl1");
  setCentralWidget(SectionTabs);
  for (const SectionInfo& section : Sections) SectionTabs->Tabs->addTab(section.caption);
  connect(SectionTabs->Tabs, &QTabBar::currentChanged, this, [this] { ShowSection(); });
  // Must precede the label below, which copies LbPlayer's bold font, and the tab order, which
  // starts at CheckBox32.
  BuildCheckBoxColumn();

  LbOnlySG = MakeLabel(SectionTabs, "LbOnlySG", kOnlyForSavedGames, {264, 32, 249, 25}, Qt::AlignHCenter);
  LbOnlySG->setFont(LbPlayer->font());
  LbOnlySG->setStyleSheet("color: red");
  LbOnlySG->hide();

  QLabel* playerLabel = MakeLabel(SectionTabs, "Label4", kPlayerLabel, {256, 60, 57, 16}, Qt::AlignRight);
  PlayerCombo = new QComboBox(SectionTabs);
  PlayerCombo->setObjectName("PlayerCombo");
  PlayerCombo->setGeometry(320, 56, 129, 24);
  for (const char* name : PlayerNames) PlayerCombo->addItem(name);
  // No player until StartUp picks the first at the first show; CurrentPlayer returns -1 meanwhile.
  PlayerCombo->setCurrentIndex(-1);
  playerLabel->setBuddy(PlayerCombo);  // so that a screen reader names the list
  // activated fires only on the user's choice, not on setCurrentIndex, so code that sets the index
  // calls PlayerChosen itself.
  connect(PlayerCombo, &QComboBox::activated, this, [this] { PlayerChosen(); });
  TakeWheelOnlyWithFocus(*PlayerCombo);

  const std::vector<QWidget*> duplicateButtons = BuildBulkButtons(true);
  ShowSummaryButton = MakeButton(SectionTabs, "Button1", kShowSummary, {320, 160, 107, 25});
  connect(ShowSummaryButton, &QPushButton::clicked, this, &MainWindow::ShowSummary);
  const std::vector<QWidget*> rowButtons = BuildBulkButtons(false);

  // The designed tab order: the boxes, the bulk buttons, the player, duplicate, summary.
  std::vector<QWidget*> order = rowButtons;
  order.push_back(PlayerCombo);
  order.insert(order.end(), duplicateButtons.begin(), duplicateButtons.end());
  order.push_back(ShowSummaryButton);
  QWidget* previous = FindCheckBox(kCheckBoxCount);
  for (QWidget* next : order) {
    QWidget::setTabOrder(previous, next);
    previous = next;
  }
}

// Box n sits at y 24 + 16(n - 1), so CheckBox32 is at 520 and the pane is 24 + 512 + 4 = 540 high,
// scrolling inside the 316-high box.
void MainWindow::BuildCheckBoxColumn() {
  CbScrollBox = new QScrollArea(SectionTabs);
  CbScrollBox->setObjectName("CbScrollBox");
  CbScrollBox->setGeometry(4, 27, 245, 316);
  CbScrollBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
    box->setGeometry(8, 24 + 16 * (n - 1), 209, 17);
    // Its bit, also as the box's Tag, a signed 32-bit number: CheckBox32 carries -2147483648.
    const Word mask = Word{1} << (n - 1);
    box->setProperty("Tag", static_cast<int>(mask));
    // Each box's lambda holds its own box pointer and mask.
    connect(box, &QCheckBox::toggled, this, [this, box, mask] { BoxToggled(*box, mask); });
  }
  checkBoxPane_->resize(241, 24 + 16 * kCheckBoxCount + 4);
  CbScrollBox->setWidget(checkBoxPane_);
  QWidget* previous = SectionTabs->Tabs;
  for (int n = 1; n <= kCheckBoxCount; ++n) {
    QWidget* box = FindCheckBox(n);
    QWidget::setTabOrder(previous, box);
    previous = box;
  }
}

// Rows follow the table's order: a group met again after another has started gets a new row. The
// second row's label sits at y 260 and its buttons at x 376 and 440; player buttons sit at x 272,
// 376, 480.
std::vector<QWidget*> MainWindow::BuildBulkButtons(bool forPlayer) {
  // The Duplicate buttons side by side under their label; the others in rows of
  // "This" and "All" 32 pixels apart, each after its row's label.
  std::vector<QWidget*> buttons;
  const char* row = nullptr;
  int rows = 0, inRow = 0;
  for (const commands::Command& command : commands::CommandTable) {
    if (command.kind != commands::CommandKind::Bulk || command.needsPlayer != forPlayer) continue;
    QRect place;
    if (forPlayer) {
      if (buttons.empty()) MakeLabel(SectionTabs, "Label5", command.group, {256, 88, 249, 25}, Qt::AlignHCenter);
      place = {272 + 104 * static_cast<int>(buttons.size()), 112, 97, 25};
    } else {
      if (!row || std::string_view(row) != command.group) {
        row = command.group;
        inRow = 0;
        ++rows;
        MakeLabel(SectionTabs, QString("Label%1").arg(rows).toLatin1().constData(), row,
                  {256, 224 + 32 * (rows - 1) + 4, 113, 16}, Qt::AlignRight);
      }
      place = {376 + 64 * inRow++, 224 + 32 * (rows - 1), 57, 25};
    }
    QPushButton* button = MakeButton(SectionTabs, command.name, command.caption, place);
    SetHint(button, command.hint);
    // The lambda keeps a reference into CommandTable, so the table's entries must outlive the
    // buttons.
    connect(button, &QPushButton::clicked, this, [this, &command] { RunBulk(command); });
    buttons.push_back(button);
  }
  return buttons;
}

QAction* MainWindow::AddAction(QMenu* menu, const char* name, const QString& caption) {
  auto* action = new QAction(caption, this);
  action->setObjectName(name);
  menu->addAction(action);
  return action;
}

// Menus appear in call order; About is an action straight on the bar, and both dialogs are reached
// through pointers from SetWindows.
void MainWindow::BuildMenu() {
  QMenuBar* bar = menuBar();
  bar->setObjectName("MainMenu1");
  BuildFileMenu(bar);
  BuildEditMenu(bar);
  BuildSectionMenu(bar);
  BuildPlayerMenu(bar);

  QMenu* extras = bar->addMenu(kExtrasMenuCaption);
  extras->setObjectName("Extras1");
  QAction* edit = AddAction(extras, "Editasavedgame1", kEditSavedGameCaption);
  connect(edit, &QAction::triggered, this, [this] { services_.ExecModal(*editor_); });

  auto* about = new QAction("&About", this);
  about->setObjectName("About1");
  bar->addAction(about);
  connect(about, &QAction::triggered, this, [this] { services_.ExecModal(*about_); });
}

void MainWindow::BuildFileMenu(QMenuBar* bar) {
  QMenu* file = bar->addMenu(kFileMenuCaption);
  file->setObjectName("File1");
  // A submenu for each group of file commands, and a separator where one starts a
  // group of its own.
  QMenu* group = nullptr;
  // Numbering starts at 2 because N1 is the separator placed before "Open Recent".
  int separators = 1;
  for (const commands::Command& command : commands::CommandTable) {
    if (command.kind == commands::CommandKind::Bulk) continue;
    // Named as the form designer named them: a submenu by its caption, the
    // separators by number.
    if (!group || group->title() != command.group) {
      group = file->addMenu(command.group);
      // A group captioned "&Open" would be named "Open1".
      group->setObjectName(QString(command.group).remove('&') + "1");
    } else if (command.startsGroup) {
      group->addSeparator()->setObjectName(QString("N%1").arg(++separators));
    }
    QAction* item = AddAction(group, command.name, command.caption);
    // An empty shortcut string means the item has none.
    if (*command.shortcut) item->setShortcut(QKeySequence::fromString(command.shortcut, QKeySequence::PortableText));
    connect(item, &QAction::triggered, this, [this, &command] { command.runFile(*this, dialogs_, set_); });
  }
  file->addSeparator()->setObjectName("N1");
  recentMenu_ = file->addMenu("Open &Recent");
  recentMenu_->setObjectName("OpenRecent1");
  FillRecentMenu();
  QAction* exit = AddAction(file, "Exit1", "E&xit");
  connect(exit, &QAction::triggered, this, &MainWindow::Quit);
}

void MainWindow::BuildEditMenu(QMenuBar* bar) {
  // Alt+D: Alt+E stays with "&Extras".
  QMenu* editMenu = bar->addMenu("E&dit");
  editMenu->setObjectName("Edit1");
  // QUndoStack keeps these actions' text ("Undo" plus the command's text) and enabled state in
  // step with the stack.
  QAction* undo = undo_->createUndoAction(this, "&Undo");
  undo->setObjectName("Undo1");
  undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  QAction* redo = undo_->createRedoAction(this, "&Redo");
  redo->setObjectName("Redo1");
  // Ctrl+Shift+Z everywhere; Ctrl+Y is added on Windows.
  QList<QKeySequence> redoKeys{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)};
#ifdef Q_OS_WIN
  redoKeys << QKeySequence(Qt::CTRL | Qt::Key_Y);
#endif
  redo->setShortcuts(redoKeys);
  editMenu->addActions({undo, redo});
}

// Action i here is tab i, which ShowSection relies on when it checks actions().at(section); an
// action group is exclusive by default, so one section shows checked.
void MainWindow::BuildSectionMenu(QMenuBar* bar) {
  QMenu* section = bar->addMenu("&Section");
  section->setObjectName("Section1");
  sectionGroup_ = new QActionGroup(this);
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
    connect(item, &QAction::triggered, this, [this, i] { ChooseSection(i); });
  }
}

// Action i here matches combo index i, which PlayerChosen relies on; player 1 takes key 1, player
// 2 key 2, and so on.
void MainWindow::BuildPlayerMenu(QMenuBar* bar) {
  QMenu* player = bar->addMenu("&Player");
  player->setObjectName("Player1");
  playerGroup_ = new QActionGroup(this);
  for (int i = 0; i < kShownPlayers; ++i) {
    QAction* item = AddAction(player, QString("P%1").arg(i + 1).toLatin1().constData(),
                              QString("&") + PlayerNames[static_cast<std::size_t>(i)]);
    item->setProperty("Tag", i);
    item->setCheckable(true);
    item->setChecked(i == 0);
    item->setShortcut(QKeySequence(Qt::Key_1 + i));
    playerGroup_->addAction(item);
    connect(item, &QAction::triggered, this, [this, i] { ChoosePlayer(i); });
  }
}

// shown_ makes StartUp run only at the first show, not after each restore from minimised. The
// attribute is cleared afterwards so a later "Show summary" does take the keyboard.
void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_) {
    shown_ = true;
    StartUp();
    if (settings_.SummaryShown()) {
      // Back as it was, without taking the keyboard from the main window.
      summary_->setAttribute(Qt::WA_ShowWithoutActivating);
      PlaceSummary();
      summary_->show();
      summary_->setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
  }
}

// A close by the title bar keeps the window places just as Exit does.
void MainWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  Quit();
}

int MainWindow::CurrentSection() const { return SectionTabs->Tabs->currentIndex(); }

int MainWindow::CurrentPlayer() const { return PlayerCombo->currentIndex(); }

void MainWindow::SetModified(bool modified) {
  modified_ = modified;
  setWindowTitle(QString(kWindowCaption) + (modified ? kModifiedMark : ""));
}

// setCurrentIndex does not emit activated, so ShowSection is called directly; the defaults are not
// an edit, hence the cleared mark.
void MainWindow::StartUp() {
  set_.ResetAllSections();
  PlayerCombo->setCurrentIndex(0);
  ShowSection();
  SetModified(false);
}

// Looked up by name on each call, case-insensitively, across all descendant check boxes; null when
// n is outside 1 to 32.
QCheckBox* MainWindow::FindCheckBox(int n) const {
  const QString name = QString::asprintf("CheckBox%d", n);
  for (QCheckBox* box : findChildren<QCheckBox*>()) {
    if (box->objectName().compare(name, Qt::CaseInsensitive) == 0) return box;
  }
  return nullptr;
}

// A bit beyond lastNamedBit or with an empty name hides its box. With lastNamedBit 9, box 10's
// bottom is 168 + 17 - 1 = 184, so bottom is 185 and the pane 189 high.
void MainWindow::FillCheckBoxes(const char* const* names, int lastNamedBit, const SlotArray& words) {
  const int player = CurrentPlayer();
  // With no player chosen the word is 0, so every shown box is unchecked.
  const Word word = IsPlayerIndex(player) ? words[static_cast<std::size_t>(player)] : 0;
  Word mask = 1;
  int bottom = 24;
  // Blocks BoxToggled while setChecked runs below.
  gridUpdating_ = true;
  for (int n = 1; n <= kCheckBoxCount; ++n) {
    const int bit = n - 1;
    QCheckBox* box = FindCheckBox(n);
    if (bit <= lastNamedBit && names[bit][0] != '\0') {
      box->setText(names[bit]);
      box->setVisible(true);
      box->setChecked((word & mask) != 0);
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

// The player label is left as it was while no player is chosen; the Section menu's check follows
// the tab.
void MainWindow::ShowSection() {
  const int section = CurrentSection();
  if (CurrentPlayer() >= 0) LbPlayer->setText("Player " + PlayerCombo->currentText());
  const SectionInfo& info = Sections[static_cast<std::size_t>(section)];
  FillCheckBoxes(info.names, info.lastNamedBit, set_.SectionArray(section));
  LbOnlySG->setVisible(info.savedGameOnly);
  sectionGroup_->actions().at(section)->setChecked(true);
}

void MainWindow::PlayerChosen() {
  ShowSection();
  const int player = CurrentPlayer();
  // Keeps the Player menu's check in step with the combo.
  if (player >= 0) playerGroup_->actions().at(player)->setChecked(true);
}

void MainWindow::BoxToggled(const QCheckBox& box, Word mask) {
  if (gridUpdating_) return;
  const int player = CurrentPlayer();
  if (player < 0) return;
  // The lambda reads isChecked after the toggle, so before holds the old bit and after the new.
  RecordChange(box.text() + " for " + PlayerCombo->currentText(), true,
               [&] { set_.SetBit(CurrentSection(), player, mask, box.isChecked()); });
  // The push's first redo does nothing, so the mark that a check box's change carries is set here.
  SetModified(true);
}

void MainWindow::ChooseSection(int section) {
  {
    // Blocked so currentChanged does not redraw as well; ShowSection runs once below.
    const QSignalBlocker blocker(SectionTabs->Tabs);
    SectionTabs->Tabs->setCurrentIndex(section);
  }
  ShowSection();
}

void MainWindow::ChoosePlayer(int player) {
  // setCurrentIndex does not emit activated, so PlayerChosen is called here.
  PlayerCombo->setCurrentIndex(player);
  PlayerChosen();
}

// A bulk button leaves the caption as it is, and so do its undo and redo.
void MainWindow::RunBulk(const commands::Command& command) {
  // A command that cannot run for this section and player returns quietly, with nothing recorded.
  if (!commands::CanRun(command, CurrentSection(), CurrentPlayer())) return;
  RecordChange(QString(command.group) + ": " + command.caption, false,
               [&] { command.edit(set_, CurrentSection(), CurrentPlayer()); });
  // FillCheckBoxes holds gridUpdating_, so the redraw records nothing.
  ShowSection();
}

void MainWindow::ShowSummary() {
  PlaceSummary();
  summary_->show();
  // raise and activateWindow bring it forward even when it is already open.
  summary_->raise();
  summary_->activateWindow();
}

void MainWindow::LoadFromCommandLine(const QStringList& arguments) {
  std::vector<std::string> names;
  // The storage layer takes UTF-8 names on every system.
  for (const QString& argument : arguments) names.push_back(argument.toUtf8().toStdString());
  commands::LoadFromArguments(*this, dialogs_, set_, names);
}

// exit() rather than quit(): quit() first asks every window to close, and the about box refuses.
void MainWindow::Quit() {
  // QCoreApplication::exit closes no windows, so the places are kept first.
  KeepWindows();
  QCoreApplication::exit(0);
}

bool MainWindow::RunFileDialog(commands::FileDialogSpec& dialog) {
  // Settings gets to suggest a starting folder before the dialog opens.
  settings_.OfferFolder(dialog);
  return services_.RunFileDialog(dialog, this);
}

// The path joins the recent list, its folder becomes the next dialog's start, and the menu is
// rebuilt.
void MainWindow::FileUsed(const std::string& path) {
  const QString name = QString::fromStdString(path);
  settings_.AddRecentFile(name);
  settings_.SetFolderOf(name);
  FillRecentMenu();
}

void MainWindow::ShowError(const std::string& text) {
  services_.ShowMessage(MessageIcon::Error, kErrorCaption, QString::fromStdString(text), this);
}

void MainWindow::ShowInformation(const std::string& text) {
  services_.ShowMessage(MessageIcon::Information, kInformationCaption, QString::fromStdString(text), this);
}

void MainWindow::Redisplay() {
  // FillCheckBoxes clears the flag when it finishes, so this setting covers ShowSection's other
  // steps.
  gridUpdating_ = true;
  ShowSection();
  gridUpdating_ = false;
}

// The set now stands for a file: what was done before is no longer undone.
void MainWindow::MarkUnmodified() {
  SetModified(false);
  // Clearing the stack also disables Undo and Redo.
  undo_->clear();
}

}  // namespace vossik::ui
