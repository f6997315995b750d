// The procedural render targets of the post effects: the back buffer's
// down-scale, the Gaussian blur, the bright pass and the Poisson depth of
// field. `ProcHdrTargetsStandIn` keeps the calls and answers as told until
// the procedural targets land; it checks its sources as the real ones do.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class DXTextureHandler;
class TextureSlot;

class ProcHdrTargets {
 public:
  virtual ~ProcHdrTargets() = default;
  // Down-scales the back buffer into the slot's texture by 2^power.
  virtual bool downscaleBackBuffer(TextureSlot& target, int32_t power) = 0;
  // Blurs the source slot into `target`; a source without a texture is
  // logged and refused.
  virtual bool renderGaussianBlur(TextureSlot& source, DXTextureHandler* target, float offsetX,
                                  float offsetY, float coefficient, int32_t taps,
                                  int32_t power) = 0;
  virtual bool renderBrightPass(TextureSlot& source, DXTextureHandler* target) = 0;
  // Combines the scene slot and the blurred slot into `target` by the depth
  // kept in the scene's alpha.
  virtual bool renderPoissonDepthOfField(TextureSlot& scene, TextureSlot& blurred,
                                         DXTextureHandler* target) = 0;
};

class ProcHdrTargetsStandIn : public ProcHdrTargets {
 public:
  bool downscaleBackBuffer(TextureSlot& target, int32_t power) override;
  bool renderGaussianBlur(TextureSlot& source, DXTextureHandler* target, float offsetX,
                          float offsetY, float coefficient, int32_t taps, int32_t power) override;
  bool renderBrightPass(TextureSlot& source, DXTextureHandler* target) override;
  bool renderPoissonDepthOfField(TextureSlot& scene, TextureSlot& blurred,
                                 DXTextureHandler* target) override;

  // One line per call, e.g. "blur prochdr3>prochdr2 4,0 5 5 0".
  std::vector<std::string> calls;
  // Operations that answer false: "downscale", "blur", "bright", "poisson".
  std::set<std::string> failing;

 private:
  bool answer(const std::string& operation, const std::string& line);
};
