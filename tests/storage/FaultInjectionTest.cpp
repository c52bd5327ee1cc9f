// Every write command, failed at each of its system calls in turn: the user is
// told why, the file is left exactly as it was, and nothing is left behind.
#include <gtest/gtest.h>

#include <optional>

#include "storage/Commands.h"
#include "storage/FaultInjection.h"
#include "storage/TestFiles.h"

namespace vossik::test {
namespace {

using storage::StorageDialogs;
using storage::StorageHost;

class QuietHost : public StorageHost {
 public:
  std::string path;
  std::vector<std::string> errors;
  bool RunFileDialog(storage::FileDialogSpec& dialog) override {
    dialog.fileName = path;
    return true;
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void ShowInformation(const std::string&) override {}
  void Redisplay() override {}
  void MarkUnmodified() override {}
  void UpdateSummary(int) override {}
};

struct WriteCommand {
  const char* name;
  const char* file;
  Bytes original;
  std::function<void(StorageHost&, StorageDialogs&, const RestrictionSet&)> run;
};

RestrictionSet EditedSet() {
  RestrictionSet set;
  set.ResetAllSections();
  set.SetBit(0, 3, 1u << 4, false);
  set.Array(ArrayId::UpgradesInProcess)[12] = 0xABCDEF01u;
  return set;
}

std::vector<WriteCommand> Commands() {
  const Bytes map = Concat({Section("TYPE", 16, 1), Section("ALOW", 384, 2), Section("DIM ", 4, 3),
                            Section("SIDE", 16, 4), Section("UNIT", 3000, 5)});
  return {
      {"save .vsk", "set.vsk", Pattern(384, 6),
       [](StorageHost& h, StorageDialogs& d, const RestrictionSet& s) { storage::SaveVskFile(h, d, s); }},
      {"Save to PUD", "map.pud", map,
       [](StorageHost& h, StorageDialogs& d, const RestrictionSet& s) { storage::SaveToPud(h, d, s); }},
      {"Remove restrictions", "map.pud", map,
       [](StorageHost& h, StorageDialogs& d, const RestrictionSet&) { storage::RemoveFromPud(h, d); }},
      {"Save to saved game", "game.sav", Pattern(5000, 7),
       [](StorageHost& h, StorageDialogs& d, const RestrictionSet& s) { storage::SaveToSavedGame(h, d, s); }},
  };
}

TEST(FaultInjection, EveryFailedCallOfEveryWriteCommandLeavesTheFileAsItWas) {
  const RestrictionSet set = EditedSet();
  for (const WriteCommand& command : Commands()) {
    SCOPED_TRACE(command.name);
    // A clean run tells which calls the command makes and what it writes.
    Bytes expected;
    FaultInjector injector;
    {
      TempDir dir;
      WriteBytes(dir.File(command.file), command.original);
      QuietHost host;
      host.path = dir.File(command.file);
      StorageDialogs dialogs;
      command.run(host, dialogs, set);
      ASSERT_TRUE(host.errors.empty()) << host.errors[0];
      expected = ReadBytes(host.path);
      ASSERT_NE(expected, command.original);
    }
    const std::vector<Fault> faults = injector.AllFaults();
    EXPECT_GE(faults.size(), 5u * 4u);
    int changed = 0;
    for (const Fault& fault : faults) {
      SCOPED_TRACE(std::string(Name(fault.call)) + " #" + std::to_string(fault.nth) + " errno " +
                   std::to_string(fault.err) + (fault.partial ? " partial" : ""));
      TempDir dir;
      WriteBytes(dir.File(command.file), command.original);
      QuietHost host;
      host.path = dir.File(command.file);
      StorageDialogs dialogs;
      injector.Arm(fault);
      command.run(host, dialogs, set);
      injector.Disarm();
      ASSERT_EQ(host.errors.size(), 1u);
      EXPECT_EQ(host.errors[0], "An error occured: " + FaultInjector::MessageFor(fault));
      changed += ReadBytes(host.path) != command.original;
      EXPECT_EQ(ReadBytes(host.path), command.original);
      EXPECT_EQ(dir.Entries(), std::vector<std::string>{command.file}) << "no temporary file is left";

      // And the program goes on working.
      command.run(host, dialogs, set);
      EXPECT_EQ(host.errors.size(), 1u);
      EXPECT_EQ(ReadBytes(host.path), expected);
    }
    EXPECT_EQ(changed, 0);
    std::printf("[ fault    ] %s: %zu injected failures, %d left the file changed\n", command.name,
                faults.size(), changed);
  }
}

TEST(FaultInjection, SaveToSavedGameKeepsTheLengthAndEveryOtherByte) {
  TempDir dir;
  const Bytes game = Pattern(5000, 9);
  WriteBytes(dir.File("g.sav"), game);
  QuietHost host;
  host.path = dir.File("g.sav");
  StorageDialogs dialogs;
  const RestrictionSet set = EditedSet();
  storage::SaveToSavedGame(host, dialogs, set);
  const Bytes after = ReadBytes(host.path);
  ASSERT_EQ(after.size(), game.size());
  const Block block = set.ToBlock();
  for (std::size_t i = 0; i < game.size(); ++i) {
    const bool inBlock = i >= 52 && i < 436;
    EXPECT_EQ(after[i], inBlock ? block[i - 52] : game[i]) << i;
  }
}

}  // namespace
}  // namespace vossik::test
