// The context's shadow of the GL state this backend sets: every setter
// compares with what it set last and calls GL only for a change. What GL
// objects carry per object (vertex arrays, sampler and texture parameters,
// program uniforms) is shadowed beside those objects; this holds what the
// context carries. Code that calls GL around the shadow has to `forget` it.
#pragma once

#include <cstdint>
#include <cstring>

namespace platform {
namespace gl {

// A value as GL was last given it; unknown until first set.
template <typename T>
struct Shadowed {
  T value{};
  bool known = false;
  // True (and `v` kept) when `v` is not what GL holds.
  bool change(const T& v) {
    if (known && std::memcmp(&value, &v, sizeof v) == 0) return false;
    std::memcpy(&value, &v, sizeof v);
    known = true;
    return true;
  }
};

class StateShadow {
 public:
  // Capabilities switched by glEnable and glDisable.
  enum Cap : uint8_t {
    kDepthTest,
    kStencilTest,
    kBlend,
    kCullFace,
    kScissorTest,
    kPolygonOffsetFill,
    kPolygonOffsetLine,
    kPolygonOffsetPoint,
    kDepthClamp,
    kClipDistance0,
    kCapCount = kClipDistance0 + 6,
  };
  // The texture units draws sample (two per stage: plain and cube) and the
  // one resources upload through, which no draw samples, so an upload never
  // disturbs a draw's bindings.
  static constexpr uint32_t kDrawUnits = 16;
  static constexpr uint32_t kUploadUnit = kDrawUnits;

  // Makes every value unknown, so the next set of each reaches GL; for
  // code that set GL state around the shadow. Devices apply their whole
  // state at their next draw.
  void forget();
  // Counts forget() calls.
  uint32_t generation() const { return m_generation; }
  // The device whose state GL holds; a device that finds another here (or
  // a new generation) applies its whole state at its next draw.
  const void* owner = nullptr;

  void enable(Cap cap, bool on);
  void viewport(int32_t x, int32_t y, int32_t width, int32_t height);
  void depthRange(float nearZ, float farZ);
  void scissor(int32_t x, int32_t y, int32_t width, int32_t height);
  void depthFunc(uint32_t func);
  void depthMask(bool on);
  void stencilMask(uint32_t mask);
  // `back` selects the back faces' function and operations.
  void stencilFunc(bool back, uint32_t func, int32_t ref, uint32_t mask);
  void stencilOp(bool back, uint32_t fail, uint32_t depthFail, uint32_t pass);
  void blendFunc(uint32_t source, uint32_t destination, uint32_t sourceAlpha,
                 uint32_t destinationAlpha);
  void blendEquation(uint32_t colour, uint32_t alpha);
  // 0xAARRGGBB.
  void blendColor(uint32_t colour);
  // Bits 0 to 3: red, green, blue, alpha.
  void colorMask(uint32_t mask);
  void cullFace(uint32_t face);
  void frontFace(uint32_t mode);
  void polygonMode(uint32_t mode);
  void polygonOffset(float factor, float units);
  void pointSize(float size);
  void clearColor(uint32_t colour);
  void clearDepth(float depth);
  void clearStencil(int32_t stencil);
  // GL_(UN)PACK_ALIGNMENT and GL_(UN)PACK_ROW_LENGTH.
  void pixelStore(uint32_t name, int32_t value);

  // Binds texture `name` (unique `serial`, 0 for none) to `target` of
  // `unit`; GL names are reused once deleted, serials never.
  void bindTexture(uint32_t unit, uint32_t target, uint32_t name, uint32_t serial);
  // Binds for an upload or a parameter change, on the upload unit.
  void bindForUpload(uint32_t target, uint32_t name, uint32_t serial) {
    bindTexture(kUploadUnit, target, name, serial);
  }
  void bindSampler(uint32_t unit, uint32_t sampler);
  void useProgram(uint32_t program);
  // A program deleted (GL keeps the current one until it is replaced).
  void programDeleted(uint32_t program);
  void bindVertexArray(uint32_t array);
  // GL_ARRAY_BUFFER or GL_COPY_WRITE_BUFFER (where buffers are written, so
  // that no vertex array's element binding is touched).
  void bindBuffer(uint32_t target, uint32_t name, uint32_t serial);
  // GL_DRAW_FRAMEBUFFER or GL_READ_FRAMEBUFFER.
  void bindFramebuffer(uint32_t target, uint32_t name);
  // Deletes a framebuffer; a binding of it becomes 0, as GL makes it.
  void deleteFramebuffer(uint32_t name);

 private:
  struct Values {
    Shadowed<bool> caps[kCapCount];
    Shadowed<int32_t[4]> viewport, scissor;
    Shadowed<float[2]> depthRange;
    Shadowed<uint32_t> depthFunc, stencilMask;
    Shadowed<bool> depthMask;
    Shadowed<uint32_t[3]> stencilFunc[2];
    Shadowed<uint32_t[3]> stencilOp[2];
    Shadowed<uint32_t[4]> blendFunc;
    Shadowed<uint32_t[2]> blendEquation;
    Shadowed<uint32_t> blendColor, colorMask, cullFace, frontFace, polygonMode;
    Shadowed<float[2]> polygonOffset;
    Shadowed<float> pointSize;
    Shadowed<uint32_t> clearColor;
    Shadowed<float> clearDepth;
    Shadowed<int32_t> clearStencil;
    // Pack alignment, pack row length, unpack alignment, unpack row length.
    Shadowed<int32_t> pixelStore[4];
    Shadowed<uint32_t> activeUnit;
    // Per unit: the plain and the cube binding (by serial).
    Shadowed<uint32_t> textures[kUploadUnit + 1][3];  // 2D, cube, 3D
    Shadowed<uint32_t> samplers[kDrawUnits];
    Shadowed<uint32_t> program, vertexArray;
    Shadowed<uint32_t> arrayBuffer, copyWriteBuffer;
    Shadowed<uint32_t> drawFramebuffer, readFramebuffer;
  };
  Values m_values;
  uint32_t m_generation = 0;
};

}  // namespace gl
}  // namespace platform
