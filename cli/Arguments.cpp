/*
 * Gives the program's arguments as UTF-8. On Windows each wide argument of the process command
 * line is converted; elsewhere argv is copied as it is.
 */
#include "cli/Arguments.h"

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#endif

namespace vossik::cli {

#ifdef _WIN32
std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return {argv, argv + argc};
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    // The length from -1 counts the terminating null. A conversion that fails (length 0) still
    // gets one byte, so it ends as an empty argument after the resize.
    std::string narrow(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);  // the terminating null
    arguments.push_back(std::move(narrow));
  }
  LocalFree(wide);
  return arguments;
}
#else
std::vector<std::string> ProgramArguments(int argc, char** argv) { return {argv, argv + argc}; }
#endif

}  // namespace vossik::cli
