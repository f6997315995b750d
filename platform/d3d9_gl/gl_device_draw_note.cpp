// What each draw leaves behind for the GPU's timeline: the resources it
// reads and writes are stamped with the group it belongs to (so that what
// waits for them waits for it), and its record goes into the ring of the
// last draws (gl_draw_ring.h), with the screen-space bounds of its vertices
// where the CPU can work them out: pre-transformed ones as they are,
// fixed-function ones through the world, view and projection transforms.
#include <algorithm>
#include <cstring>

#include "platform/d3d9_gl/gl_device.h"
#include "platform/d3d9_gl/gl_volume_texture.h"

namespace platform {
namespace gl {

namespace {

// At most this many vertices of a draw are looked at for its bounds, spread
// over its range.
constexpr uint32_t kBoundsSamples = 256;

// Smallest box and depth range holding the points added, stored as left, top, right, bottom: (10,
// 20) and then (4, 30) give {4, 20, 10, 30}. The numbers mean nothing until any is set.
struct Bounds {
  bool any = false;
  float box[4] = {};
  float depth[2] = {};
  void add(float x, float y, float z) {
    // The first point sets both ends; growing from the zeros instead would stretch each box to the
    // origin.
    if (!any) {
      box[0] = box[2] = x;
      box[1] = box[3] = y;
      depth[0] = depth[1] = z;
      any = true;
      return;
    }
    box[0] = std::min(box[0], x);
    box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x);
    box[3] = std::max(box[3], y);
    depth[0] = std::min(depth[0], z);
    depth[1] = std::max(depth[1], z);
  }
};

}  // namespace

// What is bound decides, whether or not the shaders read it. readFront and UpdateSurface ask
// idle() of such marks before they touch a store's pixels.
void Device9::stampDrawUses() {
  m_renderTarget->store()->use.used();
  for (uint32_t i = 0; i < 16; ++i) {
    IDirect3DBaseTexture9* t = m_textures[i];
    if (!t) continue;
    // The casts are unchecked, so the reported type has to match the class.
    switch (t->GetType()) {
      case D3DRTYPE_TEXTURE: static_cast<Texture9*>(t)->store().use.used(); break;
      case D3DRTYPE_CUBETEXTURE: static_cast<CubeTexture9*>(t)->store().use.used(); break;
      case D3DRTYPE_VOLUMETEXTURE: static_cast<VolumeTexture9*>(t)->use.used(); break;
      default: break;
    }
  }
  for (const Stream& s : m_streams) {
    if (s.buffer) s.buffer->store().use.used();
  }
  if (m_indices) m_indices->store().use.used();
}

void Device9::noteDraw(D3DPRIMITIVETYPE type, uint32_t primitives, int64_t first,
                       uint32_t vertices, bool indexed) {
  stampDrawUses();
  DrawRecord r;
  r.group = gpuTimeline().current();
  const VertexShader9* vs = runningVertexShader();
  const PixelShader9* ps = runningPixelShader();
  r.vertexShader = vs ? vs->code().id : 0;
  r.pixelShader = ps ? ps->code().id : 0;
  r.ffpKey = m_program ? m_program->keyHash : 0;
  r.targetSerial = m_renderTarget->store()->serial();
  r.targetWidth = m_renderTarget->width();
  r.targetHeight = m_renderTarget->height();
  r.targetFormat = uint32_t(m_renderTarget->format());
  const D3DVIEWPORT9& vp = m_state.viewport;
  r.viewport[0] = int32_t(vp.X);
  r.viewport[1] = int32_t(vp.Y);
  r.viewport[2] = int32_t(vp.Width);
  r.viewport[3] = int32_t(vp.Height);
  r.depthRange[0] = vp.MinZ;
  r.depthRange[1] = vp.MaxZ;
  // The rectangle is recorded even with the test off; this flag tells whether it applied.
  r.scissor = m_state.renderStates[D3DRS_SCISSORTESTENABLE] != 0;
  const RECT& sr = m_state.scissorRect;
  // Edges here, but origin and size for the viewport: 100 by 50 at (10, 20) is {10, 20, 110, 70}
  // here and {10, 20, 100, 50} there.
  r.scissorRect[0] = sr.left;
  r.scissorRect[1] = sr.top;
  r.scissorRect[2] = sr.right;
  r.scissorRect[3] = sr.bottom;
  r.primitiveType = uint32_t(type);
  r.primitives = primitives;
  r.firstVertex = first;
  r.vertices = vertices;
  r.indexed = indexed;
  for (uint32_t i = 0; i < 16; ++i) {
    IDirect3DBaseTexture9* t = m_textures[i];
    if (!t) continue;
    // Zeroed, so cube and volume textures keep a width and height of 0.
    DrawRecord::Stage s{};
    s.stage = uint8_t(i);
    if (t->GetType() == D3DRTYPE_TEXTURE) {
      D3DSURFACE_DESC d;
      if (static_cast<Texture9*>(t)->GetLevelDesc(0, &d) == D3D_OK) {
        s.width = d.Width;
        s.height = d.Height;
      }
    }
    s.levels = t->GetLevelCount();
    const uint32_t* ss = m_state.samplerStates[i];
    s.minFilter = uint8_t(ss[D3DSAMP_MINFILTER]);
    s.magFilter = uint8_t(ss[D3DSAMP_MAGFILTER]);
    s.mipFilter = uint8_t(ss[D3DSAMP_MIPFILTER]);
    s.anisotropy = m_samplerShadows[i].anisotropy > 0 ? uint32_t(m_samplerShadows[i].anisotropy) : 1;
    // Entries are packed: textures at stages 0 and 3 fill entries 0 and 1, and stage keeps the
    // original number.
    r.textures[r.textureCount++] = s;
  }
  // Has to come before the record is moved into the ring.
  screenBounds(first, vertices, &r);
  gpuTimeline().draws().add(std::move(r));
}

// Each early return leaves the record's bounds untouched. Under a vertex shader the positions are
// the shader's to decide, so none are worked out.
void Device9::screenBounds(int64_t first, uint32_t count, DrawRecord* r) const {
  if (runningVertexShader() || !m_declaration || first < 0 || count == 0) return;
  const D3DVERTEXELEMENT9* position = nullptr;
  // The stream check keeps the later index into m_streams in range. With several matches the last
  // one wins.
  for (const D3DVERTEXELEMENT9& e : m_declaration->elements()) {
    if ((e.Usage == D3DDECLUSAGE_POSITION || e.Usage == D3DDECLUSAGE_POSITIONT) &&
        e.UsageIndex == 0 && e.Stream < 16) {
      position = &e;
    }
  }
  if (!position || (position->Type != D3DDECLTYPE_FLOAT3 && position->Type != D3DDECLTYPE_FLOAT4)) {
    return;
  }
  const Stream& stream = m_streams[position->Stream];
  if (!stream.buffer || stream.stride == 0) return;
  const BufferStore& store = stream.buffer->store();
  const bool transformed = position->Usage == D3DDECLUSAGE_POSITIONT;
  // Positions are row vectors, so world applies first and the translation sits in row 3.
  const D3DMATRIX wvp =
      multiplyMatrices(multiplyMatrices(m_state.transform(D3DTS_WORLD), m_state.transform(D3DTS_VIEW)),
               m_state.transform(D3DTS_PROJECTION));
  const D3DVIEWPORT9& vp = m_state.viewport;
  // The division gives 0 below 256 vertices, and the loop would never advance without the minimum
  // of 1. 1000 vertices give a step of 3.
  const uint32_t step = std::max(1u, count / kBoundsSamples);
  Bounds b;
  for (uint32_t i = 0; i < count; i += step) {
    // Offset 64, first 10, i 2 and stride 24 give 64 + 12 * 24 = 352, plus the element's offset.
    // Addresses only grow, so the first one too near the end stops the loop and earlier points
    // still count.
    const uint64_t at = stream.offset + uint64_t(first + i) * stream.stride + position->Offset;
    if (at + 16 > store.length()) break;
    float p[4] = {0, 0, 0, 1};
    std::memcpy(p, store.bytes() + at, position->Type == D3DDECLTYPE_FLOAT4 ? 16 : 12);
    if (transformed) {
      b.add(p[0], p[1], p[2]);
      continue;
    }
    float c[4];
    for (int j = 0; j < 4; ++j) {
      c[j] = p[0] * wvp.m[0][j] + p[1] * wvp.m[1][j] + p[2] * wvp.m[2][j] + wvp.m[3][j];
    }
    // A vertex behind the eye has no place on the screen.
    if (!(c[3] > 0.0f)) continue;
    // c[3] is above zero here, so the division holds. With X 0 and Width 800, a ratio of 0 lands
    // at 400; points outside the viewport are not clamped.
    const float x = float(vp.X) + (c[0] / c[3] + 1.0f) * 0.5f * float(vp.Width);
    // Clip space points up and the screen down, so a ratio of 1 is the viewport's top edge.
    const float y = float(vp.Y) + (1.0f - c[1] / c[3]) * 0.5f * float(vp.Height);
    b.add(x, y, vp.MinZ + c[2] / c[3] * (vp.MaxZ - vp.MinZ));
  }
  // With no usable vertex, known stays unset.
  if (!b.any) return;
  r->known = true;
  // The sizes are the record's, so its arrays must not outgrow those in Bounds.
  std::memcpy(r->screen, b.box, sizeof r->screen);
  std::memcpy(r->depth, b.depth, sizeof r->depth);
}

}  // namespace gl
}  // namespace platform
