/*
 * Shows one built-in objective at a time in a modal dialog: a status line and a read-only text,
 * with buttons to step back and forth, to pick the objective shown, or to cancel. ShowEntry is the
 * one place that fills the page and records CurrentObjective. The Prev and Next handlers only move
 * that number by one. Select closes the dialog as accepted, so the caller can read
 * CurrentObjective afterwards. Widgets sit at fixed positions inside two nested panels, and
 * layouts only hold the panels together.
 */
#include "ui/ObjectiveBrowser.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/WindowTexts.h"
#include "savedgame/EditorTexts.h"
#include "savedgame/Objectives.h"
#include "ui/Widgets.h"

namespace vossik::ui {

namespace {

// Captions come from the shared control table, looked up by the same name that becomes the
// widget's object name.
QString Text(const char* name) { return QString::fromUtf8(savedgame::ControlNamed(name).caption); }

QPushButton* MakeButton(QWidget* parent, const char* name, int left, int top) {
  auto* button = new QPushButton(Text(name), parent);
  button->setObjectName(name);
  // Every button here is 75 by 25 at a fixed spot in its panel; the panels' layouts do not move
  // it.
  button->setGeometry(left, top, 75, 25);
  return button;
}

}  // namespace

ObjectiveBrowser::ObjectiveBrowser(UiServices& services, QWidget* parent)
    : QDialog(parent), services_(services) {
  setObjectName("BuiltinObjForm");
  setWindowTitle(Text("BuiltinObjForm"));
  resize(455, 247);

  SideButtons = new QWidget(this);
  SideButtons->setObjectName("Panel1");
  SideButtons->setFixedWidth(92);
  BtPrev = MakeButton(SideButtons, "BtPrev", 8, 8);
  BtNext = MakeButton(SideButtons, "BtNext", 8, 40);
  ChoiceButtons = new QWidget(SideButtons);
  ChoiceButtons->setObjectName("Panel4");
  ChoiceButtons->setFixedHeight(66);
  BtSelect = MakeButton(ChoiceButtons, "BtSelect", 8, 1);
  BtCancel = MakeButton(ChoiceButtons, "BtCancel", 8, 33);
  BtSelect->setDefault(true);
  auto* side = new QVBoxLayout(SideButtons);
  // The 72-pixel top margin keeps the layout clear of Prev and Next, which sit at 8 and 40 with
  // height 25, so their bottom edge is at 65; the stretch then pushes the choice panel to the
  // bottom.
  side->setContentsMargins(0, 72, 0, 0);
  side->addStretch();
  side->addWidget(ChoiceButtons);

  TextPanel = new QWidget(this);
  TextPanel->setObjectName("Panel3");
  StatusPanel = new QLabel(Text("StatusPanel"), TextPanel);
  StatusPanel->setObjectName("StatusPanel");
  StatusPanel->setFixedHeight(25);
  StatusPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StatusPanel->setAlignment(Qt::AlignCenter);
  Memo = new QPlainTextEdit(TextPanel);
  Memo->setObjectName("Memo");
  Memo->setReadOnly(true);
  Memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QPalette palette = Memo->palette();
  // The memo borrows the tooltip colours, so its text reads as a note rather than as an editable
  // box.
  palette.setColor(QPalette::Base, palette.color(QPalette::ToolTipBase));
  palette.setColor(QPalette::Text, palette.color(QPalette::ToolTipText));
  Memo->setPalette(palette);
  auto* main = new QVBoxLayout(TextPanel);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);
  main->addWidget(StatusPanel);
  main->addWidget(Memo);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(TextPanel);
  layout->addWidget(SideButtons);

  // Tab runs Prev, Next, Cancel, Select, then the memo, which puts Cancel before Select although
  // Select is drawn above it.
  setTabOrder(BtPrev, BtNext);
  setTabOrder(BtNext, BtCancel);
  setTabOrder(BtCancel, BtSelect);
  setTabOrder(BtSelect, Memo);

  connect(BtPrev, &QPushButton::clicked, this, &ObjectiveBrowser::ShowPrevious);
  connect(BtNext, &QPushButton::clicked, this, &ObjectiveBrowser::ShowNext);
  connect(BtSelect, &QPushButton::clicked, this, &ObjectiveBrowser::Select);
  connect(BtCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ObjectiveBrowser::setVisible(bool visible) {
  QDialog::setVisible(visible);
  if (!visible) return;
  // After the dialog has placed itself over the editor; the focus once the window
  // is up, when it has settled on its default button.
  CentreOnScreen(*this);
  // Deferred to the event loop so it runs after the window is shown; the first enabled widget in
  // the list takes the focus, so when the first entry is shown and Prev is disabled, Next gets it.
  QTimer::singleShot(0, this, [this] {
    for (QWidget* w : std::initializer_list<QWidget*>{BtPrev, BtNext, BtCancel, BtSelect, Memo}) {
      if (w->isEnabled()) return w->setFocus(Qt::OtherFocusReason);
    }
  });
}

// The number goes through ClampObjective first, and everything after, CurrentObjective included,
// uses the result. Prev is enabled only above 0 and Next only below kObjectiveCount - 1, so at n =
// 0 only Next can be pressed.
void ObjectiveBrowser::ShowEntry(int number) {
  const int n = savedgame::ClampObjective(number);
  StatusPanel->setText(QString::fromStdString(savedgame::ObjectiveStatusLine(n)));
  QStringList lines;
  for (const std::string& line : savedgame::ObjectiveLines(n)) lines << QString::fromStdString(line);
  Memo->setPlainText(lines.join('\n'));
  BtPrev->setEnabled(n > 0);
  BtNext->setEnabled(n < savedgame::kObjectiveCount - 1);
  CurrentObjective = n;
}

void ObjectiveBrowser::ShowPrevious() {
  // The guard repeats the enabled state of the buttons, so a call at either end leaves the page
  // unchanged.
  if (CurrentObjective > 0) ShowEntry(CurrentObjective - 1);
}

void ObjectiveBrowser::ShowNext() {
  if (CurrentObjective < savedgame::kObjectiveCount - 1) ShowEntry(CurrentObjective + 1);
}

void ObjectiveBrowser::Select() {
  // The reminder is modal and comes before accept, so the dialog stays open until the reminder is
  // dismissed; either way the result is Accepted.
  if (savedgame::NeedsRescueCount(CurrentObjective)) {
    services_.ShowMessage(MessageIcon::Information, kInformationCaption, savedgame::kRescueReminder, this);
  }
  accept();
}

}  // namespace vossik::ui
