// docs/layout.md against the tree: its picture of the layers is the build's
// list (cmake/layers.txt), and every file and folder it names in backticks
// exists. A name with a slash is a path from the source folder (a
// folder when it ends in one); a bare file name ("scene.h") is a file of the
// folder last named before it in the same paragraph or list item.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/engine_layers.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

struct DocPath {
  std::string path;  // from the source folder
  bool folder;
  int line;
};

// The file names the doc may name bare or in a path.
bool hasFileExtension(const std::string& name) {
  static const std::regex kExtension(R"(\.(h|cpp|txt|md|sh|cmake|lua|supp)$)");
  return std::regex_search(name, kExtension);
}

// The paths `text` names, with the folders bare names resolve in. A list
// item or a blank line starts a new scope; a folder named inside a path
// ("render/sky_data.h") does not change the folder of the bare names after
// it, only a folder named on its own ("camera/") does.
std::vector<DocPath> docPaths(const std::string& text) {
  static const std::regex kTick("`([^`]*)`");
  static const std::regex kPathLike(R"(^[A-Za-z0-9_.\-/]+$)");
  std::vector<DocPath> out;
  std::istringstream in(text);
  std::string line;
  std::string scope;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.find_first_not_of(" \t") == std::string::npos || line.compare(0, 2, "- ") == 0) {
      scope.clear();
    }
    for (auto it = std::sregex_iterator(line.begin(), line.end(), kTick);
         it != std::sregex_iterator(); ++it) {
      // A span may list several folders ("`camera/ sound/`").
      std::istringstream words((*it)[1].str());
      std::string word;
      while (words >> word) {
        if (!std::regex_match(word, kPathLike)) continue;
        const bool folder = word.back() == '/';
        if (folder) {
          out.push_back({word.substr(0, word.size() - 1), true, number});
          scope = out.back().path;
        } else if (word.find('/') != std::string::npos) {
          out.push_back({word, false, number});
        } else if (hasFileExtension(word)) {
          out.push_back({scope.empty() ? word : scope + "/" + word, false, number});
        }
      }
    }
  }
  return out;
}

}  // namespace

// The names of the doc's picture of the layers: the indented lines of
// "a <- b <- c", in order.
std::vector<std::string> pictureLayers(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, 4, "    ") != 0 || line.find("<-") == std::string::npos) continue;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      if (word != "<-") out.push_back(word);
    }
  }
  return out;
}

TEST(LayoutDoc, ItsPictureOfTheLayersIsTheBuildsList) {
  const std::string text = readHostFile(std::string(testSourceDir()) + "/docs/layout.md");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(engineLayers(), pictureLayers(text));
  EXPECT_EQ((std::vector<std::string>{"platform", "core", "files", "ui", "app"}),
            pictureLayers("Layers:\n\n    platform <- core <- files\n      <- ui <- app\n\n"
                          "- `ui/` <- later\n"));
}

TEST(LayoutDoc, EveryFileAndFolderItNamesExists) {
  const fs::path root = testSourceDir();
  const std::string text = readHostFile((root / "docs" / "layout.md").string());
  ASSERT_FALSE(text.empty()) << "docs/layout.md was not found under " << root;
  const std::vector<DocPath> paths = docPaths(text);
  EXPECT_GT(paths.size(), 50u);
  for (const DocPath& p : paths) {
    const fs::path where = root / p.path;
    if (p.folder) {
      EXPECT_TRUE(fs::is_directory(where)) << "docs/layout.md:" << p.line << " names folder " << p.path;
    } else {
      EXPECT_TRUE(fs::is_regular_file(where)) << "docs/layout.md:" << p.line << " names " << p.path;
    }
  }
}

TEST(LayoutDoc, BareNamesResolveInTheFolderLastNamed) {
  const std::vector<DocPath> paths = docPaths(
      "- `world/`: the scene (`scene.h`, its sky in `render/sky_data.h`), the\n"
      "  dialogs (`logic/` `dialog.h`) and `Scene`, `debug.getmetatable(obj)`;\n"
      "  the lines of `save_game.h`.\n"
      "- `animation/ camera/`: `game_camera.h`\n"
      "\n"
      "`ci-timing.sh`\n");
  struct Expected {
    std::string path;
    bool folder;
    int line;
  };
  const std::vector<Expected> expected = {
      {"world", true, 1},         {"world/scene.h", false, 1},      {"render/sky_data.h", false, 1},
      {"logic", true, 2},         {"logic/dialog.h", false, 2},     {"logic/save_game.h", false, 3},
      {"animation", true, 4},     {"camera", true, 4},              {"camera/game_camera.h", false, 4},
      {"ci-timing.sh", false, 6},
  };
  ASSERT_EQ(expected.size(), paths.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].path, paths[i].path) << i;
    EXPECT_EQ(expected[i].folder, paths[i].folder) << i;
    EXPECT_EQ(expected[i].line, paths[i].line) << i;
  }
}

// The platform's tests mirror its folders: a test named for a folder of the
// platform ("sdl_window_test.cpp" for `platform/sdl/`) sits in that
// folder's test folder, never at the top of `tests/platform/`.
TEST(LayoutDoc, ThePlatformTestsSitInTheFoldersOfWhatTheyTest) {
  const fs::path root = testSourceDir();
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(root / "platform")) {
    if (entry.is_directory()) folders.push_back(entry.path().filename().string());
  }
  ASSERT_GT(folders.size(), 5u);
  std::string misplaced;
  int flat = 0;
  for (const auto& entry : fs::directory_iterator(root / "tests" / "platform")) {
    if (!entry.is_regular_file()) continue;
    ++flat;
    const std::string name = entry.path().filename().string();
    for (const std::string& folder : folders) {
      if (name.compare(0, folder.size() + 1, folder + "_") == 0) misplaced += name + "\n";
    }
  }
  EXPECT_GT(flat, 0) << "the tests of the platform's own services sit at the top";
  EXPECT_EQ("", misplaced) << "named for a folder of platform/ but not in its test folder";
  for (const std::string& folder : folders) {
    EXPECT_TRUE(fs::is_directory(root / "tests" / "platform" / folder)) << "no tests for " << folder;
  }
}
