#pragma once
// How the shell companion goes through the files it is given: each on its own, the
// saves of many together, and one line of report for each.

#include <functional>
#include <string>
#include <vector>

#include "storage/SafeWrite.h"

namespace vossik::cli {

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
