#pragma once
// What a save writes: the new contents of a file as pieces, and how they are
// compared with and written over the file as it is.

#include <cstdint>
#include <utility>
#include <vector>

#include "storage/Errors.h"
#include "storage/FileIO.h"

namespace vossik::storage {

// The new contents of a file, as pieces in order: runs of the bytes the file holds
// now, and bytes the caller holds (which must outlive the write). A rewritten map
// is mostly runs of itself, which go from file to file in the kernel.
class Contents {
 public:
  struct Piece {
    std::uint64_t length;
    std::uint64_t from;           // where a run starts in the file as it is
    const std::uint8_t* bytes;    // the caller's bytes; null for a run
  };

  Contents() = default;
  explicit Contents(const Bytes& bytes) { Add(bytes.data(), bytes.size()); }

  // A run of the file as it is; it joins the run before it when that ends here.
  void Keep(std::uint64_t from, std::uint64_t length);
  void Add(const std::uint8_t* bytes, std::size_t length);

  const std::vector<Piece>& Pieces() const { return pieces_; }
  std::uint64_t Size() const { return size_; }
  bool HasRuns() const;

  // The whole contents in memory, the runs taken from `present`.
  Bytes Materialize(const std::uint8_t* present) const;
  // The same contents with the runs taken from `present`, a copy of the file in
  // memory that must outlive them.
  Contents Borrowing(const std::uint8_t* present) const;

 private:
  std::vector<Piece> pieces_;
  std::uint64_t size_ = 0;
};

// Where the contents differ from the file `present` reads: from the first byte that
// differs to the last, or to the new end when the length changes. A run that stays
// where it is cannot differ and one that moves is taken to; only the caller's bytes
// are compared with the file's, so that little of a large file is read.
using ByteRange = std::pair<std::uint64_t, std::uint64_t>;
ByteRange ChangedRange(const Contents& contents, PieceReader& present);

// Writes the part [from, end) of the contents into `to`, each byte at its own place,
// the runs read from `source`, which holds the file as it was read.
void WriteContents(NativeFile source, std::uint64_t sourceSize, const Contents& contents, NativeFile to,
                   std::uint64_t from, std::uint64_t end);

}  // namespace vossik::storage
