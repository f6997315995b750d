// Saving and loading a whole game against the compression it is built on:
//   BM_SaveGame_SaveAndLoad    SaveGame::saveGame then SaveGame::loadGame of
//                              a game whose one scene holds 1,000 models:
//                              the body written section by section, packed
//                              at level 6 into a file beside the old one
//                              that then replaces it; the file read whole,
//                              its trailer and header checked, the body
//                              unpacked, the game released and every object
//                              re-created under its saved handle
//   BM_SaveGame_Baseline_Zlib  zlib compress2 at level 6 and uncompress of
//                              the same body, in memory
//   BM_SaveGame_InputDrains    the four input drains a save and a load make,
//                              alone: what this machine charges as CPU time
//                              for their waits (a reading, not a target)
//   BM_SaveGame_WithoutObjects what a save and a load cost before any object
//                              is written, released or made again: the
//                              drains, the packing and unpacking of the same
//                              body and the file's round trip (written
//                              beside the old one, flushed to the disk and
//                              moved over it; opened and read whole), in
//                              the order a save and a load make them (a
//                              reading, not a target)
// Target: the CPU time of the pair within 1.5x. Compare the CPU columns, not
// the wall times: a save and a load each drain the input devices twice, and
// every drain first sleeps 100 ms so that the devices' buffers are complete
// (about 400 ms of wall time per iteration, no processor time), and a save
// also waits for its file to reach the disk. Those waits are required, but
// they are not the work this pair weighs.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "bench/bench_support.h"
#include "core/folders.h"
#include "core/game_time.h"
#include "core/memory_stream.h"
#include "core/path_table.h"
#include "core/win_file_stream.h"
#include "geometry/zelk_mesh.h"
#include "geometry/zelk_model.h"
#include "input/input_system.h"
#include "objects/model.h"
#include "objects/model_resource.h"
#include "platform/files.h"
#include "render/render_core.h"
#include "render/render_resources.h"
#include "script/script_variables.h"
#include "world/game_ini_keys.h"
#include "world/save_game.h"
#include "world/scene.h"
#include "world/scene_services.h"

namespace {

constexpr int kModels = 1000;

Matrix34 at(float x, float y, float z) {
  Matrix34 m(1.0f);
  m.t = Vector3(x, y, z);
  return m;
}

// An application (its managers and connections, no window) whose game core
// holds one scene of 1,000 models of a two-element model data.
struct World {
  World() {
    app.paths->set(PATH_APP_DATA, benchScratchEnginePath("home"));
    app.paths->set(PATH_USER_FOLDER_NAME, "user");
    readSaveGameIniKeys();
    app.scriptVariables->loadDefaults();
    setSceneLaunchMode(11);
    auto crate = std::make_unique<ZelkModelDefault>();
    for (const char* name : {"box", "lid"}) {
      auto element = std::make_unique<ModelElementData>();
      element->name = name;
      for (ZelkMesh& mesh : element->meshes) mesh.flags |= ZelkMesh::kEmptyOrBad;
      crate->elements.push_back(std::move(element));
    }
    auto* model = new ModelResource("crate");
    model->holder.resource = crate.release();
    model->holder.flags |= ResourceHolderBase::kHeaderLoaded;
    if (!g_renderCore->modelData().insert(model)) delete model;

    auto* scene = new Scene("bench");
    app.saveGame->adoptLoadedScene(scene);
    for (int i = 0; i < kModels; ++i) {
      const std::string name = "crate_" + std::to_string(i);
      if (scene->createModel("crate", name.c_str(), at(float(i % 25), 0.0f, float(i / 25)), 0)) {
        ++made;
      }
    }
    app.saveGame->setQueuedCallRunning(true);
  }
  ~World() { app.saveGame->releaseScenes(); }

  // The body as a save writes it.
  std::string body() {
    MemoryStream stream;
    if (app.savedBody.saveState(stream) < 0) return std::string();
    return std::string(reinterpret_cast<const char*>(stream.buffer()), size_t(stream.size()));
  }

  Application app;
  int made = 0;
};

void BM_SaveGame_SaveAndLoad(benchmark::State& state) {
  World world;
  if (world.made != kModels) {
    state.SkipWithError("the scene did not make its models");
    return;
  }
  SaveGame& core = *world.app.saveGame;
  for (auto _ : state) {
    if (!core.saveGame("bench", nullptr)) {
      state.SkipWithError("the save failed");
      return;
    }
    core.loadGame("bench");
    if (!core.isRunning() || !core.currentScene() ||
        core.currentScene()->models().size() != size_t(kModels)) {
      state.SkipWithError("the load did not bring the game back");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_SaveGame_SaveAndLoad)->Unit(benchmark::kMillisecond);

void BM_SaveGame_Baseline_Zlib(benchmark::State& state) {
  World world;
  const std::string body = world.body();
  if (world.made != kModels || body.empty()) {
    state.SkipWithError("the scene did not make its body");
    return;
  }
  std::vector<Bytef> packed(compressBound(uLong(body.size())));
  std::vector<Bytef> unpacked(body.size());
  for (auto _ : state) {
    uLongf packedLength = uLongf(packed.size());
    compress2(packed.data(), &packedLength, reinterpret_cast<const Bytef*>(body.data()),
              uLong(body.size()), 6);
    uLongf unpackedLength = uLongf(unpacked.size());
    uncompress(unpacked.data(), &unpackedLength, packed.data(), packedLength);
    benchmark::DoNotOptimize(unpacked.data());
  }
  state.SetItemsProcessed(state.iterations() * kModels);
  state.counters["body_bytes"] = double(body.size());
}
BENCHMARK(BM_SaveGame_Baseline_Zlib)->Unit(benchmark::kMillisecond);

void drainInput() {
  TimeFrame frame;
  frame.capture(*g_gameTime);
  g_input->flushDevices(frame);
}

void BM_SaveGame_InputDrains(benchmark::State& state) {
  World world;
  if (!g_input || !g_gameTime) {
    state.SkipWithError("the application has no input system");
    return;
  }
  for (auto _ : state) {
    for (int drain = 0; drain < 4; ++drain) drainInput();
  }
}
BENCHMARK(BM_SaveGame_InputDrains)->Unit(benchmark::kMillisecond);

// What a save and a load do with the packed body on disk: written to the
// temporary file, flushed, moved over the save, the input drained between,
// and read back whole. False, with the benchmark told why, on a failure.
bool storeAndReadBack(benchmark::State& state, const std::string& temporary,
                      const std::string& path, std::vector<Bytef>& packed, uLongf packedLength) {
  bool written = false;
  if (auto file = WinFileStream::openFileForWrite(temporary)) {
    written = file->writeExact(packed.data(), int32_t(packedLength)) == int32_t(packedLength) &&
              file->flushToDisk();
  }
  if (!written || !platform::MoveFileExA(temporary.c_str(), path.c_str(),
                                         platform::MOVEFILE_REPLACE_EXISTING)) {
    state.SkipWithError("the file was not written");
    return false;
  }
  drainInput();
  auto file = WinFileStream::openFileForRead(path);
  if (!file || file->readExact(packed.data(), int32_t(packedLength)) != int32_t(packedLength)) {
    state.SkipWithError("the file was not read");
    return false;
  }
  return true;
}

void BM_SaveGame_WithoutObjects(benchmark::State& state) {
  World world;
  const std::string body = world.body();
  if (world.made != kModels || body.empty() || !g_input || !g_gameTime) {
    state.SkipWithError("the scene did not make its body");
    return;
  }
  const std::string path = benchScratchEnginePath("floor/bench.sav");
  const std::string temporary = path + ".tmp";
  createFoldersForFile(path);
  std::vector<Bytef> packed(compressBound(uLong(body.size())));
  std::vector<Bytef> unpacked(body.size());
  for (auto _ : state) {
    drainInput();
    uLongf packedLength = uLongf(packed.size());
    compress2(packed.data(), &packedLength, reinterpret_cast<const Bytef*>(body.data()),
              uLong(body.size()), 6);
    if (!storeAndReadBack(state, temporary, path, packed, packedLength)) return;
    uLongf unpackedLength = uLongf(unpacked.size());
    uncompress(unpacked.data(), &unpackedLength, packed.data(), packedLength);
    benchmark::DoNotOptimize(unpacked.data());
    drainInput();
    drainInput();
  }
}
BENCHMARK(BM_SaveGame_WithoutObjects)->Unit(benchmark::kMillisecond);

void BM_SaveGame_Floor_BodyAndRelease(benchmark::State& state) {
  World world;
  if (world.made != kModels || !g_input || !g_gameTime) {
    state.SkipWithError("the scene did not make its models");
    return;
  }
  SaveGame& core = *world.app.saveGame;
  const std::string path = benchScratchEnginePath("floor/bench_objects.sav");
  const std::string temporary = path + ".tmp";
  createFoldersForFile(path);
  std::vector<Bytef> packed;
  std::vector<Bytef> unpacked;
  std::vector<std::string> names;
  for (int i = 0; i < kModels; ++i) names.push_back("crate_" + std::to_string(i));
  for (auto _ : state) {
    drainInput();
    MemoryStream stream;
    if (world.app.savedBody.saveState(stream) < 0) {
      state.SkipWithError("the body was not written");
      return;
    }
    const uLong bodyLength = uLong(stream.size());
    packed.resize(compressBound(bodyLength));
    uLongf packedLength = uLongf(packed.size());
    compress2(packed.data(), &packedLength, reinterpret_cast<const Bytef*>(stream.buffer()),
              bodyLength, 6);
    if (!storeAndReadBack(state, temporary, path, packed, packedLength)) return;
    unpacked.resize(bodyLength);
    uLongf unpackedLength = uLongf(unpacked.size());
    uncompress(unpacked.data(), &unpackedLength, packed.data(), packedLength);
    benchmark::DoNotOptimize(unpacked.data());
    core.releaseScenes();
    drainInput();
    state.PauseTiming();
    auto* scene = new Scene("bench");
    core.adoptLoadedScene(scene);
    int made = 0;
    for (int i = 0; i < kModels; ++i) {
      if (scene->createModel("crate", names[size_t(i)].c_str(),
                             at(float(i % 25), 0.0f, float(i / 25)), 0)) {
        ++made;
      }
    }
    state.ResumeTiming();
    drainInput();
    if (made != kModels) {
      state.SkipWithError("the models were not made again");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kModels);
}
BENCHMARK(BM_SaveGame_Floor_BodyAndRelease)->Unit(benchmark::kMillisecond);

}  // namespace
