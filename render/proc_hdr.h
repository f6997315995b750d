// The depth and HDR render targets: `ProcDepth` ("procdepth") and the
// `ProcHDR` targets of the post effects and the soft shadows ("prochdr1" to
// "prochdr5", "procpoissondof", "procshadow1", "procshadow2"), their sizing
// from the back buffer, from each other and from the shadow settings, and
// the texture manager's set-up of them (proc_hdr.cpp). The drawing
// operations of the post-effect chain and of the shadows are in
// proc_hdr_passes.cpp, their filter constants in proc_hdr_filters.cpp.
#pragma once

#include <cstdint>

#include "render/proc_render_target.h"

class ProcTextureTable;
class TextureSlot;

class ProcDepth : public ProcRenderTarget {
 public:
  static constexpr const char* kName = "procdepth";

  // 256 x 256 with a depth buffer, cleared to 0.
  explicit ProcDepth(const char* name = kName);
  // A one-level A8R8G8B8 target of the back buffer's size.
  bool allocate() override;
};

class ProcHDR : public ProcRenderTarget {
 public:
  // Not sized (-1 x -1), no depth buffer, the back buffer's format.
  explicit ProcHDR(const char* name);
  // A one-level target of the size the sizing gave it.
  bool allocate() override;

  // The back buffer's size and format shifted right by `shift`; filled by
  // copying, so neither drawn into nor given a depth buffer.
  void sizeFromBackBuffer(int32_t shift);
  // The size of the slot's current handler, shifted right when `shift` is
  // above 0, and its format; nothing when the slot holds no handler.
  void sizeFromSlot(TextureSlot& slot, int32_t shift);
  // Size and format of the slot's current handler.
  void sizeLikeSlot(TextureSlot& slot);

  // The back buffer, fitted to the camera's aspect, copied into this
  // target without filtering.
  bool downsampleBackBuffer();
  // Pixel program 8 on the source, with the current sky's bloom values.
  bool renderBrightPass(TextureSlot& source);
  // Pixel program 10 (11 with HDR_debug_poisson) over the full source and
  // the blurred one.
  bool renderPoissonDof(TextureSlot& fullSource, TextureSlot& blurSource);
};

// The allocation of `ProcHDR`, also used by the mirror target: a render
// target of the size already set (refused while not sized), of the back
// buffer's format when the target's format is 0.
bool allocateHdrTarget(ProcRenderTarget& target);

// The texture manager's set-up of the HDR targets and of the shadow targets
// in the procedural table, by the current video profile.
bool createHdrTargets(ProcTextureTable& table);
bool createShadowTargets(ProcTextureTable& table);

// One element of a filter constant array.
struct FilterTap {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

constexpr int kGaussianFilterTaps = 13;
constexpr int kGaussianFilterSmallTaps = 5;
constexpr int kPoissonDofTaps = 7;

// The Gaussian kernel of `taps` (odd) taps over a source of `width` x
// `height` texels: offsets in texture units, weights normalised to a sum of
// 1. False, with nothing written, for a deviation not above 0, an even or
// non-positive tap count, or a source without size.
bool gaussianKernel(int taps, float width, float height, float offsetX, float offsetY,
                    float deviation, FilterTap* out);
// The first seven taps of the 12-point Poisson disc scaled by the Poisson
// texel offsets over `width` x `height`; false (nothing written) for a
// source without size.
bool poissonDofTaps(float width, float height, float texelX, float texelY,
                    FilterTap out[kPoissonDofTaps]);
