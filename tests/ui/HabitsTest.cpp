/*
 * Tests the habits the program keeps across actions and restarts: named undo and redo steps,
 * loading files dropped on a window, the recent-files menu, per-kind dialog folders, window
 * places, and a settings store that cannot be used. The Habits fixture adds Restart, which exits
 * through the menu and builds a fresh Program on the same ScriptedUi. What carries over is what
 * the program stored, plus the ScriptedUi's records. Drop sends a drag-enter and, only if that was
 * accepted, a drop. The fixture's map has a 384-byte ALOW section whose first byte is kept, so a
 * load can be told from a cleared set by the set's first byte.
 */
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QScreen>
#include <QUrl>

#include "storage/TestFiles.h"
#include "ui/ProgramFixture.h"

namespace vossik::test {
namespace {

class Habits : public ProgramTest {
 protected:
  // Ends the program as the user does and starts it again, with what it kept.
  void Restart() {
    Pick("Exit1");
    // The old program is destroyed before the new one is built, so the new one reads only what the
    // old one left in the store.
    program.reset();
    program = std::make_unique<ui::Program>(ui);
    form = program->mainWindow.get();
    form->show();
    // Later clicks and key presses need the new window active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
  }

  // Drags the file over the window and drops it there; false when the window
  // refused it at the cursor.
  static bool Drop(QWidget* target, const std::string& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A refused drag-enter returns false without sending the drop, as a real drag would end there.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }

  QAction* Item(const char* name) { return form->findChild<QAction*>(name); }

  QStringList RecentItems() {
    QStringList texts;
    for (QAction* a : form->findChild<QMenu*>("OpenRecent1")->actions())
      if (!a->isSeparator()) texts << a->text();
    return texts;
  }

  TempDir dir;
  const Bytes map = Concat({Section("TYPE", 16, 1), Section("ALOW", 384, 7), Section("SIDE", 16, 2)});
  // The TYPE section takes 8 header bytes plus 16 data bytes, 24 in all, and ALOW's own 8-byte
  // header follows. Index 32 is therefore the block's first byte.
  const std::uint8_t firstOfBlock = map[24 + 8];
};

TEST_F(Habits, UndoAndRedoTakeBackEveryChangeWithItsNameAndLoadsForgetThem) {
  RestrictionSet defaults;
  defaults.ResetAllSections();
  Click(Box(1));
  const Block afterBox = program->set.ToBlock();
  Click(Button("BtClearAll"));
  // The undo item names the command and the scope it acted on.
  EXPECT_EQ(Item("Undo1")->text(), "&Undo Clear all fields: All");
  QTest::keyClick(form, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(program->set.ToBlock(), afterBox);
  EXPECT_FALSE(Box(1)->isChecked()) << "the boxes show what the undo left";
  EXPECT_EQ(Row(2), "Footman                 :   x x x x x x x");
  // After one undo, the next step down is the box edit, named by its row and player.
  EXPECT_EQ(Item("Undo1")->text(), "&Undo Footman for 1 (Red)");
  QTest::keyClick(form, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_TRUE(program->set == defaults);
  // Undoing a box edit marks the caption, as any box edit does.
  EXPECT_EQ(form->windowTitle(), "Vossik v1.2 beta - modified") << "undoing a box's edit is an edit too";
  QTest::keyClick(form, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  QTest::keyClick(form, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  // Two redos bring back the box edit and then Clear All, leaving the Footman row empty.
  EXPECT_EQ(Row(2), "Footman                 :                ");
  EXPECT_FALSE(Item("Redo1")->isEnabled());

  ui.fileAnswers = {dir.File("saved.vsk")};
  Pick("SaveVSKfile1");
  // Saving empties the undo history, so Undo is disabled.
  EXPECT_FALSE(Item("Undo1")->isEnabled()) << "the set stands for a file now";
  Click(Button("BtResetThis"));  // no change: nothing to undo
  Click(Button("BtClearThis"));
  EXPECT_EQ(form->windowTitle(), "Vossik v1.2 beta") << "a bulk button and its undo leave the caption";
  QTest::keyClick(form, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(form->windowTitle(), "Vossik v1.2 beta");
  // The undo item now names the Reset click, the step below the Clear just undone.
  EXPECT_EQ(Item("Undo1")->text(), "&Undo Reset to defaults: This");
}

TEST_F(Habits, AFileDroppedLoadsByItsKindAndAnythingElseIsRefused) {
  WriteBytes(dir.File("map.pud"), map);
  WriteBytes(dir.File("notes.txt"), Bytes(10, 0));
  // A text file is refused at the drag-enter, so the drop never happens.
  EXPECT_FALSE(Drop(form, dir.File("notes.txt")));
  // Unticking box 3 before the map drop shows that a successful drop replaces the set and clears
  // the mark.
  Click(Box(3));
  ASSERT_TRUE(Drop(form, dir.File("map.pud")));
  EXPECT_EQ(program->set.ToBlock()[0], firstOfBlock);
  EXPECT_EQ(form->windowTitle(), "Vossik v1.2 beta");
  EXPECT_TRUE(ui.messages.empty());
  ui.fileAnswers = {std::nullopt};
  Pick("SaveAs1");
  EXPECT_EQ(ui.dialogsShown.back().fileName, dir.File("map.pud")) << "as if Load from PUD had opened it";

  // A zero-filled game of 383294 bytes whose first byte is 'T', which the editor's title box then
  // shows.
  std::vector<std::uint8_t> game(383294, 0);
  game[0] = 'T';
  WriteBytes(dir.File("game.sav"), game);
  auto* editor = program->savedGameEditor;
  // The saved-game editor refuses a map dropped on it, while the main window accepts one.
  EXPECT_FALSE(Drop(editor, dir.File("map.pud")));
  ASSERT_TRUE(Drop(editor, dir.File("game.sav")));
  EXPECT_EQ(editor->EdTitle->text(), "T");
  EXPECT_TRUE(editor->BtSave->isEnabled());
}

TEST_F(Habits, RecentFilesListTheLastEightNewestFirstAndDropTheGone) {
  const auto mapNumber = [&](int i) { return dir.File(QString("m%1.pud").arg(i).toStdString()); };
  // Nine map drops and one .vsk save make ten uses. The list keeps eight: set.vsk, then m9 down to
  // m3.
  for (int i = 1; i <= 9; ++i) WriteBytes(mapNumber(i), map);
  for (int i = 1; i <= 9; ++i) ASSERT_TRUE(Drop(form, mapNumber(i)));
  ui.fileAnswers = {dir.File("set.vsk")};
  Pick("SaveVSKfile1");
  Restart();
  QStringList items = RecentItems();
  // Nine actions in the submenu: eight files and Clear list.
  ASSERT_EQ(items.size(), 9) << "eight files and Clear list";
  EXPECT_EQ(items[0], "&1 " + QDir::toNativeSeparators(QString::fromStdString(dir.File("set.vsk"))));
  // Counting from set.vsk at 0 and m9 at 1, index 7 is m3.
  EXPECT_TRUE(items[7].endsWith("m3.pud"));

  Click(Button("BtClearAll"));
  Pick("Recent2");  // m9.pud
  EXPECT_EQ(program->set.ToBlock()[0], firstOfBlock);
  // Opening an entry moves it to the top.
  EXPECT_TRUE(RecentItems()[0].endsWith("m9.pud"));

  QFile::remove(QString::fromStdString(dir.File("m8.pud")));
  Click(Button("BtClearAll"));
  // After the last open, the list reads m9, set.vsk, m8, so the third entry is the removed m8.
  Pick("Recent3");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "An error occured: " + QDir::toNativeSeparators(QString::fromStdString(
                                     dir.File("m8.pud"))) + " is no longer there; it leaves the list of recent files.");
  // Clear All left zeros, and the failed open keeps them.
  EXPECT_EQ(program->set.ToBlock()[0], 0) << "the set is left as it was";
  // The gone file leaves the list: seven files and Clear list.
  EXPECT_EQ(RecentItems().size(), 8);
  Pick("ClearRecent1");
  // With no files left, the Open Recent submenu is disabled.
  EXPECT_FALSE(form->findChild<QMenu*>("OpenRecent1")->isEnabled());
}

TEST_F(Habits, DialogsOpenWhereAFileOfTheirKindWasLastUsedAfterARestart) {
  TempDir saves;
  WriteBytes(dir.File("map.pud"), map);
  ASSERT_TRUE(Drop(form, dir.File("map.pud")));
  // The .vsk is saved in a second folder, so the map's and the set's folders can be told apart
  // after the restart.
  ui.fileAnswers = {saves.File("set.vsk")};
  Pick("SaveVSKfile1");
  Restart();
  ui.dialogsShown.clear();
  // Three cancelled answers, one for each dialog opened below.
  ui.fileAnswers = {std::nullopt, std::nullopt, std::nullopt};
  Pick("Open1");
  Pick("OpenVSKfile1");
  Pick("Loadfromsavedgame1");
  ASSERT_EQ(ui.dialogsShown.size(), 3u);
  // The folders are compared as QDir objects rather than as raw strings.
  EXPECT_EQ(QDir(QString::fromStdString(ui.dialogsShown[0].folder)), QDir(QString::fromStdString(dir.Path())));
  EXPECT_EQ(QDir(QString::fromStdString(ui.dialogsShown[1].folder)), QDir(QString::fromStdString(saves.Path())));
  // No saved game was used in this run, so that dialog gets no folder.
  EXPECT_EQ(ui.dialogsShown[2].folder, "") << "no saved game was used yet";
}

TEST_F(Habits, WindowsComeBackWhereTheyWereOnAScreenThatIsThere) {
  const QRect screen = form->screen()->availableGeometry();
  form->setGeometry(screen.x() + 40, screen.y() + 50, 640, 460);
  form->ShowSummaryButton->click();
  // The summary window is opened and placed beside the main window, so both places can be checked
  // after the restart.
  program->summaryWindow->setGeometry(screen.x() + 700, screen.y() + 90, 300, 420);
  const QRect mainPlace = form->frameGeometry(), summaryPlace = program->summaryWindow->frameGeometry();
  Restart();
  EXPECT_EQ(form->frameGeometry(), mainPlace);
  EXPECT_TRUE(program->summaryWindow->isVisible());
  EXPECT_EQ(program->summaryWindow->frameGeometry(), summaryPlace);

  program->summaryWindow->close();
  form->move(screen.right() + 2000, screen.bottom() + 2000);  // a screen since taken away
  Restart();
  EXPECT_FALSE(program->summaryWindow->isVisible());
  // A window left far off every screen is moved back onto one that is there.
  EXPECT_TRUE(screen.intersects(form->geometry())) << "the window is on a screen that is there";
}

TEST_F(Habits, AStoreThatCannotBeReadOrWrittenChangesNothing) {
  // Under HeadlessApp, this path lies in the test's own temporary settings folder.
  const QString store = QSettings().fileName();
  // The program goes first, so nothing writes the store while it is replaced by a folder.
  program.reset();
  QFile::remove(store);
  // With a folder at the store's path, every read and write of the settings fails.
  ASSERT_TRUE(QDir().mkpath(store)) << "a folder where the settings file should be";
  program = std::make_unique<ui::Program>(ui);
  form = program->mainWindow.get();
  form->show();
  Click(Box(2));
  ui.fileAnswers = {dir.File("set.vsk")};
  Pick("SaveVSKfile1");
  Pick("Exit1");
  // Neither the failing reads at start nor the failing writes at exit show a message.
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(form->windowTitle(), "Vossik v1.2 beta");
  // The save itself still writes the full 384-byte set.
  EXPECT_EQ(ReadBytes(dir.File("set.vsk")).size(), 384u);
  // Removing the folder lets the settings store work again in later tests.
  QDir(store).removeRecursively();
}

}  // namespace
}  // namespace vossik::test
