#pragma once
// What a program gets from the system it runs on, in the storage layer's terms.

#include <string>
#include <vector>

namespace vossik::storage {

// The program's arguments, its own name first, as UTF-8 on every system: on
// Windows taken from the wide command line, since `argv` there holds only what the
// ANSI code page can spell.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace vossik::storage
