// The layers of the engine: a folder includes only the folders below it.
// A later subsystem is reached through a service interface that the earlier
// one declares, so no include ever names a later folder, and only the
// program's entry point and tests include the application.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

const std::vector<std::string> kLayers = {
    "platform", "core",       "files",  "script", "input", "render", "geometry", "objects", "world",
    "animation", "characters", "camera", "sound",  "logic", "ui",     "modules",  "app"};

int rankOf(const std::string& folder) {
  for (size_t i = 0; i < kLayers.size(); ++i) {
    if (kLayers[i] == folder) return int(i);
  }
  return -1;
}

// Every `#include "folder/..."` of a source file whose folder is a layer.
std::vector<std::string> includedLayers(const std::filesystem::path& file) {
  std::vector<std::string> out;
  std::ifstream in(file);
  std::string line;
  const std::string prefix = "#include \"";
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t slash = line.find('/', prefix.size());
    if (slash == std::string::npos) continue;
    const std::string folder = line.substr(prefix.size(), slash - prefix.size());
    if (rankOf(folder) >= 0) out.push_back(folder);
  }
  return out;
}

}  // namespace

TEST(Layers, NoFolderIncludesALaterOne) {
  namespace fs = std::filesystem;
  const fs::path root = testSourceDir();
  std::vector<std::string> violations;
  int scanned = 0;
  for (const std::string& layer : kLayers) {
    const fs::path folder = root / layer;
    if (!fs::exists(folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      ++scanned;
      const bool entryPoint = layer == "app" && entry.path().filename() == "main.cpp";
      for (const std::string& included : includedLayers(entry.path())) {
        if (entryPoint) continue;
        if (rankOf(included) > rankOf(layer)) {
          violations.push_back(fs::relative(entry.path(), root).string() + " includes " + included);
        }
      }
    }
  }
  EXPECT_GT(scanned, 100) << "the source tree was not found under " << root;
  EXPECT_TRUE(violations.empty()) << [&] {
    std::string all;
    for (const std::string& v : violations) all += v + "\n";
    return all;
  }();
}

TEST(Layers, TheRuleCatchesAnUpwardInclude) {
  TempDir dir;
  dir.writeFile("probe.cpp", "#include \"core/log.h\"\n#include \"app/application.h\"\n#include <vector>\n");
  const std::vector<std::string> found = includedLayers(dir.hostPath("probe.cpp"));
  ASSERT_EQ(2u, found.size());
  EXPECT_GT(rankOf(found[1]), rankOf("files"));
  EXPECT_LT(rankOf(found[0]), rankOf("files"));
}
