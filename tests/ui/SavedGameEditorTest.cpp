/*
 * Exercises the saved-game editor inside the whole program, as a user would drive it. Game builds
 * a full-size image of random bytes with chosen header fields, and the fixture writes it into a
 * TempDir. Scripted answers stand in for file dialogs, taken from ui.fileAnswers in order, and
 * whileModal stands in for modal dialogs. Each answer has to be queued before the click or show
 * that opens its dialog. Results are read back from the widgets, from the editor's in-memory
 * Image(), and from the file bytes on disk. The last test makes each file call of a save fail in
 * turn and checks that the game on disk is never left half-written.
 */
#include "ui/SavedGameEditor.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <algorithm>

#include "storage/FaultInjection.h"
#include "storage/SafeWrite.h"
#include "storage/TestFiles.h"
#include "ui/ObjectiveBrowser.h"
#include "ui/ProgramFixture.h"

namespace vossik::test {
namespace {

using savedgame::SavedGameSize;
using savedgame::Triple;

// A saved game of random bytes with the given header fields.
struct Game {
  // Victory, era, song and map number each go into the image as a 16-bit little-endian word.
  Triple victory{0x0100, 0, 0};
  std::uint16_t era = 0, song = 3, mapNo = 12;
  bool fog = false, custom = false;
  std::string title = "Test";
  // Seeds Pattern, so two Games with different seeds differ in every byte the header fields do not
  // set.
  unsigned seed = 1;

  Bytes ToBytes() const {
    // Starts from random bytes so a save that skips or zeroes any byte it did not edit shows up as
    // a mismatch.
    Bytes b = Pattern(SavedGameSize, seed);
    // Little-endian: 0x1003 is stored as 0x03 at `at` and 0x10 at `at + 1`.
    auto word = [&](std::size_t at, std::uint16_t v) {
      b[at] = static_cast<std::uint8_t>(v);
      b[at + 1] = static_cast<std::uint8_t>(v >> 8);
    };
    // The 32-byte title field is zeroed first, so bytes left after a short title are 0 past the
    // terminator.
    std::fill_n(b.begin(), 32, 0);
    std::copy(title.begin(), title.end(), b.begin());
    // A 32-character title fills the field and gets no 0x1A terminator; the tabbing and
    // title-length tests depend on that case.
    if (title.size() < 32) b[title.size()] = 0x1A;
    word(48, mapNo);
    word(772, era);
    word(774, song);
    word(776, victory.condition);
    word(778, victory.rescue);
    word(780, victory.region);
    b[852] = fog ? 1 : 0;
    b[861] = custom ? 7 : 0;  // any non-zero value is on
    return b;
  }
};

// Runs the full ProgramTest startup; ed points at the program's own editor and is not owned here.
class Editor : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    ed = program->savedGameEditor;
  }

  // Defaults to "game.sav", so tests that write twice without a name overwrite the same file.
  std::string Write(const Game& game, const char* name = "game.sav") {
    const std::string path = dir.File(name);
    WriteBytes(path, game.ToBytes());
    return path;
  }

  // Shows the editor, which asks at once for a file; answers with `answer`.
  void Open(std::optional<std::string> answer) {
    // Queued before show because showing the editor opens the load dialog at once; nullopt stands
    // for a cancelled dialog.
    ui.fileAnswers.push_back(std::move(answer));
    ed->show();
    ed->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(ed));
    // Lets the load triggered by showing finish before the test reads any widget.
    QApplication::processEvents();
  }

  void Load(const std::string& path) {
    // Queued before the click for the same reason: the Load button opens its dialog straight away.
    ui.fileAnswers.push_back(path);
    Click(ed->BtLoad);
  }

  std::string SaveAs(const char* name) {
    const std::string path = dir.File(name);
    ui.fileAnswers.push_back(path);
    Click(ed->BtSave);
    return path;
  }

  // Replaces the box's text by typing, as a user does.
  void Type(QLineEdit* box, const QString& text) {
    box->setFocus(Qt::MouseFocusReason);
    // Ctrl+A selects the whole text, so the typed text replaces it instead of being appended.
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, text);
  }

  void Leave(QWidget* box) {
    // Tab moves the focus out, which the tests treat as committing the box's value into the image.
    QTest::keyClick(box, Qt::Key_Tab);
    QApplication::processEvents();
  }

  void TypeSong(const QString& song) {
    Type(ed->EdSong, song);
    Leave(ed->EdSong);
  }

  // Chooses an item of a drop-down list with the keyboard.
  void Choose(QComboBox* combo, int index) {
    combo->setFocus(Qt::MouseFocusReason);
    // Home goes to item 0 first, so index is absolute: Choose(combo, 29) is Home plus 29 Down
    // presses.
    QTest::keyClick(combo, Qt::Key_Home);
    for (int i = 0; i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
  }

  // A mnemonic presses its button and lets it go a moment later, as a click would.
  void PressAltS() {
    // Sent to whatever widget holds the focus, so the mnemonic is reached from inside a box that
    // has not committed yet.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
    QTest::qWait(250);
  }

  // Reads the editor's in-memory image, not the file, so it shows what a later save would write.
  Triple Victory() const { return ed->Image().Victory(); }
  // Returns an empty string when nothing was shown, so the comparisons never index an empty
  // vector.
  QString LastMessage() const { return ui.messages.empty() ? QString() : ui.messages.back().text; }

  TempDir dir;
  ui::SavedGameEditor* ed = nullptr;
};

TEST_F(Editor, CancelledFirstLoadWarnsAndShowsTheStartValues) {
  Open(std::nullopt);
  ASSERT_EQ(ui.dialogsShown.size(), 1u);
  EXPECT_EQ(ui.dialogsShown[0].title, "Select saved game to load");
  EXPECT_EQ(ui.dialogsShown[0].filter, "WarCraft2 saved games (*.sav)|*.sav|All files (*.*)|*.*");
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].icon, ui::MessageIcon::Warning);
  EXPECT_EQ(ui.messages[0].caption, "Warning");
  EXPECT_EQ(ui.messages[0].text, "No save file loaded. The editor may behave strangely.");
  EXPECT_FALSE(ed->BtSave->isEnabled());
  EXPECT_EQ(ed->windowTitle(), "Edit saved game");
  EXPECT_EQ(ed->EdTitle->text(), "");
  // Before any load the word boxes show the start value zero-padded as "000"; after a load they
  // show plain decimal, such as "12".
  EXPECT_EQ(ed->EdMapNo->text(), "000");
  EXPECT_EQ(ed->EdSong->text(), "000");
  EXPECT_EQ(ed->EdNumBuiltin->text(), "0");
  EXPECT_EQ(ed->EdNumRescue->text(), "0");
  EXPECT_EQ(ed->EdVicCondition->text(), "$0100");
  EXPECT_EQ(ed->EdVicRescue->text(), "$0000");
  EXPECT_EQ(ed->EdVicRegion->text(), "$0000");
  EXPECT_TRUE(ed->RbDestroyAll->isChecked());
  EXPECT_TRUE(ed->RbRescueUnits->isChecked());
  EXPECT_EQ(ed->ComboLevels->currentIndex(), 0);
  EXPECT_EQ(ed->ComboLevels->count(), 53);
}

TEST_F(Editor, LevelListIsSpelledAsTheGameNamesItsLevels) {
  const QStringList items = ui::LevelItems();
  // 53 items: "(none)", 14 Human and 14 Orc levels, then 12 Human and 12 Orc expansion levels (1 +
  // 14 + 14 + 12 + 12).
  ASSERT_EQ(items.size(), 53);
  EXPECT_EQ(items[0], "  (none)");
  EXPECT_EQ(items[1], "  1 Human");
  EXPECT_EQ(items[14], " 14 Human");
  EXPECT_EQ(items[15], "  1 Orc");
  EXPECT_EQ(items[28], " 14 Orc");
  EXPECT_EQ(items[29], "X 1 Human");
  EXPECT_EQ(items[40], "X12 Human");
  EXPECT_EQ(items[41], "X 1 Orc");
  EXPECT_EQ(items[52], "X12 Orc");
}

TEST_F(Editor, LoadShowsTheGameAndSaveWritesItBackUnchanged) {
  Game game;
  game.victory = {0x0200, 0x1003, 0x0042};
  game.era = 2;
  game.song = 17;
  game.fog = true;
  game.custom = true;
  game.title = "My campaign";
  const std::string path = Write(game);
  Open(path);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_TRUE(ed->BtSave->isEnabled());
  EXPECT_EQ(ed->EdTitle->text(), "My campaign");
  EXPECT_EQ(ed->EdMapNo->text(), "12");
  EXPECT_EQ(ed->EraCombo->currentText(), "Wasteland");
  EXPECT_EQ(ed->EdSong->text(), "17");
  EXPECT_TRUE(ed->CbFog->isChecked());
  EXPECT_TRUE(ed->CbCustomGame->isChecked());
  EXPECT_TRUE(ed->RbRescue->isChecked());
  EXPECT_TRUE(ed->RbRescueNPCs->isChecked());
  EXPECT_EQ(ed->EdNumRescue->text(), "3");
  EXPECT_EQ(ed->EdVicRescue->text(), "$1003");
  EXPECT_EQ(ed->EdVicRegion->text(), "$0042");
  EXPECT_EQ(ui.dialogsShown.size(), 1u);

  // Equality with the whole random image shows the editor writes back every byte it read, not only
  // the fields it shows.
  EXPECT_EQ(ReadBytes(SaveAs("copy.sav")), game.ToBytes());
  EXPECT_EQ(ui.dialogsShown.back().title, "Save saved game as");
  EXPECT_EQ(ui.dialogsShown.back().fileName, path) << "the save dialog offers the file just loaded";
}

TEST_F(Editor, SaveLeavesAloneAGameAnotherProgramChangedSinceItWasLoadedOrSaved) {
  Game game;
  const std::string path = Write(game);
  Open(path);
  TypeSong("42");
  SaveAs("game.sav");
  // A second save to the same path is expected to succeed, because the editor's own earlier save
  // is not treated as an outside change.
  SaveAs("game.sav");  // its own save is no other program's change
  ASSERT_TRUE(ui.messages.empty()) << LastMessage().toStdString();
  EXPECT_EQ(ReadBytes(path)[774], 42);

  Game theirs;
  theirs.seed = 2;
  // Overwriting game.sav with a different seed makes the file differ from what the editor last
  // loaded or saved.
  Write(theirs);
  SaveAs("game.sav");
  EXPECT_EQ(LastMessage().toStdString(), std::string("An error occured: ") + storage::kChangedByAnotherProgram);
  EXPECT_EQ(ui.messages.back().caption, "Error");
  // The refused save must leave the other program's bytes exactly as written.
  EXPECT_EQ(ReadBytes(path), theirs.ToBytes());

  // Saved as another file, the game goes where the user says.
  EXPECT_EQ(ReadBytes(SaveAs("copy.sav"))[774], 42);
}

// A load must never write into the game, whatever the window showed before.
TEST_F(Editor, LoadingNeverChangesTheGame) {
  Game first;
  first.victory = {0x0200, 0x1002, 0};
  first.fog = true;
  first.custom = true;
  Game second;
  second.victory = {0x0100, 5, 9};  // "Destroy all" with words the window must not reset
  second.seed = 2;
  second.custom = false;
  Open(Write(first, "first.sav"));
  ASSERT_TRUE(ed->RbRescue->isChecked());
  Load(Write(second, "second.sav"));
  EXPECT_TRUE(ed->RbDestroyAll->isChecked());
  // The rescue and region words 5 and 9 survive even though Destroy all is checked.
  EXPECT_EQ(Victory(), (Triple{0x0100, 5, 9}));
  EXPECT_EQ(ed->EdNumBuiltin->text(), "5");
  EXPECT_EQ(ed->ComboLevels->currentIndex(), 0);
  EXPECT_FALSE(ed->CbFog->isChecked());
  // A byte-for-byte match shows the first game's fog, custom flag and rescue choice leaked nothing
  // into the second.
  EXPECT_EQ(ReadBytes(SaveAs("second-copy.sav")), second.ToBytes());
}

TEST_F(Editor, WrongSizeKeepsThePreviousGameAndALaterCancelKeepsItToo) {
  Game game;
  game.title = "Kept";
  Open(Write(game));
  // One byte short of SavedGameSize is enough to be refused as invalid.
  WriteBytes(dir.File("short.sav"), Bytes(SavedGameSize - 1, 0));
  Load(dir.File("short.sav"));
  ASSERT_EQ(ui.messages.size(), 1u);
  EXPECT_EQ(ui.messages[0].caption, "Error");
  EXPECT_EQ(ui.messages[0].icon, ui::MessageIcon::Error);
  EXPECT_EQ(ui.messages[0].text, "An error occured: Invalid saved game file.");
  EXPECT_EQ(ed->EdTitle->text(), "Kept");

  // Hiding and showing again makes the editor ask for a file again; cancelling that keeps the game
  // already loaded, so Save stays enabled.
  ed->hide();
  Open(std::nullopt);
  EXPECT_EQ(LastMessage(), "No save file loaded. The editor may behave strangely.");
  EXPECT_TRUE(ed->BtSave->isEnabled());
  EXPECT_EQ(ReadBytes(SaveAs("still.sav")), game.ToBytes());
}

TEST_F(Editor, UnknownEraIsShownAsNoneAndKept) {
  Game game;
  game.era = 7;
  Open(Write(game));
  // Era 7 matches no combo item, so nothing is selected (index -1), yet the word is written back
  // unchanged.
  EXPECT_EQ(ed->EraCombo->currentIndex(), -1);
  EXPECT_EQ(ReadBytes(SaveAs("copy.sav")), game.ToBytes());
  Choose(ed->EraCombo, 1);
  // Choosing item 1 writes era 1 into the image.
  EXPECT_EQ(ed->Image().Era(), 1);
}

// Moving the focus through the window must not change the game.
TEST_F(Editor, TabbingThroughEveryBoxChangesNothing) {
  Game game;
  game.victory = {0x000A, 0x1004, 0x4001};
  // A 32-character title fills the field with no terminator (see ToBytes).
  game.title = std::string(32, 'T');
  Open(Write(game));
  EXPECT_EQ(ed->EdTitle->text(), QString(32, 'T'));
  ed->EdMapNo->setFocus(Qt::MouseFocusReason);
  // 40 presses go round the 19 focus stops more than twice, so every box is entered and left.
  for (int i = 0; i < 40; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(ReadBytes(SaveAs("copy.sav")), game.ToBytes());
}

TEST_F(Editor, TitleTakes31CharactersFromTheKeyboard) {
  Open(Write(Game{}));
  // Of 40 typed characters only 31 are kept.
  Type(ed->EdTitle, QString(40, 'a'));
  EXPECT_EQ(ed->EdTitle->text(), QString(31, 'a'));
  Leave(ed->EdTitle);
  EXPECT_EQ(ed->Image().Title(), std::string(31, 'a'));
  Type(ed->EdTitle, "Caf");
  // U+00E9 has a Latin-1 byte and is accepted.
  QTest::sendKeyEvent(QTest::Click, ed->EdTitle, Qt::Key_Eacute, QString(QChar(0xE9)), Qt::NoModifier);
  // U+20AC has no single-byte form and is refused.
  QTest::sendKeyEvent(QTest::Click, ed->EdTitle, Qt::Key_unknown, QString(QChar(0x20AC)), Qt::NoModifier);
  EXPECT_EQ(ed->EdTitle->text(), QString::fromLatin1("Caf\xE9")) << "a character that is no byte is refused";
  Leave(ed->EdTitle);
  EXPECT_EQ(ed->Image().Title(), "Caf\xE9");
}

TEST_F(Editor, WordBoxesTakeDecimalOrHexAndRefuseTheRest) {
  Open(Write(Game{}));
  // A leading $ means hex: "$10" is 16.
  Type(ed->EdMapNo, "$10");
  Leave(ed->EdMapNo);
  EXPECT_EQ(ed->Image().MapNo(), 16);
  Type(ed->EdSong, "70000");
  Leave(ed->EdSong);
  // 70000 exceeds 65535, so it is refused. The song stays at the Game default of 3 and the box
  // keeps the bad text for correction.
  EXPECT_EQ(LastMessage(), "\"70000\" is not a valid word value (0-65535).");
  EXPECT_EQ(ui.messages.back().caption, "Error");
  EXPECT_EQ(ed->Image().Song(), 3);
  EXPECT_EQ(QApplication::focusWidget(), ed->EdSong) << "the focus goes back to the box";
  EXPECT_EQ(ed->EdSong->text(), "70000");
}

TEST_F(Editor, NumberBoxesSetTheRescueCount) {
  Open(Write(Game{}));
  Type(ed->EdNumBuiltin, "300");
  Leave(ed->EdNumBuiltin);
  // 300 exceeds a byte's 255.
  EXPECT_EQ(LastMessage(), "Invalid value (0-255).");
  EXPECT_EQ(QApplication::focusWidget(), ed->EdNumBuiltin);
  EXPECT_EQ(ed->EdNumBuiltin->text(), "300");
  EXPECT_EQ(Victory(), (Triple{0x0100, 0, 0}));

  Type(ed->EdNumBuiltin, "$FF");
  Leave(ed->EdNumBuiltin);
  // "$FF" is 255; the built-in count goes into the rescue word while the condition $0100 stays.
  EXPECT_EQ(Victory(), (Triple{0x0100, 255, 0})) << "the built-in box keeps the objective";
  EXPECT_TRUE(ed->RbDestroyAll->isChecked());

  Type(ed->EdNumRescue, "0");
  Leave(ed->EdNumRescue);
  // Committing the rescue count switches the condition to $0200 and selects Rescue.
  EXPECT_EQ(Victory(), (Triple{0x0200, 0, 0}));
  EXPECT_TRUE(ed->RbRescue->isChecked());
  QTest::mouseClick(ed->RbRescueNPCs, Qt::LeftButton, {}, QPoint(6, ed->RbRescueNPCs->height() / 2));
  // With NPCs chosen the rescue word becomes $1000 while the count 0 is kept.
  EXPECT_EQ(Victory(), (Triple{0x0200, 0x1000, 0}));
}

TEST_F(Editor, ChoosingALevelCopiesItsObjective) {
  Open(Write(Game{}));
  // The default triple {0x0100, 0, 0} first appears at level item 4, so that item is preselected.
  EXPECT_EQ(ed->ComboLevels->currentIndex(), 4);
  Choose(ed->ComboLevels, 29);
  EXPECT_EQ(ed->ComboLevels->currentText(), "X 1 Human");
  // Condition $0014 is 20, hence the button caption "Builtin #20 ..."; the rescue word 3 fills
  // both count boxes.
  EXPECT_EQ(Victory(), (Triple{0x0014, 0x0003, 0}));
  EXPECT_TRUE(ed->RbBuiltin->isChecked());
  EXPECT_EQ(ed->BtBuiltin->text(), "Builtin #20 ...");
  EXPECT_EQ(ed->EdNumBuiltin->text(), "3");
  EXPECT_EQ(ed->EdNumRescue->text(), "3");
  EXPECT_EQ(ed->EdVicCondition->text(), "$0014");
  EXPECT_EQ(ed->EdVicRescue->text(), "$0003");
  EXPECT_EQ(ed->EdVicRegion->text(), "$0000");
  Choose(ed->ComboLevels, 0);
  // Item 0, "(none)", leaves the current triple in place.
  EXPECT_EQ(Victory(), (Triple{0x0014, 0x0003, 0})) << "item 0 changes nothing";
}

TEST_F(Editor, HexBoxesSetWordsAndKeepTheRadioSelection) {
  Open(Write(Game{}));
  Choose(ed->ComboLevels, 24);
  Type(ed->EdVicCondition, "$0004");
  Leave(ed->EdVicCondition);
  EXPECT_EQ(Victory().condition, 4);
  EXPECT_TRUE(ed->RbDestroyAll->isChecked());
  // Once no level matches the edited triple, the combo drops to "(none)" and the button goes back
  // to "Select...".
  EXPECT_EQ(ed->BtBuiltin->text(), "Select...");
  EXPECT_EQ(ed->ComboLevels->currentIndex(), 0);

  Type(ed->EdVicCondition, "$0100");
  Leave(ed->EdVicCondition);
  EXPECT_EQ(ed->ComboLevels->currentIndex(), 4) << "the first level with the triple";
  Type(ed->EdVicRegion, "x");
  Leave(ed->EdVicRegion);
  EXPECT_EQ(LastMessage(), "Invalid value (0-$FFFF).");
}

TEST_F(Editor, BuiltInRadioKeepsTheLowByte) {
  Game game;
  game.victory = {0x0107, 0, 0};
  Open(Write(game));
  EXPECT_TRUE(ed->RbManual->isChecked());
  QTest::mouseClick(ed->RbBuiltin, Qt::LeftButton, {}, QPoint(6, ed->RbBuiltin->height() / 2));
  // Only the low byte of $0107 is kept, giving 7.
  EXPECT_EQ(Victory().condition, 7);
  EXPECT_TRUE(ed->RbManual->isChecked()) << "7 is no built-in objective";
  EXPECT_EQ(ed->BtBuiltin->text(), "Select...");

  Game rescue;
  rescue.victory = {0x0200, 2, 0};
  Load(Write(rescue, "rescue.sav"));
  QTest::mouseClick(ed->RbBuiltin, Qt::LeftButton, {}, QPoint(6, ed->RbBuiltin->height() / 2));
  // The low byte of $0200 is 0, so the condition becomes 0 and the button reads "Builtin #0 ...".
  EXPECT_EQ(Victory(), (Triple{0, 2, 0}));
  EXPECT_EQ(ed->BtBuiltin->text(), "Builtin #0 ...");
}

TEST_F(Editor, DestroyAllByTheUserResetsTheOtherWords) {
  Game game;
  game.victory = {0x0200, 4, 7};
  Open(Write(game));
  QTest::mouseClick(ed->RbDestroyAll, Qt::LeftButton, {}, QPoint(6, ed->RbDestroyAll->height() / 2));
  // Clicking Destroy all zeroes the rescue and region words, unlike a load of the same condition
  // in LoadingNeverChangesTheGame.
  EXPECT_EQ(Victory(), (Triple{0x0100, 0, 0}));
}

TEST_F(Editor, KeyboardSaveCommitsTheFocusedBoxFirst) {
  Open(Write(Game{}));
  Type(ed->EdSong, "12");
  ui.fileAnswers.push_back(dir.File("saved.sav"));
  PressAltS();
  Bytes expected = Game{}.ToBytes();
  // 12 fits the low byte; the high byte at 775 is already 0 from the default song 3.
  expected[774] = 12;
  EXPECT_EQ(ReadBytes(dir.File("saved.sav")), expected);

  Type(ed->EdSong, "x");
  const std::size_t dialogs = ui.dialogsShown.size();
  PressAltS();
  // A commit that fails stops the save before its dialog opens, so the queued answer is never
  // used.
  EXPECT_EQ(LastMessage(), "\"x\" is not a valid word value (0-65535).");
  EXPECT_EQ(ui.dialogsShown.size(), dialogs) << "nothing is saved";
}

TEST_F(Editor, BrowserPicksABuiltInObjective) {
  Game game;
  game.victory = {0x0200, 9, 0};
  Open(Write(game));
  int startedAt = -1;
  ui.whileModal = [&](QDialog& dialog) {
    auto& browser = static_cast<ui::ObjectiveBrowser&>(dialog);
    // Records where the browser opened, to check what the editor passed it.
    startedAt = browser.CurrentObjective;
    // 12 Next clicks from 0 reach objective 12, stored as condition $000C; the rescue word 9 is
    // kept.
    for (int i = 0; i < 12; ++i) QTest::mouseClick(browser.BtNext, Qt::LeftButton);
    QTest::mouseClick(browser.BtSelect, Qt::LeftButton);
  };
  Click(ed->BtBuiltin);
  EXPECT_EQ(startedAt, 0) << "only the low byte of $0200 is passed";
  EXPECT_EQ(Victory(), (Triple{0x000C, 9, 0}));
  EXPECT_TRUE(ed->RbBuiltin->isChecked());
  EXPECT_EQ(ed->BtBuiltin->text(), "Builtin #12 ...");

  ui.whileModal = [&](QDialog& dialog) {
    auto& browser = static_cast<ui::ObjectiveBrowser&>(dialog);
    startedAt = browser.CurrentObjective;
    QTest::mouseClick(browser.BtNext, Qt::LeftButton);
    // Escape dismisses the browser without a selection.
    QTest::keyClick(&browser, Qt::Key_Escape);
  };
  Click(ed->BtBuiltin);
  // The browser now opens at 12, the low byte of the current condition $000C.
  EXPECT_EQ(startedAt, 12);
  EXPECT_EQ(Victory(), (Triple{0x000C, 9, 0})) << "cancel changes nothing";
}

TEST_F(Editor, ExitClosesWithoutSaving) {
  const std::string path = Write(Game{});
  Open(path);
  Type(ed->EdMapNo, "99");
  Leave(ed->EdMapNo);
  Click(ed->BtExit);
  EXPECT_FALSE(ed->isVisible());
  // Exit must not write the typed map number 99 to disk.
  EXPECT_EQ(ReadBytes(path), Game{}.ToBytes());
}

// A wheel turned over a list that has no focus scrolls the page; it never edits the game.
TEST_F(Editor, TheWheelChangesAListOnlyWhileItHasTheFocus) {
  Open(Write(Game{}));
  // At minimum size the settings page overflows, so its scroll bar shows and there is something to
  // scroll.
  ed->resize(ed->minimumSize());
  QApplication::processEvents();
  QScrollBar* scroll = ed->SettingsScroll->verticalScrollBar();
  ASSERT_TRUE(scroll->isVisible());
  auto wheel = [](QComboBox* list) {
    const QPointF at(list->width() / 2.0, list->height() / 2.0);
    // A delta of -120 is one notch downward.
    QWheelEvent event(at, list->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false);
    QSpontaneKeyEvent::setSpontaneous(&event);  // as from the mouse: only such events go on to the parent
    QApplication::sendEvent(list, &event);
  };
  // Putting the focus on a button leaves neither list focused.
  ed->BtLoad->setFocus();
  for (QComboBox* list : {ed->EraCombo, ed->ComboLevels}) {
    ed->SettingsScroll->ensureWidgetVisible(list);
    const int before = scroll->value();
    wheel(list);
    EXPECT_EQ(ed->Image().Era(), 0);
    EXPECT_EQ(Victory(), (Triple{0x0100, 0, 0}));
    EXPECT_NE(scroll->value(), before) << "the page scrolls instead ";
  }
  // With the focus on the era list, one notch down moves it from era 0 to era 1.
  ed->EraCombo->setFocus(Qt::MouseFocusReason);
  wheel(ed->EraCombo);
  EXPECT_EQ(ed->Image().Era(), 1);

  // The same holds for the player list of the main window.
  Button("BtResetAll")->setFocus();
  // The main window's list keeps player 0 because the focus is on a button.
  wheel(form->PlayerCombo);
  EXPECT_EQ(form->PlayerCombo->currentIndex(), 0);
}

TEST_F(Editor, TheTitleBoxNeverGrowsPastItsLoadedLengthOr31) {
  Game game;
  game.title = std::string(32, 'L');
  Open(Write(game));
  EXPECT_EQ(ed->EdTitle->text(), QString(32, 'L'));
  ed->EdTitle->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(ed->EdTitle, Qt::Key_End);
  QTest::keyClicks(ed->EdTitle, "xyz");
  // The loaded 32-character title is already at its limit, so the extra letters are refused.
  EXPECT_EQ(ed->EdTitle->text(), QString(32, 'L'));

  Load(Write(Game{}));  // "Test": now 31 at most
  ed->EdTitle->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(ed->EdTitle, Qt::Key_End);
  QApplication::clipboard()->setText(QString(40, 'p'));
  QTest::keyClick(ed->EdTitle, Qt::Key_V, Qt::ControlModifier);
  // After "Test" only 27 of the 40 pasted characters fit (4 + 27 = 31).
  EXPECT_EQ(ed->EdTitle->text(), "Test" + QString(27, 'p')) << "a paste is cut to fit";
  QApplication::clipboard()->setText(QString::fromUtf8("\u20AC"));
  QTest::keyClick(ed->EdTitle, Qt::Key_Home);
  QTest::keyClick(ed->EdTitle, Qt::Key_Delete);
  QTest::keyClick(ed->EdTitle, Qt::Key_V, Qt::ControlModifier);
  // Delete removes the 'T'. The euro sign is refused, so the paste adds nothing and 30 characters
  // are left.
  EXPECT_EQ(ed->EdTitle->text(), "est" + QString(27, 'p')) << "no character the file cannot hold";
  Leave(ed->EdTitle);
  EXPECT_EQ(ed->Image().Title(), "est" + std::string(27, 'p'));
}

TEST_F(Editor, KeepsItsButtonsAlongTheBottomAndScrollsThePageAtAnySize) {
  Open(Write(Game{}));
  for (const QSize size : {ed->minimumSize(), QSize(1400, 1000)}) {
    ed->resize(size);
    QApplication::processEvents();
    SCOPED_TRACE(size.width());
    // The button panel is 38 pixels high and always spans the bottom edge.
    EXPECT_EQ(ed->ButtonPanel->geometry(), QRect(0, ed->height() - 38, ed->width(), 38));
    EXPECT_TRUE(ed->rect().contains(ed->BtExit->mapTo(ed, ed->BtExit->rect().bottomRight())));
    EXPECT_EQ(ed->Pages->geometry(), QRect(0, 0, ed->width(), ed->height() - 38));
    // 466 is the designed height; below it the settings page needs its scroll bar.
    EXPECT_EQ(ed->SettingsScroll->verticalScrollBar()->isVisible(), size.height() < 466);
  }
  ed->resize(438, 466);
  QApplication::processEvents();
  // At the designed 438 by 466 size the panel starts at y 428, that is 466 - 38.
  EXPECT_EQ(ed->ButtonPanel->geometry(), QRect(0, 428, 438, 38)) << "the designed place";
}

TEST_F(Editor, TabAndShiftTabWalkTheDesignedOrder) {
  Game game;
  game.victory = {0x0200, 3, 0};  // rescue
  Open(Write(game));
  ed->EdMapNo->setFocus(Qt::TabFocusReason);
  // 20 names: the last wraps back to the first, so a full cycle of 19 stops ends where it began.
  const QStringList forward = {"EdMapNo",        "EraCombo",     "EdSong",      "CbCustomGame", "CbFog",
                               "EdTitle",        "ComboLevels",  "RbRescue",    "RbRescueUnits", "EdNumRescue",
                               "RbRescueNPCs",   "EdNumBuiltin", "BtBuiltin",   "EdVicCondition", "EdVicRescue",
                               "EdVicRegion",    "BtLoad",       "BtSave",      "BtExit",       "EdMapNo"};
  auto walk = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // Starts from the focused name, then adds one name per key press, giving as many names as
    // forward has.
    QStringList walked{QApplication::focusWidget()->objectName()};
    for (int i = 1; i < forward.size(); ++i) {
      QTest::keyClick(QApplication::focusWidget(), key, modifiers);
      walked << QApplication::focusWidget()->objectName();
    }
    return walked.join(' ').toStdString();
  };
  EXPECT_EQ(walk(Qt::Key_Tab, Qt::NoModifier), forward.join(' ').toStdString());
  QStringList backward = forward;
  std::reverse(backward.begin(), backward.end());
  // Shift+Tab must visit the same stops in exact reverse, starting and ending at EdMapNo.
  EXPECT_EQ(walk(Qt::Key_Backtab, Qt::ShiftModifier), backward.join(' ').toStdString());
  EXPECT_EQ(Victory(), (Triple{0x0200, 3, 0})) << "walking changes nothing";
}

TEST_F(Editor, TheAboutBoxAndTheBrowserOpenInTheMiddleOfTheScreen) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  form->move(screen.topLeft());
  ed->move(screen.topLeft());
  ui.whileModal = [&](QDialog& window) {
    // Both windows were moved to the screen's corner first, so a centred dialog proves it centres
    // itself and does not follow its parent. The check allows 2 pixels in total.
    EXPECT_LE((window.frameGeometry().center() - screen.center()).manhattanLength(), 2) << window.objectName().toStdString();
    // Objective 0 has no previous one: the first control that can take the focus.
    if (&window == program->objectiveBrowser) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return window.focusWidget() == program->objectiveBrowser->BtNext; }, 1000));
    }
  };
  Pick("About1");
  Open(Write(Game{}));
  Click(ed->BtBuiltin);
  // One modal for the about box and one for the browser.
  EXPECT_EQ(ui.modalsShown.size(), 2u);
}

TEST_F(Editor, ATypedValueNotCommittedWhenTheEditorClosesIsDropped) {
  Open(Write(Game{}));
  // Escape and Alt+X are two ways to close the editor while EdSong still holds an uncommitted
  // value.
  for (const auto close : {+[](ui::SavedGameEditor* e) { QTest::keyClick(e->EdSong, Qt::Key_Escape); },
                           +[](ui::SavedGameEditor* e) { QTest::keyClick(e->EdSong, Qt::Key_X, Qt::AltModifier); }}) {
    Type(ed->EdSong, "77");
    close(ed);
    QTest::qWait(250);
    EXPECT_FALSE(ed->isVisible());
    // The box reverts to the loaded song 3 rather than keeping "77".
    EXPECT_EQ(ed->EdSong->text(), "3");
    Open(Write(Game{}, "other.sav"));
    // Leaving the box twice after reopening would commit any stale "77"; the song must stay 3.
    Leave(ed->EdSong);
    ed->EdSong->setFocus(Qt::MouseFocusReason);
    Leave(ed->EdSong);
    EXPECT_EQ(ed->Image().Song(), 3) << "nothing typed before is written into the next game";
  }
}

TEST_F(Editor, EveryControlHasANameForScreenReaders) {
  Open(Write(Game{}));
  for (QWidget* w : ed->findChildren<QWidget*>()) {
    if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w) && !qobject_cast<QAbstractButton*>(w)) continue;
    // Skips unnamed widgets, which the existing comment says Qt creates inside controls.
    if (w->objectName().isEmpty()) continue;  // parts Qt makes inside a control
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(face->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
  }
  EXPECT_EQ(QAccessible::queryAccessibleInterface(ed->EdNumRescue)->text(QAccessible::Name),
            "Number of units to rescue");
}

}  // namespace
}  // namespace vossik::test

namespace vossik::test {
namespace {

TEST_F(Editor, EveryFailedCallOfTheSaveLeavesTheGameAsItWasAndTheEditorUsable) {
  Game game;
  const std::string path = Write(game);
  Open(path);
  Type(ed->EdSong, "99");
  Leave(ed->EdSong);
  Bytes edited = game.ToBytes();
  edited[774] = 99;
  // 99 fits the low byte, so the high byte of the little-endian word is 0.
  edited[775] = 0;

  FaultInjector injector;
  // A first save with no fault armed sets the baseline bytes, which every faulted outcome is
  // compared against.
  ui.fileAnswers.push_back(dir.File("clean.sav"));
  Click(ed->BtSave);
  ASSERT_EQ(ReadBytes(dir.File("clean.sav")), edited);
  // Each read and write fails once, the errnos taken in turn.
  const std::vector<Fault> faults = injector.AllFaults(true);
  int changed = 0;
  for (const Fault& fault : faults) {
    SCOPED_TRACE(std::string(Name(fault.call)) + " #" + std::to_string(fault.nth));
    // Loaded afresh: a game changed since it was loaded is not saved over.
    WriteBytes(path, game.ToBytes());
    Load(path);
    TypeSong("99");
    ui.messages.clear();
    // Armed only around the click, so the reload and typing above run without faults.
    injector.Arm(fault);
    ui.fileAnswers.push_back(path);
    Click(ed->BtSave);
    injector.Disarm();
    std::vector<std::string> errors;
    for (const auto& message : ui.messages) errors.push_back(message.text.toStdString());
    const Bytes after = ReadBytes(path);
    // CheckFaultOutcome returns an empty string when the file and error messages fit the fault;
    // otherwise it returns a description.
    EXPECT_EQ(CheckFaultOutcome(fault, errors, after, game.ToBytes(), edited), "");
    // Changed behind an error box, unless the box says the new contents are in place.
    changed += !errors.empty() && after != game.ToBytes() &&
               errors[0].find(storage::kNotConfirmed) == std::string::npos;
    // A hidden file whose removal failed is all that failure may leave; it goes before the next.
    if (fault.call == Call::Unlink)
      for (const std::string& name : dir.Entries())
        if (name.front() == '.') std::filesystem::remove(Utf8Path(dir.File(name)));
    // Only the baseline copy and the game may remain after each fault; no temporary file is left.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"clean.sav", "game.sav"}));
  }
  // None of the faults may leave the file changed behind an error that does not confirm the new
  // contents.
  EXPECT_EQ(changed, 0);
  WriteBytes(path, game.ToBytes());
  Load(path);
  TypeSong("99");
  // After every fault, a normal save must still work, showing the editor stayed usable.
  SaveAs("game.sav");
  EXPECT_EQ(ReadBytes(path), edited);
  // Prints a summary of the run: how many faults were tried and how many changed the file.
  std::printf("[ fault    ] editor save: %zu injected failures, %d left the file changed\n", faults.size(), changed);
}

}  // namespace
}  // namespace vossik::test

