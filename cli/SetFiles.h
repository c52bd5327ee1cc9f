#pragma once
// What the shell companion does with restriction sets and the files that hold
// them, beside the reading and writing the window's commands share with it
// (commands/Commands.h).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/RestrictionSet.h"
#include "commands/Commands.h"

namespace vossik::cli {

// One line for each bit allowed in one set and not the other, per section and
// player slot: "Allowed Spells, player 2 (Blue): only in A: Blizzard; only in B: ...".
std::vector<std::string> Differences(const RestrictionSet& a, const RestrictionSet& b);

// The bits of a section named `name`, matched without case; none for an unknown name.
Word BitsNamed(int section, const std::string& name);
// The section a caption (matched without case) or a number 1 to 6 names, or nothing.
std::optional<int> SectionNamed(const std::string& text);
// Up to three names of the section nearest to `name`, for a message.
std::vector<std::string> NearestNames(int section, const std::string& name);

// The set as JSON: every section with the words of all sixteen slots and, for the
// eight players, the names of the allowed bits.
std::string ToJson(const RestrictionSet& set);

// Runs `work` on each file on its own and reports on stdout "FILE: written" or
// "FILE: no change" (with `dryRun`, "FILE: would be written"), and under it the
// lines `work` adds; a failure goes to stderr as "FILE: message" and the rest go
// on. The files `work` writes through the batch it is given are saved together,
// many at a time, and only then reported. Names are shown quoted where they hold
// control characters. Ctrl-C, a closed terminal or a logout stop the run between
// two files; then, or when the report cannot be written (a closed pipe), standard
// error says which files were written and which were not. Returns 0 when every
// file was done, 1 when any failed or the run was cut short.
using FileWork =
    std::function<bool(const std::string& file, std::vector<std::string>& details, storage::RewriteBatch* batch)>;
int ForEachFile(const std::vector<std::string>& files, bool dryRun, const FileWork& work);

}  // namespace vossik::cli
