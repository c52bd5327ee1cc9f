#include "storage/FileIO.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace vossik::storage {

namespace {

struct KeptBuffers {
  std::mutex mutex;
  std::vector<std::pair<std::unique_ptr<std::uint8_t[]>, std::size_t>> buffers;
};

KeptBuffers& Kept() {
  static KeptBuffers kept;
  return kept;
}

}  // namespace

void PieceBuffer::Reserve(std::size_t size) {
  if (size_ >= size) return;
  GiveBack();
  {
    KeptBuffers& kept = Kept();
    const std::lock_guard<std::mutex> lock(kept.mutex);
    for (auto at = kept.buffers.begin(); at != kept.buffers.end(); ++at) {
      if (at->second < size) continue;
      data_ = std::move(at->first);
      size_ = at->second;
      kept.buffers.erase(at);
      return;
    }
  }
  // Left uninitialised, as the bytes are read over at once (the web's C++ library
  // lacks make_unique_for_overwrite).
  data_ = std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]);
  size_ = size;
}

void PieceBuffer::GiveBack() {
  if (!data_) return;
  // Only buffers of the usual sizes are worth keeping, and only a few of them.
  constexpr std::size_t kKeptAtMost = 4, kLargestKept = 1024 * 1024;
  KeptBuffers& kept = Kept();
  const std::lock_guard<std::mutex> lock(kept.mutex);
  if (size_ <= kLargestKept && kept.buffers.size() < kKeptAtMost) kept.buffers.emplace_back(std::move(data_), size_);
  data_.reset();
  size_ = 0;
}

void PieceReader::Refill(std::uint64_t at, std::size_t count) {
  if (at > size_ || size_ - at < count) throw StorageError("Read beyond end of file");
  // A map in memory is one window. A file's window moves to where the walk is: a walk
  // that goes on near where the window ended reads on in growing pieces, up to ones
  // that still stay in the processor's cache while it goes through them; one that
  // jumps past a large section starts small again, so that a map of a few large
  // sections costs a few small reads, and only the memory they fill.
  constexpr std::size_t kSmallest = 32 * 1024, kLargest = 128 * 1024;
  const bool goesOn = windowSize_ > 0 && at >= windowStart_ && at - windowStart_ <= windowSize_ + kLargest;
  piece_ = goesOn ? std::min(piece_ * 4, kLargest) : kSmallest;
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(std::max(count, piece_), size_ - at));
  if (buffer_.Size() < wanted) buffer_.Reserve(std::max(wanted, kLargest));
  ReadFullyAt(file_, buffer_.Data(), wanted, at);
  window_ = buffer_.Data();
  windowStart_ = at;
  windowSize_ = wanted;
}

void File::Read(void* buffer, std::size_t count) {
  ReadFullyAt(Native(), static_cast<std::uint8_t*>(buffer), count, position_);
  position_ += count;
}

Bytes ReadAllOf(NativeFile file, std::uint64_t size) {
  Bytes data;
  try {
    data.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    throw StorageError("Out of memory.");
  }
  ReadFullyAt(file, data.data(), data.size(), 0);
  return data;
}

Bytes File::ReadAll() {
  Bytes data = ReadAllOf(Native(), Size());
  position_ = data.size();
  return data;
}

Bytes ReadWholeFile(const std::string& path) {
  File file = File::OpenExisting(path);
  Bytes data = file.ReadAll();
  file.Close();
  return data;
}

}  // namespace vossik::storage
