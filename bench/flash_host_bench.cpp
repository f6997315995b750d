// The interface's Flash host drawing a movie, next to a baseline that makes
// the same device calls from meshes built before the run:
//   BM_FlashHostFrame               the second and later frames of a movie of
//                                   200 shapes (12-sided, half of them in a
//                                   solid colour, half filled with the
//                                   engine texture "flashbench_swf_000"):
//                                   advance and display through the host
//                                   and its render handler
//                /_Baseline_SameDraws the same draws: the states that differ
//                                   from the draw before set straight on the
//                                   device, one discard lock and copy of the
//                                   mesh's vertices (as the render handler
//                                   writes them, made before the run) and
//                                   one draw per mesh
// Both draw on the software device, timed without its record
// (BM_FlashHostFrame_Floor_DrawRecord times the same 200 draws and nothing
// else). The host should stay within 2x of the baseline. The counters are
// one more frame's draws, triangles, bitmap draws and device calls,
// recorded; a frame that does not draw each shape once (half of them with
// the bitmap) fails.
//   BM_FlashStarFirstFrame/1600     a movie of one star-shaped shape of 1,600
//                       /16000      (or 16,000) edges placed at 100 depths
//                                   (the spikes keep their shape: ten times
//                                   the edges make ten times the spikes),
//                                   read from memory by a new player, its
//                                   instance made and its first frame
//                                   advanced and drawn through a handler that
//                                   only counts: the shape is tessellated
//                                   once for all its instances, so ten times
//                                   the edges should cost at most 15x.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/bench_video.h"
#include "core/game_time.h"
#include "core/matrix34.h"
#include "core/memory_stream.h"
#include "core/path_table.h"
#include "files/file_database.h"
#include "files/image_buffer.h"
#include "geometry/vertex_declaration_table.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9_software/software_device.h"
#include "platform/flash/gameswf.h"
#include "render/dx_texture_handler.h"
#include "render/render_core.h"
#include "render/render_settings.h"
#include "render/render_state_cache.h"
#include "render/texture_manager.h"
#include "tests/support/flash_movie_bytes.h"
#include "ui/flash_bitmap_info.h"
#include "ui/flash_player_host.h"
#include "ui/flash_render_handler.h"

using namespace platform;

namespace {

constexpr int kFhbShapes = 200;
constexpr int kFhbSides = 12;
constexpr int kFhbColumns = 20;
// The frame: 20 x 10 cells of 500 twips (25 pixels).
constexpr int32_t kFhbCell = 500;
constexpr int32_t kFhbFrameWidth = kFhbColumns * kFhbCell;
constexpr int32_t kFhbFrameHeight = kFhbShapes / kFhbColumns * kFhbCell;
constexpr uint16_t kFhbBitmapId = 1;

// DefineShape `id`: a regular polygon of kFhbSides straight edges around
// (cx, cy) of radius r (twips), filled with a solid colour or with the
// bitmap under an identity matrix (clipped).
std::string fhbPolygonShape(uint16_t id, int32_t cx, int32_t cy, int32_t r, bool bitmap,
                            uint32_t rgb) {
  std::vector<int32_t> xs, ys;
  for (int i = 0; i < kFhbSides; ++i) {
    const double a = 2.0 * 3.14159265358979 * double(i) / double(kFhbSides);
    xs.push_back(cx + int32_t(std::lround(double(r) * std::cos(a))));
    ys.push_back(cy + int32_t(std::lround(double(r) * std::sin(a))));
  }
  flash_test::swf_bits b;
  b.u16(id).rect(cx - r, cx + r, cy - r, cy + r);
  b.u8(1);  // one fill style
  if (bitmap) {
    // Clipped bitmap; MATRIX: no scale, no rotation, 0-bit translation.
    b.u8(0x41).u16(kFhbBitmapId).u8(0x00);
  } else {
    b.u8(0x00).u8(rgb >> 16).u8(rgb >> 8).u8(rgb);
  }
  b.u8(0);     // no line styles
  b.u8(0x10);  // one fill bit, no line bits
  // Style change: move to the first corner with fill style 0 = style 1.
  b.ub(0, 1).ub(0b00011, 5).ub(16, 5).sb(xs[0], 16).sb(ys[0], 16).ub(1, 1);
  for (int i = 0; i < kFhbSides; ++i) {
    const int n = (i + 1) % kFhbSides;
    // A straight edge, 16 bits per delta, general line.
    b.ub(1, 1).ub(1, 1).ub(14, 4).ub(1, 1);
    b.sb(xs[size_t(n)] - xs[size_t(i)], 16).sb(ys[size_t(n)] - ys[size_t(i)], 16);
  }
  b.ub(0, 6).align();                  // end of shape
  return flash_test::tag(2, b.str());  // DefineShape
}

// One frame of the 200 shapes, each at its own depth, then a stop.
std::string fhbMovie() {
  std::string tags = flash_test::engine_texture(kFhbBitmapId);
  for (int i = 0; i < kFhbShapes; ++i) {
    const int32_t cx = (i % kFhbColumns) * kFhbCell + kFhbCell / 2;
    const int32_t cy = (i / kFhbColumns) * kFhbCell + kFhbCell / 2;
    const uint16_t id = uint16_t(2 + i);
    tags += fhbPolygonShape(id, cx, cy, kFhbCell * 2 / 5, i % 2 == 1,
                            0x102030u + uint32_t(i) * 0x010305u);
    tags += flash_test::place(id, 1 + i);
  }
  tags += flash_test::do_action(flash_test::action_stop());
  tags += flash_test::show_frame() + flash_test::end_tag();
  return flash_test::fws(
      flash_test::movie_body(tags, kFhbFrameWidth, kFhbFrameHeight, 30 * 256, 1));
}

// What the render handler drew: the coordinates of each mesh as handed to
// it, with its primitive type.
class FhbRecordingHandler : public render_handler_d3d {
 public:
  struct Mesh {
    D3DPRIMITIVETYPE type;
    std::vector<int16_t> coords;
  };
  void draw_mesh_strip(const int16_t* coords, int vertex_count) override {
    note(D3DPT_TRIANGLESTRIP, coords, vertex_count);
    render_handler_d3d::draw_mesh_strip(coords, vertex_count);
  }
  void draw_triangle_list(const int16_t* coords, int vertex_count) override {
    note(D3DPT_TRIANGLELIST, coords, vertex_count);
    render_handler_d3d::draw_triangle_list(coords, vertex_count);
  }
  void draw_line_strip(const int16_t* coords, int vertex_count) override {
    note(D3DPT_LINESTRIP, coords, vertex_count);
    render_handler_d3d::draw_line_strip(coords, vertex_count);
  }
  std::vector<Mesh> meshes;

 private:
  void note(D3DPRIMITIVETYPE type, const int16_t* coords, int count) {
    if (!coords || count <= 0) return;
    meshes.push_back(Mesh{type, std::vector<int16_t>(coords, coords + 2 * count)});
  }
};

// The render core on the bench device with a game package holding the
// movie, the movie's texture imported, and the host with its instance
// after its first frame.
struct FhbWorld {
  FhbWorld() : video("flash_host_bench", 1024, 768, true, true) {
    g_paths = &paths;
    for (int slot : {PATH_EXE_FOLDER, PATH_RULES_MAIN_ROOT, PATH_EXTERNAL_ROOT, PATH_RULES_ROOT,
                     PATH_RULES_ALT_ROOT}) {
      paths.set(slot, benchScratchEnginePath(""));
    }
    paths.set(PATH_LANGUAGE, "en");
    writePackage();
    if (!db.init(false)) fail("the package database cannot be built");
    g_fileDatabase = &db;
    g_renderCore = &core;
    core.setVertexDeclarations(std::make_unique<VertexDeclarationTable>());
    core.vertexDeclarations->create();
    core.stateCache->reset();
    importTexture("flashbench_swf_000");
    savedSettings = renderSettings();
    renderSettings().sfVirtualWidth = 1024;
    renderSettings().sfVirtualHeight = 768;
    video.device->BeginScene();
    for (TimeFrameClock& clock : frame.clocks) clock.delta = 1.0 / 30.0;
    // The item's matrix: the movie over 800 x 400 virtual pixels at (100, 200).
    a = Matrix34(1.0f);
    a.axes.at(0, 0) = 800.0f;
    a.axes.at(1, 1) = 400.0f;
    a.t = Vector3(100.0f, 200.0f, 0.0f);
    b = Matrix34(1.0f);
    gameswf::movie_definition* definition = host.openMovie("flashbench");
    FlashPlayerHost::Entry* entry = host.movieEntry(definition);
    instance = entry ? host.createInstance(*entry) : nullptr;
    if (!instance) fail("the movie cannot be opened");
    runFrame();  // the first frame: shapes are tessellated, the texture loaded
  }
  ~FhbWorld() {
    if (instance) host.destroyInstance(instance);
    core.debugCore.smoother.release();
    video.device->EndScene();
    g_renderCore = nullptr;
    g_fileDatabase = nullptr;
    db.clear();
    g_paths = nullptr;
    renderSettings() = savedSettings;
  }

  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "flash_host_bench: %s\n", what);
    std::exit(1);
  }

  void runFrame() {
    host.advance(instance, frame);
    host.display(instance, a, b, 1.0f);
  }

  void writePackage() { benchWriteOneFilePackage(".flash", "flashbench", fhbMovie()); }

  void importTexture(const std::string& name) {
    ImageBuffer image;
    if (!image.allocateForDecode(64, 64, 3)) fail("no image");
    for (int i = 0; i < image.size(); ++i) image.pixels()[i] = uint8_t(i * 7);
    if (!image.saveToFile(benchScratchEnginePath(name + ".jpg"), ImageBuffer::SAVE_JPEG, 90) ||
        !core.textureManager->importExternalTexture(name + ".jpg")) {
      fail("the movie's texture cannot be imported");
    }
  }

  BenchVideo video;
  PathTable paths;
  FileDatabase db;
  RenderCore core;
  FlashPlayerHost host;
  gameswf::root* instance = nullptr;
  TimeFrame frame;
  Matrix34 a, b;
  RenderSettings savedSettings;
};

// One state call of the baseline.
struct FhbStateCall {
  enum Kind { kRender, kStage, kSampler, kTransform, kTexture, kViewport } kind;
  uint32_t index;  // stage or sampler
  uint32_t type;
  uint32_t value;
  D3DMATRIX matrix;
  D3DVIEWPORT9 viewport;
  IDirect3DBaseTexture9* texture;
};

// Each draw's state calls: what differs from the draw before (the first
// draw against the last, as frames follow each other).
struct FhbDraw {
  std::vector<FhbStateCall> calls;
  D3DPRIMITIVETYPE type;
  uint32_t primitives;
  std::vector<float> vertices;  // x, y, 1, 0, 0 per vertex
};

// View, projection, textures 0 to 7 and world matrices 0 to 3.
std::vector<D3DTRANSFORMSTATETYPE> fhbTransforms() {
  std::vector<D3DTRANSFORMSTATETYPE> all{D3DTS_VIEW, D3DTS_PROJECTION};
  for (uint32_t t = 0; t < 8; ++t) {
    all.push_back(D3DTRANSFORMSTATETYPE(uint32_t(D3DTS_TEXTURE0) + t));
  }
  for (uint32_t w = 0; w < 4; ++w) {
    all.push_back(D3DTRANSFORMSTATETYPE(uint32_t(D3DTS_WORLD) + w));
  }
  return all;
}

bool fhbDiff(const platform::DeviceState& from, const platform::DeviceState& to,
             IDirect3DBaseTexture9* bitmapTexture, std::vector<FhbStateCall>& calls) {
  FhbStateCall call{};
  for (uint32_t s = 0; s < kD3DRenderStateLimit; ++s) {
    if (!platform::DeviceState::isRenderState(s)) continue;
    const uint32_t v = to.renderState(D3DRENDERSTATETYPE(s));
    if (v == from.renderState(D3DRENDERSTATETYPE(s))) continue;
    call.kind = FhbStateCall::kRender, call.type = s, call.value = v;
    calls.push_back(call);
  }
  for (uint32_t stage = 0; stage < kDeviceStages; ++stage) {
    for (uint32_t t = 0; t < kD3DStageStateLimit; ++t) {
      if (!platform::DeviceState::isStageState(t)) continue;
      const uint32_t v = to.stageState(stage, D3DTEXTURESTAGESTATETYPE(t));
      if (v == from.stageState(stage, D3DTEXTURESTAGESTATETYPE(t))) continue;
      call.kind = FhbStateCall::kStage, call.index = stage, call.type = t, call.value = v;
      calls.push_back(call);
    }
  }
  for (uint32_t sampler = 0; sampler < 16; ++sampler) {
    for (uint32_t t = 1; t < kD3DSamplerStateLimit; ++t) {
      const uint32_t v = to.samplerState(sampler, D3DSAMPLERSTATETYPE(t));
      if (v == from.samplerState(sampler, D3DSAMPLERSTATETYPE(t))) continue;
      call.kind = FhbStateCall::kSampler, call.index = sampler, call.type = t, call.value = v;
      calls.push_back(call);
    }
    if (to.textures[sampler] != from.textures[sampler]) {
      // The movie's one texture is the only one drawn.
      if (to.textures[sampler] != 0 && sampler != 0) return false;
      call.kind = FhbStateCall::kTexture, call.index = sampler;
      call.texture = to.textures[sampler] ? bitmapTexture : nullptr;
      calls.push_back(call);
    }
  }
  for (D3DTRANSFORMSTATETYPE t : fhbTransforms()) {
    const D3DMATRIX& m = to.transform(t);
    if (std::memcmp(&m, &from.transform(t), sizeof m) == 0) continue;
    call.kind = FhbStateCall::kTransform, call.type = uint32_t(t), call.matrix = m;
    calls.push_back(call);
  }
  if (std::memcmp(&to.viewport, &from.viewport, sizeof to.viewport) != 0) {
    call.kind = FhbStateCall::kViewport, call.viewport = to.viewport;
    calls.push_back(call);
  }
  // Fixed-function drawing with one declaration throughout.
  return to.vertexShader == 0 && to.pixelShader == 0 &&
         to.vertexDeclaration == from.vertexDeclaration;
}

void fhbApply(IDirect3DDevice9& device, const std::vector<FhbStateCall>& calls) {
  for (const FhbStateCall& c : calls) {
    switch (c.kind) {
      case FhbStateCall::kRender:
        device.SetRenderState(D3DRENDERSTATETYPE(c.type), c.value);
        break;
      case FhbStateCall::kStage:
        device.SetTextureStageState(c.index, D3DTEXTURESTAGESTATETYPE(c.type), c.value);
        break;
      case FhbStateCall::kSampler:
        device.SetSamplerState(c.index, D3DSAMPLERSTATETYPE(c.type), c.value);
        break;
      case FhbStateCall::kTransform:
        device.SetTransform(D3DTRANSFORMSTATETYPE(c.type), &c.matrix);
        break;
      case FhbStateCall::kTexture:
        device.SetTexture(c.index, c.texture);
        break;
      case FhbStateCall::kViewport:
        device.SetViewport(&c.viewport);
        break;
    }
  }
}

// The last frame's draws, triangles and draws of the bitmap, as counters;
// false unless every shape drew once, half of them with the bitmap.
bool fhbCount(benchmark::State& state, const std::vector<test::D3D9Draw>& draws) {
  size_t triangles = 0, textured = 0;
  for (const test::D3D9Draw& d : draws) {
    triangles += d.primitiveCount;
    // A solid fill leaves the texture bound but takes the factor alone.
    if (d.state->textures[0] != 0 && d.state->stageState(0, D3DTSS_COLOROP) == D3DTOP_MODULATE) {
      ++textured;
    }
  }
  state.counters["draw_calls"] = double(draws.size());
  state.counters["triangles"] = double(triangles);
  state.counters["bitmap_draws"] = double(textured);
  state.counters["device_calls"] = double(test::d3d9Calls().size());
  return draws.size() == size_t(kFhbShapes) && textured == size_t(kFhbShapes / 2) &&
         triangles == size_t(kFhbShapes * (kFhbSides - 2));
}

void BM_FlashHostFrame(benchmark::State& state) {
  FhbWorld world;
  for (auto _ : state) world.runFrame();
  BenchD3D9Record record;
  world.runFrame();
  if (!fhbCount(state, test::d3d9Draws())) {
    state.SkipWithError("the host's frame does not draw each shape once");
  }
}
BENCHMARK(BM_FlashHostFrame)->Unit(benchmark::kMicrosecond);

void BM_FlashHostFrame_Baseline_SameDraws(benchmark::State& state) {
  FhbWorld world;
  // One frame through a recording handler: the meshes handed to it and the
  // device's state at each of its draws.
  FhbRecordingHandler recorder;
  recorder.restore_device_objects();
  gameswf::set_render_handler(&recorder);
  world.runFrame();  // the recorder's own buffers in steady state
  recorder.meshes.clear();
  std::vector<test::D3D9Draw> captured;
  {
    BenchD3D9Record record;
    world.runFrame();
    captured = test::d3d9Draws();
  }
  gameswf::set_render_handler(world.host.renderHandler());
  if (captured.size() != recorder.meshes.size() || !fhbCount(state, captured)) {
    state.SkipWithError("the captured frame does not draw once per mesh");
    return;
  }
  gameswf::movie_definition* definition = world.host.openMovie("flashbench");
  auto* bitmap = static_cast<gameswf::bitmap_info_d3d*>(definition->get_bitmap_info(0));
  DXTextureHandler* handler = bitmap ? bitmap->slot().currentHandler() : nullptr;
  IDirect3DBaseTexture9* bitmapTexture = handler ? handler->deviceTexture() : nullptr;
  if (!bitmapTexture) {
    state.SkipWithError("the movie's texture is not loaded");
    return;
  }
  std::vector<FhbDraw> draws(captured.size());
  size_t largest = 0;
  for (size_t i = 0; i < captured.size(); ++i) {
    const size_t previous = (i + captured.size() - 1) % captured.size();
    const platform::DeviceState& before = *captured[previous].state;
    FhbDraw& draw = draws[i];
    if (!fhbDiff(before, *captured[i].state, bitmapTexture, draw.calls)) {
      state.SkipWithError("the captured frame draws with shaders or other textures");
      return;
    }
    draw.type = captured[i].type;
    draw.primitives = captured[i].primitiveCount;
    const std::vector<int16_t>& coords = recorder.meshes[i].coords;
    for (size_t v = 0; v + 1 < coords.size(); v += 2) {
      draw.vertices.insert(draw.vertices.end(),
                           {float(coords[v]), float(coords[v + 1]), 1.0f, 0.0f, 0.0f});
    }
    largest = std::max(largest, coords.size() / 2);
  }
  IDirect3DDevice9* device = world.video.device;
  IDirect3DVertexBuffer9* vertices = nullptr;
  device->CreateVertexBuffer(uint32_t(std::max<size_t>(largest, 128) * 20),
                             D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vertices,
                             nullptr);
  if (!vertices) {
    state.SkipWithError("no vertex buffer");
    return;
  }
  // From the device's state as the host's frame left it to the state of
  // the last captured draw, where each frame starts; then the baseline's
  // buffer, bound once.
  std::vector<FhbStateCall> start;
  if (!fhbDiff(test::currentD3D9Device()->state(), *captured.back().state, bitmapTexture,
               start)) {
    state.SkipWithError("the device's state cannot be brought to the frame's start");
    return;
  }
  fhbApply(*device, start);
  device->SetVertexDeclaration(world.core.vertexDeclarations->declaration(0));
  device->SetStreamSource(0, vertices, 0, 20);
  auto frame = [&] {
    for (const FhbDraw& draw : draws) {
      fhbApply(*device, draw.calls);
      void* bytes = nullptr;
      vertices->Lock(0, 0, &bytes, D3DLOCK_DISCARD);
      std::memcpy(bytes, draw.vertices.data(), draw.vertices.size() * sizeof(float));
      vertices->Unlock();
      device->DrawPrimitive(draw.type, 0, draw.primitives);
    }
  };
  for (auto _ : state) frame();
  BenchD3D9Record record;
  frame();
  vertices->Release();
  if (!fhbCount(state, test::d3d9Draws())) state.SkipWithError("the baseline's draws were refused");
}
BENCHMARK(BM_FlashHostFrame_Baseline_SameDraws)->Unit(benchmark::kMicrosecond);

// The floor alone: the frame's 200 draws with no state call and no lock in
// between.
void BM_FlashHostFrame_Floor_DrawRecord(benchmark::State& state) {
  FhbWorld world;
  std::vector<test::D3D9Draw> captured;
  {
    BenchD3D9Record record;
    world.runFrame();
    captured = test::d3d9Draws();
  }
  IDirect3DDevice9* device = world.video.device;
  auto frame = [&] {
    for (const test::D3D9Draw& d : captured) device->DrawPrimitive(d.type, 0, d.primitiveCount);
  };
  for (auto _ : state) frame();
  BenchD3D9Record record;
  frame();
  state.counters["draw_calls"] = double(test::d3d9Draws().size());
  if (test::d3d9Draws().size() != captured.size()) state.SkipWithError("draws were refused");
}
BENCHMARK(BM_FlashHostFrame_Floor_DrawRecord)->Unit(benchmark::kMicrosecond);

// A star of `edges` corners around the origin, every other one pulled in by
// twice the distance between spikes: a contour where half of the corners
// are reflex, its spikes the same shape at any count (more edges make more
// and smaller spikes).
std::string fhbStarMovie(int edges) {
  flash_test::shape_builder shape(1, flash_test::solid_fills({0x00FF00FFu}),
                                  flash_test::no_styles());
  std::vector<int32_t> xs, ys;
  for (int i = 0; i < edges; ++i) {
    const double a = 2.0 * 3.14159265358979 * double(i) / double(edges);
    const double outer = 30000.0;
    const double r = i % 2 ? outer - 2.0 * outer * 4.0 * 3.14159265358979 / edges : outer;
    xs.push_back(int32_t(std::lround(r * std::cos(a))));
    ys.push_back(int32_t(std::lround(r * std::sin(a))));
  }
  shape.move(xs[0], ys[0], 0, 1, 0);
  for (int i = 0; i < edges; ++i) {
    const size_t n = size_t((i + 1) % edges);
    shape.line(xs[n] - xs[size_t(i)], ys[n] - ys[size_t(i)]);
  }
  std::string tags = shape.tag();
  for (int depth = 1; depth <= 100; ++depth) tags += flash_test::place(1, depth);
  tags += flash_test::show_frame() + flash_test::end_tag();
  return flash_test::fws(flash_test::movie_body(tags, 32000, 32000, 30 * 256, 1));
}

// Counts what it is asked to draw and draws nothing.
class FhbCountingHandler : public gameswf::render_handler {
 public:
  gameswf::bitmap_info* create_bitmap_info_empty() override { return nullptr; }
  gameswf::bitmap_info* create_bitmap_info_texture(const void*) override { return nullptr; }
  gameswf::bitmap_info* create_bitmap_info_alpha(int, int, const uint8_t*) override {
    return nullptr;
  }
  gameswf::bitmap_info* create_bitmap_info_rgb(gameswf::image_rgb*) override { return nullptr; }
  gameswf::bitmap_info* create_bitmap_info_rgba(gameswf::image_rgba*) override { return nullptr; }
  void* create_video_handler() override { return nullptr; }
  void begin_display(float, gameswf::rgba, const gameswf::engine_matrix&,
                     const gameswf::engine_matrix&, float, float, float, float) override {}
  void end_display() override {}
  void set_matrix(const gameswf::matrix&) override {}
  void set_cxform(const gameswf::cxform&) override {}
  void release_device_objects() override {}
  bool restore_device_objects() override { return true; }
  void draw_mesh_strip(const int16_t*, int) override {}
  void draw_triangle_list(const int16_t*, int vertex_count) override {
    ++lists;
    triangles += size_t(vertex_count / 3);
  }
  void draw_line_strip(const int16_t*, int) override {}
  void fill_style_disable(int) override {}
  void fill_style_color(int, gameswf::rgba) override {}
  void fill_style_bitmap(int, gameswf::bitmap_info*, const gameswf::matrix&,
                         bitmap_wrap_mode) override {}
  void line_style_disable() override {}
  void line_style_color(gameswf::rgba) override {}
  void line_style_width(float) override {}
  void draw_bitmap(const gameswf::matrix&, gameswf::bitmap_info*, const gameswf::rect&,
                   const gameswf::rect&, gameswf::rgba) override {}
  void set_antialiased(bool) override {}
  void begin_submit_mask() override {}
  void end_submit_mask() override {}
  void disable_mask() override {}
  void set_cursor(int) override {}
  bool is_visible(const gameswf::rect&) override { return true; }
  void open() override {}

  size_t lists = 0, triangles = 0;
};

std::string& fhbStarBytes() {
  static std::string bytes;
  return bytes;
}

gameswf::tu_file* fhbStarOpener(const char*) {
  const std::string& b = fhbStarBytes();
  return new gameswf::memory_file(std::vector<uint8_t>(b.begin(), b.end()));
}

void BM_FlashStarFirstFrame(benchmark::State& state) {
  const int edges = int(state.range(0));
  fhbStarBytes() = fhbStarMovie(edges);
  FhbCountingHandler handler;
  gameswf::register_file_opener_callback(&fhbStarOpener);
  gameswf::set_render_handler(&handler);
  gameswf::set_curve_max_pixel_error(0.25f);
  size_t frameTriangles = 0;
  bool drawn = true;
  for (auto _ : state) {
    handler.lists = handler.triangles = 0;
    gameswf::player* player = new gameswf::player;
    player->add_ref();
    gameswf::movie_definition* definition = player->create_movie("star");
    gameswf::root* root = definition ? definition->create_instance() : nullptr;
    if (root) {
      root->advance(1.0f / 30.0f);
      root->display();
      root->drop_ref();
    }
    player->drop_ref();
    // Every instance draws the whole star: at least a triangle a spike.
    drawn = drawn && handler.lists == 100 && handler.triangles >= size_t(100 * edges / 2);
    frameTriangles = handler.triangles;
  }
  gameswf::set_render_handler(nullptr);
  state.counters["edges"] = double(edges);
  state.counters["bytes"] = double(fhbStarBytes().size());
  state.counters["triangles"] = double(frameTriangles);
  if (!drawn) state.SkipWithError("the first frame does not draw the star at every depth");
}
BENCHMARK(BM_FlashStarFirstFrame)->Arg(1600)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace
