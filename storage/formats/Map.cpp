/*
 * Reads, writes and removes a .pud map's restriction section. LoadRestrictionSection walks headers
 * from byte 0 to the first ALOW. PlanMapRewrite walks the whole chain and describes the new file
 * as runs kept from the old one, plus an optional new ALOW section. RewriteMap hands that
 * description to FileToRewrite::Rewrite.
 */
#include "storage/formats/Map.h"

#include <algorithm>
#include <cstring>

namespace vossik::storage {

namespace {

constexpr char kAlow[4] = {'A', 'L', 'O', 'W'};
constexpr char kSide[4] = {'S', 'I', 'D', 'E'};

bool NameIs(const std::uint8_t* header, const char (&name)[4]) {
  return std::memcmp(header, name, sizeof name) == 0;
}

// Bytes 4 to 7, little-endian: 10 01 00 00 gives 0x110, which is 272.
std::uint32_t LengthOf(const std::uint8_t* header) {
  return static_cast<std::uint32_t>(header[4]) | static_cast<std::uint32_t>(header[5]) << 8 |
         static_cast<std::uint32_t>(header[6]) << 16 | static_cast<std::uint32_t>(header[7]) << 24;
}

}  // namespace

LoadWalkResult LoadRestrictionSection(PieceReader& map, Block& block) {
  std::uint64_t position = 0;
  for (;;) {
    // Header after header straight from the window, as long as they lie in it.
    std::size_t available = 0;
    // View sets `available` to the bytes readable from `header`. The inner loop walks headers
    // inside that span and asks the reader again only when the next header would pass its end.
    const std::uint8_t* header = map.View(position, kSectionHeaderSize, available);
    for (;;) {
      if (NameIs(header, kAlow)) {
        // An ALOW of the wrong length is an error, not a section to skip.
        if (LengthOf(header) != kBlockSize) {
          throw StorageError("PUD contains invalid restriction info. Using default values.");
        }
        // A scratch block keeps `block` unchanged if the read throws partway.
        Block scratch;
        map.Read(position + kSectionHeaderSize, scratch.data(), scratch.size());
        block = scratch;
        return LoadWalkResult::Loaded;
      }
      const std::uint64_t step = kSectionHeaderSize + std::uint64_t{LengthOf(header)};
      // A section ending exactly at the file's end leaves no room for another header, so the
      // search stops there.
      if (position + step >= map.Size()) return LoadWalkResult::NoRestrictionSection;
      position += step;
      // With 100 bytes available and a 40-byte step, the next header's 48 bytes fit and the
      // pointer moves on. Otherwise the outer loop views again from `position`.
      if (step + kSectionHeaderSize > available) break;
      header += step;
      available -= static_cast<std::size_t>(step);
    }
  }
}

LoadWalkResult LoadRestrictionSection(File& file, Block& block) {
  PieceReader map(file.Native(), file.Size());
  return LoadRestrictionSection(map, block);
}

std::optional<Contents> PlanMapRewrite(PieceReader& map, const std::uint8_t* newSection) {
  Contents contents;
  std::uint64_t at = 0, kept = 0;  // the run of sections kept starts at `kept`
  // Removal inserts nothing, so it needs no SIDE.
  bool inserted = newSection == nullptr;
  while (at < map.Size()) {
    // A tail shorter than a header, or a section running past the end, breaks the chain and yields
    // no plan.
    if (map.Size() - at < kSectionHeaderSize) return std::nullopt;
    std::uint8_t header[kSectionHeaderSize];
    map.Read(at, header, sizeof header);
    const std::uint64_t size = kSectionHeaderSize + std::uint64_t{LengthOf(header)};
    if (size > map.Size() - at) return std::nullopt;
    if (NameIs(header, kAlow)) {
      // Each ALOW is dropped: the kept run ends before it and the next run starts after it.
      contents.Keep(kept, at - kept);
      kept = at + size;
    } else if (!inserted && NameIs(header, kSide)) {
      contents.Keep(kept, at - kept);
      contents.Add(newSection, kAlowSectionSize);
      // The SIDE starts the next kept run, so the new section lands right before it.
      kept = at;
      inserted = true;
    }
    at += size;
  }
  if (!inserted) return std::nullopt;
  contents.Keep(kept, map.Size() - kept);
  return contents;
}

std::array<std::uint8_t, kAlowSectionSize> AlowSection(const Block& block) {
  std::array<std::uint8_t, kAlowSectionSize> section{};
  std::memcpy(section.data(), kAlow, 4);
  // kBlockSize 384 gives 0x80 then 0x01. Bytes 6 and 7 stay zero from the value-initialised array.
  section[4] = static_cast<std::uint8_t>(kBlockSize & 0xFF);
  section[5] = static_cast<std::uint8_t>(kBlockSize >> 8);
  std::memcpy(section.data() + kSectionHeaderSize, block.data(), block.size());
  return section;
}

std::optional<Block> ReadMapBlock(const std::string& path, Access access, FileStamp* stamp) {
  File file = OpenToRead(path, access, stamp);
  Block block;
  const LoadWalkResult result = LoadRestrictionSection(file, block);
  file.Close();
  if (result == LoadWalkResult::NoRestrictionSection) return std::nullopt;
  return block;
}

namespace {

// Walks the map and writes it back; a map the walk refuses is left untouched. A map
// of the usual size is read once, whole, and written from memory; a larger one is
// told as runs of itself, which the rewrite copies in the kernel.
bool RewriteMap(const std::string& path, WritePolicy policy, const std::uint8_t* newSection, RewriteBatch* batch,
                const std::optional<FileStamp>& readAs) {
  FileToRewrite file(path, policy, readAs);
  const std::uint64_t size = file.Size();
  const bool inMemory = size <= kPieceSize;
  PieceBuffer whole;
  if (inMemory) {
    whole.Reserve(static_cast<std::size_t>(size));
    ReadFullyAt(file.Opened().Native(), whole.Data(), static_cast<std::size_t>(size), 0);
  }
  PieceReader map = inMemory ? PieceReader(whole.Data(), static_cast<std::size_t>(size))
                             : PieceReader(file.Opened().Native(), size);
  std::optional<Contents> contents = PlanMapRewrite(map, newSection);
  if (!contents) throw StorageError("Invalid PUD file.");
  // Points the kept runs at the bytes already read, so the rewrite copies them from memory.
  if (inMemory) contents = contents->Borrowing(whole.Data());
  return file.Rewrite(*contents, batch);
}

}  // namespace

bool WriteRestrictionsIntoPud(const std::string& path, const Block& block, WritePolicy policy, RewriteBatch* batch,
                              const std::optional<FileStamp>& readAs) {
  const auto section = AlowSection(block);
  return RewriteMap(path, policy, section.data(), batch, readAs);
}

bool RemoveRestrictionsFromPud(const std::string& path, WritePolicy policy, RewriteBatch* batch,
                               const std::optional<FileStamp>& readAs) {
  return RewriteMap(path, policy, nullptr, batch, readAs);
}

}  // namespace vossik::storage
