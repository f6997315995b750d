// The layers of the engine: a folder includes only the folders below it, in
// the order of cmake/layers.txt (the list the build makes its libraries
// from). A later subsystem is reached through a service interface that the
// earlier one declares, so no include ever names a later folder, and only
// the program's entry point and tests include the application. Inside the
// platform, the Direct3D devices and the SDL services are backends beside a
// common layer: each includes only that layer, and nothing else includes
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/engine_layers.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The path inside each `#include "..."` (`close` '"') or `#include <...>`
// (`close` '>') of a source file.
std::vector<std::string> includesOf(const fs::path& file, char close) {
  std::vector<std::string> out;
  std::ifstream in(file);
  std::string line;
  const std::string prefix = std::string("#include ") + (close == '>' ? '<' : close);
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) != 0) continue;
    const size_t end = line.find(close, prefix.size());
    if (end == std::string::npos) continue;
    out.push_back(line.substr(prefix.size(), end - prefix.size()));
  }
  return out;
}

std::vector<std::string> quotedIncludes(const fs::path& file) { return includesOf(file, '"'); }

// Whether an include brings in GL: its headers, libepoxy's, or the OpenGL
// device's (which include them).
bool includesGl(const std::string& path) {
  for (const char* prefix : {"epoxy/", "GL/", "GLES", "EGL/", "platform/d3d9_gl/"}) {
    if (path.compare(0, std::strlen(prefix), prefix) == 0) return true;
  }
  return false;
}

// The first folder of every include whose first folder is a layer.
std::vector<std::string> includedLayers(const fs::path& file,
                                        const std::vector<std::string>& layers) {
  std::vector<std::string> out;
  for (const std::string& path : quotedIncludes(file)) {
    const size_t slash = path.find('/');
    if (slash == std::string::npos) continue;
    const std::string folder = path.substr(0, slash);
    if (engineLayerRank(layers, folder) >= 0) out.push_back(folder);
  }
  return out;
}

// The folder of `platform/` an include path names: "d3d9" for
// "platform/d3d9/d3d9.h", "" for a service of the platform's own top
// ("platform/window.h"); nothing for paths outside the platform.
bool platformFolderOf(const std::string& path, std::string& folder) {
  const std::string prefix = "platform/";
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  const size_t slash = path.find('/', prefix.size());
  folder = slash == std::string::npos ? "" : path.substr(prefix.size(), slash - prefix.size());
  return true;
}

bool isSource(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext == ".cpp" || ext == ".h";
}

std::string violationLines(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

// A folder of the platform and the folders of the platform its sources may
// include ("" is the platform's top: its services and their interfaces).
struct PlatformFolderRule {
  std::string folder;
  std::set<std::string> mayInclude;
};

// The common Direct3D layer and the backends beside it. Each backend sees
// the common layer and the services it is built on, never another backend;
// the common layer sees no backend.
const std::vector<PlatformFolderRule> kPlatformRules = {
    {"d3d9", {"", "d3d9", "capture"}},
    // Shader bytecode and its GLSL text, for every device and D3DX.
    {"shaders", {"", "d3d9", "shaders"}},
    {"d3d9_software", {"", "d3d9", "shaders", "d3d9_software", "capture"}},
    {"d3d9_gl", {"", "d3d9", "shaders", "d3d9_gl", "capture", "sdl_library"}},
    {"sdl", {"", "sdl", "dsound", "sdl_library"}},
    // SDL's library, loaded when first needed, under the two built on it.
    {"sdl_library", {"", "sdl_library"}},
    // The registration of every backend, above them all.
    {"backends", {"", "d3d9", "d3d9_software", "d3d9_gl", "sdl", "backends"}},
};

const std::set<std::string> kPlatformBackends = {"d3d9_software", "d3d9_gl", "sdl", "sdl_library"};

// Includes across the rule that are still there, each with what it is
// waiting for; an entry goes when its include does (the test says when one
// no longer happens).
const std::set<std::string> kPlatformKnownCrossings = {};

// What breaks a rule: "file includes path" for each include of a folder the
// file's own folder may not include. `file` is relative to the platform.
std::vector<std::string> platformRuleBreaks(const std::string& file,
                                            const std::vector<std::string>& includes) {
  std::vector<std::string> out;
  const size_t slash = file.find('/');
  const std::string own = slash == std::string::npos ? "" : file.substr(0, slash);
  const auto rule = std::find_if(kPlatformRules.begin(), kPlatformRules.end(),
                                 [&](const PlatformFolderRule& r) { return r.folder == own; });
  for (const std::string& path : includes) {
    std::string folder;
    if (!platformFolderOf(path, folder)) continue;
    const bool allowed = rule != kPlatformRules.end()
                             ? rule->mayInclude.count(folder) > 0
                             : kPlatformBackends.count(folder) == 0;
    if (!allowed) out.push_back("platform/" + file + " includes " + path);
  }
  return out;
}

}  // namespace

TEST(Layers, TheListHoldsTheLayersBottomFirst) {
  const std::vector<std::string>& layers = engineLayers();
  ASSERT_GE(layers.size(), 3u) << "cmake/layers.txt was not read under " << testSourceDir();
  EXPECT_EQ("platform", layers.front());
  EXPECT_EQ("core", layers[1]);
  EXPECT_EQ("app", layers.back());
  for (const std::string& layer : layers) {
    EXPECT_TRUE(fs::is_directory(fs::path(testSourceDir()) / layer)) << layer;
    EXPECT_EQ(1, std::count(layers.begin(), layers.end(), layer)) << layer;
  }
}

TEST(Layers, TheListSkipsCommentsAndBlankLines) {
  TempDir dir;
  dir.writeFile("layers.txt", "# bottom first\n\nplatform\r\ncore\n  files\nui # later\napp\n");
  EXPECT_EQ((std::vector<std::string>{"platform", "core", "app"}),
            readEngineLayers(dir.hostPath("layers.txt")));
  EXPECT_TRUE(readEngineLayers(dir.hostPath("missing.txt")).empty());
}

TEST(Layers, NoFolderIncludesALaterOne) {
  const std::vector<std::string>& layers = engineLayers();
  ASSERT_FALSE(layers.empty());
  const fs::path root = testSourceDir();
  std::vector<std::string> violations;
  int scanned = 0;
  for (const std::string& layer : layers) {
    const fs::path folder = root / layer;
    if (!fs::exists(folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!isSource(entry.path())) continue;
      ++scanned;
      const bool entryPoint = layer == "app" && entry.path().filename() == "main.cpp";
      if (entryPoint) continue;
      for (const std::string& included : includedLayers(entry.path(), layers)) {
        if (engineLayerRank(layers, included) > engineLayerRank(layers, layer)) {
          violations.push_back(fs::relative(entry.path(), root).string() + " includes " + included);
        }
      }
    }
  }
  EXPECT_GT(scanned, 100) << "the source tree was not found under " << root;
  EXPECT_TRUE(violations.empty()) << violationLines(violations);
}

TEST(Layers, TheRuleCatchesAnUpwardInclude) {
  TempDir dir;
  dir.writeFile("probe.cpp", "#include \"core/log.h\"\n#include \"app/application.h\"\n#include <vector>\n");
  const std::vector<std::string>& layers = engineLayers();
  const std::vector<std::string> found = includedLayers(dir.hostPath("probe.cpp"), layers);
  ASSERT_EQ(2u, found.size());
  EXPECT_GT(engineLayerRank(layers, found[1]), engineLayerRank(layers, "files"));
  EXPECT_LT(engineLayerRank(layers, found[0]), engineLayerRank(layers, "files"));
}

TEST(Layers, ThePlatformsBackendsIncludeOnlyTheCommonLayer) {
  const fs::path root = testSourceDir();
  const fs::path platform = root / "platform";
  for (const PlatformFolderRule& rule : kPlatformRules) {
    EXPECT_TRUE(fs::is_directory(platform / rule.folder)) << rule.folder;
  }
  std::vector<std::string> violations;
  std::set<std::string> known;
  // The platform's own files against the table, and every later layer
  // (which reaches a device only through the common interface).
  for (const std::string& layer : engineLayers()) {
    const fs::path folder = root / layer;
    if (!fs::exists(folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (!isSource(entry.path())) continue;
      const std::string file = fs::relative(entry.path(), platform).generic_string();
      const std::vector<std::string> includes = quotedIncludes(entry.path());
      if (layer == "platform") {
        for (const std::string& v : platformRuleBreaks(file, includes)) {
          if (kPlatformKnownCrossings.count(v)) {
            known.insert(v);
          } else {
            violations.push_back(v);
          }
        }
        continue;
      }
      for (const std::string& path : includes) {
        std::string included;
        if (platformFolderOf(path, included) && kPlatformBackends.count(included)) {
          violations.push_back(fs::relative(entry.path(), root).string() + " includes " + path);
        }
      }
    }
  }
  EXPECT_TRUE(violations.empty()) << violationLines(violations);
  std::vector<std::string> gone;
  for (const std::string& crossing : kPlatformKnownCrossings) {
    if (!known.count(crossing)) gone.push_back(crossing);
  }
  EXPECT_TRUE(gone.empty()) << "no longer included; take them off the known list:\n"
                            << violationLines(gone);
}

TEST(Layers, ThePlatformRuleCatchesABackendReachingAnother) {
  struct Case {
    std::string file;
    std::string include;
    bool breaks;
  };
  const std::vector<Case> cases = {
      {"d3d9_gl/gl_device.cpp", "platform/d3d9/d3d9.h", false},
      {"d3d9_gl/gl_device.cpp", "platform/window_host.h", false},
      {"d3d9_gl/gl_device.cpp", "platform/d3d9_software/software_device.h", true},
      {"d3d9_software/software_device.cpp", "platform/d3d9_gl/gl_device.h", true},
      {"d3d9_software/software_device.cpp", "platform/sdl/sdl_windows.h", true},
      {"d3d9/d3d9_library.cpp", "platform/d3d9_gl/gl_device.h", true},
      {"d3d9/d3d9_library.cpp", "platform/d3d9_software/software_device.h", true},
      {"d3d9_gl/gl_shaders.cpp", "platform/shaders/shader_reader.h", false},
      {"d3d9_software/software_resources.cpp", "platform/shaders/shader_reader.h", false},
      {"shaders/gl_ffp_key.h", "platform/d3d9/device_state.h", false},
      {"shaders/gl_shader_translator.cpp", "platform/d3d9_gl/gl_context.h", true},
      {"shaders/shader_reader.cpp", "platform/d3d9_software/software_device.h", true},
      {"d3d9/device_state.cpp", "platform/shaders/shader_reader.h", true},
      {"d3dx9/shader_assembler.cpp", "platform/shaders/shader_opcodes.h", false},
      {"sdl/sdl_audio.cpp", "platform/dsound/sound_output.h", false},
      {"sdl/sdl_audio.cpp", "platform/d3d9/d3d9.h", true},
      {"sdl/sdl_audio.cpp", "platform/sdl_library/sdl_library.h", false},
      {"d3d9_gl/gl_context.cpp", "platform/sdl_library/sdl_library.h", false},
      {"d3d9_gl/gl_context.cpp", "platform/sdl/sdl_windows.h", true},
      {"d3d9_software/software_device.cpp", "platform/sdl_library/sdl_library.h", true},
      {"sdl_library/sdl_library.cpp", "platform/sdl/sdl_windows.h", true},
      {"display.cpp", "platform/sdl_library/sdl_library.h", true},
      {"d3dx9/d3dx9_texture.cpp", "platform/d3d9/d3d9.h", false},
      {"d3dx9/d3dx9_texture.cpp", "platform/d3d9_software/software_texture.h", true},
      {"window.cpp", "platform/sdl/sdl_windows.h", true},
      {"window.cpp", "core/log.h", false},
      {"backends/platform_backends.cpp", "platform/d3d9_gl/gl_driver.h", false},
      {"backends/platform_backends.cpp", "platform/sdl/sdl_host.h", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.breaks ? 1u : 0u, platformRuleBreaks(c.file, {c.include}).size())
        << c.file << " includes " << c.include;
  }
}

// Shader bytecode and its translation to GLSL text are plain code: their
// folder and its tests see no GL header, so the translator's tests run
// without a GL context and the folder sits in the platform's own library.
TEST(Layers, TheShaderFolderAndItsTestsIncludeNoGl) {
  const fs::path root = testSourceDir();
  std::vector<std::string> violations;
  int scanned = 0;
  for (const char* folder : {"platform/shaders", "tests/platform/shaders"}) {
    ASSERT_TRUE(fs::is_directory(root / folder)) << folder;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      if (!isSource(entry.path())) continue;
      ++scanned;
      std::vector<std::string> includes = quotedIncludes(entry.path());
      for (const std::string& path : includesOf(entry.path(), '>')) includes.push_back(path);
      for (const std::string& path : includes) {
        if (includesGl(path)) {
          violations.push_back(fs::relative(entry.path(), root).string() + " includes " + path);
        }
      }
    }
  }
  EXPECT_GT(scanned, 10);
  EXPECT_TRUE(violations.empty()) << violationLines(violations);
}

TEST(Layers, TheGlRuleCatchesEveryWayGlComesIn) {
  const std::pair<const char*, bool> cases[] = {
      {"epoxy/gl.h", true},
      {"GL/gl.h", true},
      {"GLES3/gl3.h", true},
      {"EGL/egl.h", true},
      {"platform/d3d9_gl/gl_context.h", true},
      {"platform/shaders/gl_shader_translator.h", false},
      {"platform/d3d9/d3d9_states.h", false},
      {"string", false},
  };
  for (const auto& [path, gl] : cases) EXPECT_EQ(gl, includesGl(path)) << path;
}
