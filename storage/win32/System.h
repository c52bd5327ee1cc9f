#pragma once
// The Win32 file calls the storage layer makes, behind one seam that tests can
// make fail, and what the rest of the layer needs of Win32 besides. Names are
// UTF-8 inside the program and UTF-16 at every call: only the W functions are used.

#include <windows.h>

#include <string>

#include "storage/Errors.h"
#include "storage/FileIO.h"

namespace vossik::storage {

// The message for a Win32 error code, in the words Linux users see for the same cause.
std::string PlatformMessage(DWORD err);
[[noreturn]] void ThrowPlatformError(DWORD err);

// An open file as the storage layer holds it (`OwnedFile` owns one), and as Win32 takes it.
inline HANDLE AsHandle(NativeFile file) { return reinterpret_cast<HANDLE>(file); }
inline NativeFile Native(HANDLE h) { return reinterpret_cast<NativeFile>(h); }

// Every Win32 call through which reading or writing a file can fail, so that tests
// can make any of them fail.
struct WinCalls {
  HANDLE(WINAPI* CreateFileW)(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                              DWORD disposition, DWORD flags, HANDLE model);
  BOOL(WINAPI* ReadFile)(HANDLE file, LPVOID into, DWORD count, LPDWORD done, LPOVERLAPPED at);
  BOOL(WINAPI* WriteFile)(HANDLE file, LPCVOID from, DWORD count, LPDWORD done, LPOVERLAPPED at);
  BOOL(WINAPI* FlushFileBuffers)(HANDLE file);
  BOOL(WINAPI* CloseHandle)(HANDLE file);
  BOOL(WINAPI* ReplaceFileW)(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID, LPVOID);
  BOOL(WINAPI* MoveFileExW)(LPCWSTR from, LPCWSTR to, DWORD flags);
  BOOL(WINAPI* DeleteFileW)(LPCWSTR name);
  BOOL(WINAPI* GetFileInformationByHandle)(HANDLE file, LPBY_HANDLE_FILE_INFORMATION info);
  BOOL(WINAPI* SetFileInformationByHandle)(HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID info, DWORD size);
  DWORD(WINAPI* GetFileType)(HANDLE file);
  BOOL(WINAPI* LockFileEx)(HANDLE file, DWORD flags, DWORD, DWORD low, DWORD high, LPOVERLAPPED at);
  DWORD(WINAPI* GetFinalPathNameByHandleW)(HANDLE file, LPWSTR into, DWORD size, DWORD flags);
  DWORD(WINAPI* GetFullPathNameW)(LPCWSTR name, DWORD size, LPWSTR into, LPWSTR* part);
  BOOL(WINAPI* CreateDirectoryW)(LPCWSTR name, LPSECURITY_ATTRIBUTES security);
};
WinCalls& Win();
void ResetWinCalls();


// UTF-8 to UTF-16 and back; a name that is no UTF-8 is "Invalid filename".
std::wstring Wide(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

// The full path of `path` in the form every W call takes at any length
// ("\\?\C:\..." or "\\?\UNC\server\..."), made through the seam.
std::wstring FullPath(const std::string& path);

// Opened as every command opens a file: for reading and writing, shared with other
// programs for reading, writing, renaming and deleting, as a Linux file always is.
HANDLE OpenShared(const std::wstring& path, DWORD disposition, DWORD attributes = FILE_ATTRIBUTE_NORMAL);
// The same, for reading only.
HANDLE OpenSharedForReading(const std::wstring& path);

// What the system says of an open file; throws its failure.
BY_HANDLE_FILE_INFORMATION InformationOf(HANDLE file);
FileStamp StampFrom(const BY_HANDLE_FILE_INFORMATION& info);

}  // namespace vossik::storage
