// The OpenGL device's draws: the checks, the vertex streams as GL
// attributes, GL's fixed state from the render and sampler states and the
// program of the state's key (its uniforms: gl_device_uniforms.cpp), each
// group applied when a setter marked it and each value sent only when GL
// holds another.
#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "platform/d3d9_gl/gl_device.h"
#include "platform/d3d9_gl/gl_render_states.h"
#include "platform/d3d9_gl/gl_shaders.h"

namespace platform {
namespace gl {

namespace {

// Lists spend a fixed number of vertices per primitive; strips and fans share them, so each
// primitive after the first adds one. Four triangles take 12 vertices as a list and 6 as a strip
// or fan. For an indexed draw the same figure is the number of indices.
uint32_t verticesOf(D3DPRIMITIVETYPE type, uint32_t primitives) {
  switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
  }
  return 0;
}

// The triangle list has no case of its own and falls to the default. Types outside Direct3D's
// range never get this far, as checkDraw refuses them first.
GLenum modeOf(D3DPRIMITIVETYPE type) {
  switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
  }
}

// The attribute location of an element, -1 for one the pipeline ignores.
int locationOf(const D3DVERTEXELEMENT9& e) {
  // Both kinds of position share one location, so a declaration can feed only one of them. Colours
  // 0 and 1 and texture coordinates 0 to 7 take consecutive locations, which lets applyVertices
  // get the set back by subtraction.
  switch (e.Usage) {
    case D3DDECLUSAGE_POSITION:
    case D3DDECLUSAGE_POSITIONT: return e.UsageIndex == 0 ? int(kAttribPosition) : -1;
    case D3DDECLUSAGE_NORMAL: return e.UsageIndex == 0 ? int(kAttribNormal) : -1;
    case D3DDECLUSAGE_COLOR: return e.UsageIndex < 2 ? int(kAttribColor0 + e.UsageIndex) : -1;
    case D3DDECLUSAGE_TEXCOORD: return e.UsageIndex < 8 ? int(kAttribTexCoord0 + e.UsageIndex) : -1;
    default: return -1;
  }
}

}  // namespace

// Both draw calls come through here before any GL work. `vertices` is written only on success. The
// type test relies on Direct3D numbering its primitive types without gaps from point list to
// triangle fan.
HRESULT Device9::checkDraw(D3DPRIMITIVETYPE type, uint32_t primitiveCount,
                           uint32_t* vertices) const {
  if (!m_inScene) reportOnce("draw outside scene", "OpenGL device: a draw outside BeginScene and EndScene is refused");
  if (!m_inScene || !m_declaration || primitiveCount == 0 || type < D3DPT_POINTLIST ||
      type > D3DPT_TRIANGLEFAN) {
    return D3DERR_INVALIDCALL;
  }
  *vertices = verticesOf(type, primitiveCount);
  return D3D_OK;
}

// With a vertex shader the match is by usage and usage index against the inputs it declares, so an
// element the fixed-function pipeline would ignore can count, and one it would read may not.
bool Device9::readsElement(const D3DVERTEXELEMENT9& e) const {
  const VertexShader9* shader = runningVertexShader();
  if (!shader) return locationOf(e) >= 0;
  for (const TranslatedInput& input : shader->code().translated.inputs) {
    if (e.Usage == input.usage && e.UsageIndex == input.usageIndex) return true;
  }
  return false;
}

// Only `last` is tested against the buffers, since an element's end grows with the vertex index;
// `first` matters only for being negative, which a negative base vertex can make it.
HRESULT Device9::checkStreams(int64_t first, int64_t last) const {
  if (first < 0) {
    reportOnce("draw before stream start",
               "OpenGL device: a draw reads vertices before the start of its streams");
    return D3DERR_INVALIDCALL;
  }
  for (const D3DVERTEXELEMENT9& e : m_declaration->elements()) {
    const uint32_t bytes = elementBytes(e.Type);
    // The stream test also keeps the index below within the 16 entries of m_streams.
    if (!readsElement(e) || bytes == 0 || e.Stream >= 16) continue;
    const Stream& s = m_streams[e.Stream];
    // A stream without a buffer is passed over here; bindAttribute is what reports it and fails
    // the draw.
    if (!s.buffer) continue;
    // Summed in 64 bits so that large indices and strides cannot wrap. The last vertex needs only
    // the element's own bytes, not a whole stride: with offset 0, element offset 12, stride 32,
    // last vertex 3 and 4 bytes, the end is 12 + 96 + 4 = 112, and a buffer of exactly 112 bytes
    // passes.
    const uint64_t end = uint64_t(s.offset) + e.Offset + uint64_t(last) * s.stride + bytes;
    if (end > s.buffer->store().length()) {
      reportOnce("draw past stream end",
                 "OpenGL device: a draw reads past the end of a vertex buffer");
      return D3DERR_INVALIDCALL;
    }
  }
  return D3D_OK;
}

bool Device9::bindAttribute(StateShadow& gl, uint32_t location, const D3DVERTEXELEMENT9& e,
                            const AttributeFormat& f) {
  const Stream& s = m_streams[e.Stream];
  if (!s.buffer) {
    reportOnce("draw without stream", "OpenGL device: a draw reads a stream with no buffer bound");
    return false;
  }
  // The wanted state is built in full and compared with what the vertex array is known to hold, so
  // an unchanged attribute costs no GL call.
  AttributeShadow want;
  want.enabled = true;
  want.known = true;
  want.bufferSerial = s.buffer->store().serial();
  want.size = f.size;
  want.type = f.type;
  want.normalized = f.normalized;
  want.stride = GLsizei(s.stride);
  want.offset = uintptr_t(s.offset + e.Offset);
  AttributeShadow& held = m_attributes[location];
  if (!held.known || held.bufferSerial != want.bufferSerial || held.size != want.size ||
      held.type != want.type || held.normalized != want.normalized ||
      held.stride != want.stride || held.offset != want.offset) {
    // glVertexAttribPointer records whichever buffer is bound to GL_ARRAY_BUFFER at the call, so
    // the bind has to come first.
    gl.bindBuffer(GL_ARRAY_BUFFER, s.buffer->store().name(), want.bufferSerial);
    glVertexAttribPointer(location, f.size, f.type, f.normalized, GLsizei(s.stride),
                          reinterpret_cast<const void*>(want.offset));
  }
  // Enabling is tracked apart from the pointer: GL keeps a disabled attribute's pointer, so one
  // coming back unchanged needs only this call.
  if (!held.known || !held.enabled) glEnableVertexAttribArray(location);
  held = want;
  return true;
}

bool Device9::applyVertices(StateShadow& gl) {
  VertexLayout layout;
  bool used[kShaderInputs] = {};
  const VertexShader9* shader = runningVertexShader();
  // A vertex shader's inputs are fed here in place of the fixed-function elements. The loop below
  // then ends at once and `layout` keeps its defaults, so the declaration does not vary the key
  // through it.
  if (shader && !applyShaderInputs(gl, shader->code().translated, used)) return false;
  for (const D3DVERTEXELEMENT9& e : m_declaration->elements()) {
    if (shader) break;
    const int location = locationOf(e);
    // When two elements map to the same location, the first that was bound wins.
    if (location < 0 || used[location]) continue;
    AttributeFormat f;
    if (!attributeFormat(e.Type, &f)) {
      reportOnce("decl type " + std::to_string(e.Type),
                 "OpenGL device: vertex elements of type " + std::to_string(e.Type) +
                     " are not drawn");
      // The element's location stays unused and the draw goes on without it, unless it was the
      // position, which the check after the loop insists on.
      continue;
    }
    if (!bindAttribute(gl, uint32_t(location), e, f)) return false;
    used[location] = true;
    switch (location) {
      case kAttribPosition: layout.positionT = e.Usage == D3DDECLUSAGE_POSITIONT; break;
      case kAttribNormal: layout.normal = true; break;
      case kAttribColor0: layout.color0 = true; break;
      case kAttribColor1: layout.color1 = true; break;
      default: layout.texCoordSize[location - kAttribTexCoord0] = f.components;
    }
  }
  if (!shader && !used[kAttribPosition]) {
    reportOnce("draw without position", "OpenGL device: a draw's declaration has no position");
    return false;
  }
  // An array left enabled from an earlier declaration would still be fetched from its old buffer,
  // so every location this draw does not use is turned off once and remembered as off.
  for (uint32_t i = 0; i < kShaderInputs; ++i) {
    AttributeShadow& held = m_attributes[i];
    if (used[i] || (held.known && !held.enabled)) continue;
    glDisableVertexAttribArray(i);
    held.known = true;
    held.enabled = false;
  }
  if (std::memcmp(&layout, &m_layout, sizeof layout) != 0) {
    // Pre-transformed vertices clamp their depth where no test reads it.
    if (layout.positionT != m_layout.positionT) m_dirty |= kDirtyDepthStencil;
    // Stored only after the comparison with the old layout. The marks raised here act in this same
    // draw, because prepareDraw looks at the program and the fixed state after the vertices.
    m_layout = layout;
    m_dirty |= kDirtyProgram;
  }
  return true;
}

// Each stage owns two texture units, `i` for a 2D texture and `8 + i` for a cube map. Both are
// bound every time, the unused one to 0: a cube map on stage 3 goes to unit 11 and clears unit 3.
void Device9::applyTextures(StateShadow& gl) {
  if (const PixelShader9* shader = runningPixelShader()) {
    applyShaderTextures(gl, shader->code().translated);
    return;
  }
  uint8_t kinds[kFfpStages] = {};
  for (uint32_t i = 0; i < kFfpStages; ++i) {
    IDirect3DBaseTexture9* t = m_textures[i];
    // The surface type stands for an empty stage, as it matches neither test below. A volume
    // texture matches neither as well and counts as no texture.
    const D3DRESOURCETYPE type = t ? t->GetType() : D3DRTYPE_SURFACE;
    const TextureStore* plain =
        type == D3DRTYPE_TEXTURE ? &static_cast<Texture9*>(t)->store() : nullptr;
    const TextureStore* cube =
        type == D3DRTYPE_CUBETEXTURE ? &static_cast<CubeTexture9*>(t)->store() : nullptr;
    gl.bindTexture(i, GL_TEXTURE_2D, plain ? plain->name() : 0, plain ? plain->serial() : 0);
    gl.bindTexture(8 + i, GL_TEXTURE_CUBE_MAP, cube ? cube->name() : 0,
                   cube ? cube->serial() : 0);
    kinds[i] = plain ? 1 : cube ? 2 : 0;
  }
  // The program depends on the kind of texture, not on which one it is, so swapping one 2D texture
  // for another keeps the program.
  if (std::memcmp(kinds, m_textureKinds, sizeof kinds) != 0) {
    std::memcpy(m_textureKinds, kinds, sizeof kinds);
    m_dirty |= kDirtyProgram;
  }
}

// The order matters: vertices and textures come first because they may mark the program group, and
// the vertices the depth group too; the program is then chosen and put in use, and the fixed state
// and uniforms follow. Each early return leaves m_dirty uncleared, so the next draw tries again.
bool Device9::prepareDraw() {
  m_context->makeCurrent();
  StateShadow& gl = claim();
  // A draw may leave part of the back buffer as it was, so the presented frame must be copied out
  // rather than have its store traded away.
  if (m_renderTarget == m_backBuffer) keepFront(false);
  bindTargets();
  gl.bindVertexArray(m_vertexArray);
  if ((m_dirty & kDirtyVertices) && !applyVertices(gl)) return false;
  if (!m_runsShaders && (m_vertexShader || m_pixelShader)) {
    reportOnce("shaders", "OpenGL device: shader programs are off; fixed-function draws instead");
  }
  if (m_dirty & kDirtyTextures) applyTextures(gl);
  const VertexShader9* vertex = runningVertexShader();
  const PixelShader9* pixel = runningPixelShader();
  const bool alphaTarget = m_renderTarget->format() == D3DFMT_A8;
  // Without a mark the program of the last draw is used again and no key is built.
  if ((m_dirty & kDirtyProgram) || !m_program) {
    ProgramKey key;
    key.ffp = shaderKey(makeFfpKey(m_state, m_layout, m_textureKinds), vertex != nullptr,
                        pixel != nullptr);
    // Set after shaderKey because it comes from the bound render target, not from the state record
    // the key is made of.
    key.ffp.alphaTarget = alphaTarget;
    // An id of 0 stands for a half that has no shader running.
    key.vertexShader = vertex ? vertex->code().id : 0;
    key.pixelShader = pixel ? pixel->code().id : 0;
    m_program = m_programs.find(key);
    if (!m_program) return false;
  }
  gl.useProgram(m_program->id);
  // Runs before the alpha-only mask below, so that the mask for such a target is the one left
  // standing. There, write-enable bit 8, Direct3D's alpha bit, decides whether the single channel
  // is written.
  applyState(gl);
  // The one channel of an alpha-only target holds its alpha.
  if (alphaTarget) gl.colorMask(m_state.renderStates[D3DRS_COLORWRITEENABLE] & 8 ? 1u : 0u);
  const int pointSize = vertex && vertex->code().translated.writesPointSize ? 1 : 0;
  // m_programPointSize starts at -1, which equals neither 0 nor 1, so the first draw always sets
  // the switch.
  if (pointSize != m_programPointSize) {
    if (pointSize) {
      glEnable(GL_PROGRAM_POINT_SIZE);
    } else {
      glDisable(GL_PROGRAM_POINT_SIZE);
    }
    m_programPointSize = pointSize;
  }
  // Another program holds the values it was last given, not this state's.
  uint32_t uniforms = m_dirty & kDirtyUniforms;
  // Uniform values live in the GL program object, so after a change of program every uniform group
  // is sent, not just the marked ones.
  if (m_program != m_uniformProgram) {
    uniforms = kDirtyUniforms;
    m_uniformProgram = m_program;
  }
  setUniforms(*m_program, uniforms);
  if ((vertex || pixel) && (uniforms & kDirtyConstants)) {
    m_constants.upload(*m_state.constants, m_program->shader);
  }
  // Reached only when everything was applied; clearing earlier would lose the marks of a refused
  // draw.
  m_dirty = 0;
  return true;
}

void Device9::applyState(StateShadow& gl) {
  // The groups of GL's fixed state with their setters.
  using Setter = void (*)(Device9& d, StateShadow& gl);
  // The setters are lambdas without captures, so they fit plain function pointers and the table
  // can be static; the device is passed in for that reason.
  struct Group {
    uint32_t group;
    Setter apply;
  };
  static const Group kGroups[] = {
      {kDirtyViewport,
       [](Device9& d, StateShadow& gl) {
         const D3DVIEWPORT9& vp = d.m_state.viewport;
         gl.viewport(GLint(vp.X), GLint(vp.Y), GLsizei(vp.Width), GLsizei(vp.Height));
         gl.depthRange(vp.MinZ, vp.MaxZ);
       }},
      {kDirtyScissor,
       [](Device9& d, StateShadow& gl) {
         const bool on = d.m_state.renderStates[D3DRS_SCISSORTESTENABLE] != 0;
         gl.enable(StateShadow::kScissorTest, on);
         // A framebuffer's first row is Direct3D's top row, so the
         // rectangle goes as it is.
         const RECT& r = d.m_state.scissorRect;
         if (on) {
           // GL rejects a negative width or height, so an inverted rectangle becomes an empty one:
           // left 10 and right 4 give width 0, not -6.
           gl.scissor(r.left, r.top, std::max(0, r.right - r.left),
                      std::max(0, r.bottom - r.top));
         }
       }},
      {kDirtyDepthStencil,
       [](Device9& d, StateShadow& gl) {
         const uint32_t* rs = d.m_state.renderStates;
         applyDepthStencil(gl, rs, d.m_depthSurface != nullptr);
         // Pre-transformed vertices are not clipped by their depth: without
         // a depth test to feed, GL's clipping at depth -1 and 1 gives way
         // to a clamp.
         const bool depthTest = d.m_depthSurface && rs[D3DRS_ZENABLE] != 0;
         gl.enable(StateShadow::kDepthClamp, d.m_layout.positionT && !depthTest);
       }},
      {kDirtyBlend, [](Device9& d, StateShadow& gl) { applyBlend(gl, d.m_state.renderStates); }},
      {kDirtyRaster, [](Device9& d, StateShadow& gl) { applyRaster(gl, d.m_state.renderStates); }},
      {kDirtyClipEnable,
       [](Device9& d, StateShadow& gl) {
         // Bit `i` enables plane `i`, so a value of 5 turns on planes 0 and 2 and turns the others
         // off.
         const uint32_t planes = d.m_state.renderStates[D3DRS_CLIPPLANEENABLE];
         for (uint32_t i = 0; i < kFfpClipPlanes; ++i) {
           gl.enable(StateShadow::Cap(StateShadow::kClipDistance0 + i), (planes & (1u << i)) != 0);
         }
       }},
      {kDirtySamplers, [](Device9& d, StateShadow& gl) { d.applySamplers(gl); }},
  };
  for (const Group& g : kGroups) {
    if (m_dirty & g.group) g.apply(*this, gl);
  }
  checkError("applyState");
}

// The sampler settings also depend on the bound texture's level count and kind, not on the sampler
// states alone. Empty stages are skipped.
void Device9::applySamplers(StateShadow& gl) {
  if (const PixelShader9* shader = runningPixelShader()) {
    applyShaderSamplers(gl, shader->code().translated);
    return;
  }
  for (uint32_t i = 0; i < kFfpStages; ++i) {
    if (!m_textures[i]) continue;
    const GLuint sampler = m_samplers[i];
    applySampler(sampler, m_state.samplerStates[i], m_textures[i]->GetLevelCount(),
                 m_caps.MaxAnisotropy, &m_samplerShadows[i]);
    const bool cube = m_textures[i]->GetType() == D3DRTYPE_CUBETEXTURE;
    // The sampler object goes to the unit applyTextures gave the texture, and the stage's other
    // unit gets none.
    gl.bindSampler(cube ? 8 + i : i, sampler);
    gl.bindSampler(cube ? i : 8 + i, 0);
  }
  checkError("applySamplers");
}

HRESULT Device9::DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t startVertex,
                               uint32_t primitiveCount) {
  uint32_t vertices = 0;
  HRESULT r = checkDraw(type, primitiveCount, &vertices);
  // The range is inclusive: two listed triangles from vertex 10 use 6 vertices, 10 to 15. The sum
  // is made in 64 bits so that a high start cannot wrap.
  if (r == D3D_OK) r = checkStreams(startVertex, int64_t(startVertex) + vertices - 1);
  if (r != D3D_OK) return r;
  // All argument checks come before this, so a draw they refuse touches no GL state.
  if (!prepareDraw()) return D3DERR_INVALIDCALL;
  checkDrawInputs(startVertex, vertices);
  glDrawArrays(modeOf(type), GLint(startVertex), GLsizei(vertices));
  checkError("glDrawArrays");
  noteDraw(type, primitiveCount, startVertex, vertices, false);
  return D3D_OK;
}

HRESULT Device9::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex,
                                      uint32_t minVertexIndex, uint32_t numVertices,
                                      uint32_t startIndex, uint32_t primitiveCount) {
  uint32_t vertices = 0;
  HRESULT r = checkDraw(type, primitiveCount, &vertices);
  // The vertices the indices are said to reach must lie in the streams.
  if (r == D3D_OK && numVertices > 0) {
    // A base of 100, a minimum index of 4 and 8 vertices give the range 104 to 111. The base may
    // be negative, and checkStreams refuses a range that starts below 0.
    const int64_t first = int64_t(baseVertexIndex) + minVertexIndex;
    r = checkStreams(first, first + numVertices - 1);
  }
  if (r != D3D_OK) return r;
  if (!m_indices) return D3DERR_INVALIDCALL;
  const uint32_t size = m_indices->format() == D3DFMT_INDEX32 ? 4 : 2;
  // Here `vertices` counts indices. Two listed triangles from index 30 end at index 36, so 16-bit
  // indices need a buffer of at least 72 bytes.
  if ((uint64_t(startIndex) + vertices) * size > m_indices->store().length()) {
    return D3DERR_INVALIDCALL;
  }
  if (!prepareDraw()) return D3DERR_INVALIDCALL;
  checkDrawInputs(int64_t(baseVertexIndex) + minVertexIndex, numVertices);
  // The element binding is the vertex array's.
  const uint32_t serial = m_indices->store().serial();
  // Done after prepareDraw, which binds the device's vertex array; an earlier bind would land in
  // whichever array was current.
  if (!m_elementKnown || m_elementSerial != serial) {
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_indices->store().name());
    m_elementSerial = serial;
    m_elementKnown = true;
  }
  // The pointer argument is a byte offset into the element buffer: start index 30 with 2-byte
  // indices gives 60. GL adds the base vertex to each index itself, so the attribute pointers stay
  // as they are when only the base changes.
  glDrawElementsBaseVertex(modeOf(type), GLsizei(vertices),
                           size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                           reinterpret_cast<const void*>(uintptr_t(startIndex) * size),
                           baseVertexIndex);
  checkError("glDrawElementsBaseVertex");
  // What is noted is the range of vertices the caller declared, not the number of indices drawn.
  noteDraw(type, primitiveCount, int64_t(baseVertexIndex) + minVertexIndex, numVertices, true);
  return D3D_OK;
}

}  // namespace gl
}  // namespace platform
