// The post-effect chain of the frame: the back buffer's down-scale, the
// depth-of-field blur and its Poisson combination, the bloom with its bright
// pass, and the two interface layers that show the results over the scene.
#include <string>

#include "core/log.h"
#include "render/dx_texture_handler.h"
#include "render/frame_passes.h"
#include "render/proc_hdr.h"
#include "render/proc_texture_table.h"
#include "render/render_core.h"
#include "render/render_scene_services.h"
#include "render/render_settings.h"
#include "render/render_state_cache.h"
#include "render/still_frame_services.h"
#include "render/video_system.h"

using namespace platform;

namespace {

const char kDepthOfFieldLayer[] = "hdr_effect_depth_of_field";
const char kBloomLayer[] = "hdr_effect_bloom";
// The pixel program of the chain's Gaussian blurs.
constexpr int32_t kBlurPixelProgram = 5;

// A handler of the table that the chain draws into; null when it is not a
// target of the HDR kind.
ProcHDR* hdrTarget(DXTextureHandler* handler) { return dynamic_cast<ProcHDR*>(handler); }

// Image-source bits of the effect layers: drawn in the second pass, added to
// the picture; and the atlas bits the layers drop.
constexpr uint32_t kLayerSourceFlags = StillFrameItemView::kSourceSecondPass;
constexpr uint32_t kLayerSourceCleared = 0x4 | 0x8;

// Shows `texture` over the whole virtual screen in the layer item `name`.
void setupLayer(StillFrameService* system, const char* name, const DXTextureHandler& texture,
                int32_t order, uint32_t setFlags, uint32_t clearFlags) {
  if (!system) return;
  // The item is looked up before it is created, so later frames reuse the same layer and only
  // write its settings again.
  StillFrameItemView* layer = system->findItem(name);
  if (!layer) layer = system->createItem(name);
  if (!layer) return;
  const RenderSettings& settings = renderSettings();
  layer->setItemColour(0.5f, 0.5f, 0.5f, 1.0f);
  layer->setItemRect(0.0f, 0.0f, float(settings.sfVirtualWidth), float(settings.sfVirtualHeight));
  layer->setItemImage(texture.name.c_str());
  layer->setItemOrder(order);
  // The two atlas bits go first and other bits the item already has stay: flags of 0xD keep 0x1.
  // The bits of `clearFlags` are taken off last, so a bit passed in both arguments ends up
  // cleared.
  const uint32_t source = layer->itemSourceFlags() & ~kLayerSourceCleared;
  layer->setItemSourceFlags((source | setFlags) & ~clearFlags);
}

}  // namespace

// Runs the chain in a fixed order: copy, depth of field, bloom, then removal of the layers that
// are not wanted. A missing camera counts as success with nothing drawn, while a missing video
// system or a failed pass returns false.
bool RenderCore::renderHdrEffects() {
  RenderSceneService* scene = renderCoreServices().scene;
  if (!scene || !scene->currentCamera()) return true;
  if (!g_video) return false;
  // 15 is red 1, green 2, blue 4 and alpha 8, so the passes below write alpha too. The 7 set at
  // the end leaves alpha writes off for later drawing.
  stateCache->setRenderState(D3DRS_COLORWRITEENABLE, 15);

  TextureSlot& s1 = procTextures->slot(ProcTextureTable::kHdr1);
  TextureSlot& s2 = procTextures->slot(ProcTextureTable::kHdr2);
  TextureSlot& s3 = procTextures->slot(ProcTextureTable::kHdr3);
  TextureSlot& s4 = procTextures->slot(ProcTextureTable::kHdr4);
  TextureSlot& s5 = procTextures->slot(ProcTextureTable::kHdr5);
  // This target comes from the slot's current handler, the others from their slot's main handler.
  // A slot holding another kind of handler gives null, which the branches below test before
  // drawing.
  ProcHDR* h1 = hdrTarget(s1.currentHandler());
  ProcHDR* h2 = hdrTarget(s2.mainHandler);
  ProcHDR* h3 = hdrTarget(s3.mainHandler);
  ProcHDR* h4 = hdrTarget(s4.mainHandler);
  ProcHDR* h5 = hdrTarget(s5.mainHandler);
  ProcHDR* pd = hdrTarget(procTextures->slot(ProcTextureTable::kPoissonDof).mainHandler);

  const VideoSettings& profile = g_video->profile();
  const bool minimum = detailsMinimum();
  // Minimum detail switches off both effects, whatever the profile asks for.
  const bool bloom = profile.ppBloom == 1 && !minimum;
  const bool dof = profile.ppDepth == 1 && !minimum;
  const RenderSettings& s = renderSettings();
  // This debug setting leaves out the blurs of both effects; the copy, the Poisson combination,
  // the bright pass and the layers still run.
  const bool skipBlur = s.hdrDebugDownscale;

  bool hideBloom = false;
  bool hideDof = false;
  if (!bloom && !dof) {
    hideBloom = hideDof = true;
  } else {
    // The back buffer's copy; its power was applied when the target was sized.
    {
      FramePassScope pass(FramePass::kHdrCopy);
      // Both effects read this copy through `s3`, so without it the function fails instead of just
      // hiding a layer.
      if (!h3 || !h3->downsampleBackBuffer()) return false;
    }

    if (dof && h1 && h2 && pd) {
      FramePassScope pass(FramePass::kDepthOfField);
      if (!s.hdrDisableDepthBlur && !skipBlur) {
        const int32_t power = s.hdrDepthDownscalePower;
        // The blur is split into two one-dimensional passes: `s3` is blurred along X into `h2`,
        // then that result along Y into `h1`. The second pass gets the negated power, so a setting
        // of 1 is passed as 1 here and as -1 below.
        if (!h2->renderGaussianBlur(s3, s.hdrDepthBlurOffsetX, 0.0f, s.hdrDepthBlurGaussianCoeff,
                                    kBlurPixelProgram, power)) {
          return logError("Can't render blur X in Bloom scene");
        }
        if (!h1->renderGaussianBlur(s2, 0.0f, s.hdrDepthBlurOffsetY, s.hdrDepthBlurGaussianCoeff,
                                    kBlurPixelProgram, -power)) {
          return logError("Can't render blur Y in Bloom scene");
        }
      }
      // Combines the unblurred copy in `s3` with `s1`, the slot the Y blur draws into, so it has
      // to come after both blur passes.
      if (!pd->renderPoissonDof(s3, s1)) return false;
      // The additive bit is cleared here, unlike for the bloom layer, so this picture is not added
      // to the scene.
      setupLayer(stillFrame.get(), kDepthOfFieldLayer, *pd, -2, kLayerSourceFlags,
                 StillFrameItemView::kSourceAdditive);
    } else {
      // An effect that is off or lacks a target must lose its layer, or the item set up in an
      // earlier frame would go on showing.
      hideDof = true;
    }

    if (bloom && h3 && h5 && h4) {
      FramePassScope pass(FramePass::kBloom);
      const bool blur = !s.hdrDisableBloomBlur && !skipBlur;
      const float coeff = s.hdrBloomBlurGaussianCoeff;
      if (blur) {
        const int32_t power = s.hdrBloomDownsamplePower;
        // The bloom alternates between two targets so that no pass reads the one it draws into:
        // `s3` to `h5`, `h5` to `h4`, the bright pass back to `h5`, then `h4` and `h5` again.
        if (!h5->renderGaussianBlur(s3, s.hdrBloomBlurOffsetX, 0.0f, coeff, kBlurPixelProgram,
                                    power)) {
          return logError("Can't render blur X in Bloom scene");
        }
        if (!h4->renderGaussianBlur(s5, 0.0f, s.hdrBloomBlurOffsetY, coeff, kBlurPixelProgram,
                                    -power)) {
          return logError("Can't render blur Y in Bloom scene");
        }
      }
      // The bright pass runs even with the blur off and then reads `s4` as it stands. Its result
      // is in `h5`, and the two optional passes after it end in `h5` too, so the layer can show
      // `h5` in both cases.
      if (!h5->renderBrightPass(s4)) return logError("Can't render bright in Bloom scene");
      if (blur) {
        // This second blur spreads the bright pass's result. Its power is 0 in both directions,
        // where the first pair used the setting and its negative.
        if (!h4->renderGaussianBlur(s5, s.hdrBloomBlurOffsetX, 0.0f, coeff, kBlurPixelProgram, 0)) {
          return logError("Can't render blur X in Bloom scene");
        }
        if (!h5->renderGaussianBlur(s4, 0.0f, s.hdrBloomBlurOffsetY, coeff, kBlurPixelProgram, 0)) {
          return logError("Can't render blur Y in Bloom scene");
        }
      }
      setupLayer(stillFrame.get(), kBloomLayer, *h5, -1,
                 kLayerSourceFlags | StillFrameItemView::kSourceAdditive, 0);
    } else {
      hideBloom = true;
    }
  }
  if (hideBloom || hideDof) hidePostEffectLayers(hideBloom, hideDof);
  stateCache->setRenderState(D3DRS_COLORWRITEENABLE, 7);
  return true;
}

// Each layer is looked up first, so calling this every frame with an effect switched off is
// harmless once the layer is gone.
void RenderCore::hidePostEffectLayers(bool bloom, bool depthOfField) {
  if (!stillFrame) return;
  if (bloom && stillFrame->findItem(kBloomLayer)) stillFrame->deleteItemByName(kBloomLayer);
  if (depthOfField && stillFrame->findItem(kDepthOfFieldLayer)) {
    stillFrame->deleteItemByName(kDepthOfFieldLayer);
  }
}

bool RenderCore::hidePostEffectLayers() {
  hidePostEffectLayers(true, true);
  return true;
}
