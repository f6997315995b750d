// The kit's drawing on the engine's device: begin and end of a display,
// fill and line styles, meshes, line strips, bitmaps and stencil masks.
#include "ui/flash_render_handler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "geometry/vertex_layouts.h"
#include "render/current_parts.h"
#include "render/material_state_block.h"
#include "render/render_core.h"
#include "render/render_settings.h"
#include "render/render_state_cache.h"
#include "render/shader_manager.h"
#include "render/video_system.h"

using namespace platform;

namespace {

// Position and uv: the layout whose declaration draws both buffers.
constexpr int kFlashVertexLayout = 0;
// The buffers are allocated with this layout but filled as FlashVertex, so layout, stride constant
// and struct must agree; the two asserts stop the build when one of them changes alone.
static_assert(vertexLayoutStride(kFlashVertexLayout) == render_handler_d3d::kVertexStride,
              "movie vertices are x, y, z, u, v");

// One vertex as it lies in both buffers. Meshes leave u and v at 0, because a bitmap fill
// generates its coordinates from the position; only draw_bitmap writes real ones.
struct FlashVertex {
  float x, y, z, u, v;
};
static_assert(sizeof(FlashVertex) == render_handler_d3d::kVertexStride, "20-byte vertices");

// The product for row vectors: a point goes through a first and then b, so chains of calls read
// from left to right in the order the steps apply.
D3DMATRIX flashMultiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX c;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      c.m[i][j] = sum;
    }
  }
  return c;
}

D3DMATRIX flashD3DEngine(const gameswf::engine_matrix& e) {
  D3DMATRIX m = identityMatrix();
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) m.m[r][c] = e.m[r][c];
  }
  return m;
}

// The kit's 2x3 matrix for row vectors. Made whole in one expression, so
// that it goes straight to where it is stored instead of being pieced
// together and read back.
D3DMATRIX flashD3DShape(const gameswf::matrix& k) {
  // The kit keeps its translation in the third column, and Direct3D's row vectors want it in the
  // fourth row, so the matrix is transposed. With a scale of 2 and a translation of (100, 50) the
  // point (10, 20) becomes (120, 90). The third row passes z through without touching x and y.
  return D3DMATRIX{{{k.m_[0][0], k.m_[1][0], 0.0f, 0.0f},
                    {k.m_[0][1], k.m_[1][1], 0.0f, 0.0f},
                    {0.0f, 0.0f, 1.0f, 0.0f},
                    {k.m_[0][2], k.m_[1][2], 0.0f, 1.0f}}};
}

// The same with its first output scaled by su and its second by sv.
D3DMATRIX flashD3DShapeScaled(const gameswf::matrix& k, float su, float sv) {
  // Scaling the output columns turns bitmap pixels into texture coordinates: with su = 1/256 pixel
  // 64 comes out as 0.25. The translation row has to be scaled too, as it is also in pixels.
  return D3DMATRIX{{{k.m_[0][0] * su, k.m_[1][0] * sv, 0.0f, 0.0f},
                    {k.m_[0][1] * su, k.m_[1][1] * sv, 0.0f, 0.0f},
                    {0.0f * su, 0.0f * sv, 1.0f, 0.0f},
                    {k.m_[0][2] * su, k.m_[1][2] * sv, 0.0f, 1.0f}}};
}

// A value of 0..255 rounded half away from zero: v + 0.5 is exact in
// double, and its truncation is the rounding.
uint32_t flashRoundByte(float v) { return uint32_t(double(v) + 0.5); }

// Packs the channels as Direct3D's A8R8G8B8, each clamped first, because converting a negative
// float to unsigned is undefined and a value above 255 would spill into the next channel. For
// example 127.5 becomes 128, and a negative add term becomes 0.
uint32_t flashArgb(float r, float g, float b, float a) {
  const auto byte = [](float v) { return flashRoundByte(std::min(255.0f, std::max(0.0f, v))); };
  return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

RenderStateCache* flashCache() { return g_renderCore ? g_renderCore->stateCache.get() : nullptr; }

MaterialStateBlock* flashMaterial() {
  return g_renderCore && g_renderCore->shaderManager ? &g_renderCore->shaderManager->materialState()
                                                     : nullptr;
}

// Sets both operations of stage 0 with the texture factor as the second argument. SELECTARG1
// ignores that argument and MODULATE multiplies by it, so the callers choose between a plain
// colour and a tinted texture.
void flashStage0(RenderStateCache& cache, uint32_t colourOp, uint32_t colourArg, uint32_t alphaOp,
                 uint32_t alphaArg) {
  cache.setStageState(0, D3DTSS_COLOROP, colourOp);
  cache.setStageState(0, D3DTSS_COLORARG1, colourArg);
  cache.setStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
  cache.setStageState(0, D3DTSS_ALPHAOP, alphaOp);
  cache.setStageState(0, D3DTSS_ALPHAARG1, alphaArg);
  cache.setStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
}

// Returns stage 0 to the vertices' own coordinates. A bitmap fill leaves generation from the
// camera-space position switched on, which would spoil the next textured draw that relies on u and
// v.
void flashCoordinatesOff(RenderStateCache& cache) {
  cache.setStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_PASSTHRU);
  cache.setStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

// Admits only the two fill sides, so a side number from the kit can neither index outside m_styles
// nor overwrite the line style kept in the same array.
bool flashSideValid(int side) {
  return side == render_handler_d3d::kLeftFill || side == render_handler_d3d::kRightFill;
}

}  // namespace

bool flashDisplayTransforms(const gameswf::engine_matrix& a, const gameswf::engine_matrix& b,
                            float x0, float x1, float y0, float y1, float width, float height,
                            D3DMATRIX& projection, D3DMATRIX& view) {
  const float w = x1 - x0;
  const float h = y1 - y0;
  // Written as negated comparisons so that a NaN is refused along with zero and negative sizes;
  // all four values are divisors further down.
  if (!(w > 0.0f) || !(h > 0.0f) || !(width > 0.0f) || !(height > 0.0f)) return false;
  const D3DMATRIX ab = flashMultiply(flashD3DEngine(a), flashD3DEngine(b));
  // The lengths of the first two rows are the scales that the combined matrix gives the x and y
  // axes. A zero length means a collapsed movie and is refused before the view matrix divides by
  // it.
  const float sx =
      std::sqrt(ab.m[0][0] * ab.m[0][0] + ab.m[0][1] * ab.m[0][1] + ab.m[0][2] * ab.m[0][2]);
  const float sy =
      std::sqrt(ab.m[1][0] * ab.m[1][0] + ab.m[1][1] * ab.m[1][1] + ab.m[1][2] * ab.m[1][2]);
  if (!(sx > 0.0f) || !(sy > 0.0f)) return false;
  const float tx = ab.m[3][0];
  const float ty = ab.m[3][1];

  // The frame becomes a unit square centred at the origin.
  D3DMATRIX n = identityMatrix();
  n.m[0][0] = 1.0f / w;
  n.m[1][1] = 1.0f / h;
  n.m[3][0] = -0.5f;
  n.m[3][1] = -0.5f;
  // The interface's virtual-screen pair. The item's and the module's
  // matrices place the movie in virtual pixels from the screen's top-left
  // corner, as every interface quad is placed, so the scale to clip space
  // comes with the shift of that corner to (-1, 1), as in the quad
  // batcher's screen projection; without it the movie lands half a screen
  // right of and below its item.
  D3DMATRIX s1 = identityMatrix();
  // For a width of 1024, x = 0 goes to -1, 512 to 0 and 1024 to 1. The y scale is negative because
  // virtual pixels count downwards while clip space counts upwards.
  s1.m[0][0] = 2.0f / width;
  s1.m[1][1] = -2.0f / height;
  s1.m[3][0] = -1.0f;
  s1.m[3][1] = 1.0f;
  D3DMATRIX s2 = identityMatrix();
  s2.m[3][0] = -0.5f / width;
  s2.m[3][1] = 0.5f / height;
  // The order matters: frame to unit square, then the item's and module's placement in virtual
  // pixels, then clip space, and last the small shift that is already in clip units.
  projection = flashMultiply(flashMultiply(flashMultiply(n, ab), s1), s2);

  view = identityMatrix();
  view.m[3][0] = 2.0f * tx / sx - 1.0f;
  view.m[3][1] = 1.0f - 2.0f * ty / sy;
  return true;
}

// A failed allocation is not reported here: the handler is returned all the same, and writeMesh
// tries again for the mesh buffer when it finds it unallocated.
render_handler_d3d* createFlashRenderHandler() {
  auto* handler = new render_handler_d3d();
  handler->restore_device_objects();
  return handler;
}

render_handler_d3d::render_handler_d3d() {
  for (Style& style : m_styles) style.colour = gameswf::rgba(255, 255, 255, 255);
}

render_handler_d3d::~render_handler_d3d() { release_device_objects(); }

gameswf::bitmap_info* render_handler_d3d::create_bitmap_info_empty() { return nullptr; }

gameswf::bitmap_info* render_handler_d3d::create_bitmap_info_texture(const void* argument) {
  // Only a null argument leads to a named texture. Asking for the name also uses up a texture
  // number, so it is not done for the bitmap without a texture.
  if (argument) return new gameswf::bitmap_info_d3d();
  return new gameswf::bitmap_info_d3d(flashTextureName().c_str());
}

// This and the two image forms below ignore the pixels they are given and return a bitmap without
// a texture name.
gameswf::bitmap_info* render_handler_d3d::create_bitmap_info_alpha(int, int, const uint8_t*) {
  return new gameswf::bitmap_info_d3d();
}

gameswf::bitmap_info* render_handler_d3d::create_bitmap_info_rgb(gameswf::image_rgb*) {
  return new gameswf::bitmap_info_d3d();
}

gameswf::bitmap_info* render_handler_d3d::create_bitmap_info_rgba(gameswf::image_rgba*) {
  return new gameswf::bitmap_info_d3d();
}

void* render_handler_d3d::create_video_handler() { return nullptr; }

// Opens a display. m_displaying becomes true only when the transforms are valid and both the state
// cache and the material block exist; the drawing methods test it first and then dereference those
// two without further checks. The background colour is not used.
void render_handler_d3d::begin_display(float alpha, gameswf::rgba, const gameswf::engine_matrix& a,
                                       const gameswf::engine_matrix& b, float x0, float x1,
                                       float y0, float y1) {
  m_movieAlpha = alpha;
  const RenderSettings& settings = renderSettings();
  // A virtual size not yet set counts as 1, since flashDisplayTransforms would refuse a size of 0.
  const float width = settings.sfVirtualWidth > 0 ? float(settings.sfVirtualWidth) : 1.0f;
  const float height = settings.sfVirtualHeight > 0 ? float(settings.sfVirtualHeight) : 1.0f;
  D3DMATRIX projection;
  D3DMATRIX view;
  m_displaying = flashDisplayTransforms(a, b, x0, x1, y0, y1, width, height, projection, view);
  RenderStateCache* cache = flashCache();
  MaterialStateBlock* material = flashMaterial();
  if (!m_displaying || !cache || !material) {
    m_displaying = false;
    return;
  }
  // Fixed-function stages: no programs stay selected. (The reset also
  // writes the shared camera transforms, which the movie's replace.)
  g_renderCore->resetCurrentShaders();
  cache->setTransform(D3DTS_PROJECTION, projection);
  cache->setTransform(D3DTS_VIEW, view);
  cache->setTransform(D3DTS_WORLD, identityMatrix());
  material->setBlend(kBlendNormal);
  material->setCull(MaterialStateBlock::kCullNone);
  material->setAlphaTest(MaterialStateBlock::kAlphaOff);
  material->setFog(MaterialStateBlock::kFogOff, 0.0f, 0.0f);
  material->setDepthFunction(1);
  cache->setRenderState(D3DRS_LIGHTING, 0);
  cache->setRenderState(D3DRS_STENCILENABLE, 0);
  cache->setRenderState(D3DRS_COLORWRITEENABLE, 0xF);
  // Starts from a plain factor colour on stage 0 with stage 1 off, so that nothing left by earlier
  // drawing is blended into the movie.
  flashStage0(*cache, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TFACTOR);
  flashCoordinatesOff(*cache);
  cache->disableStage(1);
}

void render_handler_d3d::end_display() {
  m_displaying = false;
  // Done even when begin_display refused the display, so later users of stage 0 find coordinate
  // generation off.
  if (RenderStateCache* cache = flashCache()) flashCoordinatesOff(*cache);
  if (g_video) g_video->device.clearAndSetViewport(false);
}

// The matrix is kept for the draws, which read it when they run, so it must be set before the mesh
// it places.
void render_handler_d3d::set_matrix(const gameswf::matrix& m) { m_matrix = m; }

// Unlike the matrix, the colour transform is read when a style is set: a change afterwards does
// not reach fills or lines already chosen.
void render_handler_d3d::set_cxform(const gameswf::cxform& cx) { m_cxform = cx; }

void render_handler_d3d::release_device_objects() {
  m_meshBuffer.release();
  m_quadBuffer.release();
}

// Releases first, so it can be called again without leaking. Both allocations are tried before the
// results are joined, so a failed mesh buffer does not keep the quad buffer from being made. A
// mesh buffer that had grown returns to kMeshVertices and grows again on demand.
bool render_handler_d3d::restore_device_objects() {
  release_device_objects();
  IDirect3DDevice9* device = currentDevice();
  const bool mesh = m_meshBuffer.allocateVertices(device, kMeshVertices, kVertexStride,
                                                  kFlashVertexLayout, kDynamicStream);
  const bool quad = m_quadBuffer.allocateVertices(device, kQuadVertices, kVertexStride,
                                                  kFlashVertexLayout, kDynamicStream);
  return mesh && quad;
}

// The movie's alpha scales only the alpha channel: a colour with alpha 200 in a movie at 0.5 is
// drawn with 100.
uint32_t render_handler_d3d::factorColour(const gameswf::rgba& c) const {
  return flashArgb(c.m_r, c.m_g, c.m_b, float(c.m_a) * m_movieAlpha);
}

// Sets stage 0 for a fill and returns false when there is nothing to draw, which is how a disabled
// style skips its mesh. It needs a display in progress, because the cache is used unchecked.
bool render_handler_d3d::applyFillStyle(const Style& style) {
  RenderStateCache& cache = *flashCache();
  if (style.mode == kStyleColour) {
    cache.setRenderState(D3DRS_TEXTUREFACTOR, factorColour(style.colour));
    flashStage0(cache, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TFACTOR);
    flashCoordinatesOff(cache);
    return true;
  }
  if (style.mode != kStyleBitmapRepeat && style.mode != kStyleBitmapClamp) return false;
  cache.setRenderState(D3DRS_TEXTUREFACTOR, factorColour(style.colour));
  gameswf::bitmap_info* bitmap = style.bitmap.get_ptr();
  // Bound before its size is read below: the bind may be what allocates the texture, and the size
  // comes from the slot's current handler.
  if (bitmap) bitmap->bind(0);
  flashStage0(cache, D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTOP_MODULATE, D3DTA_TEXTURE);
  const uint32_t address = style.mode == kStyleBitmapRepeat ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
  cache.setSamplerState(0, D3DSAMP_ADDRESSU, address);
  cache.setSamplerState(0, D3DSAMP_ADDRESSV, address);
  // Texture coordinates from the camera-space position: back through the
  // shape's matrix into the shape, on into the bitmap's pixels, then into
  // 0..1 over the bitmap.
  gameswf::matrix toBitmap = style.bitmapMatrix;
  toBitmap.concatenate(m_matrix.inverse());
  const int width = bitmap ? bitmap->get_width() : 0;
  const int height = bitmap ? bitmap->get_height() : 0;
  // With no known size the scale stays 1, which avoids a division by zero.
  const float su = width > 0 ? 1.0f / float(width) : 1.0f;
  const float sv = height > 0 ? 1.0f / float(height) : 1.0f;
  cache.setTransform(D3DTS_TEXTURE0, flashD3DShapeScaled(toBitmap, su, sv));
  // The mesh vertices carry no coordinates of their own, so the device feeds the camera-space
  // position through the matrix set above; COUNT2 keeps its first two outputs as u and v.
  cache.setStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  cache.setStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  return true;
}

// Copies the kit's x, y pairs into the mesh buffer and binds it; coords must hold 2 * count
// values. False means nothing may be drawn.
bool render_handler_d3d::writeMesh(const int16_t* coords, int count) {
  if (count > m_meshBuffer.vertexCount || !m_meshBuffer.allocated()) {
    // The buffer only grows: to the largest count drawn.
    const int32_t size = std::max(count, std::max(m_meshBuffer.vertexCount, kMeshVertices));
    // Refused before the release, so an oversized mesh does not cost the buffer that smaller ones
    // still use.
    if (count > kMaxStreamVertices) return false;
    m_meshBuffer.release();
    if (!m_meshBuffer.allocateVertices(currentDevice(), size, kVertexStride, kFlashVertexLayout,
                                       kDynamicStream)) {
      return false;
    }
  }
  // Discarding hands out fresh memory, so the device can go on reading the previous mesh while
  // this one is written. The whole mesh must therefore be rewritten each time.
  auto* out = static_cast<FlashVertex*>(m_meshBuffer.lock(D3DLOCK_DISCARD));
  if (!out) return false;
  for (int i = 0; i < count; ++i) {
    out[i] = FlashVertex{float(coords[2 * i]), float(coords[2 * i + 1]), 1.0f, 0.0f, 0.0f};
  }
  m_meshBuffer.unlock();
  return m_meshBuffer.bindVertexStream();
}

bool render_handler_d3d::draw(D3DPRIMITIVETYPE type, uint32_t primitives) {
  IDirect3DDevice9* device = currentDevice();
  if (!device || !g_renderCore) return false;
  // Committed directly before the draw, so that it covers the states, transforms and textures the
  // caller has set up to this point.
  g_renderCore->commitDrawState(false);
  return device->DrawPrimitive(type, 0, primitives) == D3D_OK;
}

// Both triangle forms end here, and only the left fill is used. Style, world matrix and vertices
// must all be in place before the first draw.
void render_handler_d3d::drawMesh(D3DPRIMITIVETYPE type, const int16_t* coords, int count,
                                  uint32_t primitives) {
  if (!m_displaying || !coords || primitives == 0) return;
  const Style& fill = m_styles[kLeftFill];
  if (!applyFillStyle(fill)) return;
  RenderStateCache& cache = *flashCache();
  cache.setTransform(D3DTS_WORLD, flashD3DShape(m_matrix));
  if (!writeMesh(coords, count)) return;
  draw(type, primitives);
  const bool bitmapFill = fill.mode == kStyleBitmapRepeat || fill.mode == kStyleBitmapClamp;
  // The second pass reuses the vertices and texture stage still bound and changes only the factor
  // colour and the blend. With a multiply alpha of 0.5, no add to alpha and a movie alpha of 1 its
  // opacity is 127.5, packed as 128.
  if (bitmapFill && fill.additive) {
    // The colour transform's add terms go over the same area additively,
    // as opaque as the fill itself: the add term of alpha is almost always
    // 0, and with it as the factor's alpha the additive pass would add
    // nothing.
    const float opacity =
        std::min(255.0f, std::max(0.0f, fill.multiply[3] * 255.0f + fill.add[3])) * m_movieAlpha;
    cache.setRenderState(D3DRS_TEXTUREFACTOR,
                         flashArgb(fill.add[0], fill.add[1], fill.add[2], opacity));
    MaterialStateBlock& material = *flashMaterial();
    material.setBlend(kBlendAdditive);
    draw(type, primitives);
    // Normal blending is put back at once, because begin_display sets it only once and later fills
    // count on it.
    material.setBlend(kBlendNormal);
  }
}

void render_handler_d3d::draw_mesh_strip(const int16_t* coords, int vertex_count) {
  if (vertex_count < 3) return;
  // Each vertex after the first two adds a triangle, so 6 vertices make 4.
  drawMesh(D3DPT_TRIANGLESTRIP, coords, vertex_count, uint32_t(vertex_count - 2));
}

void render_handler_d3d::draw_triangle_list(const int16_t* coords, int vertex_count) {
  if (vertex_count < 3) return;
  // Whole triangles only: 7 vertices draw 2, and the last vertex is left over.
  drawMesh(D3DPT_TRIANGLELIST, coords, vertex_count, uint32_t(vertex_count / 3));
}

// Lines are drawn only in a plain colour, with the same buffer and world matrix as meshes. A strip
// of 5 vertices has 4 segments. The style width is ignored, so it has no effect on them.
void render_handler_d3d::draw_line_strip(const int16_t* coords, int vertex_count) {
  if (!m_displaying || !coords || vertex_count < 2) return;
  const Style& line = m_styles[kLine];
  if (line.mode != kStyleColour) return;
  RenderStateCache& cache = *flashCache();
  cache.setRenderState(D3DRS_TEXTUREFACTOR, factorColour(line.colour));
  flashStage0(cache, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TFACTOR);
  flashCoordinatesOff(cache);
  cache.setTransform(D3DTS_WORLD, flashD3DShape(m_matrix));
  if (!writeMesh(coords, vertex_count)) return;
  draw(D3DPT_LINESTRIP, uint32_t(vertex_count - 1));
}

void render_handler_d3d::fill_style_disable(int fill_side) {
  if (!flashSideValid(fill_side)) return;
  m_styles[fill_side].mode = kStyleDisabled;
}

void render_handler_d3d::fill_style_color(int fill_side, gameswf::rgba color) {
  if (!flashSideValid(fill_side)) return;
  Style& style = m_styles[fill_side];
  style.mode = kStyleColour;
  // The colour transform is applied now, while the movie's alpha waits for factorColour at the
  // draw.
  style.colour = m_cxform.transform(color);
}

// Splits the colour transform in two: the multiply terms become the tint of the normal pass, and
// the add terms are kept for the additive pass in drawMesh.
void render_handler_d3d::fill_style_bitmap(int fill_side, gameswf::bitmap_info* bitmap,
                                           const gameswf::matrix& m, bitmap_wrap_mode wrap) {
  if (!flashSideValid(fill_side)) return;
  Style& style = m_styles[fill_side];
  style.mode = wrap == WRAP_REPEAT ? kStyleBitmapRepeat : kStyleBitmapClamp;
  style.bitmap = bitmap;
  style.bitmapMatrix = m;
  style.additive = false;
  for (int i = 0; i < 4; ++i) {
    style.multiply[i] = std::min(1.0f, std::max(0.0f, m_cxform.m_[i][0]));
    style.add[i] = std::min(255.0f, std::max(-255.0f, m_cxform.m_[i][1]));
    // Add terms of 1 or less, negative ones included, do not ask for the second pass by
    // themselves. When another channel does, a negative term counts as 0 there, since flashArgb
    // clamps it.
    if (style.add[i] > 1.0f) style.additive = true;
  }
  // The multiply terms are 0..1, their bytes 0..255.
  style.colour = gameswf::rgba(uint8_t(flashRoundByte(style.multiply[0] * 255.0f)),
                               uint8_t(flashRoundByte(style.multiply[1] * 255.0f)),
                               uint8_t(flashRoundByte(style.multiply[2] * 255.0f)),
                               uint8_t(flashRoundByte(style.multiply[3] * 255.0f)));
}

void render_handler_d3d::line_style_disable() { m_styles[kLine].mode = kStyleDisabled; }

void render_handler_d3d::line_style_color(gameswf::rgba color) {
  m_styles[kLine].mode = kStyleColour;
  m_styles[kLine].colour = m_cxform.transform(color);
}

void render_handler_d3d::line_style_width(float) {}

void render_handler_d3d::draw_bitmap(const gameswf::matrix& m, gameswf::bitmap_info* bitmap,
                                     const gameswf::rect& coords, const gameswf::rect& uv,
                                     gameswf::rgba color) {
  if (!m_displaying) return;
  RenderStateCache& cache = *flashCache();
  cache.setRenderState(D3DRS_TEXTUREFACTOR, factorColour(color));
  // The corners below are already transformed by m, so a world matrix left by a mesh must not move
  // them again.
  cache.setTransform(D3DTS_WORLD, identityMatrix());
  gameswf::point corner;
  corner.m_x = coords.m_x_min;
  corner.m_y = coords.m_y_min;
  const gameswf::point lt = m.transform(corner);
  corner.m_x = coords.m_x_max;
  const gameswf::point rt = m.transform(corner);
  corner.m_x = coords.m_x_min;
  corner.m_y = coords.m_y_max;
  const gameswf::point lb = m.transform(corner);
  if (bitmap) bitmap->bind(0);
  // The colour comes from the factor and only the alpha from the texture, so the bitmap acts as a
  // stencil for one flat colour.
  flashStage0(cache, D3DTOP_SELECTARG1, D3DTA_TFACTOR, D3DTOP_SELECTARG1, D3DTA_TEXTURE);
  flashCoordinatesOff(cache);
  auto* out = static_cast<FlashVertex*>(m_quadBuffer.lock(D3DLOCK_DISCARD));
  if (!out) return;
  out[0] = FlashVertex{lt.m_x, lt.m_y, 1.0f, uv.m_x_min, uv.m_y_min};
  out[1] = FlashVertex{rt.m_x, rt.m_y, 1.0f, uv.m_x_max, uv.m_y_min};
  out[2] = FlashVertex{lb.m_x, lb.m_y, 1.0f, uv.m_x_min, uv.m_y_max};
  // The transform is affine, so the fourth corner follows from the other three: with (10, 10),
  // (50, 10) and (10, 30) it is (50, 30). The order left top, right top, left bottom, right bottom
  // makes the strip's two triangles cover the quad.
  out[3] =
      FlashVertex{rt.m_x + lb.m_x - lt.m_x, rt.m_y + lb.m_y - lt.m_y, 1.0f, uv.m_x_max, uv.m_y_max};
  m_quadBuffer.unlock();
  if (!m_quadBuffer.bindVertexStream()) return;
  draw(D3DPT_TRIANGLESTRIP, 2);
}

void render_handler_d3d::set_antialiased(bool) {}

// Starts a mask: until end_submit_mask, shapes write no colour and instead put 1 into the stencil
// wherever they are drawn. Clearing to 0 first discards an earlier mask, so masks do not nest.
void render_handler_d3d::begin_submit_mask() {
  RenderStateCache* cache = flashCache();
  if (!cache) return;
  cache->setRenderState(D3DRS_COLORWRITEENABLE, 0);
  cache->setRenderState(D3DRS_STENCILENABLE, 1);
  if (IDirect3DDevice9* device = currentDevice()) {
    device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
  }
  cache->setRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
  cache->setRenderState(D3DRS_STENCILREF, 1);
  cache->setRenderState(D3DRS_STENCILMASK, 1);
  cache->setRenderState(D3DRS_STENCILWRITEMASK, 1);
  cache->setRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
  cache->setRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
  cache->setRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE);
}

// Turns colour back on and lets pixels through only where the mask left a 1. The operations all
// keep the stencil, so any number of shapes can be drawn under one mask. The read mask set by
// begin_submit_mask is still relied on.
void render_handler_d3d::end_submit_mask() {
  RenderStateCache* cache = flashCache();
  if (!cache) return;
  cache->setRenderState(D3DRS_COLORWRITEENABLE,
                        D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                            D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA);
  cache->setRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
  cache->setRenderState(D3DRS_STENCILREF, 1);
  cache->setRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
  cache->setRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
  cache->setRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
}

void render_handler_d3d::disable_mask() {
  // Only the test is switched off. The old mask stays in the stencil until the next
  // begin_submit_mask clears it.
  if (RenderStateCache* cache = flashCache()) cache->setRenderState(D3DRS_STENCILENABLE, 0);
}

void render_handler_d3d::set_cursor(int kind) { m_cursorKind = kind; }

bool render_handler_d3d::is_visible(const gameswf::rect& bound) {
  if (!g_video) return false;
  const float width = float(g_video->device.presentParameters.BackBufferWidth);
  const float height = float(g_video->device.presentParameters.BackBufferHeight);
  // Merely touching an edge does not count as visible: a rectangle that ends at x = 0 or starts at
  // the back buffer's width is outside.
  return bound.m_x_max > 0.0f && bound.m_x_min < width && bound.m_y_max > 0.0f &&
         bound.m_y_min < height;
}

void render_handler_d3d::open() {}
