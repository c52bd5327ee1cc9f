/*
 * Drives the main window's file commands through the ProgramTest fixture, whose ScriptedUi answers
 * each file dialog from fileAnswers, with std::nullopt cancelling it, and records the dialogs and
 * message boxes shown. Each test queues the path a dialog should return before it picks a menu
 * item or presses a shortcut. It then checks the set, the check boxes, the summary rows and the
 * caption. Failed loads and saves are checked for their message text and for what they leave
 * untouched. A last test builds a non-native QFileDialog to see which files its two name filters
 * list.
 */
#include <QFileDialog>
#include <QListView>
#include <QMenuBar>

#include "core/Summary.h"
#include "storage/TestFiles.h"
#include "ui/ProgramFixture.h"

namespace vossik::test {
namespace {

using StorageWindow = ProgramTest;

// ChoosePlayer takes a zero-based index, so this edits player 4. Box 5 is the fifth row of the
// first section.
TEST_F(StorageWindow, CtrlSAndCtrlOSaveAndOpenTheSetThroughTheirDialogs) {
  TempDir dir;
  const std::string path = dir.File("mine.vsk");
  ChoosePlayer(3);
  Click(Box(5));
  const Block edited = program->set.ToBlock();
  ui.fileAnswers = {path};
  QTest::keyClick(form, Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(ui.dialogsShown.size(), 1u);
  EXPECT_EQ(ui.dialogsShown[0].title, "Save .VSK file as");
  // A successful save leaves the caption without the modified mark.
  EXPECT_EQ(form->windowTitle(), "Vossik v1.2 beta");

  // Clearing everything first lets the reload be seen in both the set and the boxes.
  Click(Button("BtClearAll"));
  ui.fileAnswers = {path};
  QTest::keyClick(form, Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(ui.dialogsShown.back().title, "Select a .VSK file to open");
  EXPECT_EQ(program->set.ToBlock(), edited);
  EXPECT_FALSE(Box(5)->isChecked()) << "the boxes show what was loaded";
  EXPECT_TRUE(Box(4)->isChecked());
  // Row 6 is the Archer row for box 5. Only its fourth column, player 4, is blank, as edited
  // before the save.
  EXPECT_EQ(Row(6), "Archer                  : x x x   x x x x");
  EXPECT_TRUE(ui.messages.empty());

  // The dialog is cancelled; the test looks only at the file name it offered.
  ui.fileAnswers = {std::nullopt};
  Pick("SaveVSKfile1");
  EXPECT_EQ(ui.dialogsShown.back().fileName, path) << "the save dialog offers the file just opened";
}

TEST_F(StorageWindow, AFailedLoadShowsTheErrorBoxAndTheDefaultsEverywhere) {
  TempDir dir;
  // 383 bytes is one byte short of the 384 bytes a .VSK save writes.
  WriteBytes(dir.File("short.vsk"), Bytes(383, 0));
  Click(Button("BtClearAll"));
  // Unticking box 1 makes the set differ from the defaults, so the reset after the failed load can
  // be seen.
  Click(Box(1));
  ui.fileAnswers = {dir.File("short.vsk")};
  Pick("OpenVSKfile1");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].icon, ui::MessageIcon::Error);
  EXPECT_EQ(ui.messages[0].caption, "Error");
  EXPECT_EQ(ui.messages[0].text, "An error occured: Invalid .VSK file.");
  RestrictionSet defaults;
  defaults.ResetAllSections();
  // A failed load leaves the defaults in the set, not the state before the load.
  EXPECT_TRUE(program->set == defaults);
  for (int n = 1; n <= 31; ++n) EXPECT_TRUE(Box(n)->isChecked()) << n;
  EXPECT_EQ(Row(2), "Footman                 : x x x x x x x x");
  EXPECT_EQ(form->windowTitle(), "Vossik v1.2 beta");
}

TEST_F(StorageWindow, MapWithoutRestrictionsShowsTheInformationBox) {
  TempDir dir;
  // The map holds only TYPE and SIDE sections, none of the ALOW kind that carries a restriction
  // block.
  WriteBytes(dir.File("plain.pud"), Concat({Section("TYPE", 16, 1), Section("SIDE", 16, 2)}));
  ui.fileAnswers = {dir.File("plain.pud")};
  Pick("Open1");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].icon, ui::MessageIcon::Information);
  EXPECT_EQ(ui.messages[0].caption, "Information");
  EXPECT_EQ(ui.messages[0].text, "PUD doesn't contain restriction info. Using default values.");
}

// Saves into a map, reloads it after a reset, then removes the restrictions again. Removing must
// give back the original bytes without clearing the caption's mark.
TEST_F(StorageWindow, SaveToPudThenLoadGivesBackTheSetAndRemoveKeepsTheCaption) {
  TempDir dir;
  const std::string map = dir.File("map.pud");
  const Bytes original = Concat({Section("TYPE", 16, 1), Section("SIDE", 16, 2), Section("UNIT", 50, 3)});
  WriteBytes(map, original);
  Click(Box(7));
  const Block edited = program->set.ToBlock();
  ui.fileAnswers = {map};
  Pick("SaveAs1");
  // The save adds 392 bytes: the 384-byte block plus an 8-byte section header.
  EXPECT_EQ(ReadBytes(map).size(), original.size() + 392);
  EXPECT_EQ(form->windowTitle(), "Vossik v1.2 beta");

  Click(Button("BtResetAll"));
  ui.fileAnswers = {map};
  Pick("Open1");
  EXPECT_EQ(program->set.ToBlock(), edited);
  Click(Box(7));
  // The reload cleared the mark, so one box click brings it back.
  ASSERT_EQ(form->windowTitle(), "Vossik v1.2 beta - modified");

  ui.fileAnswers = {map};
  // Removing restrictions writes the map, but it does not save the set, so the mark stays.
  Pick("RemoverestrictioninfofromPUD1");
  EXPECT_EQ(ReadBytes(map), original);
  EXPECT_EQ(form->windowTitle(), "Vossik v1.2 beta - modified");
  EXPECT_TRUE(ui.messages.empty());
}

TEST_F(StorageWindow, AFailedSaveLeavesTheCaptionMarked) {
  TempDir dir;
  // The map lacks a SIDE section, so saving into it fails with "Invalid PUD file" and leaves its
  // bytes as they were.
  const Bytes noSide = Concat({Section("TYPE", 16, 1), Section("UNIT", 16, 2)});
  WriteBytes(dir.File("noside.pud"), noSide);
  Click(Box(2));
  ASSERT_EQ(form->windowTitle(), "Vossik v1.2 beta - modified");
  ui.fileAnswers = {dir.File("noside.pud")};
  Pick("SaveAs1");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].text, "An error occured: Invalid PUD file.");
  EXPECT_EQ(form->windowTitle(), "Vossik v1.2 beta - modified");
  EXPECT_TRUE(form->Modified());
  EXPECT_EQ(ReadBytes(dir.File("noside.pud")), noSide);

  // A successful save of another kind clears the mark kept by the failed one.
  ui.fileAnswers = {dir.File("fine.vsk")};
  Pick("SaveVSKfile1");
  EXPECT_EQ(form->windowTitle(), "Vossik v1.2 beta");
}

// "vossik FILE", as a file manager starts it for a double-clicked file.
TEST_F(StorageWindow, AFileNamedOnTheCommandLineLoadsAsItsMenuCommandWould) {
  TempDir dir;
  RestrictionSet set;
  set.ResetAllSections();
  // Clearing one bit of the defaults makes the block differ from what a reset produces.
  set.SetBit(0, 2, 1u << 6, false);
  const Block block = set.ToBlock();
  Bytes game = Pattern(900, 4);
  // The saved game carries the block at byte 52 of its 900 patterned bytes.
  std::copy(block.begin(), block.end(), game.begin() + 52);
  // Each entry pairs a file with the save command whose dialog should then offer it. The
  // upper-case .VSK and mixed-case .Sav names check the kind is found regardless of case.
  const struct {
    std::string file;
    Bytes bytes;
    const char* saveCommand;
  } kinds[] = {
      {"set.VSK", Bytes(block.begin(), block.end()), "SaveVSKfile1"},
      {"map.pud", Concat({Section("TYPE", 4, 1), Section("ALOW", Bytes(block.begin(), block.end()))}), "SaveAs1"},
      {"game.Sav", game, "Savetosavedgame1"},
  };
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.file);
    WriteBytes(dir.File(kind.file), kind.bytes);
    Click(Button("BtClearAll"));
    // Clear All then unticking box 1 leaves a set unlike the block, so each load is seen to
    // replace it.
    Click(Box(1));
    form->LoadFromCommandLine({QString::fromStdString(dir.File(kind.file))});
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(program->set.ToBlock(), block);
    EXPECT_EQ(form->windowTitle(), "Vossik v1.2 beta");
    std::vector<std::string> rows;
    for (int row = 0; row < program->summaryWindow->RowList->count(); ++row) rows.push_back(Row(row).toStdString());
    EXPECT_EQ(rows, SummaryText(program->set)) << "the summary, as vossik-cli show prints it";
    ui.fileAnswers = {std::nullopt};
    // With a cancelled dialog, only the offered file name is left to check.
    Pick(kind.saveCommand);
    EXPECT_EQ(ui.dialogsShown.back().fileName, dir.File(kind.file)) << "its save dialog offers the file";
  }

  // A name with any other extension is refused with a message that names the file and the three
  // kinds.
  form->LoadFromCommandLine({QString::fromStdString(dir.File("notes.txt"))});
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "Error");
  EXPECT_EQ(ui.messages[0].text.toStdString(),
            "An error occured: " + dir.File("notes.txt") +
                " is not a file Vossik opens: it opens a restriction set (.vsk), a map (.pud) or a saved game (.sav).");
  // Two arguments are refused together, and the message gives their count.
  form->LoadFromCommandLine({"a.vsk", "b.vsk"});
  ASSERT_EQ(ui.messages.size(), 2u);
  EXPECT_EQ(ui.messages[1].text, "An error occured: Vossik opens one file at a time, a restriction set (.vsk), a map "
                                 "(.pud) or a saved game (.sav); it was given 2.");
  // Both refusals leave the set from the last successful load.
  EXPECT_EQ(program->set.ToBlock(), block) << "nothing loaded";
}

// Every dialog's "All files (*.*)" must list a map or game named without a dot.
TEST(FileDialogFilters, ListEveryFileUnderAllFilesAndKeepTheirCaptions) {
  TempDir dir;
  // A name without a dot, which a "*.*" pattern taken literally would miss.
  WriteBytes(dir.File("campaign-1"), Bytes(10));
  WriteBytes(dir.File("second.pud"), Bytes(10));
  const commands::FileDialogs dialogs;
  QFileDialog dialog(nullptr, "", QString::fromStdString(dir.Path()));
  // The non-native dialog is built from Qt's own widgets, which the lookups below find by object
  // name.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  ui::SetNameFilters(dialog, dialogs.mapOpenDialog.filter);
  EXPECT_EQ(dialog.nameFilters().size(), 2);
  dialog.show();
  auto* combo = dialog.findChild<QComboBox*>("fileTypeCombo");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->itemText(0), "WarCraft 2 custom scenarios (*.pud)");
  EXPECT_EQ(combo->itemText(1), "All files (*.*)");
  auto* list = dialog.findChild<QListView*>("listView");
  ASSERT_NE(list, nullptr);
  // Rows are read from the view, skipping hidden ones, and are sorted and joined with spaces to
  // give one comparable string.
  auto shown = [&] {
    QStringList names;
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
      const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
      if (!list->isRowHidden(row)) names << index.data().toString();
    }
    names.sort();
    return names.join(' ');
  };
  // The file model fills in asynchronously, so the check polls for up to 2000 ms.
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == "second.pud"; }, 2000)) << shown().toStdString();
  // Switching to the second filter, All files, must add the dotless file.
  dialog.selectNameFilter(dialog.nameFilters()[1]);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == "campaign-1 second.pud"; }, 2000)) << shown().toStdString();
}

}  // namespace
}  // namespace vossik::test
