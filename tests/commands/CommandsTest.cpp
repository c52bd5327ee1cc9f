/*
 * Tests the window's file commands by running them against a scripted `RecordingHost`, which
 * answers each file dialog from a queue and logs every error, notice, redisplay and caption mark
 * the commands ask for. The fixture's `RestrictionSet` logs a "summary:" entry each time its
 * `Changed` callback fires, and `Log()` hands back the collected steps for comparison, then clears
 * them. Each test queues its dialog answers, runs one or more commands, and checks the logged
 * steps, the set's words, the dialogs' remembered names and the files' bytes. The later tests call
 * each format's read and write functions directly to check change detection, dry runs and stale
 * stamps.
 */
#include "commands/Commands.h"
#include "commands/CommandTable.h"
#include "storage/formats/Formats.h"
#include "storage/formats/Map.h"
#include "storage/formats/SavedGameBlock.h"
#include "storage/formats/Vsk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "storage/formats/MapWalks.h"
#include "storage/TestFiles.h"

namespace vossik::commands {
namespace {

using namespace storage;

using test::Concat;
using test::ReadBytes;
using test::Section;
using test::WriteBytes;

// Answers each dialog from a script and records every step the commands take.
class RecordingHost : public Host {
 public:
  // Each dialog takes the front answer, so a test queues exactly one answer per dialog its
  // commands open.
  std::deque<std::optional<std::string>> answers;  // a path, or nothing for Cancel
  std::vector<std::string> log;
  std::vector<std::string> titles;

  // Records the title and the name offered before the answer replaces it; a Cancel answer returns
  // false and leaves `dialog.fileName` as it was, which is how a cancelled save keeps its
  // remembered name.
  bool RunFileDialog(FileDialogSpec& dialog) override {
    titles.push_back(dialog.title);
    offered.push_back(dialog.fileName);
    auto answer = answers.front();
    answers.pop_front();
    if (!answer) return false;
    dialog.fileName = *answer;
    return true;
  }
  void ShowError(const std::string& text) override { log.push_back("error:" + text); }
  void ShowInformation(const std::string& text) override { log.push_back("info:" + text); }
  void Redisplay() override { log.push_back("redisplay"); }
  // Logged as "caption" because it clears the modified mark shown in the window's caption; a
  // failed save must never produce this entry.
  void MarkUnmodified() override { log.push_back("caption"); }

  // The name each dialog showed when it opened, so a test can check which file a command offers
  // next.
  std::vector<std::string> offered;
};

class StorageCommands : public ::testing::Test {
 protected:
  // Gives `edited` a different word in every slot: 0x10000 times (section + 1) plus the slot, so
  // section 2, slot 5 holds 0x30005, and any word put in the wrong place shows up.
  StorageCommands() {
    for (int s = 0; s < kSectionCount; ++s)
      for (int slot = 0; slot < kSlotCount; ++slot)
        edited.SetBit(s, slot, 0x10000u * static_cast<Word>(s + 1) + static_cast<Word>(slot), true);
    defaults.ResetAllSections();
    set.Changed = [this](int s) { host.log.push_back("summary:" + std::to_string(s)); };
  }

  // Gives the set other words without telling who listens to it.
  void Use(const RestrictionSet& words) {
    // `Changed` is detached while the words are loaded, so setting up a test adds nothing to the
    // host's log.
    const auto listener = std::exchange(set.Changed, nullptr);
    set.FromBlock(words.ToBlock());
    set.Changed = listener;
  }

  // Drops the entries "summary:1" through "summary:9", which are exactly nine characters long, and
  // keeps "summary:0" and "summary:-1" (ten characters), so a test checks only the first and the
  // whole-set notices. Returns the log and empties it.
  std::vector<std::string> Log() {
    std::vector<std::string> out;
    for (const auto& entry : host.log)
      if (entry.size() != 9 || entry.rfind("summary:", 0) != 0 || entry == "summary:0") out.push_back(entry);
    host.log.clear();
    return out;
  }

  test::TempDir dir;
  RecordingHost host;
  FileDialogs dialogs;
  RestrictionSet set, edited, defaults;
};

using Lines = std::vector<std::string>;

// Pins each dialog's title, filter and options: the open dialogs demand an existing file, and the
// map and saved-game save dialogs also demand one because they modify a file in place rather than
// creating it.
TEST_F(StorageCommands, DialogsHaveTheirTitlesFiltersAndOptions) {
  EXPECT_EQ(dialogs.vskOpenDialog.title, "Select a .VSK file to open");
  EXPECT_EQ(dialogs.vskOpenDialog.filter, "Vossik files (*.vsk)|*.vsk|All files (*.*)|*.*");
  EXPECT_EQ(dialogs.vskOpenDialog.defaultExt, ".vsk");
  EXPECT_TRUE(dialogs.vskOpenDialog.fileMustExist);
  EXPECT_EQ(dialogs.vskSaveDialog.title, "Save .VSK file as");
  EXPECT_EQ(dialogs.vskSaveDialog.defaultExt, "");
  EXPECT_TRUE(dialogs.vskSaveDialog.overwritePrompt);
  EXPECT_FALSE(dialogs.vskSaveDialog.fileMustExist);
  EXPECT_EQ(dialogs.mapOpenDialog.title, "Select a PUD to load restriction info from");
  EXPECT_EQ(dialogs.mapOpenDialog.filter, "WarCraft 2 custom scenarios (*.pud)|*.pud|All files (*.*)|*.*");
  EXPECT_EQ(dialogs.mapOpenDialog.defaultExt, ".pud");
  EXPECT_EQ(dialogs.mapSaveDialog.title, "Select a PUD to add restriction info to");
  EXPECT_TRUE(dialogs.mapSaveDialog.fileMustExist);
  EXPECT_FALSE(dialogs.mapSaveDialog.overwritePrompt);
  EXPECT_EQ(dialogs.savedGameOpenDialog.title, "Select saved game to load restriction info from");
  EXPECT_EQ(dialogs.savedGameOpenDialog.filter, "WarCraft2 saved games (*.sav)|*.sav|All files (*.*)|*.*");
  EXPECT_EQ(dialogs.savedGameOpenDialog.defaultExt, ".sav");
  EXPECT_EQ(dialogs.savedGameSaveDialog.title, "Select a saved game to add restriction info to");
  EXPECT_FALSE(dialogs.savedGameSaveDialog.overwritePrompt);
}

// Each command in the table that opens a file dialog gets one Cancel, then must log nothing and
// leave the set unchanged. `dialogs.*command.dialog` is a pointer to the dialog member the command
// is supposed to use.
TEST_F(StorageCommands, CancelledDialogsChangeNothing) {
  Use(edited);
  const RestrictionSet before = set;
  dialogs.vskSaveDialog.fileName = "kept.vsk";
  for (const Command& command : CommandTable) {
    if (!command.runFile) continue;
    host.answers.push_back(std::nullopt);
    command.runFile(host, dialogs, set);
    EXPECT_EQ(host.titles.back(), (dialogs.*command.dialog).title) << command.name << " asks its own dialog";
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(set == before);
  }
  // Seven commands in the table open a file dialog; a command added to or dropped from the table
  // changes this count.
  EXPECT_EQ(host.titles.size(), 7u);
  EXPECT_EQ(dialogs.vskSaveDialog.fileName, "kept.vsk");
}

// A .vsk file is exactly 384 bytes. Opening one gives the set's notice for section 0 and then for
// all sections (-1), followed by redisplay and the caption mark, and hands the path to the save
// dialog so the next save offers it.
TEST_F(StorageCommands, VskSavedAndOpenedAgainIsTheSameSet) {
  const std::string path = dir.File("set.vsk");
  Use(edited);
  host.answers = {path, path};
  SaveVskFile(host, dialogs, set);
  EXPECT_EQ(Log(), (Lines{"caption"}));
  EXPECT_EQ(ReadBytes(path).size(), 384u);

  Use(defaults);
  OpenVskFile(host, dialogs, set);
  EXPECT_TRUE(set == edited);
  EXPECT_EQ(Log(), (Lines{"summary:0", "summary:-1", "redisplay", "caption"}));
  EXPECT_EQ(dialogs.vskSaveDialog.fileName, path);
}

// Files one byte short, one byte over, and empty are all refused. The set is still reset to
// defaults first (hence "summary:0"), the window still redraws, and the save dialog keeps its
// earlier name.
TEST_F(StorageCommands, VskOfWrongSizeLeavesDefaultsAndTheSaveName) {
  dialogs.vskSaveDialog.fileName = "before.vsk";
  for (std::size_t size : {383u, 385u, 0u}) {
    WriteBytes(dir.File("bad.vsk"), Bytes(size, 0));
    Use(edited);
    host.answers = {dir.File("bad.vsk")};
    OpenVskFile(host, dialogs, set);
    EXPECT_TRUE(set == defaults);
    EXPECT_EQ(Log(), (Lines{"summary:0", "error:An error occured: Invalid .VSK file.", "redisplay", "caption"}));
    EXPECT_EQ(dialogs.vskSaveDialog.fileName, "before.vsk");
  }
  // 384 zero bytes is a valid file, and every word in every section reads back as zero.
  WriteBytes(dir.File("zero.vsk"), Bytes(384, 0));
  host.answers = {dir.File("zero.vsk")};
  OpenVskFile(host, dialogs, set);
  for (int s = 0; s < kSectionCount; ++s)
    for (Word w : set.SectionArray(s)) EXPECT_EQ(w, 0u);
}

// A failed save must not look like a successful one: the caption keeps its mark.
TEST_F(StorageCommands, FailedSaveKeepsTheMark) {
  // The folder does not exist, so the save fails with "File not found" and no "caption" entry
  // follows.
  host.answers = {dir.File("no-such-folder/set.vsk")};
  SaveVskFile(host, dialogs, set);
  EXPECT_EQ(Log(), (Lines{"error:An error occured: File not found"}));
}

TEST_F(StorageCommands, BadFilesGiveTheirMessagesAndStayAsTheyWere) {
  const std::string folder = dir.File("folder.pud");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  // What each system says when a folder is opened as a file.
#if defined(_WIN32)
  const std::string isFolder = "File access denied";
#else
  // The message comes from the platform's own error for opening a folder, so the Windows build
  // expects a different text.
  const std::string isFolder = "The name is a folder, not a file";
#endif
  // A 300-character name is longer than the per-name limit of common file systems, so the save
  // reports "Invalid filename".
  const std::string longName = dir.File(std::string(300, 'n') + ".vsk");
  const Bytes map = Concat({Section("TYPE", 16, 1), Section("SIDE", 16, 2)});
  WriteBytes(dir.File("map.pud"), map);
  struct Case {
    std::function<void()> command;
    std::string path;
    std::string message;
  };
  // "/dev/full" fails every write for lack of space, which the save must report as "Disk full" and
  // not as success.
  const Case cases[] = {
      {[&] { LoadFromPud(host, dialogs, set); }, folder, isFolder},
      {[&] { SaveToPud(host, dialogs, set); }, folder, isFolder},
      {[&] { SaveVskFile(host, dialogs, set); }, folder, isFolder},
      {[&] { OpenVskFile(host, dialogs, set); }, dir.File("removed-after-the-dialog.vsk"), "File not found"},
      {[&] { SaveToSavedGame(host, dialogs, set); }, dir.File("gone.sav"), "File not found"},
#ifndef __EMSCRIPTEN__  // the page's file system has no limit on names and no full device
      {[&] { SaveVskFile(host, dialogs, set); }, longName, "Invalid filename"},
      {[&] { SaveVskFile(host, dialogs, set); }, "/dev/full", "Disk full"},
#endif
  };
  // Each command must report its failure exactly once, and no case may change the map or leave a
  // temporary file behind in the folder.
  for (const Case& c : cases) {
    host.answers = {c.path};
    c.command();
    const Lines log = Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(std::count(log.begin(), log.end(), "error:An error occured: " + c.message), 1) << c.path;
  }
  EXPECT_EQ(ReadBytes(dir.File("map.pud")), map);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"folder.pud", "map.pud"}));
}

// A map with no ALOW section loads defaults with a notice and does not become the map-save name. A
// map with the section loads it and does become the name. A section cut 10 bytes short loads the
// full defaults.
TEST_F(StorageCommands, LoadFromPudHandsTheNameOnOnlyWhenRead) {
  const Bytes type = Section("TYPE", 16, 1), side = Section("SIDE", 16, 2);
  const Block block = edited.ToBlock();
  WriteBytes(dir.File("with.pud"), Concat({type, Section("ALOW", Bytes(block.begin(), block.end())), side}));
  WriteBytes(dir.File("without.pud"), Concat({type, side}));

  host.answers = {dir.File("without.pud")};
  LoadFromPud(host, dialogs, set);
  EXPECT_TRUE(set == defaults);
  EXPECT_EQ(Log(), (Lines{"summary:0", "info:PUD doesn't contain restriction info. Using default values.",
                          "redisplay", "caption"}));
  EXPECT_EQ(dialogs.mapSaveDialog.fileName, "");

  host.answers = {dir.File("with.pud")};
  LoadFromPud(host, dialogs, set);
  EXPECT_TRUE(set == edited);
  EXPECT_EQ(dialogs.mapSaveDialog.fileName, dir.File("with.pud"));

  // A restriction section cut short leaves the full defaults, not a mix.
  Bytes cut = Concat({type, Section("ALOW", Bytes(block.begin(), block.end()))});
  cut.resize(cut.size() - 10);
  WriteBytes(dir.File("cut.pud"), cut);
  host.answers = {dir.File("cut.pud")};
  LoadFromPud(host, dialogs, set);
  EXPECT_TRUE(set == defaults);
}

// Saving places the ALOW section between TYPE and SIDE, and removing it gives back the original
// bytes. Removing logs nothing, yet the next save still offers the map that was cleaned.
TEST_F(StorageCommands, SaveToPudAndRemoveUseTheirOwnTitles) {
  const Bytes type = Section("TYPE", 16, 1), side = Section("SIDE", 16, 2);
  const std::string map = dir.File("map.pud");
  WriteBytes(map, Concat({type, side}));
  Use(edited);
  host.answers = {map, map, map};
  SaveToPud(host, dialogs, set);
  const Block block = edited.ToBlock();
  EXPECT_EQ(ReadBytes(map), Concat({type, Section("ALOW", Bytes(block.begin(), block.end())), side}));
  EXPECT_EQ(Log(), (Lines{"caption"}));

  RemoveFromPud(host, dialogs);
  EXPECT_EQ(ReadBytes(map), Concat({type, side}));
  EXPECT_TRUE(Log().empty()) << "removal has no closing steps";

  SaveToPud(host, dialogs, set);
  EXPECT_EQ(host.titles, (std::vector<std::string>{"Select a PUD to add restriction info to",
                                                   "Select a PUD to remove restriction info from",
                                                   "Select a PUD to add restriction info to"}));
  EXPECT_EQ(host.offered.back(), map) << "offers the file just cleaned";
}

// A map with no SIDE section, and an empty file, are refused with "Invalid PUD file." and left
// unchanged. Removing restrictions from the empty file succeeds silently.
TEST_F(StorageCommands, SaveToPudRefusesAFileWithoutSideAndKeepsIt) {
  const std::string map = dir.File("noside.pud");
  const Bytes original = Concat({Section("TYPE", 16, 1), Section("UNIT", 30, 2)});
  WriteBytes(map, original);
  host.answers = {map};
  SaveToPud(host, dialogs, set);
  EXPECT_EQ(Log(), (Lines{"error:An error occured: Invalid PUD file."}));
  EXPECT_EQ(ReadBytes(map), original);

  WriteBytes(dir.File("empty.pud"), {});
  host.answers = {dir.File("empty.pud"), dir.File("empty.pud")};
  SaveToPud(host, dialogs, set);
  EXPECT_EQ(Log(), (Lines{"error:An error occured: Invalid PUD file."}));
  RemoveFromPud(host, dialogs);
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(ReadBytes(dir.File("empty.pud")).empty());
}

// The block lies in bytes 52 to 435, so a 436-byte game is the shortest one accepted. A load
// followed by a save writes back identical bytes, and a save changes nothing outside those bytes.
TEST_F(StorageCommands, SavedGameBlockIsReadAndWrittenInPlace) {
  const std::string sav = dir.File("game.sav");
  const Bytes original = test::Pattern(436, 9);
  WriteBytes(sav, original);
  host.answers = {sav, sav};
  LoadFromSavedGame(host, dialogs, set);
  EXPECT_EQ(Log(), (Lines{"summary:0", "summary:-1", "redisplay", "caption"}));
  EXPECT_EQ(dialogs.savedGameSaveDialog.fileName, sav);
  const Block block = set.ToBlock();
  EXPECT_TRUE(std::equal(block.begin(), block.end(), original.begin() + 52));
  SaveToSavedGame(host, dialogs, set);
  EXPECT_EQ(ReadBytes(sav), original) << "load then save changes no byte";

  Use(edited);
  host.answers = {sav};
  SaveToSavedGame(host, dialogs, set);
  Bytes expected = original;
  const Block editedBlock = edited.ToBlock();
  std::copy(editedBlock.begin(), editedBlock.end(), expected.begin() + 52);
  EXPECT_EQ(ReadBytes(sav), expected);
}

// Each format's write says whether the file changes, and leaves alone a file that
// holds its contents already; a dry run only tells.
TEST_F(StorageCommands, WritesTouchOnlyFilesTheyChangeAndADryRunNone) {
  namespace fs = std::filesystem;
  const Block block = edited.ToBlock();
  const Bytes map = Concat({Section("TYPE", 16, 1), Section("SIDE", 16, 2)});
  WriteBytes(dir.File("m.pud"), map);
  WriteBytes(dir.File("g.sav"), test::Pattern(500, 3));
  WriteBytes(dir.File("s.vsk"), test::Pattern(384, 4));
  using Write = decltype(SetFormat::write);
  for (const auto& [name, write] : {std::pair<const char*, Write>{"m.pud", WriteRestrictionsIntoPud},
                                    {"g.sav", WriteSavedGameBlock}, {"s.vsk", WriteVskFile}}) {
    SCOPED_TRACE(name);
    const std::string path = dir.File(name);
    const Bytes before = ReadBytes(path);
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(48);
    fs::last_write_time(test::Utf8Path(path), longAgo);
    EXPECT_TRUE(write(path, block, WritePolicy::DryRun, nullptr, std::nullopt));
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_TRUE(write(path, block, WritePolicy::Write, nullptr, std::nullopt));
    const Bytes after = ReadBytes(path);
    EXPECT_NE(after, before);
    fs::last_write_time(test::Utf8Path(path), longAgo);
    // The time is read back after it was set, because the file system may store it less precisely
    // than it was given, and the later comparison uses that stored value.
    const auto stamped = fs::last_write_time(test::Utf8Path(path));  // as precise as the file system keeps it
    EXPECT_FALSE(write(path, block, WritePolicy::Write, nullptr, std::nullopt));
    EXPECT_FALSE(write(path, block, WritePolicy::DryRun, nullptr, std::nullopt));
    EXPECT_EQ(fs::last_write_time(test::Utf8Path(path)), stamped) << "the same contents again touch nothing";
    EXPECT_EQ(ReadBytes(path), after);
  }
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"g.sav", "m.pud", "s.vsk"}));
}

// 435 bytes is one byte short of the block's end, so both the load and the save refuse the file,
// and the save leaves it exactly as it was.
TEST_F(StorageCommands, SavedGameShorterThan436BytesIsRefused) {
  const std::string sav = dir.File("short.sav");
  const Bytes original = test::Pattern(435, 9);
  WriteBytes(sav, original);
  host.answers = {sav, sav};
  Use(edited);
  LoadFromSavedGame(host, dialogs, set);
  EXPECT_TRUE(set == defaults);
  EXPECT_EQ(Log(), (Lines{"summary:0", "error:An error occured: Invalid saved game file.", "redisplay", "caption"}));
  SaveToSavedGame(host, dialogs, set);
  EXPECT_EQ(Log(), (Lines{"error:An error occured: Invalid saved game file."}));
  EXPECT_EQ(ReadBytes(sav), original);
}

TEST_F(StorageCommands, ReadOnlyFilesAreRefusedByEveryCommand) {
  const std::string sav = dir.File("ro.sav");
  const std::string map = dir.File("ro.pud");
  WriteBytes(sav, test::Pattern(500, 1));
  WriteBytes(map, Concat({Section("TYPE", 16, 1), Section("SIDE", 16, 2)}));
  test::MakeReadOnly(sav);
  test::MakeReadOnly(map);
  // Run without privileges so the read-only mode takes effect. The callback returns the number of
  // "File access denied" errors, and all five commands, the two loads included, must report one.
  const int code = test::RunUnprivileged([&] {
    host.answers = {sav, sav, map, map, map};
    LoadFromSavedGame(host, dialogs, set);
    SaveToSavedGame(host, dialogs, set);
    LoadFromPud(host, dialogs, set);
    SaveToPud(host, dialogs, set);
    RemoveFromPud(host, dialogs);
    int denied = 0;
    for (const auto& entry : host.log) denied += entry == "error:An error occured: File access denied";
    return denied;
  });
  EXPECT_EQ(code, 5);
  EXPECT_EQ(ReadBytes(sav), test::Pattern(500, 1));
}

// A set computed from one read is written only over the file as that read found it.
TEST_F(StorageCommands, AWriteOfWhatWasReadLeavesAloneAFileChangedSince) {
  const Bytes map = Concat({Section("TYPE", 16, 1), Section("SIDE", 16, 2)});
  for (const auto& [name, bytes] : {std::pair<const char*, Bytes>{"m.pud", map}, {"g.sav", test::Pattern(500, 3)},
                                    {"s.vsk", test::Pattern(384, 4)}}) {
    SCOPED_TRACE(name);
    const std::string path = dir.File(name);
    WriteBytes(path, bytes);
    const SetFormat* format = FormatOfPath(path);
    FileStamp stamp;
    format->read(path, Access::ReadOnly, &stamp);
    const Bytes changed = Concat({bytes, Bytes{1}});
    WriteBytes(path, changed);
    EXPECT_EQ(test::FailureOf([&] { format->write(path, edited.ToBlock(), WritePolicy::Write, nullptr, stamp); }),
              kChangedByAnotherProgram);
    EXPECT_EQ(ReadBytes(path), changed);
  }
}

}  // namespace
}  // namespace vossik::commands
