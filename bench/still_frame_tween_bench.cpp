// The tween step of a screen of items, next to the work it cannot avoid:
//   BM_StillFrameTweens            1,000 items, each with tweens on x, y,
//                                  alpha and angle (Sine.EaseInOut,
//                                  Quadratic.EaseOut, Elastic.EaseOut,
//                                  Back.EaseIn), half-way through: one
//                                  `updateTweens` and one `expireTweens`
//                                  per item
//               /_Baseline_Easings the same 1,000 items: one `randomUnit`
//                                  per item, the same four `evaluateEasing`
//                                  calls and the same four writes
// The step should stay within 2x of the baseline; the counter value is the
// sum of the written x values (the same for both).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "core/random.h"
#include "ui/still_frame_easing.h"
#include "ui/still_frame_script_data_item.h"

namespace {

constexpr int kTweenBenchItems = 1000;
// Every tween runs 4 s from 0; the frame stands at 1.5 s.
constexpr float kTweenBenchDuration = 4.0f;
constexpr double kTweenBenchNow = 1.5;

struct TweenBenchWorld {
  TweenBenchWorld() : saved(g_gameTime) {
    g_gameTime = &clock;
    easings[0] = easingIndex("Sine.EaseInOut");
    easings[1] = easingIndex("Quadratic.EaseOut");
    easings[2] = easingIndex("Elastic.EaseOut");
    easings[3] = easingIndex("Back.EaseIn");
    const char* fields[4] = {"x", "y", "alpha", "angle"};
    for (int i = 0; i < kTweenBenchItems; ++i) {
      const std::string name = "item" + std::to_string(i);
      items.push_back(std::make_unique<StillFrameScriptDataItem>(name.c_str()));
      StillFrameScriptDataItem& item = *items.back();
      item.transform.x = float(i % 40) * 25.0f;
      item.transform.y = float(i / 40) * 30.0f;
      for (int k = 0; k < 4; ++k) {
        const float to = k == 2 ? 0.0f : 100.0f + float(i);
        item.effect.setTween(0.0f, 0.0f, fields[k], easingName(easings[k]), TweenRange(to),
                             TweenRange(kTweenBenchDuration), nullptr);
      }
    }
    frame.real().total = kTweenBenchNow;
  }
  ~TweenBenchWorld() {
    items.clear();
    g_gameTime = saved;
  }

  GameTime clock;
  GameTime* saved;
  int easings[4] = {};
  std::vector<std::unique_ptr<StillFrameScriptDataItem>> items;
  TimeFrame frame;
};

double tweenBenchSum(const TweenBenchWorld& world) {
  double sum = 0.0;
  for (const auto& item : world.items) sum += double(item->transform.x);
  return sum;
}

void BM_StillFrameTweens(benchmark::State& state) {
  TweenBenchWorld world;
  for (auto _ : state) {
    for (const auto& item : world.items) {
      item->effect.updateTweens(world.frame);
      item->effect.expireTweens(world.frame);
    }
    benchmark::ClobberMemory();
  }
  state.counters["x_sum"] = tweenBenchSum(world);
  if (world.items.front()->effect.tweens.size() != 4) state.SkipWithError("a tween expired");
}
BENCHMARK(BM_StillFrameTweens)->Unit(benchmark::kMicrosecond);

void BM_StillFrameTweens_Baseline_Easings(benchmark::State& state) {
  TweenBenchWorld world;
  // The start values and changes as the tweens hold them, read from the
  // same records.
  for (auto _ : state) {
    for (const auto& item : world.items) {
      benchmark::DoNotOptimize(randomUnit());
      const std::vector<StillFrameTween>& tweens = item->effect.tweens;
      const float e = float(world.frame.real().total - tweens[0].start);
      // The list is sorted by field: x, y, angle, alpha.
      float* targets[4] = {&item->transform.x, &item->transform.y, &item->transform.angle,
                           &item->colour[3]};
      for (int k = 0; k < 4; ++k) {
        const StillFrameTween& t = tweens[size_t(k)];
        *targets[k] = evaluateEasing(t.easing, e, t.from.value, t.to.value - t.from.value,
                                     t.duration.value);
      }
    }
    benchmark::ClobberMemory();
  }
  state.counters["x_sum"] = tweenBenchSum(world);
}
BENCHMARK(BM_StillFrameTweens_Baseline_Easings)->Unit(benchmark::kMicrosecond);

}  // namespace
