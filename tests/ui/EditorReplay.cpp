// Does in the desktop's saved-game editor what a user does, step by step, so that the
// page's test can do the same in the page and compare: the editor opens from the
// main window's menu and loads GAME (or is cancelled, for ""), runs each step, and
// saves the game to OUT where its Save button is enabled. Prints, as JSON, the
// message boxes shown and what every control shows at the end.
//
// Usage: editor-replay GAME OUT [STEP...], each step one of
//   type BOX TEXT     replaces the box's text by typing it, then leaves it with Tab
//   choose LIST N     chooses item N of the drop-down list with the keyboard
//   click BUTTON      clicks the radio button, check box or button
//   browse N          opens the objective browser, pages to objective N and selects it
//   browse-cancel N   the same, then closes it with Escape
//   load GAME         loads another game with the Load button
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <cstdio>
#include <functional>
#include <optional>

#include "ui/HeadlessApp.h"
#include "ui/Program.h"
#include "ui/ScriptedUi.h"

namespace {

using vossik::ui::ObjectiveBrowser;
using vossik::ui::SavedGameEditor;

void Browse(ObjectiveBrowser& browser, int target, bool select) {
  while (browser.CurrentObjective != target) {
    QPushButton* step = browser.CurrentObjective < target ? browser.BtNext : browser.BtPrev;
    if (!step->isEnabled()) break;
    QTest::mouseClick(step, Qt::LeftButton);
  }
  if (select) QTest::mouseClick(browser.BtSelect, Qt::LeftButton);
  else QTest::keyClick(&browser, Qt::Key_Escape);
}

void Step(SavedGameEditor& editor, vossik::test::ScriptedUi& ui, const QStringList& args, int& at,
          std::function<void(ObjectiveBrowser&)>& browsing) {
  const QString what = args[at++];
  const QString name = args[at++];
  // The editor is the active window again once a browser or a message box is gone.
  editor.activateWindow();
  if (!QTest::qWaitForWindowActive(&editor)) std::fprintf(stderr, "editor-replay: the editor is not active\n");
  if (what == "type") {
    auto* box = editor.findChild<QLineEdit*>(name);
    box->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    // Characters past ASCII as a keyboard of the user's language types them.
    for (const QChar c : args[at++]) {
      if (c.unicode() < 0x80) QTest::keyClick(box, c.toLatin1());
      else QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    QTest::keyClick(box, Qt::Key_Tab);
  } else if (what == "choose") {
    auto* list = editor.findChild<QComboBox*>(name);
    list->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = args[at++].toInt(); i > 0; --i) QTest::keyClick(list, Qt::Key_Down);
  } else if (what == "click") {
    auto* button = editor.findChild<QAbstractButton*>(name);
    const bool box = qobject_cast<QRadioButton*>(button) || qobject_cast<QCheckBox*>(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, box ? QPoint(6, button->height() / 2) : button->rect().center());
  } else if (what == "browse" || what == "browse-cancel") {
    const int target = name.toInt();
    browsing = [target, select = what == "browse"](ObjectiveBrowser& browser) { Browse(browser, target, select); };
    QTest::mouseClick(editor.BtBuiltin, Qt::LeftButton);
  } else if (what == "load") {
    ui.fileAnswers.push_back(name.toStdString());
    QTest::mouseClick(editor.BtLoad, Qt::LeftButton);
  }
  QApplication::processEvents();
}

QJsonObject Shown(SavedGameEditor& editor) {
  QJsonObject shown;
  for (QLineEdit* box : editor.findChildren<QLineEdit*>())
    if (!box->objectName().isEmpty()) shown[box->objectName()] = box->text();
  for (QComboBox* list : editor.findChildren<QComboBox*>()) shown[list->objectName()] = list->currentIndex();
  QJsonArray checked;
  for (QAbstractButton* button : editor.findChildren<QAbstractButton*>())
    if (button->isChecked()) checked.append(button->objectName());
  shown["checked"] = checked;
  shown["BtBuiltin"] = editor.BtBuiltin->text();
  shown["BtSave"] = editor.BtSave->isEnabled();
  return shown;
}

}  // namespace

int main(int argc, char** argv) {
  vossik::test::HeadlessApp app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: editor-replay GAME OUT [STEP...]\n");
    return 2;
  }

  vossik::test::ScriptedUi ui;
  vossik::ui::Program program(ui);
  program.mainWindow->show();
  SavedGameEditor& editor = *program.savedGameEditor;
  std::function<void(ObjectiveBrowser&)> browsing;
  QJsonObject shown;
  ui.fileAnswers.push_back(args[1].isEmpty() ? std::nullopt : std::optional(args[1].toStdString()));
  ui.whileModal = [&](QDialog& window) {
    if (&window == program.objectiveBrowser) return browsing(*program.objectiveBrowser);
    QApplication::processEvents();
    for (int at = 3; at < args.size();) Step(editor, ui, args, at, browsing);
    shown = Shown(editor);
    if (editor.BtSave->isEnabled()) {
      ui.fileAnswers.push_back(args[2].toStdString());
      QTest::mouseClick(editor.BtSave, Qt::LeftButton);
    }
  };
  program.mainWindow->findChild<QAction*>("Editasavedgame1")->trigger();

  QJsonArray messages;
  for (const auto& message : ui.messages) messages.append(QJsonArray{message.caption, message.text});
  const QJsonObject result{{"messages", messages}, {"shown", shown}};
  std::printf("%s\n", QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
  return 0;
}
