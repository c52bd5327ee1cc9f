/*
 * Checks how FileIO turns platform error codes into messages, and how a File opened on an existing
 * path reports its size, reads its contents, seeks and fails. The expected messages are the same
 * on Windows and POSIX wherever the causes match, so callers can show them without knowing the
 * platform.
 */
#include "storage/FileIO.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include "storage/win32/System.h"
#else
#include <cerrno>

#include "storage/posix/System.h"
#endif

#include "storage/TestFiles.h"

namespace vossik::storage {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Several codes with one cause map to one message. A code with no wording of its own falls back to
// "I/O error" followed by the code.
TEST(PlatformMessage, NamesEachKindOfFailure) {
#ifdef _WIN32
  // The same words as on Linux for the same cause.
  EXPECT_EQ(PlatformMessage(ERROR_FILE_NOT_FOUND), "File not found");
  EXPECT_EQ(PlatformMessage(ERROR_PATH_NOT_FOUND), "File not found");
  EXPECT_EQ(PlatformMessage(ERROR_INVALID_NAME), "Invalid filename");
  EXPECT_EQ(PlatformMessage(ERROR_FILENAME_EXCED_RANGE), "Invalid filename");
  EXPECT_EQ(PlatformMessage(ERROR_TOO_MANY_OPEN_FILES), "Too many open files");
  EXPECT_EQ(PlatformMessage(ERROR_ACCESS_DENIED), "File access denied");
  EXPECT_EQ(PlatformMessage(ERROR_SHARING_VIOLATION), "File access denied");
  EXPECT_EQ(PlatformMessage(ERROR_DISK_FULL), "Disk full");
  EXPECT_EQ(PlatformMessage(ERROR_HANDLE_EOF), "Read beyond end of file");
  EXPECT_EQ(PlatformMessage(ERROR_CRC), "I/O error 23");
#else
  EXPECT_EQ(PlatformMessage(ENOENT), "File not found");
  EXPECT_EQ(PlatformMessage(ENAMETOOLONG), "Invalid filename");
  EXPECT_EQ(PlatformMessage(EMFILE), "Too many open files");
  EXPECT_EQ(PlatformMessage(ENFILE), "Too many open files");
  EXPECT_EQ(PlatformMessage(EACCES), "File access denied");
  EXPECT_EQ(PlatformMessage(EPERM), "File access denied");
  EXPECT_EQ(PlatformMessage(EROFS), "File access denied");
  EXPECT_EQ(PlatformMessage(ENOSPC), "Disk full");
  // These POSIX codes have longer wordings that explain the cause. EXDEV has none, so it takes the
  // numeric fallback.
  EXPECT_EQ(PlatformMessage(EIO), "Input/output error: the disk or the connection to it failed");
  EXPECT_EQ(PlatformMessage(EISDIR), "The name is a folder, not a file");
  EXPECT_EQ(PlatformMessage(ELOOP), "Too many symbolic links in a row (a loop of links)");
  EXPECT_EQ(PlatformMessage(ENXIO), "No program reads at the other end of the pipe or device");
  EXPECT_EQ(PlatformMessage(EXDEV), "I/O error 18");
#endif
}

TEST(File, OpenExistingNeedsAFileThatCanBeWritten) {
  TempDir dir;
  EXPECT_EQ(test::FailureOf([&] { File::OpenExisting(dir.File("missing")); }), "File not found");
  // A single 300-character path component is longer than file systems commonly accept, so the
  // failure is "Invalid filename" rather than "File not found".
  EXPECT_EQ(test::FailureOf([&] { File::OpenExisting(dir.File(std::string(300, 'a'))); }), "Invalid filename");
  const std::string readOnly = dir.File("read-only.vsk");
  WriteBytes(readOnly, Bytes(384));
  test::MakeReadOnly(readOnly);
  // Root ignores permission bits; the check runs as a user they bind.
  const int code = test::RunUnprivileged([&] {
    // The callable turns its verdict into 0 or 1, and RunUnprivileged hands that value back as the
    // code checked below.
    return test::FailureOf([&] { File::OpenExisting(readOnly); }) == "File access denied" ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
}

TEST(File, ReadsInPiecesAndReportsShortReads) {
  TempDir dir;
  const Bytes data = test::Pattern(3000, 1);
  WriteBytes(dir.File("f"), data);
  File file = File::OpenExisting(dir.File("f"));
  EXPECT_EQ(file.Size(), 3000u);
  EXPECT_EQ(file.ReadAll(), data);
  // Seeking to 2990 leaves 10 bytes, so asking for 11 falls one byte short. Read reports this as a
  // failure instead of returning fewer bytes.
  file.Seek(2990);
  Bytes tail(11);
  EXPECT_EQ(test::FailureOf([&] { file.Read(tail.data(), tail.size()); }), "Read beyond end of file");
}

}  // namespace
}  // namespace vossik::storage
