// The context's shadow of GL state: each setter calls GL only when the value
// differs from the one it set last.
#include "platform/d3d9_gl/gl_state.h"

#include <epoxy/gl.h>

#include <initializer_list>

namespace platform {
namespace gl {

namespace {

constexpr GLenum kCaps[StateShadow::kCapCount] = {
    GL_DEPTH_TEST,          GL_STENCIL_TEST,        GL_BLEND,
    GL_CULL_FACE,           GL_SCISSOR_TEST,        GL_POLYGON_OFFSET_FILL,
    GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT, GL_DEPTH_CLAMP,
    GL_CLIP_DISTANCE0,
    GL_CLIP_DISTANCE1,      GL_CLIP_DISTANCE2,      GL_CLIP_DISTANCE3,
    GL_CLIP_DISTANCE4,      GL_CLIP_DISTANCE5};

float channel(uint32_t colour, int shift) { return float((colour >> shift) & 0xFF) / 255.0f; }

}  // namespace

void StateShadow::forget() {
  m_values = Values();
  owner = nullptr;
  ++m_generation;
}

void StateShadow::enable(Cap cap, bool on) {
  if (!m_values.caps[cap].change(on)) return;
  if (on) {
    glEnable(kCaps[cap]);
  } else {
    glDisable(kCaps[cap]);
  }
}

void StateShadow::viewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (m_values.viewport.change({x, y, width, height})) glViewport(x, y, width, height);
}

void StateShadow::depthRange(float nearZ, float farZ) {
  if (m_values.depthRange.change({nearZ, farZ})) glDepthRange(nearZ, farZ);
}

void StateShadow::scissor(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (m_values.scissor.change({x, y, width, height})) glScissor(x, y, width, height);
}

void StateShadow::depthFunc(uint32_t func) {
  if (m_values.depthFunc.change(func)) glDepthFunc(func);
}

void StateShadow::depthMask(bool on) {
  if (m_values.depthMask.change(on)) glDepthMask(on ? GL_TRUE : GL_FALSE);
}

void StateShadow::stencilMask(uint32_t mask) {
  if (m_values.stencilMask.change(mask)) glStencilMask(mask);
}

void StateShadow::stencilFunc(bool back, uint32_t func, int32_t ref, uint32_t mask) {
  if (m_values.stencilFunc[back].change({func, uint32_t(ref), mask})) {
    glStencilFuncSeparate(back ? GL_BACK : GL_FRONT, func, ref, mask);
  }
}

void StateShadow::stencilOp(bool back, uint32_t fail, uint32_t depthFail, uint32_t pass) {
  if (m_values.stencilOp[back].change({fail, depthFail, pass})) {
    glStencilOpSeparate(back ? GL_BACK : GL_FRONT, fail, depthFail, pass);
  }
}

void StateShadow::blendFunc(uint32_t source, uint32_t destination, uint32_t sourceAlpha,
                            uint32_t destinationAlpha) {
  if (m_values.blendFunc.change({source, destination, sourceAlpha, destinationAlpha})) {
    glBlendFuncSeparate(source, destination, sourceAlpha, destinationAlpha);
  }
}

void StateShadow::blendEquation(uint32_t colour, uint32_t alpha) {
  if (m_values.blendEquation.change({colour, alpha})) glBlendEquationSeparate(colour, alpha);
}

void StateShadow::blendColor(uint32_t c) {
  if (m_values.blendColor.change(c)) {
    glBlendColor(channel(c, 16), channel(c, 8), channel(c, 0), channel(c, 24));
  }
}

void StateShadow::colorMask(uint32_t mask) {
  if (m_values.colorMask.change(mask & 0xF)) {
    glColorMask((mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
  }
}

void StateShadow::cullFace(uint32_t face) {
  if (m_values.cullFace.change(face)) glCullFace(face);
}

void StateShadow::frontFace(uint32_t mode) {
  if (m_values.frontFace.change(mode)) glFrontFace(mode);
}

void StateShadow::polygonMode(uint32_t mode) {
  if (m_values.polygonMode.change(mode)) glPolygonMode(GL_FRONT_AND_BACK, mode);
}

void StateShadow::polygonOffset(float factor, float units) {
  if (m_values.polygonOffset.change({factor, units})) glPolygonOffset(factor, units);
}

void StateShadow::pointSize(float size) {
  if (m_values.pointSize.change(size)) glPointSize(size);
}

void StateShadow::clearColor(uint32_t c) {
  if (m_values.clearColor.change(c)) {
    glClearColor(channel(c, 16), channel(c, 8), channel(c, 0), channel(c, 24));
  }
}

void StateShadow::clearDepth(float depth) {
  if (m_values.clearDepth.change(depth)) glClearDepth(depth);
}

void StateShadow::clearStencil(int32_t stencil) {
  if (m_values.clearStencil.change(stencil)) glClearStencil(stencil);
}

void StateShadow::pixelStore(uint32_t name, int32_t value) {
  int slot = 0;
  switch (name) {
    case GL_PACK_ALIGNMENT: slot = 0; break;
    case GL_PACK_ROW_LENGTH: slot = 1; break;
    case GL_UNPACK_ALIGNMENT: slot = 2; break;
    case GL_UNPACK_ROW_LENGTH: slot = 3; break;
    default: glPixelStorei(name, value); return;
  }
  if (m_values.pixelStore[slot].change(value)) glPixelStorei(name, value);
}

void StateShadow::bindTexture(uint32_t unit, uint32_t target, uint32_t name, uint32_t serial) {
  if (unit > kUploadUnit) return;
  const int slot = target == GL_TEXTURE_CUBE_MAP ? 1 : target == GL_TEXTURE_3D ? 2 : 0;
  if (!m_values.textures[unit][slot].change(serial)) return;
  if (m_values.activeUnit.change(unit)) glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(target, name);
}

void StateShadow::bindSampler(uint32_t unit, uint32_t sampler) {
  if (unit < kDrawUnits && m_values.samplers[unit].change(sampler)) glBindSampler(unit, sampler);
}

void StateShadow::useProgram(uint32_t program) {
  if (m_values.program.change(program)) glUseProgram(program);
}

void StateShadow::programDeleted(uint32_t program) {
  // The name may come back for another program while GL still holds the
  // deleted one current.
  if (m_values.program.value == program) m_values.program.known = false;
}

void StateShadow::bindVertexArray(uint32_t array) {
  if (m_values.vertexArray.change(array)) glBindVertexArray(array);
}

void StateShadow::bindBuffer(uint32_t target, uint32_t name, uint32_t serial) {
  Shadowed<uint32_t>& slot =
      target == GL_COPY_WRITE_BUFFER ? m_values.copyWriteBuffer : m_values.arrayBuffer;
  if (slot.change(serial)) glBindBuffer(target, name);
}

void StateShadow::bindFramebuffer(uint32_t target, uint32_t name) {
  Shadowed<uint32_t>& slot =
      target == GL_READ_FRAMEBUFFER ? m_values.readFramebuffer : m_values.drawFramebuffer;
  if (slot.change(name)) glBindFramebuffer(target, name);
}

void StateShadow::deleteFramebuffer(uint32_t name) {
  glDeleteFramebuffers(1, &name);
  for (Shadowed<uint32_t>* slot : {&m_values.drawFramebuffer, &m_values.readFramebuffer}) {
    if (slot->value == name) slot->value = 0;
  }
}

}  // namespace gl
}  // namespace platform
