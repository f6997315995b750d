// The engine's static libraries are layered bottom first (cmake/layers.txt), each linking only
// those below it: no library may use a symbol that only a later one defines
// (a subsystem's global pointer, for instance, lives in its own library).
// Read from the built archives with nm.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/support/engine_layers.h"
#include "tests/support/test_support.h"

namespace {

// Symbols still defined above the library that uses them; each goes when
// its definition moves into that library.
const std::set<std::string> kLibraryLayerKnownLater = {};

struct LibraryLayerSymbols {
  std::set<std::string> defined;
  std::set<std::string> undefined;
};

// nm's lines for the archive: "address type name" for defined symbols,
// "U name" for undefined ones.
bool readLibraryLayerSymbols(const std::string& archive, LibraryLayerSymbols& out) {
  const std::string command = "nm -C \"" + archive + "\" 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.size() > 19 && text[16] == ' ' && text[18] == ' ') {
      const char type = text[17];
      std::string name = text.substr(19);
      if (type == 'U') {
        out.undefined.insert(name);
      } else if (type != 'w' && type != 'v') {
        out.defined.insert(name);
      }
    } else if (text.size() > 19 && text.compare(0, 17, std::string(17, ' ')) == 0 &&
               text[17] == 'U') {
      out.undefined.insert(text.substr(19));
    }
  }
  return pclose(pipe) == 0;
}

TEST(LibraryLayers, NoLibraryUsesASymbolOnlyALaterOneDefines) {
  const std::filesystem::path lib = std::filesystem::path(testBinaryDir()) / "lib";
  // The build makes a library of each layer in the list's order.
  const std::vector<std::string>& order = engineLayers();
  ASSERT_FALSE(order.empty());
  std::vector<LibraryLayerSymbols> layers;
  for (const std::string& layer : order) {
    const std::filesystem::path archive = lib / ("libengine_" + layer + ".a");
    ASSERT_TRUE(std::filesystem::is_regular_file(archive)) << archive;
    layers.emplace_back();
    ASSERT_TRUE(readLibraryLayerSymbols(archive.string(), layers.back())) << archive;
    ASSERT_FALSE(layers.back().defined.empty()) << archive;
  }
  std::set<std::string> below;
  for (size_t i = 0; i < layers.size(); ++i) {
    below.insert(layers[i].defined.begin(), layers[i].defined.end());
    for (const std::string& symbol : layers[i].undefined) {
      if (below.count(symbol) || kLibraryLayerKnownLater.count(symbol)) continue;
      for (size_t j = i + 1; j < layers.size(); ++j) {
        EXPECT_EQ(0u, layers[j].defined.count(symbol))
            << order[i] << " uses [" << symbol << "], defined in the later " << order[j];
      }
    }
  }
}

// The shader bytecode and its translation sit in the platform's own
// library, which links no GL: the translation is there, and nothing of
// libepoxy is.
TEST(LibraryLayers, ThePlatformLibraryTranslatesShadersWithoutGl) {
  const std::filesystem::path archive =
      std::filesystem::path(testBinaryDir()) / "lib" / "libengine_platform.a";
  LibraryLayerSymbols symbols;
  ASSERT_TRUE(readLibraryLayerSymbols(archive.string(), symbols)) << archive;
  bool translates = false, reads = false;
  for (const std::string& name : symbols.defined) {
    translates = translates || name.rfind("platform::gl::translateShader(", 0) == 0;
    reads = reads || name.rfind("platform::readShader(", 0) == 0;
  }
  EXPECT_TRUE(translates);
  EXPECT_TRUE(reads);
  for (const std::string& name : symbols.undefined) {
    const bool glEntry = name.size() > 2 && name.compare(0, 2, "gl") == 0 &&
                         name[2] >= 'A' && name[2] <= 'Z';
    EXPECT_FALSE(glEntry || name.rfind("epoxy_", 0) == 0) << name;
  }
}

}  // namespace
