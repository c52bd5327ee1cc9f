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
#include "savedgame/NumberEntry.h"
#include "ui/ObjectiveBrowser.h"
#include "ui/Widgets.h"

namespace vossik::ui {

constexpr int kTitleKept = static_cast<int>(savedgame::kTitleKept);

// Takes only characters the title can hold, one byte each, and at most 31 of them,
// or as many as the title read from the file had. What goes past that, typed or
// pasted, is cut at the cursor, as in a box with a maximum length.
class TitleValidator : public QValidator {
 public:
  using QValidator::QValidator;
  int limit = kTitleKept;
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

constexpr int kEditHeight = 24;

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int left, int top, int width = 0) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->move(left, top);
  label->adjustSize();
  if (width > 0) label->resize(width, label->height());
  return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const char* text, QRect geometry, const char* hint = nullptr) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(name);
  edit->setGeometry(geometry.x(), geometry.y(), geometry.width(), kEditHeight);
  if (hint) edit->setToolTip(hint);
  return edit;
}

template <typename Button>
Button* MakeButton(QWidget* parent, const char* name, const char* text, QRect geometry, const char* hint = nullptr) {
  auto* button = new Button(text, parent);
  button->setObjectName(name);
  button->setGeometry(geometry);
  if (hint) button->setToolTip(hint);
  return button;
}

QString Hex(std::uint16_t word) { return QString("$%1").arg(word, 4, 16, QChar('0')).toUpper(); }

void Chain(const std::vector<QWidget*>& order) {
  QWidget* previous = nullptr;
  for (QWidget* w : order) {
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
}

}  // namespace

QStringList LevelItems() {
  QStringList items{"  (none)"};
  for (int n = 1; n <= 14; ++n) items << QString("%1 Human").arg(n, 3);
  for (int n = 1; n <= 14; ++n) items << QString("%1 Orc").arg(n, 3);
  for (int n = 1; n <= 12; ++n) items << QString("X%1 Human").arg(n, 2);
  for (int n = 1; n <= 12; ++n) items << QString("X%1 Orc").arg(n, 2);
  return items;
}

SavedGameEditor::SavedGameEditor(UiServices& services, Settings& settings, QWidget* parent)
    : QDialog(parent),
      services_(services),
      settings_(settings) {
  setObjectName("EdSavedForm");
  setAcceptDrops(true);
  setWindowTitle("Edit saved game");
  BuildControls();
  resize(438, 466);
}

void SavedGameEditor::BuildControls() {
  Pages = new QTabWidget(this);
  Pages->setObjectName("PageControl1");
  SettingsScroll = new QScrollArea;
  SettingsScroll->setObjectName("ScrollBox1");
  SettingsScroll->setFrameShape(QFrame::NoFrame);
  // "&Save" keeps Alt+S: a second mnemonic on the same letter would only move the focus.
  Pages->addTab(SettingsScroll, "Settings");
  Pages->widget(0)->setObjectName("TabSheet1");
  auto* box = new QWidget;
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
  for (const auto& [label, buddy] : buddies) findChild<QLabel*>(label)->setBuddy(buddy);

  BuildButtonPanel();
  tabOrder_ = {EdMapNo,       EraCombo,       EdSong,       CbCustomGame,   CbFog,       EdTitle,
               RbBuiltin,     RbDestroyAll,   ComboLevels,  RbRescue,       RbManual,    RbRescueUnits,
               EdNumRescue,   RbRescueNPCs,   EdNumBuiltin, BtBuiltin,      EdVicCondition,
               EdVicRescue,   EdVicRegion,    BtLoad,       BtSave,         BtExit};
  Chain(tabOrder_);
  MakeFields();
  ConnectHandlers();
}

void SavedGameEditor::BuildHeaderControls(QWidget* box) {
  MakeLabel(box, "Label9", "Title:", 8, 12);
  EdTitle = MakeEdit(box, "EdTitle", "", {48, 8, 313, 0},
                     "The name of the game as it appears in WarCraft's load/save dialog box");
  titleValidator_ = new TitleValidator(EdTitle);
  EdTitle->setValidator(titleValidator_);
  // A text the validator cut to fit is set anew, which clears the modified mark; it
  // is still the user's edit.
  connect(EdTitle, &QLineEdit::textEdited, EdTitle, [this] { EdTitle->setModified(true); });
  MakeLabel(box, "Label1", "This level is entry", 8, 44);
  EdMapNo = MakeEdit(box, "EdMapNo", "000", {120, 40, 41, 0},
                     "This determines what level is loaded when this one is finished.");
  MakeLabel(box, "Label2", "- 1000 of maindat.war", 168, 44);
  MakeLabel(box, "Label3", "Era:", 8, 76);
  EraCombo = new QComboBox(box);
  EraCombo->setObjectName("EraCombo");
  EraCombo->setGeometry(40, 72, 121, kEditHeight);
  EraCombo->addItems({"Forest", "Winter", "Wasteland", "Swamp"});
  EraCombo->setCurrentIndex(-1);
  EraCombo->setToolTip("Terrain type used in game");
  TakeWheelOnlyWithFocus(*EraCombo);
  MakeLabel(box, "Label4", "(better don't touch this)", 168, 76);
  MakeLabel(box, "Label5", "Map Song:", 8, 108);
  EdSong = MakeEdit(box, "EdSong", "000", {80, 104, 41, 0}, "The song currently played in the game.");
  CbCustomGame = MakeButton<QCheckBox>(box, "CbCustomGame", "Custom game", {8, 144, 129, 20},
                                       "If checked, no other level is loaded after victory.");
  CbFog = MakeButton<QCheckBox>(box, "CbFog", "Fog of War enabled", {160, 144, 153, 20}, "Pretty obvious, eh ?");
}

void SavedGameEditor::BuildObjectiveControls(QWidget* box) {
  ObjectivesBox = new QGroupBox("Objectives", box);
  ObjectivesBox->setObjectName("GroupBox1");
  ObjectivesBox->setGeometry(8, 168, 401, 185);
  MakeLabel(ObjectivesBox, "Label6", "Same as in level", 8, 24, 113);
  ComboLevels = new QComboBox(ObjectivesBox);
  ComboLevels->setObjectName("ComboLevels");
  ComboLevels->setGeometry(128, 20, 97, kEditHeight);
  ComboLevels->addItems(LevelItems());
  ComboLevels->setCurrentIndex(-1);
  TakeWheelOnlyWithFocus(*ComboLevels);
  RbBuiltin = MakeButton<QRadioButton>(ObjectivesBox, "RbBuiltin", "Built-in", {8, 56, 105, 20},
                                       "Select a built-in objective");
  RbDestroyAll = MakeButton<QRadioButton>(ObjectivesBox, "RbDestroyAll", "Destroy all", {8, 88, 105, 20});
  RbDestroyAll->setChecked(true);
  RbRescue = MakeButton<QRadioButton>(ObjectivesBox, "RbRescue", "Rescue", {8, 120, 105, 20}, "A custom rescue objective");
  RbManual = MakeButton<QRadioButton>(ObjectivesBox, "RbManual", "Set manually", {8, 152, 105, 20},
                                      "Set the objective data manually");

  PanelBuildIn = new QWidget(ObjectivesBox);
  PanelBuildIn->setObjectName("PanelBuildIn");
  PanelBuildIn->setGeometry(128, 52, 241, 26);
  BtBuiltin = MakeButton<QPushButton>(PanelBuildIn, "BtBuiltin", "Select...", {0, 0, 161, 25},
                                      "Select a built-in objective");
  MakeLabel(PanelBuildIn, "Label11", "#", 176, 4);
  EdNumBuiltin = MakeEdit(PanelBuildIn, "EdNumBuiltin", "0", {192, 0, 41, 0},
                          "Some built-in objectives require to set a number of units to rescue");

  PanelRescue = new QWidget(ObjectivesBox);
  PanelRescue->setObjectName("PanelRescue");
  PanelRescue->setGeometry(128, 116, 265, 26);
  EdNumRescue = MakeEdit(PanelRescue, "EdNumRescue", "0", {0, 1, 57, 0}, "Number of units to rescue");
  EdNumRescue->setAccessibleName(EdNumRescue->toolTip());  // no label stands beside it
  RbRescueUnits = MakeButton<QRadioButton>(PanelRescue, "RbRescueUnits", "Units", {64, 3, 57, 20}, "any units");
  RbRescueUnits->setChecked(true);
  RbRescueNPCs = MakeButton<QRadioButton>(
      PanelRescue, "RbRescueNPCs", "Units with hero flag", {128, 3, 137, 20},
      "The units to rescue must have the hero-flag set. By default only non-expansion NPCs have that.");

  PanelManual = new QWidget(ObjectivesBox);
  PanelManual->setObjectName("PanelManual");
  PanelManual->setGeometry(128, 148, 265, 26);
  MakeLabel(PanelManual, "Label7", "Cnd", 0, 5);
  EdVicCondition = MakeEdit(PanelManual, "EdVicCondition", "$0100", {32, 1, 49, 0});
  MakeLabel(PanelManual, "Label8", "Rsc", 88, 5);
  EdVicRescue = MakeEdit(PanelManual, "EdVicRescue", "$0000", {120, 1, 49, 0});
  MakeLabel(PanelManual, "Label10", "Reg", 176, 5);
  EdVicRegion = MakeEdit(PanelManual, "EdVicRegion", "$0000", {208, 1, 49, 0});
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
  BtLoad = MakeButton<QPushButton>(ButtonPanel, "BtLoad", "&Load", {8, 8, 75, 25});
  BtSave = MakeButton<QPushButton>(ButtonPanel, "BtSave", "&Save", {96, 8, 75, 25});
  BtSave->setEnabled(false);
  BtExit = MakeButton<QPushButton>(ButtonPanel, "BtExit", "E&xit", {296, 8, 75, 25});
  setMinimumSize(BtExit->geometry().right() + 9, 160);
  // No button takes Enter: it would load or save from inside a box.
  for (QPushButton* b : {BtLoad, BtSave, BtExit, BtBuiltin}) b->setAutoDefault(false);
}

void SavedGameEditor::MakeFields() {
  using savedgame::SavedGameImage;
  const auto rescueNumber = [](const SavedGameImage& image) { return QString::number(image.VicRescue() & 0xFF); };
  const char* const kWordMessage = "\"%1\" is not a valid word value (0-65535).";
  const char* const kNumberMessage = "Invalid value (0-255).";
  const char* const kVictoryMessage = "Invalid value (0-$FFFF).";
  fields_ = {
      {EdTitle, [](const SavedGameImage& image) { return QString::fromLatin1(image.Title()); },
       [this](std::uint16_t) { image_.SetTitle(EdTitle->text().toLatin1().toStdString()); }, 0, nullptr,
       Refill::None},
      {EdMapNo, [](const SavedGameImage& image) { return QString::number(image.MapNo()); },
       [this](std::uint16_t value) { image_.SetMapNo(value); }, 0xFFFF, kWordMessage, Refill::None},
      {EdSong, [](const SavedGameImage& image) { return QString::number(image.Song()); },
       [this](std::uint16_t value) { image_.SetSong(value); }, 0xFFFF, kWordMessage, Refill::None},
      {EdNumBuiltin, rescueNumber, [this](std::uint16_t value) { image_.SetVicRescue(value); }, 255, kNumberMessage,
       Refill::Objective},
      {EdNumRescue, rescueNumber,
       [this](std::uint16_t value) {
         image_.SetVicRescue(value);
         image_.SetVicCondition(savedgame::kRescue);
         if (RbRescueNPCs->isChecked()) image_.SetVicRescue(image_.VicRescue() | savedgame::RescueHeroFlag);
       },
       255, kNumberMessage, Refill::Objective},
      {EdVicCondition, [](const SavedGameImage& image) { return Hex(image.VicCondition()); },
       [this](std::uint16_t value) { image_.SetVicCondition(value); }, 0xFFFF, kVictoryMessage,
       Refill::ObjectiveKeepingRadio},
      {EdVicRescue, [](const SavedGameImage& image) { return Hex(image.VicRescue()); },
       [this](std::uint16_t value) { image_.SetVicRescue(value); }, 0xFFFF, kVictoryMessage,
       Refill::ObjectiveKeepingRadio},
      {EdVicRegion, [](const SavedGameImage& image) { return Hex(image.VicRegion()); },
       [this](std::uint16_t value) { image_.SetVicRegion(value); }, 0xFFFF, kVictoryMessage,
       Refill::ObjectiveKeepingRadio},
  };
}

void SavedGameEditor::ConnectHandlers() {
  for (const Field& field : fields_) field.box->installEventFilter(this);
  connect(BtLoad, &QPushButton::clicked, this, &SavedGameEditor::AskAndLoad);
  connect(BtSave, &QPushButton::clicked, this, &SavedGameEditor::AskAndSave);
  connect(BtExit, &QPushButton::clicked, this, &QDialog::reject);
  connect(BtBuiltin, &QPushButton::clicked, this, &SavedGameEditor::BrowseObjectives);
  connect(EraCombo, &QComboBox::activated, this, &SavedGameEditor::EraChosen);
  connect(ComboLevels, &QComboBox::activated, this, &SavedGameEditor::LevelChosen);
  // The flags are written only when the user changes them, never by a refill.
  connect(CbCustomGame, &QCheckBox::clicked, this, [this] { image_.SetCustomGame(CbCustomGame->isChecked()); });
  connect(CbFog, &QCheckBox::clicked, this, [this] { image_.SetFog(CbFog->isChecked()); });
  // A radio button's handler runs when it becomes selected, by the user or by code;
  // "Set manually" needs none.
  const std::pair<QRadioButton*, void (SavedGameEditor::*)()> radios[] = {
      {RbBuiltin, &SavedGameEditor::BuiltinChosen}, {RbDestroyAll, &SavedGameEditor::DestroyAllChosen},
      {RbRescue, &SavedGameEditor::RescueChosen},   {RbRescueUnits, &SavedGameEditor::RescueChosen},
      {RbRescueNPCs, &SavedGameEditor::RescueChosen},
  };
  for (const auto& [radio, handler] : radios) {
    connect(radio, &QRadioButton::toggled, this, [this, handler = handler](bool on) {
      if (on) (this->*handler)();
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

const SavedGameEditor::Field& SavedGameEditor::FieldOf(const QLineEdit* box) const {
  return *std::find_if(fields_.begin(), fields_.end(), [box](const Field& field) { return field.box == box; });
}

QString SavedGameEditor::TextOfImage(const QLineEdit* box) const { return FieldOf(box).read(image_); }

bool SavedGameEditor::CommitBox(QLineEdit* box) {
  const Field& field = FieldOf(box);
  // The objective's boxes take nothing while a refill writes them.
  if (field.refill != Refill::None && objectiveUpdating_) return true;
  std::uint16_t value = 0;
  if (field.limit > 0) {
    const auto number = savedgame::ParseNumber(box->text().toStdString(), field.limit);
    if (!number) {
      InvalidEntry(box, QString(field.message).replace("%1", box->text()));
      return false;
    }
    value = static_cast<std::uint16_t>(*number);
  }
  field.write(value);
  box->setModified(false);
  if (field.refill != Refill::None) UpdateObjectiveControls(field.refill == Refill::Objective);
  return true;
}

void SavedGameEditor::InvalidEntry(QLineEdit* box, const QString& text) {
  services_.ShowMessage(MessageIcon::Error, kErrorCaption, text, this);
  // The box keeps what was typed; the focus goes back once the message box is gone.
  QTimer::singleShot(0, box, [box] { box->setFocus(Qt::OtherFocusReason); });
}

bool SavedGameEditor::RunFileDialog(commands::FileDialogSpec& dialog) {
  settings_.OfferFolder(dialog);
  return services_.RunFileDialog(dialog, this);
}

void SavedGameEditor::ShowError(const std::string& text) {
  services_.ShowMessage(MessageIcon::Error, kErrorCaption, QString::fromStdString(text), this);
}

void SavedGameEditor::AskForFirstGame() {
  if (!AskAndLoad()) {
    services_.ShowMessage(MessageIcon::Warning, "Warning", "No save file loaded. The editor may behave strangely.",
                          this);
    ComboLevels->setCurrentIndex(0);
  }
}

bool SavedGameEditor::AskAndLoad() {
  return RunFileDialog(dialogs_.openDialog) && LoadGame(dialogs_.openDialog.fileName);
}

bool SavedGameEditor::LoadGame(const std::string& path) {
  dialogs_.openDialog.fileName = path;
  if (!commands::RunGuarded(*this, [&] { image_.Load(path); })) return false;
  settings_.SetFolderOf(QString::fromStdString(path));
  dialogs_.saveDialog.fileName = path;
  FillControls();
  BtSave->setEnabled(true);
  return true;
}

void SavedGameEditor::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData(), "sav").isEmpty()) event->acceptProposedAction();
}

void SavedGameEditor::dropEvent(QDropEvent* event) {
  const QString path = DroppedFile(event->mimeData(), "sav");
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  LoadGame(path.toUtf8().toStdString());
}

void SavedGameEditor::FillControls() {
  titleValidator_->limit = std::max(kTitleKept, static_cast<int>(TextOfImage(EdTitle).size()));
  for (const Field& field : fields_)
    if (field.refill == Refill::None) field.box->setText(field.read(image_));
  EraCombo->setCurrentIndex(image_.Era() <= 3 ? image_.Era() : -1);
  CbCustomGame->setChecked(image_.CustomGame());
  CbFog->setChecked(image_.Fog());
  UpdateObjectiveControls(true);
}

void SavedGameEditor::AskAndSave() {
  // Started from the keyboard, the command finds the focus still in a box.
  auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  if (box && box->window() == this && box->isModified() && !CommitBox(box)) return;
  commands::FileDialogSpec& dialog = dialogs_.saveDialog;
  if (RunFileDialog(dialog) && commands::RunGuarded(*this, [&] { image_.Save(dialog.fileName); }))
    settings_.SetFolderOf(QString::fromStdString(dialog.fileName));
}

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
    if (SettingsScroll->isAncestorOf(target)) SettingsScroll->ensureWidgetVisible(target);
    return true;
  }
  return false;
}

void SavedGameEditor::done(int result) {
  // What was typed but not committed belongs to this showing: it must not reach
  // the image later, when the box next loses the focus.
  for (const Field& field : fields_) {
    if (field.box->isModified()) field.box->setText(field.read(image_));
  }
  QDialog::done(result);
}

void SavedGameEditor::EraChosen() {
  if (EraCombo->currentIndex() >= 0) image_.SetEra(static_cast<std::uint16_t>(EraCombo->currentIndex()));
}

void SavedGameEditor::LevelChosen() {
  if (objectiveUpdating_) return;
  const int level = ComboLevels->currentIndex();
  if (level < 1) return;
  image_.SetVictory(savedgame::LevelObjectives[static_cast<std::size_t>(level)]);
  UpdateObjectiveControls(true);
}

void SavedGameEditor::BuiltinChosen() {
  if (objectiveUpdating_ || !RbBuiltin->isChecked()) return;
  image_.SetVicCondition(image_.VicCondition() & 0x00FF);
  UpdateObjectiveControls(true);
}

void SavedGameEditor::BrowseObjectives() {
  browser_->ShowEntry(image_.VicCondition() & 0xFF);
  if (services_.ExecModal(*browser_) != QDialog::Accepted) return;
  image_.SetVicCondition(static_cast<std::uint16_t>(browser_->CurrentObjective));
  UpdateObjectiveControls(true);
}

void SavedGameEditor::DestroyAllChosen() {
  // A refill that selects "Destroy all" must not rewrite the words it shows.
  if (objectiveUpdating_) return;
  image_.SetVictory({savedgame::kDestroyAll, 0, 0});
  UpdateObjectiveControls(false);
}

void SavedGameEditor::RescueChosen() {
  if (!objectiveUpdating_) CommitBox(EdNumRescue);
}

void SavedGameEditor::UpdateObjectiveControls(bool setRadio) {
  objectiveUpdating_ = true;
  const savedgame::Triple victory = image_.Victory();
  ComboLevels->setCurrentIndex(savedgame::LevelLookup(ComboLevels->currentIndex(), victory));
  for (const Field& field : fields_)
    if (field.refill != Refill::None) field.box->setText(field.read(image_));
  ((victory.rescue & savedgame::RescueHeroFlag) ? RbRescueNPCs : RbRescueUnits)->setChecked(true);
  const ObjectiveKind kind = savedgame::KindOf(victory.condition);
  BtBuiltin->setText(kind == ObjectiveKind::Builtin ? QString("Builtin #%1 ...").arg(victory.condition)
                                                    : QString("Select..."));
  if (setRadio) {
    QRadioButton* radio = kind == ObjectiveKind::Builtin      ? RbBuiltin
                          : kind == ObjectiveKind::DestroyAll ? RbDestroyAll
                          : kind == ObjectiveKind::Rescue     ? RbRescue
                                                              : RbManual;
    radio->setChecked(true);
  }
  objectiveUpdating_ = false;
}

}  // namespace vossik::ui
