// The interface's mouse-over update over a screen of items, next to the
// hit tests it cannot do without:
//   BM_StillFrameMouseOver            500 items, each with mouse handlers,
//                                     none under the cursor: one
//                                     `StillFrameData::updateMouseOver`
//                                     (the scan of the render stack from its
//                                     end, the marked-list and over-item
//                                     steps; no handler runs)
//                        /_Baseline_HitTests the same 500 items, each world
//                                     matrix computed with the same
//                                     `worldMatrix`, inverted and the cursor
//                                     tested against the unit square
// The update should stay within 2x of the baseline; the counter hits is the
// items the last pass found under the cursor (0 for both).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "core/matrix34.h"
#include "input/input_system.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"

namespace {

constexpr int kMouseBenchItems = 500;
// The cursor, away from every item.
constexpr float kMouseBenchX = 1000.0f;
constexpr float kMouseBenchY = 700.0f;

// A registry of items in a grid over the left of the screen, each with an
// onMouseOver, onMouseOut and onMouseDown handler, some turned, and the
// input's pointer beside them.
struct MouseBenchWorld {
  MouseBenchWorld() : saved(g_input) {
    g_input = &input;
    input.pointer().x = kMouseBenchX;
    input.pointer().y = kMouseBenchY;
    for (int i = 0; i < kMouseBenchItems; ++i) {
      StillFrameScriptDataItem* item = data.create(("item" + std::to_string(i)).c_str());
      item->setItemRect(float(i % 25) * 32.0f, float(i / 25) * 32.0f, 24.0f, 24.0f);
      item->transform.angle = float(i % 7) * 5.0f;
      item->link.setOrder(i % 13);
      item->setEventHandler(ON_MOUSE_OVER, "item_over");
      item->setEventHandler(ON_MOUSE_OUT, "item_out");
      item->setEventHandler(ON_MOUSE_DOWN, "item_down");
    }
  }
  ~MouseBenchWorld() {
    data.clear();
    g_input = saved;
  }

  InputSystem input;
  InputSystem* saved;
  StillFrameData data;
};

void BM_StillFrameMouseOver(benchmark::State& state) {
  MouseBenchWorld world;
  for (auto _ : state) {
    world.data.updateMouseOver(false);
    benchmark::DoNotOptimize(world.data.overItem());
  }
  state.counters["hits"] = world.data.overItem() ? 1.0 : 0.0;
}
BENCHMARK(BM_StillFrameMouseOver)->Unit(benchmark::kMicrosecond);

void BM_StillFrameMouseOver_Baseline_HitTests(benchmark::State& state) {
  MouseBenchWorld world;
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    const int32_t x = int32_t(world.input.pointer().x);
    const int32_t y = int32_t(world.input.pointer().y);
    for (size_t i = world.data.itemCount(); i-- > 0;) {
      StillFrameScriptDataItem* item = world.data.itemAt(i);
      Matrix34 m;
      item->link.worldMatrix(0, m);
      Matrix34 inverse;
      if (!inverse.setInverse(m)) continue;
      Vector3 p(float(x), float(y), 0.0f);
      inverse.transformPoint(p);
      if (std::fabs(p.x) < 0.5f && std::fabs(p.y) < 0.5f) ++hits;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = double(hits);
}
BENCHMARK(BM_StillFrameMouseOver_Baseline_HitTests)->Unit(benchmark::kMicrosecond);

}  // namespace
