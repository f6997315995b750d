// The screen actions' hit test, next to the work it cannot do without:
//   BM_ScreenActionsHitTest       1,000 `SceneScreenActions::hitTest` calls
//                                 over a screen of 20 layers (10 named
//                                 "spr:objN" over the screen sprite's
//                                 elements, 10 plain "hintN"), each layer's
//                                 cells a band crossing the points, every
//                                 quest state open and every element shown
//              /_Baseline_SameLookups
//                                 the same points through a loop over the
//                                 same layers doing the same bit tests, the
//                                 same order comparisons, the quest-state
//                                 bisections of the selected quest's table
//                                 and the `Sprite::findElement` calls on the
//                                 sprite found before timing (the floor)
// The hit test should stay within 2x of the baseline; the counter sum is the
// winning indices added over the last pass (equal for both).
//   BM_ScreenActionsReadDescending/N
//                                 `ScreenActionData::read` of a ".as" file
//                                 of N screens without layers whose unique
//                                 names come in descending order (each read
//                                 record belongs at the front), N = 20,000
//                                 and ten times that
//              /_Baseline_SameFields
//                                 the same fields through a `FieldReader`
//                                 into a reserved list of names, sorted once
// The read of the larger file should take at most 15x that of the smaller
// one (it grows with n log n, not n^2).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "core/field_io.h"
#include "core/memory_stream.h"
#include "geometry/zelk_model_sprite.h"
#include "logic/quest_logic.h"
#include "logic/quest_states.h"
#include "objects/sprite.h"
#include "objects/sprite_resource.h"
#include "render/render_core.h"
#include "render/world_data_items.h"
#include "world/scene.h"
#include "world/scene_screen_actions.h"
#include "world/screen_action_data.h"

namespace {

constexpr int kActionBenchLayers = 20;
constexpr int kActionBenchPoints = 1000;

std::string actionBenchObject(int i) { return (i % 2 == 0 ? "obj" : "hint") + std::to_string(i); }

std::string actionBenchLayerName(int i) {
  return (i % 2 == 0 ? "spr:" : "") + actionBenchObject(i);
}

struct ActionBenchWorld {
  ActionBenchWorld() : item("bench") {
    auto* spriteData = new ZelkModelSprite();
    for (int i = 0; i < kActionBenchLayers; i += 2) {
      SpriteElementData element;
      element.name = actionBenchObject(i);
      spriteData->elements.push_back(element);
    }
    auto* resource = new SpriteResource("bench_screen");
    resource->holder.resource = new SpriteModelData(spriteData);
    resource->holder.flags |= ResourceHolderBase::kHeaderLoaded;
    if (!g_renderCore->spriteData().insert(resource)) delete resource;

    scene = std::make_unique<Scene>("bench");
    sprite = scene->createSprite("bench_screen", "screen_1", Matrix34(1.0f));
    if (sprite) {
      for (int i = 0; i < sprite->elementStateCount(); ++i) sprite->setElementVisibleAt(i, true);
    }

    auto* data = new ScreenActionData;
    ScreenActionScreen screen;
    screen.name = "screen_1";
    for (int i = 0; i < kActionBenchLayers; ++i) {
      ScreenActionLayer layer;
      layer.name = actionBenchLayerName(i);
      layer.order = (i * 7) % 11;
      // A diagonal band per layer, so that each point meets a few layers.
      for (int x = 0; x < ScreenActionLayer::kColumns; ++x) {
        for (int y = 0; y < ScreenActionLayer::kRows; ++y) {
          if ((x + y + i * 13) % 40 < 12) layer.setCell(x, y, true);
        }
      }
      screen.insertLayer(layer);
      if (g_questLogic) g_questLogic->selectedRecord(actionBenchObject(i).c_str()).action = 0;
    }
    data->insertScreen(screen);
    item.holder.resource = data;
    item.holder.flags |= ResourceHolderBase::kHeaderLoaded;
    actions = std::make_unique<SceneScreenActions>(scene.get(), "bench", &item);
    actions->selectScreen("screen_1");

    for (int i = 0; i < kActionBenchPoints; ++i) {
      points.push_back(
          {(i * 37) % ScreenActionLayer::kColumns, (i * 53) % ScreenActionLayer::kRows});
    }
  }
  ~ActionBenchWorld() {
    actions.reset();
    scene->release();
    scene.reset();
  }

  bool complete() const {
    return sprite && g_questLogic && actions && actions->currentScreen() &&
           sprite->elementStateCount() == kActionBenchLayers / 2;
  }

  Application app;
  ScreenActionResource item;
  std::unique_ptr<Scene> scene;
  Sprite* sprite = nullptr;
  std::unique_ptr<SceneScreenActions> actions;
  std::vector<std::pair<int32_t, int32_t>> points;
};

void BM_ScreenActionsHitTest(benchmark::State& state) {
  ActionBenchWorld world;
  if (!world.complete()) {
    state.SkipWithError("the screen actions did not come together");
    return;
  }
  int64_t sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (const auto& p : world.points) sum += world.actions->hitTest(p.first, p.second);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["sum"] = double(sum);
  state.SetItemsProcessed(state.iterations() * kActionBenchPoints);
}
BENCHMARK(BM_ScreenActionsHitTest);

void BM_ScreenActionsHitTest_Baseline_SameLookups(benchmark::State& state) {
  ActionBenchWorld world;
  if (!world.complete()) {
    state.SkipWithError("the screen actions did not come together");
    return;
  }
  const std::vector<ScreenActionLayer>& layers = world.actions->currentScreen()->layers;
  std::vector<std::string> objects;
  for (const ScreenActionLayer& layer : layers) {
    objects.push_back(layer.name.compare(0, 4, "spr:") == 0 ? layer.name.substr(4) : layer.name);
  }
  Sprite* sprite = world.sprite;
  int64_t sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (const auto& p : world.points) {
      int32_t winner = -1, winnerOrder = 0;
      for (size_t i = 0; i < layers.size(); ++i) {
        const ScreenActionLayer& layer = layers[i];
        if (!layer.cell(p.first, p.second) || (winner >= 0 && layer.order < winnerOrder)) continue;
        if (g_questLogic->selectedRecord(objects[i].c_str()).action < 0) continue;
        if (layer.name[0] == 's') {
          const SpriteElementState* shown =
              sprite->elementState(sprite->findElement(objects[i].c_str()));
          if (!shown || !shown->visible()) continue;
        }
        winner = int32_t(i);
        winnerOrder = layer.order;
      }
      sum += winner;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["sum"] = double(sum);
  state.SetItemsProcessed(state.iterations() * kActionBenchPoints);
}
BENCHMARK(BM_ScreenActionsHitTest_Baseline_SameLookups);

// A ".as" file of `count` screens without layers, named "s%07d" from the
// highest number down.
std::string descendingScreensFile(int64_t count) {
  std::string file;
  auto u32 = [&file](uint32_t v) {
    for (int i = 0; i < 4; ++i) file += char((v >> (8 * i)) & 0xFF);
  };
  u32(uint32_t(count));
  for (int64_t i = count - 1; i >= 0; --i) {
    char name[16];
    const int length = std::snprintf(name, sizeof name, "s%07d", int(i));
    file += char(length);
    file += char(0);
    file.append(name, size_t(length));
    u32(0);
  }
  return file;
}

void BM_ScreenActionsReadDescending(benchmark::State& state) {
  const std::string file = descendingScreensFile(state.range(0));
  size_t screens = 0;
  for (auto _ : state) {
    MemoryStream in(file.data(), int32_t(file.size()));
    ScreenActionData data;
    if (data.read(in) != int32_t(file.size())) {
      state.SkipWithError("the file did not read whole");
      return;
    }
    screens = data.screens.size();
    benchmark::DoNotOptimize(data.screens.data());
  }
  state.counters["screens"] = double(screens);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScreenActionsReadDescending)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_ScreenActionsReadDescending_Baseline_SameFields(benchmark::State& state) {
  const std::string file = descendingScreensFile(state.range(0));
  size_t screens = 0;
  for (auto _ : state) {
    MemoryStream in(file.data(), int32_t(file.size()));
    FieldReader r(in);
    uint32_t count = 0;
    r.count(count, 6);
    std::vector<std::string> names;
    names.reserve(count);
    for (uint32_t i = 0; i < count && r; ++i) {
      std::string name;
      uint32_t layers = 0;
      r.text16(name, 127).u32(layers);
      names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    if (!r) {
      state.SkipWithError("the file did not read whole");
      return;
    }
    screens = names.size();
    benchmark::DoNotOptimize(names.data());
  }
  state.counters["screens"] = double(screens);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ScreenActionsReadDescending_Baseline_SameFields)
    ->Arg(20000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond);

}  // namespace
