// Every write command, failed at each of its system calls in turn: the user is
// told why, the file is left exactly as it was, and nothing is left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "commands/Commands.h"
#include "storage/formats/Formats.h"
#include "storage/formats/Map.h"
#include "storage/formats/SavedGameBlock.h"
#include "storage/formats/Vsk.h"
#include "storage/Routes.h"
#include "storage/SafeWrite.h"
#include "savedgame/SavedGame.h"
#include "storage/FaultInjection.h"
#include "storage/TestFiles.h"
#ifndef _WIN32
#include "storage/posix/PowerCut.h"
#endif

namespace vossik::test {
namespace {

using commands::FileDialogs;
using commands::Host;

class QuietHost : public Host {
 public:
  std::string path;
  std::vector<std::string> errors;
  bool RunFileDialog(commands::FileDialogSpec& dialog) override {
    dialog.fileName = path;
    return true;
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void ShowInformation(const std::string&) override {}
  void Redisplay() override {}
  void MarkUnmodified() override {}
};

// A mark that could not be taken away stays with its copy until the user keeps the
// file as it is, as the message says.
void KeepWhereTheMarkStayed(const std::string& path, const std::string& failure) {
  if (failure.find("restore --keep takes") != std::string::npos) storage::KeepAfterInterruptedSave(path);
}

struct WriteCommand {
  const char* name;
  const char* file;
  Bytes original;
  std::function<void(Host&, FileDialogs&, const RestrictionSet&)> run;
};

RestrictionSet EditedSet() {
  RestrictionSet set;
  set.ResetAllSections();
  set.SetBit(0, 3, 1u << 4, false);
  set.SetBit(5, 12, 0xABCDEF01u, true);  // upgrades in process
  return set;
}

std::vector<WriteCommand> Commands() {
  const Bytes map = Concat({Section("TYPE", 16, 1), Section("ALOW", 100, 2), Section("DIM ", 4, 3),
                            Section("SIDE", 16, 4), Section("UNIT", 300000, 5)});
  return {
      {"save .vsk", "set.vsk", Pattern(384, 6),
       [](Host& h, FileDialogs& d, const RestrictionSet& s) { commands::SaveVskFile(h, d, s); }},
      {"Save to PUD", "map.pud", map,
       [](Host& h, FileDialogs& d, const RestrictionSet& s) { commands::SaveToPud(h, d, s); }},
      {"Remove restrictions", "map.pud", map,
       [](Host& h, FileDialogs& d, const RestrictionSet&) { commands::RemoveFromPud(h, d); }},
      {"Save to saved game", "game.sav", Pattern(300000, 7),
       [](Host& h, FileDialogs& d, const RestrictionSet& s) { commands::SaveToSavedGame(h, d, s); }},
  };
}

// A file with one name is replaced by a rename; one with a second name (a backup
// made with hard links) is overwritten in place; a name that is free gets a new
// file by a rename. Each route meets every fault.
enum class Names { None, One, Two };

std::string RouteOf(Names names) {
  return storage::RouteName(names == Names::None  ? storage::Route::CreateByRename
                            : names == Names::One ? storage::Route::ReplaceByRename
                                                  : storage::Route::OverwriteInPlace);
}

struct CommandFiles {
  TempDir dir;
  QuietHost host;
  FileDialogs dialogs;
  std::string second;

  CommandFiles(const WriteCommand& command, Names names) {
    host.path = dir.File(command.file);
    if (names == Names::None) return;
    WriteBytes(host.path, command.original);
    if (names == Names::Two) {
      second = dir.File(std::string("backup-") + command.file);
      std::filesystem::create_hard_link(host.path, second);
    }
  }
  // What the folder holds: the file, unless it was to be created and was not.
  std::vector<std::string> ExpectedEntries(const WriteCommand& command) const {
    if (!std::filesystem::exists(test::Utf8Path(host.path))) return {};
    std::vector<std::string> names{command.file};
    if (!second.empty()) names.insert(names.begin(), std::string("backup-") + command.file);
    return names;
  }
};

TEST(FaultInjection, EveryFailedCallOfEveryWriteCommandLeavesTheFileAsItWas) {
  const RestrictionSet set = EditedSet();
  for (const Names names : {Names::None, Names::One, Names::Two}) {
    for (const WriteCommand& command : Commands()) {
      // Only a set is saved under a name that is free: the other commands write into a file.
      if (names == Names::None && command.file != std::string("set.vsk")) continue;
      const std::string route = RouteOf(names);
      const Bytes original = names == Names::None ? Bytes{} : command.original;
      SCOPED_TRACE(std::string(command.name) + ", " + route);
      // A clean run tells which calls the command makes and what it writes.
      Bytes expected;
      FaultInjector injector;
      {
        CommandFiles clean(command, names);
        command.run(clean.host, clean.dialogs, set);
        ASSERT_TRUE(clean.host.errors.empty()) << clean.host.errors[0];
        expected = ReadBytes(clean.host.path);
        ASSERT_NE(expected, original);
      }
      const std::vector<Fault> faults = injector.AllFaults();
      int steered = 0;
      for (const Fault& fault : faults) {
        SCOPED_TRACE(std::string(Name(fault.call)) + " #" + std::to_string(fault.nth) + " errno " +
                     std::to_string(fault.err) + (fault.partial ? " partial" : ""));
        CommandFiles run(command, names);
        injector.Arm(fault);
        command.run(run.host, run.dialogs, set);
        injector.Disarm();
        bool wasSteered = false;
        // A file that was not created reads as no bytes.
        const Bytes after = std::filesystem::exists(Utf8Path(run.host.path)) ? ReadBytes(run.host.path) : Bytes{};
        EXPECT_EQ(CheckFaultOutcome(fault, run.host.errors, after, original, expected, &wasSteered), "");
        // Saved all the same: the failed call only closed a descriptor that was read
        // from, synced a folder, or turned the save to writing in place.
        steered += wasSteered;
        if (!run.second.empty()) {
          EXPECT_EQ(ReadBytes(run.second), after) << "both names share one file";
        }
        if (!run.host.errors.empty()) KeepWhereTheMarkStayed(run.host.path, run.host.errors[0]);
        // A hidden file whose removal failed is all that failure may leave.
        if (fault.call != Call::Unlink) {
          EXPECT_EQ(run.dir.Entries(), run.ExpectedEntries(command)) << "no temporary file or copy is left";
        }

        // And the program goes on working.
        run.host.errors.clear();
        command.run(run.host, run.dialogs, set);
        EXPECT_TRUE(run.host.errors.empty());
        EXPECT_EQ(ReadBytes(run.host.path), expected);
      }
      std::printf("[ fault    ] %s, %s: %zu injected failures, %zu reported with the file unchanged, %d saved all the "
                  "same\n",
                  command.name, route.c_str(), faults.size(), faults.size() - static_cast<std::size_t>(steered),
                  steered);
    }
  }
}

TEST(FaultInjection, AFileChangedByAnotherProgramAfterItWasReadIsLeftAlone) {
  const Bytes map = Concat({Section("TYPE", 10, 1), Section("SIDE", 16, 2)});
  const Bytes more = {'m', 'o', 'r', 'e'};
  for (const Names names : {Names::One, Names::Two}) {
    SCOPED_TRACE(RouteOf(names));
    TempDir dir;
    const std::string path = dir.File("map.pud");
    WriteBytes(path, map);
    if (names == Names::Two) std::filesystem::create_hard_link(Utf8Path(path), Utf8Path(dir.File("backup.pud")));
    const std::vector<std::string> entries = dir.Entries();

    // The first sync is the new file's or the copy's: after the read, before any change.
    FaultInjector injector;
    injector.Before(kFileSync, 1, [&] { WriteBytes(path, Concat({map, more})); });
    EXPECT_EQ(FailureOf([&] { storage::WriteRestrictionsIntoPud(path, Block{}); }), storage::kChangedByAnotherProgram);
    EXPECT_EQ(ReadBytes(path), Concat({map, more}));
    EXPECT_EQ(dir.Entries(), entries);

#ifndef _WIN32
    // Replaced whole under the same name, as editors that save by renaming do. Windows
    // lets no program rename over a file another holds open, as the save does here.
    WriteBytes(path, map);
    injector.ResetCounts();
    injector.Before(kFileSync, 1, [&] {
      WriteBytes(dir.File("other"), map);
      std::filesystem::rename(Utf8Path(dir.File("other")), Utf8Path(path));
    });
    EXPECT_EQ(FailureOf([&] { storage::WriteRestrictionsIntoPud(path, Block{}); }), storage::kChangedByAnotherProgram);
    EXPECT_EQ(ReadBytes(path), map);
    EXPECT_EQ(dir.Entries(), entries);
#endif
  }
}

TEST(FaultInjection, SaveToSavedGameKeepsTheLengthAndEveryOtherByteAndWritesInPlaceOnlyTheBlock) {
  const RestrictionSet set = EditedSet();
  const Block block = set.ToBlock();
  const Bytes game = Pattern(5000, 9);
  for (const Names names : {Names::One, Names::Two}) {
    const WriteCommand command{"Save to saved game", "g.sav", game, nullptr};
    CommandFiles run(command, names);
    FaultInjector injector;
    commands::SaveToSavedGame(run.host, run.dialogs, set);
    const Bytes after = ReadBytes(run.host.path);
    ASSERT_EQ(after.size(), game.size());
    for (std::size_t i = 0; i < game.size(); ++i) {
      const bool inBlock = i >= 52 && i < 436;
      ASSERT_EQ(after[i], inBlock ? block[i - 52] : game[i]) << i;
    }
    if (names == Names::One) continue;
    ASSERT_FALSE(injector.PositionedWrites().empty());
    for (const auto& [at, length] : injector.PositionedWrites()) {
      EXPECT_GE(at, 52);
      EXPECT_LE(static_cast<std::size_t>(at) + length, 436u);
    }
  }
}

#ifndef _WIN32
// A power cut needs a model of what the disk holds after each call: Linux's.
TEST(FaultInjection, APowerCutAtAnyCallOfAnyWriteCommandLeavesTheOldOrTheNewFileAndADoneSaveLasts) {
  const RestrictionSet set = EditedSet();
  std::vector<WriteCommand> commands = Commands();
  commands.push_back({"save .vsk under a new name", "new.vsk", {}, Commands()[0].run});
  commands.push_back({"saved-game editor save", "game.sav", Pattern(savedgame::SavedGameSize, 8),
                      [](Host& h, FileDialogs&, const RestrictionSet&) {
                        QuietHost& host = static_cast<QuietHost&>(h);
                        savedgame::SavedGameImage image;
                        image.Load(host.path);
                        image.SetSong(7);
                        image.Save(host.path);
                      }});
  for (const WriteCommand& command : commands) {
    const bool creates = command.original.empty();
    for (const Names names : {Names::One, Names::Two}) {
      if (creates && names == Names::Two) continue;
      const std::string route = creates ? storage::RouteName(storage::Route::CreateByRename) : RouteOf(names);
      SCOPED_TRACE(std::string(command.name) + ", " + route);
      CommandFiles run(command, names);
      if (creates) std::filesystem::remove(run.host.path);
      FaultInjector injector;
      PowerCutRecorder recorder(injector, {run.dir.Path()});
      command.run(run.host, run.dialogs, set);
      ASSERT_TRUE(run.host.errors.empty()) << run.host.errors[0];
      const Bytes saved = ReadBytes(run.host.path);
      const std::optional<Bytes> old = creates ? std::nullopt : std::optional<Bytes>(command.original);
      std::vector<Expected> expected;
      for (const std::string& name : run.ExpectedEntries(command)) expected.push_back({run.dir.Path(), name, old, saved});
      EXPECT_EQ(recorder.Check(expected, ".vossik-original-"), "");
      std::printf("[ power cut] %s, %s: cut after each of its %zu calls that change what is on disk\n",
                  command.name, route.c_str(), recorder.Prefixes() - 1);
    }
  }
}

#endif

// Three maps saved together, as vossik-cli saves many, one of them with a second name.
struct BatchOfMaps {
  TempDir dir;
  std::vector<std::string> names = {"a.pud", "b.pud", "c.pud", "c-backup.pud"};
  std::vector<Bytes> originals;

  BatchOfMaps() {
    for (unsigned i = 0; i < 3; ++i) {
      originals.push_back(Concat({Section("TYPE", 16, i), Section("ALOW", 384, i + 3), Section("SIDE", 16, 4),
                                  Section("UNIT", 20000 + i, 5)}));
      WriteBytes(dir.File(names[i]), originals.back());
    }
    originals.push_back(originals[2]);
    std::filesystem::create_hard_link(dir.File("c.pud"), dir.File("c-backup.pud"));
  }
  // Each map's failure, or "" for a map saved.
  std::vector<std::string> Save(const Block& block) {
    storage::RewriteBatch batch;
    std::vector<std::string> failures(3);
    std::vector<int> inBatch(3, -1);
    for (std::size_t i = 0; i < 3; ++i) {
      const std::size_t waiting = batch.Size();
      failures[i] = FailureOf([&] {
        storage::WriteRestrictionsIntoPud(dir.File(names[i]), block, storage::WritePolicy::Write, &batch);
      });
      if (batch.Size() > waiting) inBatch[i] = static_cast<int>(waiting);
    }
    const std::vector<std::string> committed = batch.Commit();
    for (std::size_t i = 0; i < 3; ++i)
      if (inBatch[i] >= 0) failures[i] = committed[static_cast<std::size_t>(inBatch[i])];
    return failures;
  }
#ifndef _WIN32
  // Each map: its old contents or, once saved, `saved`.
  std::vector<test::Expected> Holding(const std::vector<Bytes>& saved) const {
    std::vector<test::Expected> expected;
    for (std::size_t i = 0; i < names.size(); ++i) expected.push_back({dir.Path(), names[i], originals[i], saved[i]});
    return expected;
  }
#endif
};

TEST(FaultInjection, MapsSavedTogetherAreEachSavedOrLeftAsTheyWereAndSurviveAPowerCut) {
  const Block block = EditedSet().ToBlock();
  std::vector<Bytes> saved;
  FaultInjector injector;
  {
    BatchOfMaps clean;
#ifndef _WIN32
    PowerCutRecorder recorder(injector, {clean.dir.Path()});
#endif
    EXPECT_EQ(clean.Save(block), std::vector<std::string>(3, ""));
    for (std::size_t i = 0; i < clean.names.size(); ++i) {
      saved.push_back(ReadBytes(clean.dir.File(clean.names[i])));
      ASSERT_NE(saved[i], clean.originals[i]);
    }
#ifndef _WIN32
    EXPECT_EQ(recorder.Check(clean.Holding(saved), ".vossik-original-"), "");
    EXPECT_EQ(injector.Count(Call::SyncFs), 1) << "one sync for the two maps replaced by a rename";
    std::printf("[ power cut] three maps saved together: cut after each of its %zu calls that change what is on disk\n",
                recorder.Prefixes() - 1);
#endif
  }
  const std::vector<Fault> faults = injector.AllFaults();
#ifndef _WIN32
  {
    // A file system not known to honour a sync of itself (FUSE above all, which it
    // does not reach): each new file is synced on its own before its rename.
    BatchOfMaps fuse;
    injector.Arm({Call::StatFs, 1, ENOSYS, false, true});
    PowerCutRecorder recorder(injector, {fuse.dir.Path()}, PowerCutRecorder::FileSystemSync::FlushesNothing);
    EXPECT_EQ(fuse.Save(block), std::vector<std::string>(3, ""));
    injector.Disarm();
    EXPECT_EQ(recorder.Check(fuse.Holding(saved), ".vossik-original-"), "");
    EXPECT_EQ(injector.Count(Call::SyncFs), 0);
  }
#endif
  for (const Fault& fault : faults) {
    SCOPED_TRACE(std::string(Name(fault.call)) + " #" + std::to_string(fault.nth) + " errno " +
                 std::to_string(fault.err) + (fault.partial ? " partial" : ""));
    BatchOfMaps run;
    injector.Arm(fault);
    const std::vector<std::string> failures = run.Save(block);
    injector.Disarm();
    for (std::size_t i = 0; i < 3; ++i) {
      const Bytes after = ReadBytes(run.dir.File(run.names[i]));
      std::vector<std::string> boxes;
      if (!failures[i].empty()) boxes.push_back("An error occured: " + failures[i]);
      EXPECT_EQ(CheckFaultOutcome(fault, boxes, after, run.originals[i], saved[i]), "") << run.names[i];
      KeepWhereTheMarkStayed(run.dir.File(run.names[i]), failures[i]);
    }
#ifndef _WIN32
    // A file system that could not be synced: no map replaced by a rename is touched.
    if (fault.call == Call::SyncFs) {
      EXPECT_FALSE(failures[0].empty() || failures[1].empty());
    }
#endif
    if (fault.call != Call::Unlink) {
      EXPECT_EQ(run.dir.Entries(), (std::vector<std::string>{"a.pud", "b.pud", "c-backup.pud", "c.pud"}));
    }
  }
  std::printf("[ fault    ] three maps saved together: %zu injected failures\n", faults.size());
}

}  // namespace
}  // namespace vossik::test
