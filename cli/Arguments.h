#pragma once

#include <string>
#include <vector>

namespace vossik::cli {

// The program's arguments, its own name first, as UTF-8 on every system, as every
// storage call takes names: on Windows taken from the wide command line, since
// `argv` there holds only what the ANSI code page can spell.
std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace vossik::cli
