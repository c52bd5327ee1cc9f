/*
 * Checks the three walks over a map's chain of sections, each a four-character name, a 32-bit
 * little-endian length and that many data bytes. The loading walk goes through a real file and
 * copies the first "ALOW" section into a block. The edit walk rewrites a byte image so that
 * exactly one "ALOW" stands before the first "SIDE", and the removal walk drops every "ALOW". Maps
 * are built with Section and Concat, using seeded patterns as data so that any misplaced byte
 * shows.
 */
#include "storage/formats/MapWalks.h"

#include <gtest/gtest.h>

#include "storage/TestFiles.h"

namespace vossik::storage {
namespace {

using test::Concat;
using test::Section;

// Different seeds give distinct blocks, so a test can tell which "ALOW" was taken.
Block TestBlock(unsigned seed) {
  Block block;
  const Bytes bytes = test::Pattern(kBlockSize, seed);
  std::copy(bytes.begin(), bytes.end(), block.begin());
  return block;
}

Bytes AlowOf(const Block& block) { return Section("ALOW", Bytes(block.begin(), block.end())); }

// Writes `map` to a file and runs the loading walk on it.
struct Loaded {
  LoadWalkResult result{};
  Block block{};
  std::string error;
};

// Each call uses its own temporary folder. The file closes at the end of the try block, before the
// folder is removed.
Loaded Load(const Bytes& map) {
  test::TempDir dir;
  test::WriteBytes(dir.File("m.pud"), map);
  Loaded out;
  // The 0xEE fill shows whether the walk wrote into the block at all.
  out.block.fill(0xEE);
  try {
    File file = File::OpenExisting(dir.File("m.pud"));
    out.result = LoadRestrictionSection(file, out.block);
  } catch (const StorageError& e) {
    out.error = e.what();
  }
  return out;
}

TEST(LoadWalk, FindsTheFirstRestrictionSectionWhereverItStands) {
  const Block block = TestBlock(1);
  const Bytes type = Section("TYPE", 16, 1), side = Section("SIDE", 16, 2), unit = Section("UNIT", 40, 3);
  // The four layouts put the section first, in the middle, last, and twice; with two sections, the
  // first one's block is expected.
  for (const Bytes& map : {Concat({AlowOf(block), type, side}), Concat({type, AlowOf(block), side, unit}),
                           Concat({type, side, AlowOf(block)}),
                           Concat({type, AlowOf(block), AlowOf(TestBlock(2)), side})}) {
    const Loaded loaded = Load(map);
    EXPECT_EQ(loaded.error, "");
    EXPECT_EQ(loaded.result, LoadWalkResult::Loaded);
    EXPECT_EQ(loaded.block, block);
  }
}

TEST(LoadWalk, ReportsAMapWithoutRestrictions) {
  const Bytes type = Section("TYPE", 16, 1), side = Section("SIDE", 16, 2);
  // A Length reaching past the end hides whatever seems to follow it.
  Bytes pastTheEnd = Concat({type, Section("BIG ", 0, 0), AlowOf(TestBlock(1))});
  // TYPE takes 8 + 16 = 24 bytes and BIG's name 4 more, so this is the lowest byte of BIG's
  // length. Setting it to 255 makes BIG claim bytes reaching into the "ALOW", so the walk never
  // lands on that header at offset 32.
  pastTheEnd[24 + 4] = 0xFF;
  // The lower-case "alow" shows that section names are matched case-sensitively.
  for (const Bytes& map : {Concat({type, side}), Concat({type, Section("alow", 384, 4), side}), pastTheEnd}) {
    const Loaded loaded = Load(map);
    EXPECT_EQ(loaded.error, "");
    EXPECT_EQ(loaded.result, LoadWalkResult::NoRestrictionSection);
    EXPECT_EQ(loaded.block[0], 0xEE) << "the block is left alone";
  }
}

TEST(LoadWalk, FailsOnBadOrCutRestrictionSectionsAndStrayBytes) {
  const Bytes type = Section("TYPE", 16, 1);
  const std::string invalid = "PUD contains invalid restriction info. Using default values.";
  // A restriction section must hold exactly the 384-byte block; one byte fewer or more fails.
  EXPECT_EQ(Load(Concat({type, Section("ALOW", 383, 1)})).error, invalid);
  EXPECT_EQ(Load(Concat({type, Section("ALOW", 385, 1)})).error, invalid);
  EXPECT_EQ(Load({}).error, "Read beyond end of file");
  // Five bytes are too few for the 8-byte header of another section.
  EXPECT_EQ(Load(Concat({type, Bytes(5, 'x')})).error, "Read beyond end of file");

  Bytes cut = Concat({type, AlowOf(TestBlock(1))});
  // The "ALOW" header still claims 384 bytes, but only 284 remain.
  cut.resize(cut.size() - 100);
  const Loaded loaded = Load(cut);
  EXPECT_EQ(loaded.error, "Read beyond end of file");
  EXPECT_EQ(loaded.block[0], 0xEE) << "no partial block is taken";
}

TEST(EditWalk, PutsOneRestrictionSectionBeforeTheFirstSide) {
  const Block block = TestBlock(7);
  const Bytes type = Section("TYPE", 16, 1), side = Section("SIDE", 16, 2), unit = Section("UNIT", 40, 3);
  const Bytes expected = Concat({type, AlowOf(block), side, unit});

  const Bytes without = Concat({type, side, unit});
  auto out = EditWalk(without, block);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, expected);
  // The 392 added bytes are the 8-byte header plus the 384-byte block.
  EXPECT_EQ(out->size(), without.size() + 392);

  // Old restriction sections, of any length and anywhere, all go.
  out = EditWalk(Concat({AlowOf(TestBlock(1)), type, side, Section("ALOW", 100, 5), unit, AlowOf(TestBlock(2))}),
                 block);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, expected);

  // Only the first "SIDE" gets one.
  const Bytes side2 = Section("SIDE", 16, 9);
  // The second "SIDE" keeps its place and gets no section of its own.
  out = EditWalk(Concat({type, side, side2}), block);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, Concat({type, AlowOf(block), side, side2}));

  // Its own output is a fixed point.
  EXPECT_EQ(EditWalk(expected, block), expected);
}

TEST(EditWalk, RefusesMapsWithoutSideOrWithABrokenChain) {
  const Block block = TestBlock(7);
  const Bytes type = Section("TYPE", 16, 1), side = Section("SIDE", 16, 2);
  EXPECT_FALSE(EditWalk({}, block));
  EXPECT_FALSE(EditWalk(Concat({type, Section("side", 16, 2)}), block));
  EXPECT_FALSE(EditWalk(Concat({type, side, Bytes(3, 0)}), block)) << "stray bytes after the last section";
  Bytes longLength = Concat({type, side, Section("UNIT", 40, 3)});
  // UNIT takes the last 8 + 40 = 48 bytes, so size − 44 is the lowest byte of its length.
  longLength[longLength.size() - 44] = 41;  // UNIT's length one past the end
  EXPECT_FALSE(EditWalk(longLength, block));
  Bytes hugeAlow = Concat({type, side, Section("ALOW", 8, 3)});
  // size − 9 is the top byte of the "ALOW" length, which then reads 0xFF000008.
  hugeAlow[hugeAlow.size() - 9] = 0xFF;  // an "ALOW" claiming far more than the file holds
  EXPECT_FALSE(EditWalk(hugeAlow, block));
}

TEST(RemovalWalk, CutsEveryRestrictionSectionAndNeedsNoSide) {
  const Bytes type = Section("TYPE", 16, 1), unit = Section("UNIT", 40, 3);
  EXPECT_EQ(RemovalWalk(Concat({AlowOf(TestBlock(1)), type, Section("ALOW", 100, 2), unit})),
            Concat({type, unit}));
  EXPECT_EQ(RemovalWalk(Concat({type, unit})), Concat({type, unit}));
  // An empty image is an empty chain and comes back empty rather than refused, unlike in the edit
  // walk, which needs a "SIDE".
  EXPECT_EQ(RemovalWalk({}), Bytes{});
  // Seven trailing bytes are too few for a header, so the walk fails.
  EXPECT_FALSE(RemovalWalk(Concat({type, Bytes(7, 1)})));
}

}  // namespace
}  // namespace vossik::storage
