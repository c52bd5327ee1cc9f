#pragma once

#include <filesystem>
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

// Paths are UTF-8, on every system.
std::filesystem::path Utf8Path(const std::string& path);
void WriteBytes(const std::string& path, const Bytes& data);
Bytes ReadBytes(const std::string& path);
Bytes Pattern(std::size_t size, unsigned seed);

// The message of the storage failure that `body` ends with, or "" when it succeeds.
std::string FailureOf(const std::function<void()>& body);

// One map section: a four-character name, its length and its data.
Bytes Section(const char* name, const Bytes& data);
Bytes Section(const char* name, std::size_t length, unsigned seed);
Bytes Concat(const std::vector<Bytes>& parts);

// Takes away the right to write the file: mode 0444 on Linux, the read-only
// attribute on Windows.
void MakeReadOnly(const std::string& path);

// Runs `body` as an unprivileged user, whom the file's mode or attribute stops, and
// returns its exit code: on Linux in a child process when running as root, whom
// permission bits do not stop; on Windows, where the tests run as an ordinary
// user under wine, at once.
int RunUnprivileged(const std::function<int()>& body);

#ifndef _WIN32
// Who a child process runs as: numeric ids need no accounts.
struct Identity {
  unsigned uid;
  unsigned gid;
  std::vector<unsigned> groups;  // supplementary groups
};

// Runs `body` in a child process as `who` and returns what it said: empty when all
// held, else what went wrong. Needs root to take another identity.
std::string RunAs(const Identity& who, const std::function<std::string()>& body);
#endif

}  // namespace vossik::test
