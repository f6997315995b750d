// The alpha read of an interface item's hit area, next to the bare pixel
// read it cannot do without:
//   BM_HitAreaAlphaAt            10,000 `StillFrameHitArea::alphaAt` over a
//                                built 256 x 256 four-byte mask (the image
//                                cache's own image) with margins, points
//                                spread over the image and a little around it
//                  /_Baseline_PixelRead the same points through the same
//                                margin formula, range test, floor and clamp
//                                into the same `ImageBuffer` bytes
// The alpha read should stay within 2x of the baseline; the counter sum is
// the alphas added over the last pass (equal for both).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "core/memory_stream.h"
#include "core/path_table.h"
#include "files/file_database.h"
#include "files/image_buffer.h"
#include "render/render_core.h"
#include "render/targa_image_cache.h"
#include "ui/still_frame_hit_area.h"

namespace {

constexpr int kHitBenchSide = 256;
constexpr int kHitBenchPoints = 10000;

// A four-byte PNG with a ring of alpha, written into the scratch package.
std::string hitBenchPng() {
  ImageBuffer image;
  image.allocateFormat(kHitBenchSide, kHitBenchSide, true, false);
  for (int y = 0; y < kHitBenchSide; ++y) {
    for (int x = 0; x < kHitBenchSide; ++x) {
      uint8_t* p = image.pixelAt(x, y);
      const float dx = float(x) - 128.0f, dy = float(y) - 128.0f;
      const float r = std::sqrt(dx * dx + dy * dy);
      p[0] = p[1] = p[2] = 100;
      p[3] = r > 40.0f && r < 120.0f ? uint8_t(255) : uint8_t(x & 3);
    }
  }
  MemoryStream out;
  image.savePng(out);
  return std::string(reinterpret_cast<const char*>(out.buffer()), size_t(out.size()));
}

struct HitBenchWorld {
  HitBenchWorld() : savedCore(g_renderCore) {
    g_paths = &paths;
    for (int slot : {PATH_EXE_FOLDER, PATH_RULES_MAIN_ROOT, PATH_EXTERNAL_ROOT, PATH_RULES_ROOT,
                     PATH_RULES_ALT_ROOT}) {
      paths.set(slot, benchScratchEnginePath(""));
    }
    paths.set(PATH_LANGUAGE, "en");
    writePackage();
    if (!db.init(false)) {
      std::fprintf(stderr, "still_frame_hit_area_bench: the package database cannot be built\n");
      std::exit(1);
    }
    g_fileDatabase = &db;
    g_renderCore = &core;
    area.setName("ring256");
    if (!area.build(false, 0, nullptr) || !area.image) {
      std::fprintf(stderr, "still_frame_hit_area_bench: the mask cannot be built\n");
      std::exit(1);
    }
    area.marginLeft = area.marginRight = 0.05f;
    area.marginTop = area.marginBottom = 0.1f;
    std::mt19937 random(112);
    std::uniform_real_distribution<float> spread(-0.08f, 1.08f);
    for (int i = 0; i < kHitBenchPoints; ++i) {
      us.push_back(spread(random));
      vs.push_back(spread(random));
    }
  }
  ~HitBenchWorld() {
    area.releaseImage();
    g_renderCore = savedCore;
    core.debugCore.smoother.release();
    g_fileDatabase = nullptr;
    db.clear();
    g_paths = nullptr;
  }

  void writePackage() { benchWriteOneFilePackage(".png", "ring256", hitBenchPng()); }

  PathTable paths;
  FileDatabase db;
  RenderCore core;
  RenderCore* savedCore;
  StillFrameHitArea area;
  std::vector<float> us, vs;
};

HitBenchWorld& hitBench() {
  static HitBenchWorld world;
  return world;
}

void BM_HitAreaAlphaAt(benchmark::State& state) {
  HitBenchWorld& world = hitBench();
  uint32_t sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (int i = 0; i < kHitBenchPoints; ++i) {
      sum += world.area.alphaAt(world.us[size_t(i)], world.vs[size_t(i)], 0, nullptr, false);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["sum"] = double(sum);
}
BENCHMARK(BM_HitAreaAlphaAt)->Unit(benchmark::kMicrosecond);

void BM_HitAreaAlphaAt_Baseline_PixelRead(benchmark::State& state) {
  HitBenchWorld& world = hitBench();
  const StillFrameHitArea& area = world.area;
  const ImageBuffer& image = area.image->image;
  const int32_t w = image.width(), h = image.height();
  uint32_t sum = 0;
  for (auto _ : state) {
    sum = 0;
    for (int i = 0; i < kHitBenchPoints; ++i) {
      const float u =
          (world.us[size_t(i)] + area.marginLeft) / (area.marginLeft + area.marginRight + 1.0f);
      const float v =
          (world.vs[size_t(i)] + area.marginTop) / (area.marginTop + area.marginBottom + 1.0f);
      if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)) continue;
      const double fx = std::floor(double(u) * double(w));
      const double fy = std::floor(double(v) * double(h));
      const int32_t x = fx >= double(w) ? w - 1 : int32_t(fx);
      const int32_t y = fy >= double(h) ? h - 1 : int32_t(fy);
      sum += image.pixelAt(x, y)[3];
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["sum"] = double(sum);
}
BENCHMARK(BM_HitAreaAlphaAt_Baseline_PixelRead)->Unit(benchmark::kMicrosecond);

}  // namespace
