/*
 * Builds and runs the dialog for editing one saved game, turning edits in its controls into calls
 * on a savedgame::GameEditor model and redrawing the controls from that model. BuildControls
 * creates the controls at fixed positions, then ConnectHandlers wires them. Line edits report to
 * the model when they lose the focus after a user edit, through eventFilter and CommitBox, while
 * radio buttons and lists report on selection. Each model call returns an Outcome that Show turns
 * into an error message or a redraw of the objective controls, and objectiveUpdating_ silences the
 * handlers while that redraw writes the controls.
 */
#include "ui/SavedGameEditor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValidator>
#include <algorithm>

#include "core/WindowTexts.h"
#include "savedgame/EditorTexts.h"
#include "ui/ObjectiveBrowser.h"
#include "ui/Widgets.h"

namespace vossik::ui {

// A signed copy of the model's title length, used as the validator's limit until a game is loaded.
constexpr int kTitleKept = static_cast<int>(savedgame::kTitleKept);

// Takes only characters the title can hold, one byte each, and at most 31 of them,
// or as many as the title read from the file had. What goes past that, typed or
// pasted, is cut at the cursor, as in a box with a maximum length.
class TitleValidator : public QValidator {
 public:
  using QValidator::QValidator;
  int limit = kTitleKept;
  // Example with limit 31: a paste makes the text 34 long with the cursor at 20, so excess is 3
  // and from is 17; characters 17 to 19, the end of the paste, are removed and the cursor goes to
  // 17. Any character above 0xFF rejects the whole edit instead, and nothing is ever returned as
  // Intermediate.
  State validate(QString& input, int& cursor) const override {
    for (QChar c : input)
      if (c.unicode() > 0xFF) return Invalid;
    const int excess = static_cast<int>(input.size()) - limit;
    if (excess > 0) {
      const int from = std::max(0, cursor - excess);
      input.remove(from, excess);
      cursor = from;
    }
    return Acceptable;
  }
};

namespace {

using savedgame::ObjectiveKind;

// Edits and lists take this height whatever height their geometry carries; the callers pass 0
// there.
constexpr int kEditHeight = 24;

QString Text(const char* name) { return QString::fromUtf8(savedgame::ControlNamed(name).caption); }

// An empty hint in the table leaves the widget without a tooltip.
void SetHint(QWidget* widget, const char* name) {
  const char* hint = savedgame::ControlNamed(name).hint;
  if (*hint) widget->setToolTip(QString::fromUtf8(hint));
}

// The label sizes itself to its caption; a positive width then overrides only the width, keeping
// the height that adjustSize gave.
QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top, int width = 0) {
  auto* label = new QLabel(Text(name), parent);
  label->setObjectName(name);
  label->move(left, top);
  label->adjustSize();
  if (width > 0) label->resize(width, label->height());
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, QRect geometry) {
  auto* edit = new QLineEdit(Text(name), parent);
  edit->setObjectName(name);
  edit->setGeometry(geometry.x(), geometry.y(), geometry.width(), kEditHeight);
  SetHint(edit, name);
  return edit;
}

template <typename Button>
Button* MakeButton(QWidget* parent, const char* name, QRect geometry) {
  auto* button = new Button(Text(name), parent);
  button->setObjectName(name);
  button->setGeometry(geometry);
  SetHint(button, name);
  return button;
}

QComboBox* MakeList(QWidget* parent, const char* name, QRect geometry, const QStringList& items) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  list->setGeometry(geometry.x(), geometry.y(), geometry.width(), kEditHeight);
  list->addItems(items);
  // Index -1 leaves the list blank until the model's value is written into it.
  list->setCurrentIndex(-1);
  SetHint(list, name);
  TakeWheelOnlyWithFocus(*list);
  return list;
}

// Links each widget to the next for Tab; a list of zero or one widgets sets nothing.
void Chain(const std::vector<QWidget*>& order) {
  QWidget* previous = nullptr;
  for (QWidget* w : order) {
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
}

}  // namespace

QStringList LevelItems() {
  QStringList items;
  for (const std::string& item : savedgame::LevelItems()) items << QString::fromStdString(item);
  return items;
}

SavedGameEditor::SavedGameEditor(UiServices& services, Settings& settings, QWidget* parent)
    : QDialog(parent),
      services_(services),
      settings_(settings) {
  setObjectName("EdSavedForm");
  setAcceptDrops(true);
  setWindowTitle(Text("EdSavedForm"));
  BuildControls();
  resize(438, 466);
}

// The order matters: the buddies and the tab order need every control built, and boxes_ needs all
// edits to exist so findChild can find them by their field names. ConnectHandlers runs last
// because it installs filters on boxes_ and must not see the starting checked states as user
// choices.
void SavedGameEditor::BuildControls() {
  Pages = new QTabWidget(this);
  Pages->setObjectName("PageControl1");
  SettingsScroll = new QScrollArea;
  SettingsScroll->setObjectName("ScrollBox1");
  SettingsScroll->setFrameShape(QFrame::NoFrame);
  // "&Save" keeps Alt+S: a second mnemonic on the same letter would only move the focus.
  Pages->addTab(SettingsScroll, Text("TabSheet1"));
  Pages->widget(0)->setObjectName("TabSheet1");
  auto* box = new QWidget;
  // A fixed size for the page's content, so the scroll area shows scroll bars once the dialog is
  // smaller than 417 by 362.
  box->resize(417, 362);
  BuildHeaderControls(box);
  BuildObjectiveControls(box);
  SettingsScroll->setWidget(box);

  // Screen readers name each box by its label.
  const std::pair<const char*, QWidget*> buddies[] = {
      {"Label9", EdTitle},     {"Label1", EdMapNo},        {"Label3", EraCombo},    {"Label5", EdSong},
      {"Label6", ComboLevels}, {"Label11", EdNumBuiltin},  {"Label7", EdVicCondition},
      {"Label8", EdVicRescue}, {"Label10", EdVicRegion},
  };
  // The labels are found by the object names MakeLabel gave them.
  for (const auto& [label, buddy] : buddies) findChild<QLabel*>(label)->setBuddy(buddy);

  BuildButtonPanel();
  // The same list drives focusNextPrevChild, so a control left out here is never reached by Tab.
  tabOrder_ = {EdMapNo,       EraCombo,       EdSong,       CbCustomGame,   CbFog,       EdTitle,
               RbBuiltin,     RbDestroyAll,   ComboLevels,  RbRescue,       RbManual,    RbRescueUnits,
               EdNumRescue,   RbRescueNPCs,   EdNumBuiltin, BtBuiltin,      EdVicCondition,
               EdVicRescue,   EdVicRegion,    BtLoad,       BtSave,         BtExit};
  Chain(tabOrder_);
  // boxes_ is indexed by each field's Box value, which BoxOf relies on to map a widget back to its
  // field.
  for (const savedgame::BoxField& field : savedgame::BoxFields)
    boxes_[static_cast<std::size_t>(field.box)] = findChild<QLineEdit*>(field.name);
  ConnectHandlers();
}

void SavedGameEditor::BuildHeaderControls(QWidget* box) {
  MakeLabel(box, "Label9", 8, 12);
  EdTitle = MakeEdit(box, "EdTitle", {48, 8, 313, 0});
  // Parented to EdTitle, so it lives as long as the box; ShowGame changes its limit for each game.
  titleValidator_ = new TitleValidator(EdTitle);
  EdTitle->setValidator(titleValidator_);
  // A text the validator cut to fit is set anew, which clears the modified mark; it
  // is still the user's edit.
  connect(EdTitle, &QLineEdit::textEdited, EdTitle, [this] { EdTitle->setModified(true); });
  MakeLabel(box, "Label1", 8, 44);
  EdMapNo = MakeEdit(box, "EdMapNo", {120, 40, 41, 0});
  MakeLabel(box, "Label2", 168, 44);
  MakeLabel(box, "Label3", 8, 76);
  QStringList eras;
  for (const char* era : savedgame::EraNames) eras << era;
  EraCombo = MakeList(box, "EraCombo", {40, 72, 121, 0}, eras);
  MakeLabel(box, "Label4", 168, 76);
  MakeLabel(box, "Label5", 8, 108);
  EdSong = MakeEdit(box, "EdSong", {80, 104, 41, 0});
  CbCustomGame = MakeButton<QCheckBox>(box, "CbCustomGame", {8, 144, 129, 20});
  CbFog = MakeButton<QCheckBox>(box, "CbFog", {160, 144, 153, 20});
}

void SavedGameEditor::BuildObjectiveControls(QWidget* box) {
  ObjectivesBox = new QGroupBox(Text("GroupBox1"), box);
  ObjectivesBox->setObjectName("GroupBox1");
  ObjectivesBox->setGeometry(8, 168, 401, 185);
  MakeLabel(ObjectivesBox, "Label6", 8, 24, 113);
  ComboLevels = MakeList(ObjectivesBox, "ComboLevels", {128, 20, 97, 0}, LevelItems());
  RbBuiltin = MakeButton<QRadioButton>(ObjectivesBox, "RbBuiltin", {8, 56, 105, 20});
  RbDestroyAll = MakeButton<QRadioButton>(ObjectivesBox, "RbDestroyAll", {8, 88, 105, 20});
  // Checked before ConnectHandlers runs, so this default never reaches the model.
  RbDestroyAll->setChecked(true);
  RbRescue = MakeButton<QRadioButton>(ObjectivesBox, "RbRescue", {8, 120, 105, 20});
  RbManual = MakeButton<QRadioButton>(ObjectivesBox, "RbManual", {8, 152, 105, 20});

  PanelBuildIn = new QWidget(ObjectivesBox);
  PanelBuildIn->setObjectName("PanelBuildIn");
  PanelBuildIn->setGeometry(128, 52, 241, 26);
  BtBuiltin = MakeButton<QPushButton>(PanelBuildIn, "BtBuiltin", {0, 0, 161, 25});
  MakeLabel(PanelBuildIn, "Label11", 176, 4);
  EdNumBuiltin = MakeEdit(PanelBuildIn, "EdNumBuiltin", {192, 0, 41, 0});

  PanelRescue = new QWidget(ObjectivesBox);
  PanelRescue->setObjectName("PanelRescue");
  PanelRescue->setGeometry(128, 116, 265, 26);
  EdNumRescue = MakeEdit(PanelRescue, "EdNumRescue", {0, 1, 57, 0});
  EdNumRescue->setAccessibleName(EdNumRescue->toolTip());  // no label stands beside it
  RbRescueUnits = MakeButton<QRadioButton>(PanelRescue, "RbRescueUnits", {64, 3, 57, 20});
  // Like RbDestroyAll, a starting state only, set before any handler is connected.
  RbRescueUnits->setChecked(true);
  RbRescueNPCs = MakeButton<QRadioButton>(PanelRescue, "RbRescueNPCs", {128, 3, 137, 20});

  PanelManual = new QWidget(ObjectivesBox);
  PanelManual->setObjectName("PanelManual");
  PanelManual->setGeometry(128, 148, 265, 26);
  MakeLabel(PanelManual, "Label7", 0, 5);
  EdVicCondition = MakeEdit(PanelManual, "EdVicCondition", {32, 1, 49, 0});
  MakeLabel(PanelManual, "Label8", 88, 5);
  EdVicRescue = MakeEdit(PanelManual, "EdVicRescue", {120, 1, 49, 0});
  MakeLabel(PanelManual, "Label10", 176, 5);
  EdVicRegion = MakeEdit(PanelManual, "EdVicRegion", {208, 1, 49, 0});
  // The rescue buttons form a group of their own, apart from the objective buttons.
  auto* rescueGroup = new QButtonGroup(this);
  rescueGroup->addButton(RbRescueUnits);
  rescueGroup->addButton(RbRescueNPCs);
}

void SavedGameEditor::BuildButtonPanel() {
  ButtonPanel = new QWidget(this);
  ButtonPanel->setObjectName("Panel1");
  ButtonPanel->setFixedHeight(38);
  // The buttons stay along the bottom edge; the page takes the rest and scrolls.
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Pages);
  layout->addWidget(ButtonPanel);
  BtLoad = MakeButton<QPushButton>(ButtonPanel, "BtLoad", {8, 8, 75, 25});
  BtSave = MakeButton<QPushButton>(ButtonPanel, "BtSave", {96, 8, 75, 25});
  BtSave->setEnabled(false);
  BtExit = MakeButton<QPushButton>(ButtonPanel, "BtExit", {296, 8, 75, 25});
  // BtExit spans 296 to 370, since right() is left + width - 1, so the minimum width is 379, which
  // keeps the exit button whole.
  setMinimumSize(BtExit->geometry().right() + 9, 160);
  // No button takes Enter: it would load or save from inside a box.
  for (QPushButton* b : {BtLoad, BtSave, BtExit, BtBuiltin}) b->setAutoDefault(false);
}

void SavedGameEditor::ConnectHandlers() {
  // The commits of each box come from the FocusOut events that eventFilter sees.
  for (QLineEdit* box : boxes_) box->installEventFilter(this);
  connect(BtLoad, &QPushButton::clicked, this, &SavedGameEditor::AskAndLoad);
  connect(BtSave, &QPushButton::clicked, this, &SavedGameEditor::AskAndSave);
  connect(BtExit, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtBuiltin, &QPushButton::clicked, this, &SavedGameEditor::BrowseObjectives);
  // activated is emitted only for a choice by the user, so the setCurrentIndex calls in ShowGame
  // and ShowObjective do not reach the model.
  connect(EraCombo, &QComboBox::activated, this, [this](int index) { model_.ChooseEra(index); });
  connect(ComboLevels, &QComboBox::activated, this, [this](int index) {
    if (!objectiveUpdating_) Show(model_.ChooseLevel(index), nullptr);
  });
  // The flags are written only when the user changes them, never by a refill.
  connect(CbCustomGame, &QCheckBox::clicked, this, [this] { model_.SetCustomGame(CbCustomGame->isChecked()); });
  connect(CbFog, &QCheckBox::clicked, this, [this] { model_.SetFog(CbFog->isChecked()); });
  // A radio button's handler runs when it becomes selected, by the user or by code;
  // what the code selects is no choice of the user's.
  const auto rescueText = [this] { return EdNumRescue->text().toStdString(); };
  const std::pair<QRadioButton*, savedgame::ObjectiveKind> objectives[] = {
      {RbBuiltin, savedgame::ObjectiveKind::Builtin},
      {RbDestroyAll, savedgame::ObjectiveKind::DestroyAll},
      {RbRescue, savedgame::ObjectiveKind::Rescue},
      {RbManual, savedgame::ObjectiveKind::Manual},
  };
  for (const auto& [radio, kind] : objectives) {
    // kind is copied in an init-capture because a structured binding cannot be captured directly
    // in C++17. Unchecking sends toggled(false), which is ignored.
    connect(radio, &QRadioButton::toggled, this, [this, kind = kind, rescueText](bool on) {
      if (on && !objectiveUpdating_) Show(model_.ChooseObjective(kind, rescueText()), EdNumRescue);
    });
  }
  for (QRadioButton* radio : {RbRescueUnits, RbRescueNPCs}) {
    connect(radio, &QRadioButton::toggled, this, [this, radio, rescueText](bool on) {
      // Checking RbRescueNPCs asks the model for heroes only, and RbRescueUnits for all units.
      if (on && !objectiveUpdating_) Show(model_.ChooseHeroesOnly(radio == RbRescueNPCs, rescueText()), EdNumRescue);
    });
  }
}

void SavedGameEditor::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Let the window appear before the open dialog comes up over it.
  if (!event->spontaneous()) QTimer::singleShot(0, this, &SavedGameEditor::AskForFirstGame);
}

bool SavedGameEditor::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    // Only the boxes in boxes_ have this filter, so watched is one of them. The event is always
    // passed on to QDialog, so the box still loses the focus normally.
    auto* box = static_cast<QLineEdit*>(watched);
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // Switching to another window is no exit from the box; only what the user
    // typed is committed, so tabbing through the window changes nothing.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && box->isModified()) {
      CommitBox(box);
    }
  }
  return QDialog::eventFilter(watched, event);
}

savedgame::Box SavedGameEditor::BoxOf(const QLineEdit* box) const {
  // The position of the box in boxes_, read as a Box; a widget not in the array gives kBoxCount.
  return static_cast<savedgame::Box>(std::find(boxes_.begin(), boxes_.end(), box) - boxes_.begin());
}

QString SavedGameEditor::TextOfGame(const QLineEdit* box) const {
  return QString::fromStdString(model_.TextOf(BoxOf(box)));
}

// Returns true without touching the model while the objective refills, so a save is not stopped
// then. The modified mark is cleared only when the model accepts, so a refused text is offered
// again on the next exit or save.
bool SavedGameEditor::CommitBox(QLineEdit* box) {
  const savedgame::Box which = BoxOf(box);
  // The objective's boxes take nothing while a refill writes them.
  if (savedgame::BoxFields[static_cast<std::size_t>(which)].objective && objectiveUpdating_) return true;
  const savedgame::Outcome outcome = model_.Enter(which, box->text().toStdString());
  if (!outcome.refused) box->setModified(false);
  Show(outcome, box);
  return !outcome.refused;
}

// A refusal wins over a refill; an outcome with neither changes nothing on screen.
void SavedGameEditor::Show(const savedgame::Outcome& outcome, QLineEdit* box) {
  if (outcome.refused) InvalidEntry(box, QString::fromStdString(*outcome.refused));
  else if (outcome.refilled) ShowObjective();
}

void SavedGameEditor::InvalidEntry(QLineEdit* box, const QString& text) {
  services_.ShowMessage(MessageIcon::Error, kErrorCaption, text, this);
  // The box keeps what was typed; the focus goes back once the message box is gone.
  QTimer::singleShot(0, box, [box] { box->setFocus(Qt::OtherFocusReason); });
}

// OfferFolder fills the folder only while the spec has no file name, so after a load the dialogs
// open at the loaded file instead.
bool SavedGameEditor::RunFileDialog(commands::FileDialogSpec& dialog) {
  settings_.OfferFolder(dialog);
  return services_.RunFileDialog(dialog, this);
}

void SavedGameEditor::ShowError(const std::string& text) {
  services_.ShowMessage(MessageIcon::Error, kErrorCaption, QString::fromStdString(text), this);
}

// When the first load is cancelled or fails, the model is told that nothing was loaded and the
// level list shows the model's level.
void SavedGameEditor::AskForFirstGame() {
  if (!AskAndLoad()) {
    services_.ShowMessage(MessageIcon::Warning, savedgame::kWarningCaption, savedgame::kNoGameLoaded, this);
    model_.NothingLoaded();
    ComboLevels->setCurrentIndex(model_.Level());
  }
}

bool SavedGameEditor::AskAndLoad() {
  // LoadGame runs only when the dialog returns true.
  return RunFileDialog(dialogs_.openDialog) && LoadGame(dialogs_.openDialog.fileName);
}

// The open dialog keeps the path even when the load fails, so the next dialog starts there. Only a
// successful load remembers the folder, makes the save dialog default to the same file and enables
// Save, which stays disabled until then.
bool SavedGameEditor::LoadGame(const std::string& path) {
  dialogs_.openDialog.fileName = path;
  if (!commands::RunGuarded(*this, [&] { model_.Load(path); })) return false;
  settings_.SetFolderOf(QString::fromStdString(path));
  dialogs_.saveDialog.fileName = path;
  ShowGame();
  BtSave->setEnabled(true);
  return true;
}

void SavedGameEditor::dragEnterEvent(QDragEnterEvent* event) {
  // Only a drag that DroppedFile resolves to a non-empty "sav" path is accepted; any other drag is
  // refused.
  if (!DroppedFile(event->mimeData(), "sav").isEmpty()) event->acceptProposedAction();
}

void SavedGameEditor::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData(), "sav");
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  LoadGame(path.toUtf8().toStdString());
}

// The title limit is set before the boxes are filled, so the next typed edit is checked against
// this game's length. setText clears each box's modified mark, so refilled text is not committed
// on the next exit, and setCurrentIndex and setChecked emit neither activated nor clicked, so none
// of this is written back to the model.
void SavedGameEditor::ShowGame() {
  titleValidator_->limit = static_cast<int>(model_.TitleLimit());
  for (const savedgame::BoxField& field : savedgame::BoxFields) {
    QLineEdit* box = boxes_[static_cast<std::size_t>(field.box)];
    if (!field.objective) box->setText(TextOfGame(box));
  }
  EraCombo->setCurrentIndex(model_.Era());
  CbCustomGame->setChecked(model_.Image().CustomGame());
  CbFog->setChecked(model_.Image().Fog());
  ShowObjective();
}

void SavedGameEditor::AskAndSave() {
  // Started from the keyboard, the command finds the focus still in a box.
  auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  // A refused entry stops the save before the file dialog opens; focus in a box of another window
  // is ignored.
  if (box && box->window() == this && box->isModified() && !CommitBox(box)) return;
  commands::FileDialogSpec& dialog = dialogs_.saveDialog;
  // The folder is remembered only when both the dialog and the save succeed.
  if (RunFileDialog(dialog) && commands::RunGuarded(*this, [&] { model_.Save(dialog.fileName); }))
    settings_.SetFolderOf(QString::fromStdString(dialog.fileName));
}

// Example with the 22 entries: from EdTitle at index 5, Tab tries RbBuiltin at 6, skips it when
// unchecked and lands on RbDestroyAll at 7 when that is checked. Shift+Tab from EdMapNo at 0 goes
// to (0 + 21) % 22 = 21, BtExit. BtSave is skipped while disabled. The rescue buttons sit in
// PanelRescue, not ObjectivesBox, so the checked-only rule leaves both reachable. The result is
// false only when a full round finds nothing reachable.
bool SavedGameEditor::focusNextPrevChild(bool next) {
  // The designed order, in which Tab reaches the one objective button that is
  // selected, and both rescue buttons.
  const auto reachable = [this](QWidget* w) {
    const auto* radio = qobject_cast<QRadioButton*>(w);
    const bool objective = radio && radio->parentWidget() == ObjectivesBox;
    return w->isVisibleTo(this) && w->isEnabled() && (!objective || radio->isChecked());
  };
  const auto count = static_cast<int>(tabOrder_.size());
  const auto at = std::find(tabOrder_.begin(), tabOrder_.end(), QApplication::focusWidget());
  int index = at == tabOrder_.end() ? (next ? -1 : count) : static_cast<int>(at - tabOrder_.begin());
  for (int step = 0; step < count; ++step) {
    index = (index + (next ? 1 : count - 1)) % count;
    QWidget* target = tabOrder_[static_cast<std::size_t>(index)];
    if (!reachable(target)) continue;
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Scrolls the page so that a target inside it is in view.
    if (SettingsScroll->isAncestorOf(target)) SettingsScroll->ensureWidgetVisible(target);
    return true;
  }
  return false;
}

void SavedGameEditor::done(int result) {
  // What was typed but not committed belongs to this showing: it must not reach
  // the image later, when the box next loses the focus.
  for (QLineEdit* box : boxes_) {
    // setText also clears the modified mark, which is what stops eventFilter from committing the
    // discarded text later.
    if (box->isModified()) box->setText(TextOfGame(box));
  }
  QDialog::done(result);
}

// The browser opens at model_.BrowserStart(), and CurrentObjective is read only when the browser
// closes as Accepted; a cancel changes nothing.
void SavedGameEditor::BrowseObjectives() {
  browser_->ShowEntry(model_.BrowserStart());
  if (services_.ExecModal(*browser_) != QDialog::Accepted) return;
  Show(model_.ObjectiveChosen(browser_->CurrentObjective), nullptr);
}

// objectiveUpdating_ stays true for the whole refill, so the toggled and activated handlers, and
// CommitBox for the objective's boxes, ignore the writes below. Checking one radio button unchecks
// its sibling, whose toggled(false) is ignored as well. If Objective() matches none of the four
// kinds, the buttons keep their state.
void SavedGameEditor::ShowObjective() {
  objectiveUpdating_ = true;
  ComboLevels->setCurrentIndex(model_.Level());
  for (const savedgame::BoxField& field : savedgame::BoxFields) {
    QLineEdit* box = boxes_[static_cast<std::size_t>(field.box)];
    if (field.objective) box->setText(TextOfGame(box));
  }
  (model_.HeroesOnly() ? RbRescueNPCs : RbRescueUnits)->setChecked(true);
  BtBuiltin->setText(QString::fromStdString(model_.BuiltinButtonCaption()));
  const std::pair<savedgame::ObjectiveKind, QRadioButton*> radios[] = {
      {savedgame::ObjectiveKind::Builtin, RbBuiltin},
      {savedgame::ObjectiveKind::DestroyAll, RbDestroyAll},
      {savedgame::ObjectiveKind::Rescue, RbRescue},
      {savedgame::ObjectiveKind::Manual, RbManual},
  };
  for (const auto& [kind, radio] : radios)
    if (kind == model_.Objective()) radio->setChecked(true);
  objectiveUpdating_ = false;
}

}  // namespace vossik::ui
