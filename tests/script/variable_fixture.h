// Helpers of the script variable tests: trees and compressed blocks made from
// the readable source form, and variable trees loaded from such blocks in
// place of the built-in ones.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "script/script_defaults.h"
#include "script/script_variables.h"
#include "script/variable_source.h"
#include "tests/support/test_streams.h"

inline ScriptVariable treeFrom(const char* source) {
  ScriptVariable root;
  std::string error;
  EXPECT_TRUE(readVariableSource(source, "test", root, error)) << error;
  return root;
}

// The stream form of a whole tree.
inline std::string treeBytes(const ScriptVariable& root) {
  MemoryStream stream;
  EXPECT_GT(root.write(stream), 0);
  return streamBytes(stream);
}

// The compressed block of a tree, as the build makes it.
inline std::string blockOf(const char* source) {
  ScriptVariable root = treeFrom(source);
  MemoryStream tree, block;
  root.write(tree);
  tree.writeBlock(block, true, 9);
  return streamBytes(block);
}

class VariableTreesTest : public ::testing::Test {
 protected:
  // Loads `vars` from trees of these sources.
  void loadTrees(const char* globals, const char* locales) {
    std::string g = blockOf(globals), l = blockOf(locales);
    script_test::overrideDefaultsBlock(VAR_GLOBALS, &g);
    script_test::overrideDefaultsBlock(VAR_LOCALES, &l);
    ASSERT_TRUE(vars.loadDefaults());
  }
  void TearDown() override {
    script_test::overrideDefaultsBlock(VAR_GLOBALS, nullptr);
    script_test::overrideDefaultsBlock(VAR_LOCALES, nullptr);
  }
  ScriptVariable* global(const char* path) {
    return ScriptVariable::findByPath(vars.root(VAR_GLOBALS), path);
  }

  ScriptVariables vars;
};
