// A small ring of what the last draws handed GL, written out when a wait
// for the GPU gives up, so that the draw whose work never ends can be
// named: its program (the shader pair, or the fixed-function key), its
// render target, viewport and scissor, the primitives and vertices, the
// screen-space bounds and depth range of its vertices where the CPU knows
// them (pre-transformed vertices, or fixed-function ones it can transform),
// and how each bound texture is filtered.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace gl {

struct DrawRecord {
  uint64_t group = 0;   // the timeline's group the draw belongs to
  uint32_t vertexShader = 0, pixelShader = 0;  // shader ids, 0 for none
  uint64_t ffpKey = 0;  // a hash of the fixed-function key
  uint32_t targetSerial = 0, targetWidth = 0, targetHeight = 0, targetFormat = 0;
  int32_t viewport[4] = {};  // x, y, width, height
  float depthRange[2] = {};
  bool scissor = false;
  int32_t scissorRect[4] = {};  // left, top, right, bottom
  uint32_t primitiveType = 0, primitives = 0;
  int64_t firstVertex = 0;
  uint32_t vertices = 0;
  bool indexed = false;
  // Screen-space bounds (pixels) and depth range of the vertices after the
  // vertex stage; `known` only where the CPU worked them out.
  bool known = false;
  float screen[4] = {};  // min x, min y, max x, max y
  float depth[2] = {};
  // Per texture stage bound: its size, min/mag/mip filters and anisotropy.
  struct Stage {
    uint8_t stage;
    uint32_t width, height, levels;
    uint8_t minFilter, magFilter, mipFilter;
    uint32_t anisotropy;
  };
  // Fixed, so that recording a draw allocates nothing.
  std::array<Stage, 16> textures{};
  uint32_t textureCount = 0;

  // One line: what a person reading the log needs to find the draw.
  std::string text() const;
};

class DrawRing {
 public:
  static constexpr size_t kSize = 16;
  void add(DrawRecord record);
  // The draws kept, oldest first.
  std::vector<DrawRecord> last() const;
  size_t count() const { return m_count < kSize ? m_count : kSize; }

 private:
  std::array<DrawRecord, kSize> m_records;
  size_t m_count = 0;  // draws added in all
};

}  // namespace gl
}  // namespace platform
