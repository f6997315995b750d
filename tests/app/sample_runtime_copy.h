// The sample's run-time root for tests that run the engine on it: the
// packages and loose assets the build wrote into runtime/bin, copied beside
// the test's program.
#pragma once

#include <filesystem>
#include <system_error>

#include "tests/support/test_support.h"

// False when the build has not made the run-time root.
inline bool copySampleRuntime(const TempDir& program) {
  namespace fs = std::filesystem;
  const fs::path from = fs::path(testBinaryDir()) / "runtime" / "bin";
  std::error_code ec;
  if (!fs::is_regular_file(from / "game.dat", ec)) return false;
  for (const auto& entry : fs::directory_iterator(from, ec)) {
    if (entry.path().extension() != ".dat") continue;
    fs::copy_file(entry.path(), fs::path(program.hostPath("bin")) / entry.path().filename(),
                  fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
  }
  fs::copy(from / "assets", fs::path(program.hostPath("bin/assets")),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  return !ec;
}
