// The package tool: builds the resource package files that the built-in
// main rules name from a source tree, and lists a package's index.
//   respack build SOURCE_ROOT OUTPUT_ROOT [--lang LANG] [--set N]
//                 [--extra-kinds LIST]
//   respack list PACKAGE
// LIST names kinds that no built-in rule packs (see extra_kinds.h).
#pragma once

#include <ostream>
#include <string>

struct RespackOptions {
  std::string sourceRoot;  // host paths
  std::string outputRoot;
  std::string language = "en";  // what "$" stands for in the rule folders
  int set = 0;                  // 0 the base set; N appends N to the names
  std::string extraKinds;       // host path of the list of extra kinds; "" none
  // With `clampTimes`, no entry is stamped later than `latestTime` (seconds
  // since 1970), so that the same sources give the same bytes whenever
  // their files were written.
  bool clampTimes = false;
  uint64_t latestTime = 0;
};

// Writes one package file per package of the main rules (with the listed
// extra kinds) that has at least one existing source folder; false (reported on `err`) on bad input.
bool buildPackages(const RespackOptions& options, std::ostream& out, std::ostream& err);
// Prints a package's sections, entries and folders; false when its index
// cannot be read.
bool listPackage(const std::string& path, std::ostream& out, std::ostream& err);
// The command line; the process exit code.
int respackMain(int argc, const char* const* argv, std::ostream& out, std::ostream& err);
