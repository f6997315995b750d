// The base of the render targets the render core draws into (depth, HDR,
// shadow, mirror and screenshot targets): the creation of the target
// texture with its halving retries, the render-to-surface object that
// brackets drawing into level 0, and the clear at the start of drawing.
#pragma once

#include <cstdint>

#include "render/proc_tex_map.h"

class TextureSlot;

class ProcRenderTarget : public ProcTexMap {
 public:
  // 1 x 1, one level, pool default; dynamic, depth buffer and renderable;
  // cleared to the render core's background colour.
  ProcRenderTarget();
  // Drops the render-to-surface object, then the handler's texture.
  ~ProcRenderTarget() override;
  ProcRenderTarget(const ProcRenderTarget&) = delete;
  ProcRenderTarget& operator=(const ProcRenderTarget&) = delete;

  bool allocate() override = 0;
  // Drops the drawing surface and the render-to-surface object.
  void releaseSource() override;
  platform::ID3DXRenderToSurface* renderToSurface() const override { return renderSurface; }

  // Creates the target texture at the handler's size, halving it after
  // each refusal. With `out` the texture is handed over instead of kept.
  bool allocateTarget(platform::IDirect3DTexture9** out = nullptr);
  // Starts drawing into level 0 (cleared when `clear`); false when drawing
  // cannot begin (a target out of memory is made again at half size).
  bool beginRender(bool clear);
  // Ends drawing started by `beginRender`.
  bool endRender();

  // The shadow and blur passes of the depth and HDR targets
  // (proc_hdr_passes.cpp). A shadow target of the current profile: A8, one
  // level, sized from the shadow settings.
  void sizeShadowTarget();
  // The separable Gaussian blur of the source into this target with the
  // given pixel program; a negative power divides both offsets by
  // 2^(-power).
  bool renderGaussianBlur(TextureSlot& source, float offsetX, float offsetY, float coefficient,
                          int32_t pixelProgram, int32_t power);
  // Every caster of the current scene's soft-shadow groups into this target.
  bool renderShadowCasters();
  // The top-down area pass over `shadowArea`.
  bool renderShadow();

  // The area of `renderShadow`, written by its caller just before the call:
  // the centre (x0, z0) of a w x d area, and a value handed on to the
  // objects' shadow passes.
  struct ShadowArea {
    float x0 = 0.0f;
    float z0 = 0.0f;
    float width = 1.0f;
    float depth = 1.0f;
    float value = 0.0f;
  };
  ShadowArea shadowArea;
  // The projection of the top-down pass over `area` (with view and world
  // identity): x and z onto the target, the height onto depth.
  static platform::D3DMATRIX topDownProjection(const ShadowArea& area);

  void setDynamic(bool value) { dynamic = value; }
  void setDepthBuffer(bool value) { depthBuffer = value; }
  void setRenderable(bool value) { renderable = value; }
  // Clears to `colour` (ARGB) from now on.
  void setClearColour(uint32_t colour) {
    clearColour = colour;
    ownClearColour = true;
  }

  // Level 0 of the texture while drawing, owned.
  platform::IDirect3DSurface9* drawingSurface = nullptr;
  // Made with the texture; owned.
  platform::ID3DXRenderToSurface* renderSurface = nullptr;
  uint32_t clearColour = 0;
  bool ownClearColour = false;
  bool dynamic = true;
  bool depthBuffer = true;
  bool renderable = true;
  // The colour-write mask the frame had when drawing into the target began,
  // put back when it ends; 0xFFFFFFFF while not drawing.
  uint32_t frameColourWrite = 0xFFFFFFFFu;

 protected:
  void dropDrawingSurface();
  void dropRenderSurface();
};
