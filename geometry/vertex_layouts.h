// The 49 fixed vertex layouts of mesh geometry: for each layout id its
// stride, the byte offset of every component, its fallback layout and its
// display name. Streams, device buffers and declarations all read this table.
#pragma once

#include <cstdint>

#include "render/render_state_cache.h"  // kNoVertexLayout, the id of no layout

// Layout ids 0..47 are W + 2·C + 4·n + 12·LM + 24·MS2 (W skinned, C colour,
// n 0 none / 1 normal / 2 normal and binormal, LM lightmap uv, MS2 a second
// uv set); 48 is the scratch layout with the bytes of layout 2.
constexpr int kVertexLayoutCount = 49;
constexpr int kVertexLayoutTemp = 48;

// The components in the order of the stream interface's operation groups
// (not their byte order, which is position, normal, colour, uv, lightmap uv,
// uv2, binormal, blend indices, blend weights).
enum VertexComponent : int {
  kVertexPosition = 0,
  kVertexNormal,
  kVertexBinormal,
  kVertexUv,
  kVertexUv2,
  kVertexLightmapUv,
  kVertexBlendIndices,
  kVertexBlendWeights,
  kVertexColor,
  kVertexComponentCount
};

// A uv, uv2 or lightmap uv value.
struct VertexUv {
  float u = 0.0f;
  float v = 0.0f;
};

// Four bone weights.
struct VertexWeights {
  float w[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct VertexLayout {
  int8_t offset[kVertexComponentCount];  // -1: the layout lacks the component
  int8_t stride;
  int8_t fallback;  // the same layout without skinning, BUMP cut to N
  bool has(VertexComponent c) const { return offset[c] >= 0; }
};

namespace vertex_layout_detail {

constexpr VertexLayout describe(int id) {
  VertexLayout layout{{-1, -1, -1, -1, -1, -1, -1, -1, -1}, 0, 0};
  const int bits = id == kVertexLayoutTemp ? 2 : id;
  const int w = bits % 2;
  const int c = bits / 2 % 2;
  const int n = bits / 4 % 3;
  const int lm = bits / 12 % 2;
  const int ms2 = bits / 24;
  // Skinning data last and the binormal just before it, so every vertex
  // starts with the whole vertex of its fallback layout.
  int at = 0;
  auto place = [&layout, &at](bool present, VertexComponent component, int bytes) {
    if (!present) return;
    layout.offset[component] = int8_t(at);
    at += bytes;
  };
  place(true, kVertexPosition, 12);
  place(n > 0, kVertexNormal, 12);
  place(c != 0, kVertexColor, 4);
  place(true, kVertexUv, 8);
  place(lm != 0, kVertexLightmapUv, 8);
  place(ms2 != 0, kVertexUv2, 8);
  place(n == 2, kVertexBinormal, 12);
  place(w != 0, kVertexBlendIndices, 4);
  place(w != 0, kVertexBlendWeights, 16);
  layout.stride = int8_t(at);
  layout.fallback =
      int8_t(id == kVertexLayoutTemp ? kVertexLayoutTemp : 2 * c + 4 * (n > 0) + 12 * lm + 24 * ms2);
  return layout;
}

struct Table {
  VertexLayout layouts[kVertexLayoutCount];
};

constexpr Table build() {
  Table table{};
  for (int id = 0; id < kVertexLayoutCount; ++id) table.layouts[id] = describe(id);
  return table;
}

constexpr Table kTable = build();

}  // namespace vertex_layout_detail

// The layout of an id 0..48 (the caller checks the id).
constexpr const VertexLayout& vertexLayout(int id) { return vertex_layout_detail::kTable.layouts[id]; }

constexpr bool isVertexLayoutId(int id) { return id >= 0 && id < kVertexLayoutCount; }

// Bytes per vertex; 0 for an id outside 0..48.
constexpr int vertexLayoutStride(int id) { return isVertexLayoutId(id) ? vertexLayout(id).stride : 0; }

// The fallback layout id; kNoVertexLayout for an id outside 0..48.
constexpr int vertexLayoutFallback(int id) {
  return isVertexLayoutId(id) ? vertexLayout(id).fallback : kNoVertexLayout;
}

// The layout's name in messages ("D" .. "2+LMC+Bump+Weights", "TEMP");
// "unknown" for an id outside 0..48.
const char* vertexLayoutName(int id);
