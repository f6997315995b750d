// A run-time folder for the file database tests: the path table points every
// root at a temporary folder, packages and loose files are written into it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "core/path_table.h"
#include "files/file_database.h"
#include "files/loose_store.h"
#include "files/package_store.h"
#include "platform/files.h"
#include "tests/files/package_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/package_roots.h"

class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedPaths = g_paths;
    savedDatabase = g_fileDatabase;
    g_paths = &paths;
    setPackageRoots(paths, root.engine());
  }
  void TearDown() override {
    platform::test::clearDeniedFiles();
    g_paths = savedPaths;
    g_fileDatabase = savedDatabase;
  }

  void writePackage(const std::string& name, const std::vector<FixtureSection>& sections) {
    root.writeFile(name, makePackageFile(name, sections));
  }
  // The whole content of a resource, or "<failed>".
  static std::string read(FileDatabase& db, uint32_t id) {
    MemoryStream target;
    if (!db.readResource(target, id)) return "<failed>";
    return bytesOf(target);
  }

  TempDir root;
  PathTable paths;
  PathTable* savedPaths = nullptr;
  FileDatabase* savedDatabase = nullptr;
};
