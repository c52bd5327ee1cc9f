#pragma once

#include <functional>
#include <string>
#include <vector>

#include "storage/FileIO.h"

namespace vossik::test {

using storage::Bytes;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> Entries() const;  // names in the folder, sorted

 private:
  std::string path_;
};

void WriteBytes(const std::string& path, const Bytes& data);
Bytes ReadBytes(const std::string& path);
Bytes Pattern(std::size_t size, unsigned seed);

// One map section: a four-character name, its length and its data.
Bytes Section(const char* name, const Bytes& data);
Bytes Section(const char* name, std::size_t length, unsigned seed);
Bytes Concat(const std::vector<Bytes>& parts);

// Runs `body` in a child process as an unprivileged user (when running as root,
// whom permission bits do not stop) and returns its exit code.
int RunUnprivileged(const std::function<int()>& body);

}  // namespace vossik::test
