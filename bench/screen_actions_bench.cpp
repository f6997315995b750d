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
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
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

}  // namespace
