// The shader-package tool on the sample's shader sources: the whole build
// (manifest, the variant sweep, every body assembled and checked, the
// package written) against a baseline that reads and preprocesses the same
// sources with the same defines and nothing more.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "tools/shaderpack/shaderpack.h"

namespace {

const std::string kFolder = ENGINE_SAMPLE_SHADERS_DIR;

std::string readManifest() {
  std::ifstream in(kFolder + "/shaders.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool exists(const std::string& file) { return std::ifstream(kFolder + "/" + file).good(); }

// The sample's manifest, and with it every family whose two sources are in
// the sample's folder but whose line is not in the manifest yet.
std::string manifestText(bool withFamilies) {
  std::string text = readManifest();
  if (!withFamilies) return text;
  const char* const families[][3] = {{"Water20", "water20.vsh", "water20.psh"},
                                     {"WaterNorm20", "waternorm20.vsh", "waternorm20.psh"},
                                     {"VertexDebug", "vertexdebug.vsh", "vertexdebug.psh"},
                                     {"Dynamic20", "dynamic20.vsh", "dynamic20.psh"}};
  for (const auto& f : families) {
    if (text.find(std::string("family ") + f[0]) != std::string::npos) continue;
    if (exists(f[1]) && exists(f[2])) {
      text += std::string("family ") + f[0] + " " + f[1] + " " + f[2] + "\n";
    }
  }
  return text;
}

void buildPackage(benchmark::State& state, bool withFamilies) {
  const std::string text = manifestText(withFamilies);
  size_t programs = 0;
  int32_t bytes = 0;
  for (auto _ : state) {
    ShaderPackManifest manifest;
    std::ostringstream err;
    std::vector<ShaderPackItem> items;
    MemoryStream package;
    if (!parseShaderPackManifest(text, manifest, err) ||
        !buildShaderPackItems(kFolder, manifest, items, err) ||
        writeShaderPackage(items, package) < 0) {
      state.SkipWithError(err.str().c_str());
      return;
    }
    programs = items.size();
    bytes = package.size();
    benchmark::DoNotOptimize(package.buffer());
  }
  state.counters["programs"] = double(programs);
  state.counters["bytes"] = double(bytes);
}

void preprocessSources(benchmark::State& state, bool withFamilies) {
  ShaderPackManifest manifest;
  std::ostringstream err;
  std::vector<ShaderPackJob> jobs;
  if (!parseShaderPackManifest(manifestText(withFamilies), manifest, err) ||
      !listShaderPackJobs(manifest, jobs, err)) {
    state.SkipWithError(err.str().c_str());
    return;
  }
  size_t sources = 0;
  for (auto _ : state) {
    sources = 0;
    for (const ShaderPackJob& job : jobs) {
      if (job.file.empty()) continue;
      std::vector<platform::ShaderSourceLine> lines;
      std::string errors;
      if (!preprocessShaderFile(kFolder, job.file, job.defines, lines, errors)) {
        state.SkipWithError(errors.c_str());
        return;
      }
      ++sources;
      benchmark::DoNotOptimize(lines.data());
    }
  }
  state.counters["sources"] = double(sources);
}

void BM_ShaderPack_SampleManifest(benchmark::State& state) { buildPackage(state, false); }
void BM_ShaderPack_SampleManifest_Baseline(benchmark::State& state) {
  preprocessSources(state, false);
}
void BM_ShaderPack_SampleFamilies(benchmark::State& state) { buildPackage(state, true); }
void BM_ShaderPack_SampleFamilies_Baseline(benchmark::State& state) {
  preprocessSources(state, true);
}

}  // namespace

BENCHMARK(BM_ShaderPack_SampleManifest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShaderPack_SampleManifest_Baseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShaderPack_SampleFamilies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShaderPack_SampleFamilies_Baseline)->Unit(benchmark::kMillisecond);
