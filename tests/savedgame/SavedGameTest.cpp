/*
 * Tests SavedGameImage against real files. Load accepts only files of exactly SavedGameSize bytes
 * and keeps the image on refusal, and Save writes back the loaded bytes. The setters place
 * little-endian fields at fixed offsets, and the title is read up to the first 0x00 or 0x1A within
 * 32 bytes. KindOf's classification of objective values and LevelLookup's choice of level are
 * tested as well.
 */
#include "savedgame/SavedGame.h"

#include <gtest/gtest.h>

#include "storage/TestFiles.h"

namespace vossik::savedgame {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Returns the StorageError message that Load throws, or an empty string when the file loads.
std::string LoadError(SavedGameImage& image, const std::string& path) {
  try {
    image.Load(path);
  } catch (const storage::StorageError& e) {
    return e.what();
  }
  return "";
}

TEST(SavedGameImage, LoadsOnlyFilesOfExactlyItsSize) {
  TempDir dir;
  SavedGameImage image;
  const storage::Bytes game = test::Pattern(SavedGameSize, 1);
  WriteBytes(dir.File("good.sav"), game);
  EXPECT_EQ(LoadError(image, dir.File("good.sav")), "");
  EXPECT_EQ(image.Bytes(), game);
  for (std::size_t size : {SavedGameSize - 1, SavedGameSize + 1}) {
    WriteBytes(dir.File("bad.sav"), test::Pattern(size, 2));
    EXPECT_EQ(LoadError(image, dir.File("bad.sav")), "Invalid saved game file.");
    EXPECT_EQ(image.Bytes(), game) << "a refused file leaves the image";
  }
  EXPECT_EQ(LoadError(image, dir.File("missing.sav")), "File not found");
}

TEST(SavedGameImage, LoadThenSaveWritesTheSameBytes) {
  TempDir dir;
  const storage::Bytes game = test::Pattern(SavedGameSize, 3);
  WriteBytes(dir.File("g.sav"), game);
  SavedGameImage image;
  image.Load(dir.File("g.sav"));
  image.Save(dir.File("copy.sav"));
  EXPECT_EQ(ReadBytes(dir.File("copy.sav")), game);
}

TEST(SavedGameImage, ReadOnlyGameCannotBeLoaded) {
  TempDir dir;
  WriteBytes(dir.File("ro.sav"), storage::Bytes(SavedGameSize, 0));
  test::MakeReadOnly(dir.File("ro.sav"));
  // The check runs through RunUnprivileged, and its exit code carries the result: 0 when Load
  // reports access denied.
  const int code = test::RunUnprivileged([&] {
    SavedGameImage image;
    return LoadError(image, dir.File("ro.sav")) == "File access denied" ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
}

TEST(SavedGameImage, FieldsSitAtTheirOffsetsLittleEndian) {
  SavedGameImage image;
  image.SetMapNo(0x1234);
  image.SetEra(3);
  image.SetSong(0xBEEF);
  // Victory is three 16-bit values stored back to back at offsets 776, 778 and 780.
  image.SetVictory({0x0102, 0x1005, 0x4001});
  image.SetFog(true);
  image.SetCustomGame(true);
  const auto& b = image.Bytes();
  EXPECT_EQ(b[48], 0x34);
  EXPECT_EQ(b[49], 0x12);
  EXPECT_EQ(b[772], 3);
  EXPECT_EQ(b[774], 0xEF);
  EXPECT_EQ(b[775], 0xBE);
  EXPECT_EQ(b[776], 0x02);
  EXPECT_EQ(b[777], 0x01);
  EXPECT_EQ(b[778], 0x05);
  EXPECT_EQ(b[779], 0x10);
  EXPECT_EQ(b[780], 0x01);
  EXPECT_EQ(b[781], 0x40);
  EXPECT_EQ(b[852], 1);
  EXPECT_EQ(b[861], 1);
  std::size_t nonZero = 0;
  for (std::uint8_t byte : b) nonZero += byte != 0;
  // The 13 non-zero bytes are two for the map number, one for the era, two for the song, six for
  // victory, one for fog and one for the custom game.
  EXPECT_EQ(nonZero, 13u);
}

TEST(SavedGameImage, TitleEndsAtTheFirstMarkAndKeeps31Characters) {
  TempDir dir;
  storage::Bytes game(SavedGameSize, 0);
  // The literal is split so that \x1A does not take the following 'a' as another hex digit. The
  // 0x1A mark ends the title after "Test".
  const std::string head = "Test\x1A" "abcdefghijklmnopqrstuvwxyz\xE9";
  std::copy(head.begin(), head.end(), game.begin());
  // Byte 32 lies just past the title field, so SetTitle must leave it alone.
  game[32] = 0x77;
  WriteBytes(dir.File("t.sav"), game);
  SavedGameImage image;
  image.Load(dir.File("t.sav"));
  EXPECT_EQ(image.Title(), "Test");

  image.SetTitle(std::string(40, 'Q'));
  EXPECT_EQ(image.Title(), std::string(31, 'Q'));
  // A 40-character title keeps 31 characters, and the 0x1A mark lands in byte 31.
  EXPECT_EQ(image.Bytes()[31], 0x1A);
  EXPECT_EQ(image.Bytes()[32], 0x77) << "nothing past the title is written";

  image.SetTitle("");
  EXPECT_EQ(image.Bytes()[0], 0x1A);
  // An empty title puts the mark in byte 0 and zeroes the other 31 bytes of the field.
  for (int i = 1; i < 32; ++i) EXPECT_EQ(image.Bytes()[static_cast<std::size_t>(i)], 0);

  // Bytes 0x80 to 0xFF are characters like any other, and a full field is all title.
  std::string full(32, '\xE4');
  std::copy(full.begin(), full.end(), game.begin());
  WriteBytes(dir.File("t.sav"), game);
  image.Load(dir.File("t.sav"));
  // With no 0x00 or 0x1A in the first 32 bytes, the title is all 32 bytes.
  EXPECT_EQ(image.Title(), full);
  image.SetTitle("Caf\xE9");
  EXPECT_EQ(image.Title(), "Caf\xE9");
}

TEST(ObjectiveKinds, AreTestedInOrder) {
  // 4 and 7 are Manual while 3, 5 and 6 are Builtin, so the builtin values are not one plain
  // range.
  for (int v : {0, 3, 5, 6, 8, 30}) EXPECT_EQ(KindOf(static_cast<std::uint16_t>(v)), ObjectiveKind::Builtin) << v;
  // Only exactly 0x0100 and 0x0200 give DestroyAll and Rescue; 0x0101, 0x0300 and 0x0105 fall to
  // Manual.
  for (int v : {4, 7, 31, 255, 0x0101, 0x0300, 0x0105}) EXPECT_EQ(KindOf(static_cast<std::uint16_t>(v)), ObjectiveKind::Manual) << v;
  EXPECT_EQ(KindOf(0x0100), ObjectiveKind::DestroyAll);
  EXPECT_EQ(KindOf(0x0200), ObjectiveKind::Rescue);
}

TEST(LevelLookup, KeepsALevelThatStillFits) {
  const Triple destroyAll{0x0100, 0, 0};
  EXPECT_EQ(LevelLookup(24, destroyAll), 24);
  // A level that does not fit the triple is replaced by the level the lookup gives for it: 4 for
  // destroy-all with zeros.
  EXPECT_EQ(LevelLookup(0, destroyAll), 4);
  EXPECT_EQ(LevelLookup(2, destroyAll), 4);
  EXPECT_EQ(LevelLookup(-1, destroyAll), 4);
  EXPECT_EQ(LevelLookup(4, {0x0100, 5, 0}), 0);
  EXPECT_EQ(LevelLookup(15, {0, 0, 0}), 15);
  EXPECT_EQ(LevelLookup(-1, {0, 0, 0}), 1);
  EXPECT_EQ(LevelLookup(-1, {0x000A, 0, 0x4001}), 23);
  EXPECT_EQ(LevelLookup(46, {0x000D, 0, 0}), 46);
  // 46 fits {0x000D, 0, 0} and is kept, while 0 does not fit and becomes 44.
  EXPECT_EQ(LevelLookup(0, {0x000D, 0, 0}), 44);
  EXPECT_EQ(LevelObjectives[29], (Triple{0x0014, 0x0003, 0}));
  EXPECT_EQ(LevelObjectives[9], (Triple{0x0200, 0x1001, 0}));
  EXPECT_EQ(LevelObjectives[52], (Triple{0x0013, 0, 0}));
}

}  // namespace
}  // namespace vossik::savedgame
