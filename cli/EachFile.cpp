#include "cli/EachFile.h"

#include <iostream>
#include <optional>

#include "storage/Errors.h"
#include "storage/Signals.h"

namespace vossik::cli {

namespace {

// "written: a.pud, b.pud", or "written: none".
std::string Listed(const char* what, const std::vector<std::string>& files) {
  std::string line = std::string(what) + ":";
  if (files.empty()) return line + " none";
  for (std::size_t i = 0; i < files.size(); ++i) line += (i ? ", " : " ") + storage::ShownName(files[i]);
  return line;
}

}  // namespace

int ForEachFile(const std::vector<std::string>& files, bool dryRun, const FileWork& work) {
  // Ctrl-C, a closed terminal or a logout stop the run between two files, never
  // with a file half written or a hidden one left beside it.
  const storage::EndingSignalsWait stopBetweenFiles;
  int status = 0;
  const auto fail = [&](const std::string& file, const std::string& message) {
    std::cout.flush();
    std::cerr << storage::ShownName(file) << ": " << message << '\n';
    status = 1;
  };
  struct Done {
    std::string file;
    bool changed;
    std::vector<std::string> details;
    std::optional<std::size_t> inBatch;
  };
  std::vector<Done> done;
  std::vector<std::string> written, unchanged, notWritten;
  storage::RewriteBatch batch;
  // Nothing is said written before it is on disk.
  const auto report = [&] {
    const std::vector<std::string> failures = batch.Commit();
    for (const Done& d : done) {
      if (d.inBatch && !failures[*d.inBatch].empty()) {
        fail(d.file, failures[*d.inBatch]);
        notWritten.push_back(d.file);
        continue;
      }
      std::cout << storage::ShownName(d.file) << ": "
                << (!d.changed ? "no change" : dryRun ? "would be written" : "written") << '\n';
      for (const std::string& line : d.details) std::cout << "  " << line << '\n';
      (d.changed && !dryRun ? written : unchanged).push_back(d.file);
    }
    done.clear();
  };
  std::size_t next = 0;
  for (; next < files.size() && !storage::EndingSignalsWait::Came(); ++next) {
    const std::string& file = files[next];
    if (batch.Full() || batch.Holds(file)) report();
    std::vector<std::string> details;
    const std::size_t waiting = batch.Size();
    try {
      const bool changed = work(file, details, dryRun ? nullptr : &batch);
      done.push_back({file, changed, std::move(details),
                      batch.Size() > waiting ? std::optional<std::size_t>(waiting) : std::nullopt});
    } catch (...) {
      fail(file, storage::CurrentFailureMessage());
      notWritten.push_back(file);
    }
  }
  const char* stoppedBy = storage::EndingSignalsWait::Came();
  if (stoppedBy) {
    // What waits for the batch is not written: its hidden files go with it.
    for (const Done& d : done) (d.inBatch ? notWritten : d.changed && !dryRun ? written : unchanged).push_back(d.file);
    done.clear();
    notWritten.insert(notWritten.end(), files.begin() + static_cast<std::ptrdiff_t>(next), files.end());
  } else {
    report();
  }
  std::cout.flush();
  // A closed pipe or a signal must not hide what was written.
  if (stoppedBy || !std::cout) {
    std::cerr << "vossik-cli: " << (stoppedBy ? std::string("stopped by ") + stoppedBy : "the report could not be written")
              << "; " << Listed("written", written) << "; " << Listed("not written", notWritten);
    if (!unchanged.empty()) std::cerr << "; " << Listed(dryRun ? "not to be written" : "no change", unchanged);
    std::cerr << '\n';
    status = 1;
  }
  return status;
}

}  // namespace vossik::cli
