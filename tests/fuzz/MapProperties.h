/*
 * ReadChain splits the bytes into sections of a 4-byte name, a 4-byte little-endian length and a
 * body, without using the walks. CheckEditWalk and CheckRemovalWalk compare each walk's output
 * against that reading through WithoutAlow and SameSections. Both also run the walk again on its
 * own output and require the same result. ExpectedLoad models, header by header, what the loading
 * walk must report, and LoadOutcome's defaulted equality lets a caller compare the two outcomes
 * directly.
 */
#pragma once
// What the map walks must do with any bytes at all, checked against a reading of
// the chain written apart from the walks themselves. Each check returns an empty
// string, or what went wrong.

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "storage/formats/MapWalks.h"

namespace vossik::fuzz {

using storage::Bytes;

struct ChainSection {
  std::string name;
  Bytes bytes;  // header included
};

// The sections of a whole chain, or nothing if it is not one.
inline std::optional<std::vector<ChainSection>> ReadChain(const Bytes& data) {
  std::vector<ChainSection> sections;
  std::size_t at = 0;
  // The loop stops only when the last section ends exactly at the end of the data, so an empty
  // input reads as a chain of no sections.
  while (at != data.size()) {
    if (data.size() - at < 8) return std::nullopt;
    std::uint64_t length = 0;
    // The loop starts at the highest length byte and shifts each lower one in, so length bytes 01
    // 02 00 00 give 0x0201 = 513.
    for (int i = 3; i >= 0; --i) length = length << 8 | data[at + 4 + static_cast<std::size_t>(i)];
    // The length is compared in 64 bits against what is left after the header, so 0xFFFFFFFF
    // cannot wrap past the end, and a section cut short makes the whole input no chain.
    if (length > data.size() - at - 8) return std::nullopt;
    const auto first = data.begin() + static_cast<std::ptrdiff_t>(at);
    const auto last = first + 8 + static_cast<std::ptrdiff_t>(length);
    sections.push_back({std::string(first, first + 4), Bytes(first, last)});
    at += 8 + static_cast<std::size_t>(length);
  }
  return sections;
}

inline std::vector<ChainSection> WithoutAlow(const std::vector<ChainSection>& sections) {
  std::vector<ChainSection> kept;
  for (const ChainSection& s : sections)
    if (s.name != "ALOW") kept.push_back(s);
  return kept;
}

// Only each section's whole bytes are compared, in order; the name is part of those bytes.
inline bool SameSections(const std::vector<ChainSection>& a, const std::vector<ChainSection>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].bytes != b[i].bytes) return false;
  return true;
}

inline bool HasSide(const std::vector<ChainSection>& sections) {
  for (const ChainSection& s : sections)
    if (s.name == "SIDE") return true;
  return false;
}

inline std::string CheckEditWalk(const Bytes& input, const Block& block) {
  const auto out = storage::EditWalk(input, block);
  const auto chain = ReadChain(input);
  // An input that is not a whole chain, or has no SIDE, must be refused, and such a refusal is no
  // problem.
  if (!chain || !HasSide(*chain)) return out ? "accepted a map without SIDE or not a whole chain" : "";
  if (!out) return "refused a whole chain with SIDE";
  const auto result = ReadChain(*out);
  if (!result) return "output is not a whole chain";
  std::vector<ChainSection> others;
  std::size_t alows = 0, alowAt = 0, firstSide = result->size();
  for (std::size_t i = 0; i < result->size(); ++i) {
    const ChainSection& s = (*result)[i];
    if (s.name == "ALOW") {
      ++alows;
      alowAt = i;
    } else {
      others.push_back(s);
      if (s.name == "SIDE" && firstSide == result->size()) firstSide = i;
    }
  }
  if (alows != 1) return "output has " + std::to_string(alows) + " ALOW sections";
  // If the output had no SIDE, firstSide stays at the section count, and this test fails for any
  // ALOW position.
  if (alowAt + 1 != firstSide) return "ALOW is not directly before the first SIDE";
  const Bytes& alow = (*result)[alowAt].bytes;
  // 392 is the 8-byte header plus a 384-byte body, and the body must begin with the block's bytes.
  if (alow.size() != 392 || std::memcmp(alow.data() + 8, block.data(), block.size()) != 0)
    return "the new ALOW does not hold the set";
  if (!SameSections(others, WithoutAlow(*chain))) return "the other sections changed";
  // A second run on the walk's own output must give back the same output.
  if (storage::EditWalk(*out, block) != out) return "a second run changed the output";
  return "";
}

inline std::string CheckRemovalWalk(const Bytes& input) {
  const auto out = storage::RemovalWalk(input);
  const auto chain = ReadChain(input);
  if (!chain) return out ? "accepted a broken chain" : "";
  if (!out) return "refused a whole chain";
  const auto result = ReadChain(*out);
  if (!result) return "output is not a whole chain";
  if (!SameSections(*result, WithoutAlow(*chain))) return "output is not the input without its ALOW sections";
  if (storage::RemovalWalk(*out) != out) return "a second run changed the output";
  return "";
}

// What the loading walk must report for `data`: the block, or the message it
// fails with, or no restriction section.
struct LoadOutcome {
  std::optional<Block> block;
  std::string error;
  bool none = false;
  bool operator==(const LoadOutcome&) const = default;
};

inline LoadOutcome ExpectedLoad(const Bytes& data) {
  std::uint64_t at = 0;
  for (;;) {
    // at is advanced only when the next header would start inside the data, so this subtraction
    // never wraps.
    if (data.size() - at < 8) return {std::nullopt, "Read beyond end of file", false};
    const std::uint8_t* h = data.data() + at;
    const std::uint64_t length = std::uint64_t{h[4]} | std::uint64_t{h[5]} << 8 | std::uint64_t{h[6]} << 16 | std::uint64_t{h[7]} << 24;
    if (std::memcmp(h, "ALOW", 4) == 0) {
      // Any ALOW length other than 384 gives the restriction message, before the body's bytes are
      // checked.
      if (length != 384) return {std::nullopt, "PUD contains invalid restriction info. Using default values.", false};
      if (data.size() - at - 8 < 384) return {std::nullopt, "Read beyond end of file", false};
      Block block;
      std::memcpy(block.data(), h + 8, block.size());
      return {block, "", false};
    }
    // A section that reaches or passes the end means there is no restriction section, not a read
    // error: with 20 bytes and a first length of 12, 8 + 12 = 20 >= 20.
    if (at + 8 + length >= data.size()) return {std::nullopt, "", true};
    at += 8 + length;
  }
}

}  // namespace vossik::fuzz
