// The ring of the last draws and their lines (see gl_draw_ring.h).
#include "platform/d3d9_gl/gl_draw_ring.h"

#include <cstdio>
#include <utility>

namespace platform {
namespace gl {

namespace {

const char* primitiveName(uint32_t type) {
  switch (type) {
    case 1: return "points";
    case 2: return "lines";
    case 3: return "line strip";
    case 4: return "triangles";
    case 5: return "triangle strip";
    case 6: return "triangle fan";
  }
  return "?";
}

// Direct3D's filter numbers as words.
const char* filterName(uint8_t filter) {
  switch (filter) {
    case 0: return "none";
    case 1: return "point";
    case 2: return "linear";
    case 3: return "anisotropic";
  }
  return "other";
}

}  // namespace

std::string DrawRecord::text() const {
  char line[640];
  int n = std::snprintf(
      line, sizeof line,
      "group %llu: %u %s (%u vertices from %lld%s), program vs %u ps %u ffp %016llx, target %u "
      "(%ux%u, format %u), viewport %d,%d %dx%d depth %g..%g, scissor %s %d,%d-%d,%d",
      static_cast<unsigned long long>(group), primitives, primitiveName(primitiveType), vertices,
      static_cast<long long>(firstVertex), indexed ? ", indexed" : "", vertexShader, pixelShader,
      static_cast<unsigned long long>(ffpKey), targetSerial, targetWidth, targetHeight,
      targetFormat, viewport[0], viewport[1], viewport[2], viewport[3], depthRange[0],
      depthRange[1], scissor ? "on" : "off", scissorRect[0], scissorRect[1], scissorRect[2],
      scissorRect[3]);
  std::string out(line, n > 0 ? size_t(n < int(sizeof line) ? n : int(sizeof line) - 1) : 0);
  if (known) {
    n = std::snprintf(line, sizeof line, ", vertices on screen %g,%g-%g,%g depth %g..%g",
                      screen[0], screen[1], screen[2], screen[3], depth[0], depth[1]);
  } else {
    n = std::snprintf(line, sizeof line, ", vertices on screen unknown (a vertex program)");
  }
  if (n > 0) out.append(line, size_t(n < int(sizeof line) ? n : int(sizeof line) - 1));
  for (uint32_t i = 0; i < textureCount && i < textures.size(); ++i) {
    const Stage& s = textures[i];
    n = std::snprintf(line, sizeof line, ", texture %u: %ux%u of %u levels, %s/%s/%s x%u",
                      unsigned(s.stage), s.width, s.height, s.levels, filterName(s.minFilter),
                      filterName(s.magFilter), filterName(s.mipFilter), s.anisotropy);
    if (n > 0) out.append(line, size_t(n < int(sizeof line) ? n : int(sizeof line) - 1));
  }
  return out;
}

void DrawRing::add(DrawRecord record) {
  m_records[m_count % kSize] = std::move(record);
  ++m_count;
}

std::vector<DrawRecord> DrawRing::last() const {
  std::vector<DrawRecord> out;
  const size_t kept = count();
  for (size_t i = m_count - kept; i < m_count; ++i) out.push_back(m_records[i % kSize]);
  return out;
}

}  // namespace gl
}  // namespace platform
