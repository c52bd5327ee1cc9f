#include "storage/Contents.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace vossik::storage {

void Contents::Keep(std::uint64_t from, std::uint64_t length) {
  if (length == 0) return;
  size_ += length;
  if (!pieces_.empty() && !pieces_.back().bytes && pieces_.back().from + pieces_.back().length == from) {
    pieces_.back().length += length;
    return;
  }
  pieces_.push_back({length, from, nullptr});
}

void Contents::Add(const std::uint8_t* bytes, std::size_t length) {
  if (length == 0) return;
  size_ += length;
  pieces_.push_back({length, 0, bytes});
}

bool Contents::HasRuns() const {
  return std::any_of(pieces_.begin(), pieces_.end(), [](const Piece& p) { return !p.bytes; });
}

Bytes Contents::Materialize(const std::uint8_t* present) const {
  Bytes out;
  out.reserve(static_cast<std::size_t>(size_));
  for (const Piece& p : pieces_) {
    const std::uint8_t* bytes = p.bytes ? p.bytes : present + p.from;
    out.insert(out.end(), bytes, bytes + p.length);
  }
  return out;
}

Contents Contents::Borrowing(const std::uint8_t* present) const {
  Contents borrowing;
  for (const Piece& p : pieces_) borrowing.Add(p.bytes ? p.bytes : present + p.from, static_cast<std::size_t>(p.length));
  return borrowing;
}

// Writes the part [from, end) of the contents into `to`, each byte at its own place.
// Runs come from `source`, which holds the file as it was read: the file itself, or
// its copy once the file is being written over.
// - A long run that keeps its place within the page goes from file to file in the
//   kernel, which is slower than a plain read and write at shifting bytes across
//   pages; so a run moved by a section's length goes through memory.
// - Short runs (a map with many restriction sections cut out) are read through a
//   window, other runs straight to where they are gathered with the caller's bytes
//   into pieces of 128 KiB, so that no piece costs a system call of its own. Larger
//   writes were no faster, and at times eight times slower: the kernel takes fresh
//   large blocks of memory for them.
void WriteContents(NativeFile source, std::uint64_t sourceSize, const Contents& contents, NativeFile to, std::uint64_t from,
                   std::uint64_t end) {
  constexpr std::uint64_t kShortRun = 16 * 1024, kLongRun = 256 * 1024, kPage = 4096;
  constexpr std::size_t kGathered = 128 * 1024;
  PieceReader present(source, sourceSize);
  const PieceBuffer gathered(kGathered);
  std::size_t filled = 0;
  std::uint64_t gatheredAt = from;
  const auto flush = [&] {
    if (filled == 0) return;
    WriteFullyAt(to, gathered.Data(), filled, gatheredAt);
    gatheredAt += filled;
    filled = 0;
  };
  std::uint64_t at = 0;
  for (const Contents::Piece& piece : contents.Pieces()) {
    const std::uint64_t start = at;
    at += piece.length;
    const std::uint64_t first = std::max(start, from), last = std::min(at, end);
    if (first >= last) continue;
    const std::uint64_t skip = first - start, length = last - first;
    const bool longRun = !piece.bytes && length >= kLongRun;
    if (longRun && (piece.from + skip) % kPage == first % kPage) {
      flush();
      CopyFully(source, piece.from + skip, to, first, length);
      gatheredAt = last;
      continue;
    }
    for (std::uint64_t done = 0; done < length;) {
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, kGathered - filled));
      std::uint8_t* put = gathered.Data() + filled;
      if (piece.bytes) std::memcpy(put, piece.bytes + skip + done, n);
      else if (length >= kShortRun) ReadFullyAt(source, put, n, piece.from + skip + done);
      else present.Read(piece.from + skip + done, put, n);
      filled += n;
      done += n;
      if (filled == kGathered) flush();
    }
  }
  flush();
}

ByteRange ChangedRange(const Contents& contents, PieceReader& present) {
  const std::uint64_t oldSize = present.Size();
  std::optional<std::uint64_t> first;
  std::uint64_t last = 0;
  const auto differ = [&](std::uint64_t from, std::uint64_t to) {
    if (!first) first = from;
    last = to;
  };
  std::uint64_t at = 0;
  for (const Contents::Piece& piece : contents.Pieces()) {
    const std::uint64_t start = at;
    at += piece.length;
    if (!piece.bytes) {
      if (piece.from != start) differ(start, at);
      continue;
    }
    const std::uint64_t overlap = start >= oldSize ? 0 : std::min(piece.length, oldSize - start);
    for (std::uint64_t done = 0; done < overlap;) {
      std::size_t available;
      const std::uint8_t* old = present.View(start + done, 1, available);
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(overlap - done, available));
      const std::uint8_t* mine = piece.bytes + done;
      const auto* differs = std::mismatch(mine, mine + n, old).first;
      if (differs != mine + n) {
        std::size_t end = n;
        while (mine[end - 1] == old[end - 1]) --end;
        differ(start + done + static_cast<std::uint64_t>(differs - mine), start + done + end);
      }
      done += n;
    }
    if (overlap < piece.length) differ(start + overlap, at);  // beyond the old end
  }
  if (contents.Size() != oldSize) return {first.value_or(std::min(contents.Size(), oldSize)), contents.Size()};
  if (!first) return {oldSize, oldSize};
  return {*first, last};
}

}  // namespace vossik::storage
