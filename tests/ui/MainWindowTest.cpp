/*
 * Checks how the main window starts, displays and edits the restriction set. The five windows a
 * Program creates must start hidden, and the first showing resets the set. Tabs and the player
 * list must stay in step with their menus and key shortcuts. Box clicks edit single bits and mark
 * the caption, while bulk buttons edit whole sections and never mark it. Hints, menus, the summary
 * and about windows, the modal saved-game editor, quitting without a question, and the layout at
 * two window heights are checked too. Most tests use the ProgramTest fixture, whose ChoosePlayer
 * takes a zero-based index. Each summary row has one column per player, with "x" for a set bit.
 */
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <numeric>

#include "commands/CommandTable.h"
#include "core/Summary.h"
#include "ui/ProgramFixture.h"

namespace vossik::test {
namespace {

// The caption with no unsaved edits.
const char* const kCaption = "Vossik v1.2 beta";
// The caption once a box edit is unsaved.
const char* const kModified = "Vossik v1.2 beta - modified";

// Collects the numbers of boxes CheckBox1 to CheckBox32, found by object name, that are visible.
// Boxes past the current section's length drop out.
std::vector<int> VisibleBoxes(ui::MainWindow* form) {
  std::vector<int> visible;
  for (int n = 1; n <= 32; ++n)
    if (form->findChild<QCheckBox*>(QString("CheckBox%1").arg(n))->isVisible()) visible.push_back(n);
  return visible;
}

using MainWindow = ProgramTest;

// The Program is built but never shown. Before any showing, the title is bare, no player is
// chosen, and every section holds zeros.
TEST(StartUp, CreatesFiveWindowsInOrderAllHiddenButTheMain) {
  ScriptedUi ui;
  ui::Program program(ui);
  ASSERT_EQ(program.creationOrder.size(), 5u);
  EXPECT_EQ(program.creationOrder[0], program.mainWindow.get());
  EXPECT_EQ(program.creationOrder[1], program.aboutBox);
  EXPECT_EQ(program.creationOrder[2], program.savedGameEditor);
  EXPECT_EQ(program.creationOrder[3], program.summaryWindow);
  EXPECT_EQ(program.creationOrder[4], program.objectiveBrowser);
  for (QWidget* w : program.creationOrder) EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(program.mainWindow->windowTitle(), "Vossik");
  // -1 means no player chosen; the first showing sets player 1.
  EXPECT_EQ(program.mainWindow->CurrentPlayer(), -1);
  EXPECT_TRUE(program.mainWindow->findChild<QAction*>("P1")->isChecked());
  EXPECT_FALSE(program.mainWindow->findChild<QAction*>("AllowedUnitsBuildings1")->isChecked());
  for (int s = 0; s < kSectionCount; ++s)
    for (Word w : program.set.SectionArray(s)) EXPECT_EQ(w, 0u);
  EXPECT_EQ(QApplication::applicationName(), "Vossik");
}

// The first showing resets the set to its defaults and selects player 1 and the first section.
// This does not count as an edit.
TEST_F(MainWindow, FirstShowingResetsSelectsAndShowsTheFirstTab) {
  EXPECT_EQ(form->windowTitle(), kCaption);
  EXPECT_FALSE(form->Modified());
  EXPECT_EQ(form->CurrentSection(), 0);
  EXPECT_EQ(form->PlayerCombo->currentText(), "1 (Red)");
  EXPECT_EQ(form->LbPlayer->text(), "Player 1 (Red)");
  std::vector<int> all31(31);
  std::iota(all31.begin(), all31.end(), 1);
  // The first section shows boxes 1 to 31; box 32 stays hidden.
  EXPECT_EQ(VisibleBoxes(form), all31);
  for (int n = 1; n <= 31; ++n) EXPECT_TRUE(Box(n)->isChecked()) << n;
  EXPECT_EQ(Box(1)->text(), "Footman");
  EXPECT_EQ(Box(14)->text(), "?");
  EXPECT_EQ(Box(32)->text(), "-");
  EXPECT_FALSE(form->LbOnlySG->isVisible());
  EXPECT_TRUE(Checked("AllowedUnitsBuildings1"));
  EXPECT_TRUE(Checked("P1"));
  EXPECT_EQ(Row(2), "Footman                 : x x x x x x x x");
  // Row 84, a spell-in-process row, is empty because that section's defaults are zero.
  EXPECT_EQ(Row(84), "H - Holy Vision         :                ");
}

// Box n is tagged with bit 1 << (n - 1): box 9 carries 256, and box 32 carries the top bit, read
// back as the most negative int. That value is written as -2147483647 - 1 because 2147483648 does
// not fit in an int literal.
TEST_F(MainWindow, CheckBoxesCarryTheirBitAsTagAndAreFoundByName) {
  EXPECT_EQ(Box(1)->property("Tag").toInt(), 1);
  EXPECT_EQ(Box(9)->property("Tag").toInt(), 256);
  EXPECT_EQ(Box(32)->property("Tag").toInt(), -2147483647 - 1);
}

// Tab 2 shows 21 boxes. The default word 0x00004020 sets bits 5 and 14, so only boxes 6 and 15 are
// ticked.
TEST_F(MainWindow, TabsShowTheirNamesAndTheSavedGameNote) {
  ChooseTab(2);  // "Spells learned"
  EXPECT_EQ(form->CurrentSection(), 2);
  EXPECT_EQ(VisibleBoxes(form).size(), 21u);
  std::vector<int> ticked;
  for (int n = 1; n <= 21; ++n)
    if (Box(n)->isChecked()) ticked.push_back(n);
  EXPECT_EQ(ticked, (std::vector<int>{6, 15}));
  EXPECT_EQ(Box(6)->text(), "H - Fireball ");
  EXPECT_TRUE(Checked("Spellstostartwith1"));
  EXPECT_FALSE(form->LbOnlySG->isVisible());

  ChooseTab(4);
  // Tabs 4 and 5 hold in-process sections, which show the saved-games note.
  EXPECT_TRUE(form->LbOnlySG->isVisible());
  EXPECT_EQ(form->LbOnlySG->text(), "Only useful for saved games!");
  ChooseTab(5);
  EXPECT_TRUE(form->LbOnlySG->isVisible());
  EXPECT_EQ(VisibleBoxes(form).size(), 20u);
  EXPECT_EQ(Box(17)->text(), "Elven Ranger training");
  ChooseTab(3);
  EXPECT_FALSE(form->LbOnlySG->isVisible());
  EXPECT_EQ(form->windowTitle(), kCaption) << "switching tabs is no edit";
}

TEST_F(MainWindow, UntickingABoxEditsOneBitAndMarksTheCaption) {
  // Index 2 is player 3, whose label reads Green.
  ChoosePlayer(2);
  EXPECT_EQ(form->LbPlayer->text(), "Player 3 (Green)");
  Click(Box(1));
  EXPECT_FALSE(Box(1)->isChecked());
  // Unticking box 1 clears bit 0 of word 2 only: 0xFFFFFFFF becomes 0xFFFFFFFE, and player 2's
  // word 1 is untouched.
  EXPECT_EQ(program->set.Array(ArrayId::AllowedUnits)[2], 0xFFFFFFFEu);
  EXPECT_EQ(program->set.Array(ArrayId::AllowedUnits)[1], 0xFFFFFFFFu);
  EXPECT_EQ(Row(2), "Footman                 : x x   x x x x x");
  EXPECT_EQ(form->windowTitle(), kModified);
  EXPECT_TRUE(form->Modified());
  // Ticking the box again restores the word, but the caption keeps its mark.
  Click(Box(1));
  EXPECT_EQ(program->set.Array(ArrayId::AllowedUnits)[2], 0xFFFFFFFFu);
  EXPECT_EQ(form->windowTitle(), kModified);

  Click(Box(14));  // "?" is edited like any other bit
  // Box 14 maps to bit 13, so only that bit is cleared.
  EXPECT_EQ(program->set.Array(ArrayId::AllowedUnits)[2], 0xFFFFFFFFu & ~(1u << 13));
}

TEST_F(MainWindow, RedisplayNeverWritesIntoTheSet) {
  // Player 1 now differs from player 2, so showing player 2's boxes after player 1's must not
  // write either word back.
  Click(Box(3));  // player 1 now differs from player 2
  const Block before = program->set.ToBlock();
  const QString row = Row(4);
  // Every pairing of these players and tabs forces a redisplay of the boxes.
  for (int p : {1, 0, 5})
    for (int tab : {1, 0, 4, 2}) {
      ChoosePlayer(p);
      ChooseTab(tab);
    }
  EXPECT_EQ(program->set.ToBlock(), before);
  EXPECT_EQ(Row(4), row);
  EXPECT_EQ(form->windowTitle(), kModified);
  Click(Box(3));
  // A click after all those redisplays still reaches the set, so the boxes were not left
  // disconnected.
  EXPECT_NE(program->set.ToBlock(), before) << "the boxes take clicks again after every redisplay";
}

TEST_F(MainWindow, TabsSectionMenuPlayerListAndPlayerMenuStayInStep) {
  // The key 5 picks player 5, at index 4, in the list, the player menu and the label alike.
  QTest::keyClick(form, Qt::Key_5);
  EXPECT_EQ(form->PlayerCombo->currentText(), "5 (Orange)");
  EXPECT_TRUE(Checked("P5"));
  EXPECT_FALSE(Checked("P1"));
  EXPECT_EQ(form->LbPlayer->text(), "Player 5 (Orange)");

  // Picking a section from the menu switches the tab to section 5, with its 20 boxes.
  Pick("UpgradesinProcess1");
  EXPECT_EQ(form->CurrentSection(), 5);
  EXPECT_EQ(VisibleBoxes(form).size(), 20u);
  EXPECT_EQ(Box(1)->text(), "1st Arrow upgrade");
  EXPECT_TRUE(Checked("UpgradesinProcess1"));

  ChoosePlayer(1);
  EXPECT_TRUE(Checked("P2"));
  EXPECT_FALSE(Checked("P5"));
  ChooseTab(1);
  EXPECT_TRUE(Checked("AllowedSpells1"));
  EXPECT_FALSE(Checked("UpgradesinProcess1"));

  Pick("P8");
  EXPECT_EQ(form->PlayerCombo->currentIndex(), 7);
  EXPECT_EQ(form->LbPlayer->text(), "Player 8 (Yellow)");
  QTest::keyClick(form, Qt::Key_1);
  EXPECT_EQ(form->PlayerCombo->currentIndex(), 0);
  // No player 9 exists, so the choice stays at index 0.
  QTest::keyClick(form, Qt::Key_9);  // no player 9
  EXPECT_EQ(form->PlayerCombo->currentIndex(), 0);
  // None of these switches counts as an edit.
  EXPECT_EQ(form->windowTitle(), kCaption);
}

TEST_F(MainWindow, BulkButtonsEditEverySlotAndNeverMarkTheCaption) {
  Click(Button("BtClearAll"));
  for (int s = 0; s < kSectionCount; ++s)
    for (Word w : program->set.SectionArray(s)) EXPECT_EQ(w, 0u);
  for (int n = 1; n <= 31; ++n) EXPECT_FALSE(Box(n)->isChecked());
  EXPECT_EQ(Row(2), "Footman                 :                ");

  ChooseTab(2);
  // Set This fills only the current section, LearnedSpells. AllowedSpells keeps the zeros from
  // Clear All.
  Click(Button("BtSetThis"));
  for (Word w : program->set.Array(ArrayId::LearnedSpells)) EXPECT_EQ(w, 0xFFFFFFFFu);
  EXPECT_EQ(program->set.Array(ArrayId::AllowedSpells)[0], 0u);
  // Rows 60 and 36 are the Holy Vision rows of two sections: the one just set, and the one still
  // cleared.
  EXPECT_EQ(Row(60), "H - Holy Vision         : x x x x x x x x");
  EXPECT_EQ(Row(36), "H - Holy Vision         :                ");

  Click(Button("BtResetThis"));
  // Reset This gives back the section's default word, 0x00004020, in every slot.
  for (Word w : program->set.Array(ArrayId::LearnedSpells)) EXPECT_EQ(w, 0x00004020u);
  EXPECT_TRUE(Box(6)->isChecked());
  EXPECT_FALSE(Box(1)->isChecked());

  Click(Button("BtSetAll"));
  for (int s = 0; s < kSectionCount; ++s)
    for (Word w : program->set.SectionArray(s)) EXPECT_EQ(w, 0xFFFFFFFFu);
  // Set All ticks every column of every summary row in the table.
  for (const SummaryRows& rows : SummaryRowTable)
    for (int row = rows.firstRow; row < rows.firstRow + rows.count; ++row)
      EXPECT_TRUE(Row(row).endsWith(" x x x x x x x x")) << row;

  Click(Button("BtClearThis"));
  // Clear This on tab 2 clears LearnedSpells, including word 12, a slot past the eight players.
  EXPECT_EQ(program->set.Array(ArrayId::LearnedSpells)[12], 0u);
  Click(Button("BtResetAll"));
  RestrictionSet defaults;
  defaults.ResetAllSections();
  EXPECT_TRUE(program->set == defaults);
  // Bulk buttons never mark the caption, even after six changes.
  EXPECT_EQ(form->windowTitle(), kCaption);
}

TEST_F(MainWindow, DuplicateCopiesTheCurrentPlayersWordToAllSixteenSlots) {
  ChoosePlayer(1);
  // Unticking box 2 clears bit 1 of player 2's word: 0xFFFFFFFD.
  Click(Box(2));  // player 2 loses "Peasant"
  Click(Button("BtDupThis"));
  // Dup This copies that word into all sixteen slots of the section.
  for (Word w : program->set.Array(ArrayId::AllowedUnits)) EXPECT_EQ(w, 0xFFFFFFFDu);
  EXPECT_FALSE(Box(2)->isChecked());
  ChoosePlayer(6);
  // Player 7 now shows the copied word too.
  EXPECT_FALSE(Box(2)->isChecked());
  EXPECT_EQ(Row(3), "Peasant                 :                ");

  ChooseTab(4);
  // Tab 4 is SpellsInProcess. Player 7 gets bit 0 there, so its word becomes 1.
  Click(Box(1));  // player 7 researches "H - Holy Vision"
  Click(Button("BtDupAll"));
  // Dup All copies every section. LearnedSpells held the same default in every slot, so it keeps
  // 0x00004020.
  for (Word w : program->set.Array(ArrayId::SpellsInProcess)) EXPECT_EQ(w, 1u);
  for (Word w : program->set.Array(ArrayId::LearnedSpells)) EXPECT_EQ(w, 0x00004020u);
  EXPECT_EQ(Row(84), "H - Holy Vision         : x x x x x x x x");
}

TEST_F(MainWindow, ButtonsCarryTheirHints) {
  int bulkButtons = 0;
  // Walks the command table and checks each bulk command's button. There must be eight such
  // buttons in all.
  for (const commands::Command& command : commands::CommandTable) {
    if (command.kind != commands::CommandKind::Bulk) continue;
    ++bulkButtons;
    EXPECT_EQ(Button(command.name)->property("Hint").toString(), command.hint);
    // A hint's carriage returns become line breaks in the tooltip.
    EXPECT_EQ(Button(command.name)->toolTip(), QString(command.hint).replace('\r', '\n'));
  }
  EXPECT_EQ(bulkButtons, 8);
  EXPECT_EQ(Button("BtDupAll")->toolTip(),
            "Set the other player's values to\nthe same as the current player's.\n(For all sections)");
  EXPECT_TRUE(form->ShowSummaryButton->toolTip().isEmpty());
}

TEST_F(MainWindow, MenusHoldEveryItemWithItsCaptionAndShortcut) {
  auto captions = [&](const char* menuName) {
    QStringList out;
    // Separators are listed as "-" so menu layout can be compared as a list of strings.
    for (QAction* a : form->findChild<QMenu*>(menuName)->actions()) out << (a->isSeparator() ? "-" : a->text());
    return out;
  };
  EXPECT_EQ(captions("File1"), (QStringList{"&Load", "&Save", "-", "Open &Recent", "E&xit"}));
  EXPECT_EQ(captions("Edit1"), (QStringList{"&Undo", "&Redo"}));
  EXPECT_EQ(captions("Load1"),
            (QStringList{"&Open .VSK file...", "-", "Load from &PUD...", "Load from saved &game..."}));
  EXPECT_EQ(captions("Save1"), (QStringList{"&Save .VSK file...", "-", "Save to &PUD...", "Save to saved &game...",
                                            "-", "&Remove restrictions from PUD.."}));
  EXPECT_EQ(captions("Section1"),
            (QStringList{"Allowed &Units/Buildings", "Allowed &Spells", "S&pells learned", "Allowed Up&grades",
                         "Spe&lls in Process", "Upg&rades in Process"}));
  EXPECT_EQ(captions("Player1"), (QStringList{"&1 (Red)", "&2 (Blue)", "&3 (Green)", "&4 (Violet)",
                                              "&5 (Orange)", "&6 (Black)", "&7 (White)", "&8 (Yellow)"}));
  EXPECT_EQ(captions("Extras1"), (QStringList{"&Edit a saved game..."}));
  QStringList top;
  for (QAction* a : form->menuBar()->actions()) top << a->text();
  EXPECT_EQ(top, (QStringList{"&File", "E&dit", "&Section", "&Player", "&Extras", "&About"}));
  EXPECT_EQ(form->findChild<QAction*>("Undo1")->shortcut(), QKeySequence("Ctrl+Z"));
  EXPECT_EQ(form->findChild<QAction*>("Redo1")->shortcut(), QKeySequence("Ctrl+Shift+Z"));
  EXPECT_EQ(form->findChild<QAction*>("OpenVSKfile1")->shortcut(), QKeySequence("Ctrl+O"));
  EXPECT_EQ(form->findChild<QAction*>("SaveVSKfile1")->shortcut(), QKeySequence("Ctrl+S"));
  EXPECT_EQ(form->findChild<QAction*>("P3")->shortcut(), QKeySequence("3"));
  // Player items are tagged with their zero-based index, so P8 carries 7.
  EXPECT_EQ(form->findChild<QAction*>("P8")->property("Tag").toInt(), 7);
  // Section items are tagged with their section index, so SpellsinProcess carries 4.
  EXPECT_EQ(form->findChild<QAction*>("SpellsinProcess1")->property("Tag").toInt(), 4);
}

// The summary opens as a tool window beside the main window, never as a second copy, and it keeps
// updating while hidden.
TEST_F(MainWindow, ShowSummaryOpensOneToolWindowAndRaisesIt) {
  QWidget* summary = program->summaryWindow;
  Click(form->ShowSummaryButton);
  EXPECT_TRUE(summary->isVisible());
  EXPECT_EQ(summary->windowTitle(), "Summary");
  EXPECT_TRUE(summary->windowFlags() & Qt::Tool);
  Click(form->ShowSummaryButton);
  EXPECT_TRUE(summary->isVisible());
  // Clicking the button again raises the same window; no second summary appears.
  EXPECT_EQ(QApplication::topLevelWidgets().count(summary), 1);
  summary->close();
  EXPECT_FALSE(summary->isVisible());
  Click(Button("BtClearAll"));  // updates go on while it is hidden
  EXPECT_EQ(Row(2), "Footman                 :                ");
  Click(form->ShowSummaryButton);
  EXPECT_TRUE(summary->isVisible());
  EXPECT_TRUE(form->isEnabled()) << "the main window stays usable beside it";
}

// Inside whileModal, Escape and close() leave the about box open. Only Button1 closes it, as
// accepted.
TEST_F(MainWindow, AboutBoxClosesOnlyThroughBack) {
  bool stillOpenAfterEscapeAndClose = false;
  QString version;
  // whileModal runs while the box is modal, so the box can be probed and then dismissed from
  // inside.
  ui.whileModal = [&](QDialog& about) {
    QTest::keyClick(&about, Qt::Key_Escape);
    about.close();
    stillOpenAfterEscapeAndClose = about.isVisible();
    version = about.findChild<QLabel*>("Label2")->text();
    QTest::mouseClick(about.findChild<QPushButton*>("Button1"), Qt::LeftButton);
  };
  Pick("About1");
  ASSERT_EQ(ui.modalsShown.size(), 1u);
  QDialog* about = ui.modalsShown[0];
  EXPECT_EQ(about, program->aboutBox);
  EXPECT_TRUE(stillOpenAfterEscapeAndClose);
  EXPECT_EQ(about->result(), QDialog::Accepted);
  EXPECT_EQ(about->windowTitle(), "About...");
  EXPECT_EQ(version, "V 1.2 Beta");
  EXPECT_FALSE(about->windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(MainWindow, EditASavedGameOpensTheEditorModallyAndLeavesTheSet) {
  const Block before = program->set.ToBlock();
  // The load dialog is cancelled, so the editor opens without a game.
  ui.fileAnswers = {std::nullopt};
  Pick("Editasavedgame1");
  ASSERT_EQ(ui.modalsShown.size(), 1u);
  EXPECT_EQ(ui.modalsShown[0], program->savedGameEditor);
  // Opening the editor leaves the main window's set as it was.
  EXPECT_EQ(program->set.ToBlock(), before);
}

TEST_F(MainWindow, ExitAndClosingEndTheProgramWithoutAQuestion) {
  Click(Box(1));
  ASSERT_EQ(form->windowTitle(), kModified);
  // singleShot with 0 ms queues the trigger so it runs inside the event loop that exec starts.
  // exec returning 0 shows that the exit ended the loop.
  QTimer::singleShot(0, [&] { form->findChild<QAction*>("Exit1")->trigger(); });
  EXPECT_EQ(QApplication::exec(), 0);
  // Closing the window ends a second event loop the same way, with no question despite the unsaved
  // edit.
  QTimer::singleShot(0, [&] { form->close(); });
  EXPECT_EQ(QApplication::exec(), 0);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(ui.dialogsShown.empty());
}

TEST_F(MainWindow, TheCheckBoxColumnFollowsTheWindowsHeightSoItsEndStaysInReach) {
  // The design's gap between the bottom of the tab page and the bottom of the scroll box. The
  // resized layouts must keep it.
  const int designedGap = form->SectionTabs->height() - form->CbScrollBox->geometry().bottom();
  for (const QSize size : {form->minimumSize(), QSize(1500, 1100)}) {
    SCOPED_TRACE(size.height());
    form->resize(size);
    QApplication::processEvents();
    EXPECT_EQ(form->size(), size);
    EXPECT_EQ(form->SectionTabs->height() - form->CbScrollBox->geometry().bottom(), designedGap);
    QScrollBar* scroll = form->CbScrollBox->verticalScrollBar();
    // At 1100 pixels the whole column fits; any shorter window shows the scroll bar.
    EXPECT_EQ(scroll->isVisible(), size.height() < 1100);
    // Every control beside the column is whole on the page.
    for (QWidget* w : {Button("BtSetAll"), Button("BtDupAll")})
      EXPECT_TRUE(form->SectionTabs->rect().contains(w->geometry())) << w->objectName().toStdString();
    // The last box can be scrolled to and clicked.
    scroll->setValue(scroll->maximum());
    QCheckBox* last = Box(32);
    // Steps back from box 32 to the last box visible within the form; on the first tab that is box
    // 31.
    for (int n = 32; !last->isVisibleTo(form); --n) last = Box(n - 1);
    // The box's bottom-left pixel is mapped into the viewport. Finding it inside the viewport
    // after full scrolling shows the box can be reached.
    const QPoint corner = last->mapTo(form->CbScrollBox->viewport(), QPoint(0, last->height() - 1));
    EXPECT_TRUE(form->CbScrollBox->viewport()->rect().contains(corner));
  }
}

}  // namespace
}  // namespace vossik::test
