/*
 * Gives the storage tests their file fixtures: a throwaway folder, byte reads and writes on UTF-8
 * paths, repeatable byte patterns, map sections built from them, and the message of a storage
 * failure. On POSIX systems it also runs test bodies in forked children under other user ids, so
 * that permission bits take effect even when the tests run as root. The temporary folder is opened
 * to everyone for that reason. RunAs passes the child's verdict back through a pipe, while
 * RunUnprivileged passes back only an exit code.
 */
#include "storage/TestFiles.h"

#ifndef _WIN32
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace vossik::test {

TempDir::TempDir() {
  namespace fs = std::filesystem;
  // Seeded once per process from the system's entropy source, so folders made one after another in
  // a run get different names.
  static std::mt19937 random(std::random_device{}());
  // Tries again while create_directory reports the name as already taken, and gives up with an
  // exception after 100 tries.
  for (int attempt = 0; path_.empty(); ++attempt) {
    if (attempt == 100) throw std::runtime_error("no fresh temporary folder");
    const fs::path candidate = fs::temp_directory_path() / ("vossik-test-" + std::to_string(random()));
    if (fs::create_directory(candidate)) path_ = candidate.generic_string();
  }
  // Reachable for the unprivileged child, too.
  fs::permissions(path_, fs::perms::all);
}

TempDir::~TempDir() {
  // The error_code overload keeps the destructor from throwing when removal fails; the folder is
  // then left behind.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempDir::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_)) {
    const std::u8string name = entry.path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  // Directory order depends on the file system, so sorting makes the list comparable with a fixed
  // expected one.
  std::sort(names.begin(), names.end());
  return names;
}

std::filesystem::path Utf8Path(const std::string& path) {
  // Building from a u8string makes the bytes read as UTF-8 rather than in the narrow system
  // encoding, which on Windows is a code page.
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

void WriteBytes(const std::string& path, const Bytes& data) {
  std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Bytes ReadBytes(const std::string& path) {
  // Opening at the end makes tellg report the file size, which sizes the buffer before seeking
  // back to the start.
  std::ifstream in(Utf8Path(path), std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + path);
  Bytes data(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return data;
}

Bytes Pattern(std::size_t size, unsigned seed) {
  Bytes data(size);
  // The seed is scrambled once, then each byte comes from bits 16 to 23 of a linear congruential
  // step. The same seed always gives the same bytes, and a shorter pattern is a prefix of a longer
  // one with the same seed.
  unsigned x = seed * 2654435761u + 1;
  for (auto& b : data) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return data;
}

// Only StorageError is caught; any other exception passes through to the test.
std::string FailureOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const storage::StorageError& e) {
    return e.what();
  }
  return "";
}

Bytes Section(const char* name, const Bytes& data) {
  // Lays out the name's first four bytes, then the data size as 32-bit little-endian, then the
  // data. For example, 384 bytes give the length bytes 80 01 00 00, and sizes past 32 bits lose
  // their high bits.
  return Concat({Bytes(name, name + 4),
                 {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(data.size() >> 8),
                  static_cast<std::uint8_t>(data.size() >> 16), static_cast<std::uint8_t>(data.size() >> 24)},
                 data});
}

Bytes Section(const char* name, std::size_t length, unsigned seed) { return Section(name, Pattern(length, seed)); }

Bytes Concat(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

void MakeReadOnly(const std::string& path) {
  namespace fs = std::filesystem;
  // Replaces all permission bits, so write access is gone for owner, group and others alike.
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

#if defined(_WIN32) || defined(__EMSCRIPTEN__)
// No other user to be: on Windows the tests run as an ordinary user already, and the
// page's file system has no users.
int RunUnprivileged(const std::function<int()>& body) { return body(); }
#else
int RunUnprivileged(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) {
    // The group id must be dropped before the user id, because once the user id is no longer root,
    // setgid is refused. Exit code 100 marks that failure. _exit skips the atexit handlers and the
    // stdio buffers copied from the parent. When the parent is not root, the child runs body as
    // the same user.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(100);
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal yields 101; a normal exit yields the low eight bits of body's
  // result.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

std::string RunAs(const Identity& who, const std::function<std::string()>& body) {
  int channel[2];
  if (::pipe(channel) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    std::string said = "could not take the identity";
    // setgroups and setgid need privilege, so they come before setuid gives it up. If any of them
    // fails, body never runs and this message is sent instead.
    if (::setgroups(who.groups.size(), who.groups.data()) == 0 && ::setgid(who.gid) == 0 && ::setuid(who.uid) == 0)
      said = body();
    // The child exits with 0 only when the whole message went through in one write.
    const ssize_t written = ::write(channel[1], said.data(), said.size());
    ::_exit(written == static_cast<ssize_t>(said.size()) ? 0 : 1);
  }
  ::close(channel[1]);
  std::string said;
  char piece[512];
  // The parent closed its own write end first, so read returns 0 once the child exits instead of
  // blocking forever.
  for (ssize_t n; (n = ::read(channel[0], piece, sizeof piece)) > 0;) said.append(piece, static_cast<std::size_t>(n));
  ::close(channel[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // After a crash or a short write, whatever arrived is kept and a note is appended, so a test
  // expecting "" still fails.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return said + " (the child did not end normally)";
  return said;
}

#endif

}  // namespace vossik::test
