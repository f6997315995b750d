// The file database of the built sample run-time root (runtime/bin beside
// the test programs), made current while the object lives; the paths table
// and database in force before come back when it goes.
#pragma once

#include <initializer_list>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/path_table.h"
#include "files/file_database.h"
#include "platform/files.h"
#include "tests/support/package_roots.h"
#include "tests/support/test_support.h"
#include "tools/respack/respack.h"

class SampleRuntimeDatabase {
 public:
  SampleRuntimeDatabase() {
    g_paths = &paths;
    setPackageRoots(paths,
                    platform::toEnginePath(std::string(testBinaryDir()) + "/runtime/bin"));
  }
  ~SampleRuntimeDatabase() {
    g_paths = m_savedPaths;
    g_fileDatabase = m_savedDatabase;
  }
  SampleRuntimeDatabase(const SampleRuntimeDatabase&) = delete;
  SampleRuntimeDatabase& operator=(const SampleRuntimeDatabase&) = delete;

  // Reads the root's packages and makes the database current; false when
  // they cannot be read.
  bool open() {
    if (!database.init(true)) return false;
    g_fileDatabase = &database;
    return true;
  }

  PathTable paths;
  FileDatabase database;

 private:
  PathTable* m_savedPaths = g_paths;
  FileDatabase* m_savedDatabase = g_fileDatabase;
};

// Whether the listing of the built sample root's package (e.g. "game.dat")
// holds every one of the lines.
inline ::testing::AssertionResult samplePackageLists(const char* package,
                                                     std::initializer_list<const char*> lines) {
  const std::string path = std::string(testBinaryDir()) + "/runtime/bin/" + package;
  std::ostringstream out, err;
  if (!listPackage(path, out, err)) {
    return ::testing::AssertionFailure() << "can't list " << path << ": " << err.str();
  }
  const std::string text = out.str();
  for (const char* line : lines) {
    if (text.find(line) == std::string::npos) {
      return ::testing::AssertionFailure() << "[" << line << "] not in\n" << text;
    }
  }
  return ::testing::AssertionSuccess();
}
