// The per-object mesh variants, each next to the plain transform of the
// same vertices:
//   BM_SkinStream                   CPU skinning of a 10,000-vertex
//                                   layout-5 stream, two weights a vertex
//   BM_SkinStream_Baseline_TwoBones the same two bones blended by the same
//                                   weights and applied to the same
//                                   positions and normals
//   BM_BuildGroup8                  an instancing group of 8 members over a
//                                   5,000-vertex mesh built: its new
//                                   combined streams (every member's
//                                   vertices in world space) and its
//                                   combined index list
//   BM_BuildGroup8_Baseline_OneMatrixEach the same 40,000 vertices moved by
//                                   one matrix per member into a reused block
//   BM_AllocateGroup8               the whole allocation on the software
//                                   device (build, buffers made and filled)
//                                   and its release; for reference
// Targets: skinning within 3x its baseline, the group's build within 2x.
// The device's part of an allocation is mostly the software device's
// zero-filled buffer memory and is reported for reference.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_video.h"
#include "geometry/mesh_anim_instance.h"
#include "geometry/mesh_instance.h"
#include "geometry/vertex_layouts.h"
#include "geometry/zelk_mesh_stream_layouts.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/window.h"
#include "render/video_system.h"

using namespace platform;

namespace {

constexpr int kSkinVertices = 10000;
constexpr int kBones = 32;
constexpr int kGroupVertices = 5000;
constexpr int kMembers = 8;

Matrix34 boneMatrix(int k) {
  Matrix34 m(1.0f + 0.01f * float(k));
  m.axes.row[0].y = 0.1f;
  m.t = Vector3(float(k), 0.5f * float(k), 1.0f);
  return m;
}

// p·R + T and n·R, written out so the baseline pays no call per vertex.
inline void moveVertex(const Matrix34& m, const uint8_t* in, uint8_t* out) {
  float p[3];
  float n[3];
  std::memcpy(p, in, 12);
  std::memcpy(n, in + 12, 12);
  const Vector3* r = m.axes.row;
  const float q[3] = {p[0] * r[0].x + p[1] * r[1].x + p[2] * r[2].x + m.t.x,
                      p[0] * r[0].y + p[1] * r[1].y + p[2] * r[2].y + m.t.y,
                      p[0] * r[0].z + p[1] * r[1].z + p[2] * r[2].z + m.t.z};
  const float k[3] = {n[0] * r[0].x + n[1] * r[1].x + n[2] * r[2].x,
                      n[0] * r[0].y + n[1] * r[1].y + n[2] * r[2].y,
                      n[0] * r[0].z + n[1] * r[1].z + n[2] * r[2].z};
  std::memcpy(out, q, 12);
  std::memcpy(out + 12, k, 12);
  std::memcpy(out + 24, in + 24, 8);
}

void fillVertices(ZelkMeshStream& s) {
  for (int i = 0; i < s.vertexCount(); ++i) {
    const float f = float(i);
    s.setPosition(i, Vector3(f * 0.01f, f * 0.02f, 1.0f - f * 0.001f));
    s.setNormal(i, Vector3(0.0f, 1.0f, 0.0f));
    s.setUv(i, VertexUv{f * 0.1f, 0.5f});
  }
}

void BM_SkinStream(benchmark::State& state) {
  ZelkMeshStream_ZelkMS_W_D_N source(kSkinVertices);
  ZelkMeshStream_ZelkMS_W_D_N target(kSkinVertices);
  fillVertices(source);
  for (int i = 0; i < kSkinVertices; ++i) {
    const uint32_t b0 = uint32_t(i % kBones);
    const uint32_t b1 = uint32_t((i + 7) % kBones);
    source.setBlendIndices(i, b0 | b1 << 8);
    source.setBlendWeights(i, VertexWeights{{0.75f, 0.25f, 0.0f, 0.0f}});
  }
  std::vector<Matrix34> palette;
  for (int k = 0; k < kBones; ++k) palette.push_back(boneMatrix(k));
  for (auto _ : state) {
    skinMeshStream(source, target, palette.data(), kBones);
    benchmark::DoNotOptimize(target.vertexData());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSkinVertices);
}

// The same two weights and bones a vertex, read from the same stream: the
// two bones' transforms blended by their weights, the blend applied to the
// position and the normal, the uv copied; no check of the indices or of
// zero weights.
void BM_SkinStream_Baseline_TwoBones(benchmark::State& state) {
  ZelkMeshStream_ZelkMS_W_D_N source(kSkinVertices);
  ZelkMeshStream_ZelkMS_W_D_N target(kSkinVertices);
  fillVertices(source);
  for (int i = 0; i < kSkinVertices; ++i) {
    const uint32_t b0 = uint32_t(i % kBones);
    const uint32_t b1 = uint32_t((i + 7) % kBones);
    source.setBlendIndices(i, b0 | b1 << 8);
    source.setBlendWeights(i, VertexWeights{{0.75f, 0.25f, 0.0f, 0.0f}});
  }
  std::vector<float> palette(size_t(kBones) * 12);
  for (int k = 0; k < kBones; ++k) {
    const Matrix34 m = boneMatrix(k);
    std::memcpy(palette.data() + 12 * k, &m, sizeof m);
  }
  const VertexLayout& layout = vertexLayout(source.layoutId());
  const int stride = layout.stride;
  const int position = layout.offset[kVertexPosition], normal = layout.offset[kVertexNormal];
  const int uv = layout.offset[kVertexUv], indices = layout.offset[kVertexBlendIndices];
  const int weights = layout.offset[kVertexBlendWeights];
  for (auto _ : state) {
    const uint8_t* in = source.vertexData();
    uint8_t* out = target.vertexData();
    for (int i = 0; i < kSkinVertices; ++i, in += stride, out += stride) {
      uint32_t bones = 0;
      float w[2];
      std::memcpy(&bones, in + indices, 4);
      std::memcpy(w, in + weights, sizeof w);
      const float* a = palette.data() + 12 * (bones & 0xFFu);
      const float* b = palette.data() + 12 * ((bones >> 8) & 0xFFu);
      float m[12];
      for (int j = 0; j < 12; ++j) m[j] = w[0] * a[j] + w[1] * b[j];
      float p[3], n[3], q[3], k[3];
      std::memcpy(p, in + position, 12);
      std::memcpy(n, in + normal, 12);
      for (int c = 0; c < 3; ++c) {
        q[c] = p[0] * m[c] + p[1] * m[3 + c] + p[2] * m[6 + c] + m[9 + c];
        k[c] = n[0] * m[c] + n[1] * m[3 + c] + n[2] * m[6 + c];
      }
      std::memcpy(out + position, q, 12);
      std::memcpy(out + normal, k, 12);
      std::memcpy(out + uv, in + uv, 8);
    }
    benchmark::DoNotOptimize(target.vertexData());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kSkinVertices);
}

class BenchMember : public MeshInstanceMember {
 public:
  explicit BenchMember(int i) {
    world = boneMatrix(i);
    if (i % 2) world.axes.row[0].x = -1.0f;
  }
  MeshInstanceKey instanceKey(int32_t) const override { return MeshInstanceKey{1, 0, "bench"}; }
  Matrix34 meshWorldTransform(const Matrix34& meshTransform) const override {
    Matrix34 m = meshTransform;
    world.transform(m);
    return m;
  }
  void setElementFlag(int32_t, uint32_t, bool) override {}
  const char* memberName() const override { return "bench"; }
  const char* elementName(int32_t) const override { return "element"; }
  Matrix34 world;
};

// A software device behind the video system and a one-part mesh of
// 5,000 vertices with 8 members in one group.
struct Group {
  Group() {
    host.video->device.vertexProcessing = 2;

    mesh.streams.push_back(createMeshStream(4, kGroupVertices));
    fillVertices(*mesh.streams[0]);
    auto part = std::make_unique<MeshPart>();
    const uint32_t triangles = kGroupVertices - 2;
    part->range = MeshPartRange{0, 0, uint32_t(kGroupVertices), 0, 3 * triangles, triangles};
    mesh.parts.push_back(std::move(part));
    for (uint32_t t = 0; t < triangles; ++t) {
      mesh.indices.insert(mesh.indices.end(), {t, t + 1, t + 2});
    }
    mesh.flags |= ZelkMesh::kDataLoaded;
    group = std::make_unique<MeshInstance>(mesh, MeshInstanceKey{1, 0, "bench"});
    for (int i = 0; i < kMembers; ++i) {
      members.push_back(std::make_unique<BenchMember>(i));
      group->members.push_back(members.back().get());
    }
  }
  ~Group() {
    group->discard();
    group.reset();
    mesh.release(3);
  }

  BenchVideo host{"MeshSkinningBench", 640, 480, false, true};
  ZelkMesh mesh;
  std::vector<std::unique_ptr<BenchMember>> members;
  std::unique_ptr<MeshInstance> group;
};

void BM_BuildGroup8(benchmark::State& state) {
  Group g;
  std::vector<uint32_t> indices;
  for (auto _ : state) {
    if (!g.group->build(indices)) state.SkipWithError("the group was not built");
    benchmark::DoNotOptimize(indices.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kGroupVertices * kMembers);
}

void BM_AllocateGroup8(benchmark::State& state) {
  Group g;
  for (auto _ : state) {
    if (!g.group->allocate("bench", "element")) state.SkipWithError("the group was not allocated");
    g.group->deallocate(0);
    test::clearD3D9Calls();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kGroupVertices * kMembers);
}

void BM_BuildGroup8_Baseline_OneMatrixEach(benchmark::State& state) {
  ZelkMeshStream_ZelkMS_D_N source(kGroupVertices);
  fillVertices(source);
  std::vector<Matrix34> worlds;
  for (int i = 0; i < kMembers; ++i) worlds.push_back(BenchMember(i).world);
  const int stride = source.stride();
  std::vector<uint8_t> target(size_t(stride) * kGroupVertices * kMembers);
  for (auto _ : state) {
    uint8_t* out = target.data();
    for (const Matrix34& m : worlds) {
      const uint8_t* in = source.vertexData();
      for (int i = 0; i < kGroupVertices; ++i, in += stride, out += stride) {
        moveVertex(m, in, out);
      }
    }
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kGroupVertices * kMembers);
}

}  // namespace

BENCHMARK(BM_SkinStream)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinStream_Baseline_TwoBones)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildGroup8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AllocateGroup8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildGroup8_Baseline_OneMatrixEach)->Unit(benchmark::kMicrosecond);
