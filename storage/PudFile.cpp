/*
 * Reads and rewrites a PUD map's chain of sections, each an 8-byte header (a four-letter name,
 * then a little-endian 32-bit length) followed by that many bytes. LoadRestrictionSection walks
 * the headers of an open file to the first "ALOW" section and copies its block out. EditWalk and
 * RemovalWalk work on the map in memory: SplitChain cuts it into sections, then Rebuild drops
 * every "ALOW" section and, for an edit, puts a freshly built one before the first "SIDE".
 */
#include "storage/PudFile.h"

#include <cstring>

namespace vossik::storage {

namespace {

constexpr char kAlow[4] = {'A', 'L', 'O', 'W'};
constexpr char kSide[4] = {'S', 'I', 'D', 'E'};

bool NameIs(const std::uint8_t* header, const char (&name)[4]) {
  return std::memcmp(header, name, sizeof name) == 0;
}

std::uint32_t LengthOf(const std::uint8_t* header) {
  return static_cast<std::uint32_t>(header[4]) | static_cast<std::uint32_t>(header[5]) << 8 |
         static_cast<std::uint32_t>(header[6]) << 16 | static_cast<std::uint32_t>(header[7]) << 24;
}

struct Section {
  std::size_t offset;
  std::size_t size;  // header included
};

// The sections of a whole chain, or nothing when a header or a section's data
// would reach past the end of the data.
std::optional<std::vector<Section>> SplitChain(const Bytes& map) {
  std::vector<Section> sections;
  std::size_t at = 0;
  while (at < map.size()) {
    if (map.size() - at < kSectionHeaderSize) return std::nullopt;
    const std::uint64_t size = kSectionHeaderSize + std::uint64_t{LengthOf(&map[at])};
    // Compared in 64 bits, so a length near 4 GiB cannot wrap around; with 20 bytes left and a
    // length of 16, the size is 24, which is more than 20, so the chain counts as broken.
    if (size > map.size() - at) return std::nullopt;
    sections.push_back({at, static_cast<std::size_t>(size)});
    at += static_cast<std::size_t>(size);
  }
  return sections;
}

// Rebuilds the chain without "ALOW" sections, optionally putting `newSection` in
// front of the first "SIDE"; nothing if the chain is broken or has no "SIDE".
std::optional<Bytes> Rebuild(const Bytes& map, const Bytes* newSection) {
  const auto sections = SplitChain(map);
  if (!sections) return std::nullopt;
  Bytes out;
  out.reserve(map.size() + (newSection ? newSection->size() : 0));
  // A removal has nothing to insert, so it starts out satisfied and needs no "SIDE" at all.
  bool inserted = newSection == nullptr;
  for (const Section& s : *sections) {
    const std::uint8_t* header = &map[s.offset];
    if (NameIs(header, kAlow)) continue;
    if (!inserted && NameIs(header, kSide)) {
      out.insert(out.end(), newSection->begin(), newSection->end());
      inserted = true;
    }
    out.insert(out.end(), header, header + s.size);
  }
  if (!inserted) return std::nullopt;
  return out;
}

}  // namespace

LoadWalkResult LoadRestrictionSection(File& file, Block& block) {
  const std::uint64_t size = file.Size();
  std::uint64_t position = 0;
  for (;;) {
    std::uint8_t header[kSectionHeaderSize];
    file.Seek(position);
    file.Read(header, sizeof header);
    if (NameIs(header, kAlow)) {
      if (LengthOf(header) != kBlockSize) {
        throw StorageError("PUD contains invalid restriction info. Using default values.");
      }
      Block scratch;
      file.Read(scratch.data(), scratch.size());
      // Read into a scratch block first, so that a short read, which throws, leaves `block` as it
      // was.
      block = scratch;
      return LoadWalkResult::Loaded;
    }
    const std::uint64_t end = position + kSectionHeaderSize + LengthOf(header);
    // A chain that ends exactly at the file's end, or runs past it, has no further header to read,
    // so the walk stops without the section.
    if (end >= size) return LoadWalkResult::NoRestrictionSection;
    position = end;
  }
}

std::optional<Bytes> EditWalk(const Bytes& map, const Block& block) {
  Bytes section(kAlowSectionSize);
  std::memcpy(section.data(), kAlow, 4);
  // Only the two low bytes of the length are set: 384 gives 0x80, then 0x01.
  section[4] = static_cast<std::uint8_t>(kBlockSize & 0xFF);
  section[5] = static_cast<std::uint8_t>(kBlockSize >> 8);
  std::memcpy(section.data() + kSectionHeaderSize, block.data(), block.size());
  return Rebuild(map, &section);
}

std::optional<Bytes> RemovalWalk(const Bytes& map) { return Rebuild(map, nullptr); }

}  // namespace vossik::storage
