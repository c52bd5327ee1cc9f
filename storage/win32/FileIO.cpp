/*
 * Wraps the Win32 file calls that storage uses. Every call goes through the table of function
 * pointers returned by Win(), which ResetWinCalls restores to the real system functions. FullPath
 * turns a UTF-8 name into an extended-length wide path before any open. Opened files share
 * reading, writing and deletion with other handles. Positioned reads, writes and copies are split
 * into pieces of at most kPieceSize, each at an explicit offset. Failures become StorageError
 * carrying the message PlatformMessage maps from the Windows error code.
 */
#include "storage/FileIO.h"

#include <algorithm>
#include <utility>

#include "storage/win32/System.h"


namespace vossik::storage {

namespace {

const WinCalls kRealWinCalls = {::CreateFileW,  ::ReadFile,    ::WriteFile,       ::FlushFileBuffers,
                                ::CloseHandle,  ::ReplaceFileW, ::MoveFileExW,   ::DeleteFileW,
                                ::GetFileInformationByHandle,   ::SetFileInformationByHandle,
                                ::GetFileType,  ::LockFileEx,  ::GetFinalPathNameByHandleW,
                                ::GetFullPathNameW,             ::CreateDirectoryW};
// The live table that each wrapper calls through. Win() hands out a writable reference to it, and
// ResetWinCalls copies kRealWinCalls back.
WinCalls gWin = kRealWinCalls;


// Splits a 64-bit offset into the two OVERLAPPED halves: 0x100000010 gives Offset 0x10 and
// OffsetHigh 1. The zeroed struct leaves hEvent null.
OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Moves `count` bytes in pieces through `transfer`, which moves one piece at an
// offset into the run; `shortMessage` names a piece that moved fewer bytes.
template <typename Transfer>
void InPieces(std::size_t count, const char* shortMessage, Transfer transfer) {
  for (std::size_t done = 0; done < count;) {
    // The last piece takes only what remains, so a run of zero bytes makes no call at all.
    const DWORD piece = static_cast<DWORD>(std::min(count - done, kPieceSize));
    DWORD moved = 0;
    if (!transfer(done, piece, &moved)) {
      const DWORD err = GetLastError();
      // End of file is reported with the caller's message rather than the generic platform one,
      // matching a short transfer.
      if (err == ERROR_HANDLE_EOF) throw StorageError(shortMessage);
      ThrowPlatformError(err);
    }
    // A short piece is never retried for its remainder; the whole run fails with shortMessage.
    if (moved != piece) throw StorageError(shortMessage);
    done += piece;
  }
}

}  // namespace

WinCalls& Win() { return gWin; }
void ResetWinCalls() { gWin = kRealWinCalls; }

// Folds related Windows codes into one message each. An unlisted code n yields "I/O error n".
std::string PlatformMessage(DWORD err) {
  switch (err) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return "File not found";
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_NO_UNICODE_TRANSLATION:
      return "Invalid filename";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "Too many open files";
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
      return "File access denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "Disk full";
    case ERROR_HANDLE_EOF:
      return "Read beyond end of file";
    default:
      return "I/O error " + std::to_string(err);
  }
}

void ThrowPlatformError(DWORD err) { throw StorageError(PlatformMessage(err)); }

// Returns an empty string on success and the message otherwise, so a failed close is reported
// without throwing.
std::string CloseFile(NativeFile file) {
  return Win().CloseHandle(AsHandle(file)) ? "" : PlatformMessage(GetLastError());
}


// Converts in two passes: the first call, with a null buffer, measures the length in UTF-16 units
// and the second fills the string. MB_ERR_INVALID_CHARS makes malformed UTF-8 fail, which surfaces
// as "Invalid filename".
std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (length <= 0) ThrowPlatformError(ERROR_NO_UNICODE_TRANSLATION);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
  return wide;
}

// Uses the same two-pass measure-then-fill conversion as Wide.
std::string Narrow(const std::wstring& utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  const int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

std::wstring FullPath(const std::string& path) {
  // An embedded NUL is rejected because it would cut the wide C string short at the call.
  if (path.empty() || path.find('\0') != std::string::npos) ThrowPlatformError(ERROR_INVALID_NAME);
  const std::wstring name = Wide(path);
  // Names already in "\\?\" form are returned as given, without normalization or the length check
  // below.
  if (name.rfind(L"\\\\?\\", 0) == 0) return name;
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    // When the buffer is too small, the call returns the size it needs including the terminator;
    // on success it returns the copied length without it. With a 260-character buffer and a
    // 300-character result, the first call returns 301 and the loop grows the buffer; the retry
    // returns 300 and trims to that.
    const DWORD length = Win().GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0) ThrowPlatformError(GetLastError());
    if (length < full.size()) {
      full.resize(length);
      break;
    }
    full.resize(length);
  }
  // A name longer than any file system takes is invalid, as on Linux, not missing.
  for (std::size_t from = 0, to; from < full.size(); from = to + 1) {
    // Measures each component between backslashes against 255 characters; from then jumps past the
    // separator.
    to = std::min(full.find(L'\\', from), full.size());
    if (to - from > 255) ThrowPlatformError(ERROR_FILENAME_EXCED_RANGE);
  }
  // "\\server\share\..." and "\\.\pipe\..." keep their own forms.
  if (full.rfind(L"\\\\.\\", 0) == 0) return full;
  // "\\server\share\x" becomes "\\?\UNC\server\share\x", while "C:\x" falls through to "\\?\C:\x".
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

HANDLE OpenShared(const std::wstring& path, DWORD disposition, DWORD attributes) {
  return Win().CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition, attributes,
                           nullptr);
}

HANDLE OpenSharedForReading(const std::wstring& path) {
  return Win().CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

BY_HANDLE_FILE_INFORMATION InformationOf(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!Win().GetFileInformationByHandle(file, &info)) ThrowPlatformError(GetLastError());
  return info;
}

FileStamp StampFrom(const BY_HANDLE_FILE_INFORMATION& info) {
  // FILETIME counts 100-nanosecond ticks, so 25000001 ticks become 2 seconds and 500000100
  // nanoseconds. The epoch is left as Windows counts it.
  const std::uint64_t written =
      (std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
  return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
          (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow, static_cast<std::int64_t>(written / 10000000),
          static_cast<std::int64_t>(written % 10000000 * 100)};
}

void ReadFullyAt(NativeFile file, std::uint8_t* data, std::size_t count, std::uint64_t at) {
  InPieces(count, "Read beyond end of file", [&](std::size_t done, DWORD piece, DWORD* moved) {
    OVERLAPPED where = At(at + done);
    // The OVERLAPPED carries each piece's absolute offset, so the handle's own file position plays
    // no part.
    return Win().ReadFile(AsHandle(file), data + done, piece, moved, &where);
  });
}

void WriteFullyAt(NativeFile file, const std::uint8_t* data, std::size_t count, std::uint64_t at) {
  InPieces(count, "Disk full", [&](std::size_t done, DWORD piece, DWORD* moved) {
    OVERLAPPED where = At(at + done);
    return Win().WriteFile(AsHandle(file), data + done, piece, moved, &where);
  });
}

void CopyFully(NativeFile from, std::uint64_t at, NativeFile to, std::uint64_t toAt, std::uint64_t count) {
  // The buffer is the smaller of count and kPieceSize. Each pass reads n bytes, then writes them
  // at the matching destination offset.
  PieceBuffer buffer(static_cast<std::size_t>(std::min<std::uint64_t>(count, kPieceSize)));
  for (std::uint64_t done = 0; done < count;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, buffer.Size()));
    ReadFullyAt(from, buffer.Data(), n, at + done);
    WriteFullyAt(to, buffer.Data(), n, toAt + done);
    done += n;
  }
}

File File::OpenExisting(const std::string& path) {
  const HANDLE h = OpenShared(FullPath(path), OPEN_EXISTING);
  if (h == INVALID_HANDLE_VALUE) ThrowPlatformError(GetLastError());
  return File(reinterpret_cast<NativeFile>(h));
}

File File::OpenForReading(const std::string& path) {
  const HANDLE h = OpenSharedForReading(FullPath(path));
  if (h == INVALID_HANDLE_VALUE) ThrowPlatformError(GetLastError());
  return File(reinterpret_cast<NativeFile>(h));
}

FileStamp File::Stamp() const { return StampFrom(InformationOf(AsHandle(Native()))); }

}  // namespace vossik::storage
