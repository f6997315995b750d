// Mesh-stream uploads of a 30,000-vertex stream of the widest layout (84
// bytes a vertex) on the software device, each next to memcpy of the
// stream's vertex bytes into a reused block:
//   BM_FillFixedFunction      the per-vertex cut to the 52-byte fallback
//                             layout into the stream's allocated buffer
//   BM_FillProgrammable       the one whole copy into that buffer
//   BM_UploadFixedFunction    uploadToDevice as a mesh does it: make the
//   BM_UploadProgrammable     buffer, fill it, and release it again
//   BM_Upload_Baseline_memcpy memcpy of the 2,520,000 vertex bytes
// Targets: the fixed-function fill within 3x the baseline, the programmable
// fill within 1.2x. The full uploads add the software device's buffer
// allocation (a zero-filled block) and are reported for reference.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_video.h"
#include "geometry/zelk_mesh_stream_layouts.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/window.h"
#include "render/video_system.h"

using namespace platform;

namespace {

constexpr int kVertices = 30000;

// A software device behind the video system, in the pipeline asked for,
// and a filled stream of the widest layout.
struct Upload {
  explicit Upload(bool fixedFunction) {
    host.video->device.vertexProcessing = 2;
    host.video->device.fixedFunction = fixedFunction;
    uint8_t* bytes = stream.vertexData();
    for (int i = 0; i < stream.byteSize(); ++i) bytes[i] = uint8_t(i * 31 + 7);
  }
  ~Upload() {
    stream.deviceBuffer.release();
  }

  BenchVideo host{"MeshStreamUploadBench", 640, 480, false, true};
  ZelkMeshStream_ZelkMS2_W_LMC_BUMP stream{kVertices};
};

void fill(benchmark::State& state, bool fixedFunction) {
  Upload upload(fixedFunction);
  if (!upload.stream.createDeviceBuffer(upload.stream.deviceBuffer, upload.host.device, 0)) {
    state.SkipWithError("no device buffer");
    return;
  }
  for (auto _ : state) {
    if (!upload.stream.writeToDevice(0)) state.SkipWithError("the fill failed");
    test::clearD3D9Calls();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * upload.stream.byteSize());
  state.counters["buffer_stride"] = upload.stream.deviceBuffer.stride;
}

void upload(benchmark::State& state, bool fixedFunction) {
  Upload upload(fixedFunction);
  for (auto _ : state) {
    if (!upload.stream.uploadToDevice(upload.host.device, 0)) state.SkipWithError("the upload failed");
    upload.stream.deviceBuffer.release();
    test::clearD3D9Calls();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * upload.stream.byteSize());
}

void BM_FillFixedFunction(benchmark::State& state) { fill(state, true); }
void BM_FillProgrammable(benchmark::State& state) { fill(state, false); }
void BM_UploadFixedFunction(benchmark::State& state) { upload(state, true); }
void BM_UploadProgrammable(benchmark::State& state) { upload(state, false); }

void BM_Upload_Baseline_memcpy(benchmark::State& state) {
  ZelkMeshStream_ZelkMS2_W_LMC_BUMP stream(kVertices);
  uint8_t* bytes = stream.vertexData();
  for (int i = 0; i < stream.byteSize(); ++i) bytes[i] = uint8_t(i * 31 + 7);
  std::vector<uint8_t> target(size_t(stream.byteSize()));
  for (auto _ : state) {
    std::memcpy(target.data(), bytes, target.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * stream.byteSize());
}

}  // namespace

BENCHMARK(BM_FillFixedFunction)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillProgrammable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UploadFixedFunction)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UploadProgrammable)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Upload_Baseline_memcpy)->Unit(benchmark::kMicrosecond);
