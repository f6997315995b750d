// The CPU skinning of one weighted stream into an anim instance's copy. It
// works on the vertex bytes at the layouts' constant offsets: the target
// may be the source's own layout or its fallback (fixed-function), whose
// position, normal and uv offsets differ from the source's.
#include <algorithm>
#include <cstring>
#include <vector>

#include "geometry/mesh_anim_instance.h"
#include "geometry/vertex_layouts.h"

namespace {

static_assert(sizeof(Matrix34) == 12 * sizeof(float), "a transform is twelve packed floats");

// The offsets of one pairing of layouts.
struct SkinLayouts {
  int inStride, outStride;
  int inPosition, inNormal, inUv, inIndices, inWeights;
  int outPosition, outNormal, outUv;
  bool uvs;
};

// v·R + T (translate) or v·R, with m the twelve floats of a transform.
inline void apply(const float* m, const float* v, bool translate, float* out) {
  for (int c = 0; c < 3; ++c) {
    out[c] = v[0] * m[c] + v[1] * m[3 + c] + v[2] * m[6 + c] + (translate ? m[9 + c] : 0.0f);
  }
}

// The weighted bones are summed into one transform per vertex, which then
// moves the position (and, before the fourth weight joins it, the normal):
// the same sums as moving by each bone in turn, with half the work. A blend
// index past the palette reads the zero entry after it. One loop per kind
// of target, so the vertex loop carries no test of it.
template <bool Normals>
void skinVertices(const uint8_t* in, uint8_t* out, int32_t vertices, const SkinLayouts l,
                  const float* palette, uint32_t bones) {
  for (int32_t i = 0; i < vertices; ++i, in += l.inStride, out += l.outStride) {
    float w[4];
    uint32_t indices = 0;
    std::memcpy(&indices, in + l.inIndices, sizeof indices);
    std::memcpy(w, in + l.inWeights, sizeof w);
    const float* entry[4];
    for (int k = 0; k < 4; ++k) {
      const uint32_t bone = (indices >> (8 * k)) & 0xFFu;
      entry[k] = palette + 12 * (bone < bones ? bone : bones);
    }

    // The first weight always counts; the first zero weight after it ends
    // the sum. The fourth weight never reaches the normal.
    float m[12];
    for (int j = 0; j < 12; ++j) m[j] = w[0] * entry[0][j];
    bool fourth = false;
    if (w[1] != 0.0f) {
      for (int j = 0; j < 12; ++j) m[j] += w[1] * entry[1][j];
      if (w[2] != 0.0f) {
        for (int j = 0; j < 12; ++j) m[j] += w[2] * entry[2][j];
        fourth = w[3] != 0.0f;
      }
    }
    float v[3];
    float moved[3];
    if (Normals) {
      std::memcpy(v, in + l.inNormal, sizeof v);
      apply(m, v, false, moved);
      std::memcpy(out + l.outNormal, moved, sizeof moved);
    }
    if (fourth) {
      for (int j = 0; j < 12; ++j) m[j] += w[3] * entry[3][j];
    }
    std::memcpy(v, in + l.inPosition, sizeof v);
    apply(m, v, true, moved);
    std::memcpy(out + l.outPosition, moved, sizeof moved);
    if (l.uvs) std::memcpy(out + l.outUv, in + l.inUv, 8);
  }
}

}  // namespace

void skinMeshStream(ZelkMeshStream& source, ZelkMeshStream& target, const Matrix34* palette,
                    int32_t paletteSize) {
  if (!isVertexLayoutId(source.layoutId()) || !isVertexLayoutId(target.layoutId())) return;
  const VertexLayout& from = vertexLayout(source.layoutId());
  const VertexLayout& to = vertexLayout(target.layoutId());
  if (!from.has(kVertexBlendIndices) || !from.has(kVertexBlendWeights)) return;
  const int32_t vertices = std::min(source.vertexCount(), target.vertexCount());
  const uint8_t* in = source.vertexData();
  uint8_t* out = target.vertexData();
  if (!in || !out) return;
  const uint32_t bones = paletteSize > 0 && palette ? uint32_t(paletteSize) : 0u;
  // A private copy, so stores into the vertices cannot alias the palette,
  // with a zero entry after it for blend indices past its end.
  std::vector<float> flat(size_t(bones + 1) * 12, 0.0f);
  if (bones > 0) std::memcpy(flat.data(), palette, size_t(bones) * 12 * sizeof(float));
  const SkinLayouts l{from.stride,
                      to.stride,
                      from.offset[kVertexPosition],
                      from.offset[kVertexNormal],
                      from.offset[kVertexUv],
                      from.offset[kVertexBlendIndices],
                      from.offset[kVertexBlendWeights],
                      to.offset[kVertexPosition],
                      to.offset[kVertexNormal],
                      to.offset[kVertexUv],
                      to.has(kVertexUv) && from.has(kVertexUv)};
  if (to.has(kVertexNormal) && from.has(kVertexNormal)) {
    skinVertices<true>(in, out, vertices, l, flat.data(), bones);
  } else {
    skinVertices<false>(in, out, vertices, l, flat.data(), bones);
  }
}
