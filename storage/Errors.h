#pragma once
// What the storage layer tells the rest of the program, on any system: its
// failures, the bytes it moves and the stamp of a file as it was read.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vossik::storage {

// A failure with the message the user is shown.
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Inside a catch block: the message of the failure being handled.
std::string CurrentFailureMessage();
// A failure's message ending in a full stop, for a sentence to follow.
std::string AsSentence(std::string text);
// A file's name or path as messages and reports show it: as it is, or, where it
// holds a control character or bytes that are no UTF-8, quoted as the shell quotes
// it ($'...'), so that no name can pass for a line of its own.
std::string ShownName(const std::string& name);

using Bytes = std::vector<std::uint8_t>;

// Who a file's contents are, as they were read: a save checks it again just before
// it changes anything, to notice another program's change in between.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;

  bool operator==(const FileStamp&) const = default;
};

}  // namespace vossik::storage
