/*
 * Swaps each entry of the storage layer's Windows call table for a wrapper. When a Fault is armed,
 * the wrapper sets the last error and returns that call's failure value without making the call.
 * Otherwise it makes the real call, tells the observer with handle -1 and result 0, and restores
 * the last error. WriteFile can instead be armed to pass half its bytes, and overlapped writes to
 * files that are not dot-named are noted first. AllFaults pairs every counted call with four error
 * codes. Unwrap restores the real table.
 */
#include "storage/FaultInjection.h"

#include <stdexcept>

#include "storage/win32/System.h"

namespace vossik::test {

namespace {

// The value a failed call of each kind returns.
template <typename Result>
Result Failed() {
  // Calls that return a HANDLE report failure as INVALID_HANDLE_VALUE, and every other call as 0.
  if constexpr (std::is_same_v<Result, HANDLE>) return INVALID_HANDLE_VALUE;
  else return 0;  // FALSE, or a length of 0
}

// A call of kind `kCall` that fails as armed, or else does the real thing.
template <Call kCall, auto Real>
struct Faulty {
  template <typename... Args>
  static auto WINAPI Run(Args... args) -> decltype(Real(args...)) {
    if (const Fault* f = gActive->Hit(kCall)) {
      SetLastError(static_cast<DWORD>(f->err));
      return Failed<decltype(Real(args...))>();
    }
    const auto result = Real(args...);
    const DWORD err = GetLastError();
    // The observer is told neither the handle nor the result: every call is reported as -1 and 0.
    gActive->Done(kCall, -1, 0);
    SetLastError(err);
    return result;
  }
};

// Whether the handle's file is one of Vossik's hidden ones.
bool IsHidden(HANDLE file) {
  wchar_t path[MAX_PATH + 1];
  const DWORD length = ::GetFinalPathNameByHandleW(file, path, MAX_PATH, FILE_NAME_NORMALIZED);
  // A return larger than the buffer is the size still needed, so a path that is too long counts as
  // not hidden.
  if (length == 0 || length > MAX_PATH) return false;
  const std::wstring name(path, length);
  return name[name.rfind(L'\\') + 1] == L'.';
}

BOOL WINAPI FaultyWriteFile(HANDLE file, LPCVOID from, DWORD count, LPDWORD done, LPOVERLAPPED at) {
  // The offset is joined from its two halves, so OffsetHigh 1 with Offset 16 gives 4294967312.
  if (at && !IsHidden(file)) gActive->NotePositionedWrite((std::uint64_t{at->OffsetHigh} << 32) | at->Offset, count);
  const Fault* f = gActive->Hit(Call::Write);
  if (f && !f->partial) {
    SetLastError(static_cast<DWORD>(f->err));
    return FALSE;
  }
  // A partial Fault writes count/2, so 4096 bytes becomes 2048. This wrapper never reports to the
  // observer.
  return ::WriteFile(file, from, f ? count / 2 : count, done, at);
}

BOOL WINAPI FaultyCloseHandle(HANDLE file) {
  const Fault* f = gActive->Hit(Call::Close);
  // The handle is closed before the Fault is applied, so an injected failure still releases it.
  const BOOL closed = ::CloseHandle(file);  // a failed close still gives the handle back
  if (!f) return closed;
  SetLastError(static_cast<DWORD>(f->err));
  return FALSE;
}

}  // namespace

const char* Name(Call call) {
  // The array is indexed by the Call value, so these names must stay in the enumeration's order.
  static const char* const kNames[kCallKinds] = {
      "CreateFileW", "ReadFile", "WriteFile", "FlushFileBuffers", "CloseHandle", "ReplaceFileW", "MoveFileExW",
      "DeleteFileW", "GetFileInformationByHandle", "SetFileInformationByHandle", "GetFileType", "LockFileEx",
      "GetFinalPathNameByHandleW", "GetFullPathNameW", "CreateDirectoryW"};
  return kNames[static_cast<std::size_t>(call)];
}

void FaultInjector::Wrap() {
  storage::WinCalls& win = storage::Win();
  win.CreateFileW = Faulty<Call::Open, ::CreateFileW>::Run;
  win.ReadFile = Faulty<Call::Read, ::ReadFile>::Run;
  win.WriteFile = FaultyWriteFile;
  win.FlushFileBuffers = Faulty<Call::Flush, ::FlushFileBuffers>::Run;
  win.CloseHandle = FaultyCloseHandle;
  win.ReplaceFileW = Faulty<Call::Replace, ::ReplaceFileW>::Run;
  win.MoveFileExW = Faulty<Call::Move, ::MoveFileExW>::Run;
  win.DeleteFileW = Faulty<Call::Unlink, ::DeleteFileW>::Run;
  win.GetFileInformationByHandle = Faulty<Call::Information, ::GetFileInformationByHandle>::Run;
  win.SetFileInformationByHandle = Faulty<Call::SetInformation, ::SetFileInformationByHandle>::Run;
  win.GetFileType = Faulty<Call::FileType, ::GetFileType>::Run;
  win.LockFileEx = Faulty<Call::Lock, ::LockFileEx>::Run;
  win.GetFinalPathNameByHandleW = Faulty<Call::FinalPath, ::GetFinalPathNameByHandleW>::Run;
  win.GetFullPathNameW = Faulty<Call::FullPath, ::GetFullPathNameW>::Run;
  win.CreateDirectoryW = Faulty<Call::MakeFolder, ::CreateDirectoryW>::Run;
}

void FaultInjector::Unwrap() { storage::ResetWinCalls(); }

bool OnlyLooks(Call call) {
  switch (call) {
    case Call::Read: case Call::Information: case Call::FileType: case Call::Lock: case Call::FinalPath:
    case Call::FullPath:
      return true;
    default:
      return false;
  }
}

// The rotation flag is ignored here: every call gets all four errors, and each WriteFile also gets
// a partial Fault.
std::vector<Fault> FaultInjector::AllFaults(bool) const {
  // A full disk, a denial, a write-protected medium and a failing disk ("I/O error 23").
  constexpr std::array<int, 4> kErrors = {ERROR_DISK_FULL, ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT, ERROR_CRC};
  std::vector<Fault> faults;
  for (std::size_t kind = 0; kind < kCallKinds; ++kind) {
    const Call call = static_cast<Call>(kind);
    for (int n = 1; n <= Count(call); ++n) {
      for (int err : kErrors) faults.push_back({call, n, err});
      if (call == Call::Write) faults.push_back({call, n, 0, true});
    }
  }
  return faults;
}

std::string FaultInjector::MessageFor(const Fault& fault) {
  // The error number is stored as an int and cast back to a DWORD to look up the Windows message.
  return fault.partial ? "Disk full" : storage::PlatformMessage(static_cast<DWORD>(fault.err));
}

}  // namespace vossik::test
