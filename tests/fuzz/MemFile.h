#pragma once
// A file in memory with a path, so that the readers can open the fuzzer's bytes.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace vossik::fuzz {

class MemFile {
 public:
  MemFile() : fd_(::memfd_create("vossik-fuzz", 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {}
  ~MemFile() { ::close(fd_); }
  const std::string& Put(const std::uint8_t* data, std::size_t size) {
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size)) __builtin_trap();
    return path_;
  }

 private:
  int fd_;
  std::string path_;
};

}  // namespace vossik::fuzz
