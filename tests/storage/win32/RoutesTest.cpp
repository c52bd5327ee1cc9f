// What a save keeps of the file it rewrites on Windows, route by route, over the
// real Win32 calls (under wine here), and what it refuses.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "storage/formats/Formats.h"
#include "storage/formats/Map.h"
#include "storage/formats/SavedGameBlock.h"
#include "storage/formats/Vsk.h"
#include "storage/FaultInjection.h"
#include "storage/formats/MapWalks.h"
#include "storage/Routes.h"
#include "storage/SafeWrite.h"
#include "storage/TestFiles.h"
#include "storage/win32/System.h"

namespace vossik::storage {
namespace {

using test::Call;
using test::FailureOf;
using test::FaultInjector;
using test::Pattern;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// The file's attributes and its identity, which a replacement changes.
struct Found {
  DWORD attributes = 0;
  std::uint64_t index = 0;
};

// Opens the file with no access rights, only to query it, and shares read, write and delete so
// that another open handle cannot make the probe fail. When opening or querying fails, it records
// a test failure and returns the zeros of the empty info.
Found Find(const std::string& path) {
  const OwnedFile h(Native(::CreateFileW(FullPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, 0, nullptr)));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!h.IsOpen() || !::GetFileInformationByHandle(AsHandle(h.Get()), &info)) ADD_FAILURE() << "no " << path;
  // The index joins the high half, shifted up 32 bits, with the low half: high 1 and low 5 give
  // 0x100000005.
  return {info.dwFileAttributes, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// Two rewrites of one file. The first has a single name, so it is replaced: the file index
// changes, but the hidden attribute carries over and no temporary or backup file is left. The
// second comes after a hard link gives the file a second name, so it must be written in place.
TEST(RewriteFile, ReplacesAFileKeepingItsAttributesAndWritesOneWithTwoNamesInPlace) {
  TempDir dir;
  const std::string path = dir.File("map.pud"), second = dir.File("snapshot.pud");
  WriteBytes(path, Pattern(5000, 1));
  ASSERT_TRUE(::SetFileAttributesW(FullPath(path).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  const Found before = Find(path);
  RewriteFile(path, Pattern(7000, 2));
  EXPECT_EQ(ReadBytes(path), Pattern(7000, 2));
  const Found after = Find(path);
  // The streamed route name only labels the failure message.
  EXPECT_NE(after.index, before.index) << RouteName(Route::ReplaceByRename);
  EXPECT_TRUE(after.attributes & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"map.pud"}) << "no temporary file or backup is left";

  // With a second link, replacing the file by rename would leave the second name on the old bytes.
  // Seeing Pattern(3000, 3) through it shows the bytes were written in place.
  std::filesystem::create_hard_link(test::Utf8Path(path), test::Utf8Path(second));
  RewriteFile(path, Pattern(3000, 3));
  EXPECT_EQ(ReadBytes(second), Pattern(3000, 3)) << RouteName(Route::OverwriteInPlace);
  // The index is unchanged from the first rewrite's result, so no new file took the name.
  EXPECT_EQ(Find(path).index, after.index);
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"map.pud", "snapshot.pud"}));
}

// The other program's handle lacks delete sharing, which blocks renaming the file. The save must
// still succeed, by writing through the existing file.
TEST(RewriteFile, AFileAnotherProgramHoldsOpenWithoutDeleteSharingIsSavedInPlace) {
  TempDir dir;
  const std::string path = dir.File("map.pud");
  WriteBytes(path, Pattern(4000, 4));
  // The index is taken before the foreign handle opens, to compare it after the save.
  const std::uint64_t index = Find(path).index;
  // As the game or another editor may hold it: reading and writing shared, not renaming.
  OwnedFile other(Native(::CreateFileW(FullPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr)));
  ASSERT_TRUE(other.IsOpen());
  // An empty failure text from FailureOf means the call threw nothing.
  EXPECT_EQ(FailureOf([&] { RewriteFile(path, Pattern(4500, 5)); }), "");
  // Assigning an empty OwnedFile closes the foreign handle before the bytes are read back.
  other = OwnedFile();
  EXPECT_EQ(ReadBytes(path), Pattern(4500, 5));
  EXPECT_EQ(Find(path).index, index);
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"map.pud"});
}

// The names hold characters beyond ASCII, and one path is nested past the classic 260-character
// limit. Each name goes through a map write and read and a .vsk write and read.
TEST(RewriteFile, NamesInAnyScriptAndPathsLongerThan260CharactersLoadAndSave) {
  TempDir dir;
  std::string deep = dir.Path();
  // Six levels, each a slash and 50 letters, add 306 characters to the temporary folder's path.
  // The assertion below relies on that.
  for (int i = 0; i < 6; ++i) {
    deep += "/" + std::string(50, static_cast<char>('a' + i));
    std::filesystem::create_directory(test::Utf8Path(deep));
  }
  ASSERT_GT(deep.size(), 300u);
  const Bytes map = test::Concat({test::Section("TYPE", 10, 1), test::Section("SIDE", 16, 2)});
  Block block{};
  // Setting one byte lets a round trip be told from an all-default block.
  block[3] = 0x5A;
  for (const std::string& name : {dir.File("Kärte ü.pud"), dir.File("地图.pud"), deep + "/地图 Kärte.pud"}) {
    SCOPED_TRACE(name);
    WriteBytes(name, map);
    WriteRestrictionsIntoPud(name, block);
    // The bytes on disk must equal what EditWalk computes in memory for the same map and block.
    EXPECT_EQ(ReadBytes(name), *EditWalk(map, block));
    EXPECT_EQ(ReadMapBlock(name), block);
    // Drops the four characters ".pud" and appends ".vsk".
    const std::string vsk = name.substr(0, name.size() - 4) + ".vsk";
    WriteVskFile(vsk, block);
    EXPECT_EQ(ReadVskFile(vsk), block);
  }
  // The deep files sit under the first 'a' folder, the only one of the six at the top level.
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"Kärte ü.pud", "Kärte ü.vsk", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                                                     "地图.pud", "地图.vsk"}));
}

TEST(RewriteFile, ASaveWaitsForAnotherVossikHoldingTheFileAndGivesUpAfterAWhile) {
  TempDir dir;
  const std::string path = dir.File("map.pud");
  WriteBytes(path, Pattern(1000, 19));
  SetLockPatience(std::chrono::milliseconds(300));
  {
    // Another Vossik's lock, as far as this one can tell: the byte it locks, through
    // a handle of its own. It stops no reader or writer of the file's bytes.
    const OwnedFile other(Native(::CreateFileW(FullPath(path).c_str(), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                               OPEN_EXISTING, 0, nullptr)));
    OVERLAPPED at{};
    // Together the two halves give one byte at offset 0x7FFFFFFFFFFFFFFE, far past this 1000-byte
    // file, so no read or write of its bytes overlaps the lock.
    at.Offset = 0xFFFFFFFE;
    at.OffsetHigh = 0x7FFFFFFF;
    ASSERT_TRUE(::LockFileEx(AsHandle(other.Get()), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at));
    EXPECT_EQ(ReadWholeFile(path), Pattern(1000, 19)) << "the bytes stay readable";
    // After waiting out its patience, the save reports kBusyInAnotherVossik and leaves the old
    // bytes.
    EXPECT_EQ(FailureOf([&] { RewriteFile(path, Pattern(1000, 20)); }), kBusyInAnotherVossik);
    EXPECT_EQ(ReadBytes(path), Pattern(1000, 19));
  }
  // The foreign handle closed at the end of the block above, which releases its lock, so the same
  // save now succeeds.
  EXPECT_EQ(FailureOf([&] { RewriteFile(path, Pattern(1000, 20)); }), "");
  SetLockPatience(std::chrono::seconds(30));
  EXPECT_EQ(ReadBytes(path), Pattern(1000, 20));
}

}  // namespace
}  // namespace vossik::storage
