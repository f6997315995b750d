// The post-effect chain of the frame: the back buffer's down-scale, the
// depth-of-field blur and its Poisson combination, the bloom with its bright
// pass, and the two interface layers that show the results over the scene.
#include <string>

#include "core/log.h"
#include "render/dx_texture_handler.h"
#include "render/proc_hdr_targets.h"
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
constexpr int32_t kBlurTaps = 5;

// Shows `texture` over the whole virtual screen in the layer item `name`.
void setupLayer(StillFrameSystem* system, const char* name, const DXTextureHandler& texture,
                int32_t order, uint32_t setFlags, uint32_t clearFlags) {
  if (!system) return;
  StillFrameData& items = system->data();
  StillFrameScriptDataItem* layer = items.findByName(name);
  if (!layer) layer = items.create(name, order);
  if (!layer) return;
  const RenderSettings& settings = renderSettings();
  layer->setColour(0.5f, 0.5f, 0.5f, 1.0f);
  layer->setRect(0.0f, 0.0f, float(settings.sfVirtualWidth), float(settings.sfVirtualHeight));
  items.setSource(*layer, texture.name);
  layer->sourceFlags &= ~StillFrameScriptDataItem::kSourceFlagsCleared;
  layer->setOrder(order);
  layer->flags = (layer->flags | setFlags) & ~clearFlags;
}

}  // namespace

bool RenderCore::renderHdrEffects() {
  RenderSceneService* scene = renderCoreServices().scene;
  if (!scene || !scene->currentCamera()) return true;
  if (!g_video) return false;
  stateCache->setRenderState(D3DRS_COLORWRITEENABLE, 15);

  TextureSlot& s1 = procTextures->slot(ProcTextureTable::kHdr1);
  TextureSlot& s2 = procTextures->slot(ProcTextureTable::kHdr2);
  TextureSlot& s3 = procTextures->slot(ProcTextureTable::kHdr3);
  TextureSlot& s4 = procTextures->slot(ProcTextureTable::kHdr4);
  TextureSlot& s5 = procTextures->slot(ProcTextureTable::kHdr5);
  DXTextureHandler* h1 = s1.currentHandler();
  DXTextureHandler* h2 = s2.mainHandler;
  DXTextureHandler* h3 = s3.mainHandler;
  DXTextureHandler* h4 = s4.mainHandler;
  DXTextureHandler* h5 = s5.mainHandler;
  DXTextureHandler* pd = procTextures->slot(ProcTextureTable::kPoissonDof).mainHandler;

  const VideoSettings& profile = g_video->profile();
  const bool minimum = detailsMinimum();
  const bool bloom = profile.ppBloom == 1 && !minimum;
  const bool dof = profile.ppDepth == 1 && !minimum;
  const RenderSettings& s = renderSettings();
  const bool skipBlur = s.hdrDebugDownscale;

  bool hideBloom = false;
  bool hideDof = false;
  if (!bloom && !dof) {
    hideBloom = hideDof = true;
  } else {
    if (!h3 || !procTargets->downscaleBackBuffer(s3, s.hdrBackBufferDownscalePower)) return false;

    if (dof && h1 && h2 && pd) {
      if (!s.hdrDisableDepthBlur && !skipBlur) {
        const int32_t power = s.hdrDepthDownscalePower;
        if (!procTargets->renderGaussianBlur(s3, h2, s.hdrDepthBlurOffsetX, 0.0f,
                                             s.hdrDepthBlurGaussianCoeff, kBlurTaps, power)) {
          return logError("Can't render blur X in Bloom scene");
        }
        if (!procTargets->renderGaussianBlur(s2, h1, 0.0f, s.hdrDepthBlurOffsetY,
                                             s.hdrDepthBlurGaussianCoeff, kBlurTaps, -power)) {
          return logError("Can't render blur Y in Bloom scene");
        }
      }
      if (!procTargets->renderPoissonDepthOfField(s3, s1, pd)) return false;
      setupLayer(stillFrame.get(), kDepthOfFieldLayer, *pd, -2, StillFrameScriptDataItem::kFlagLayer,
                 StillFrameScriptDataItem::kFlagBlendAdd);
    } else {
      hideDof = true;
    }

    if (bloom && h3 && h5 && h4) {
      const bool blur = !s.hdrDisableBloomBlur && !skipBlur;
      const float coeff = s.hdrBloomBlurGaussianCoeff;
      if (blur) {
        const int32_t power = s.hdrBloomDownsamplePower;
        if (!procTargets->renderGaussianBlur(s3, h5, s.hdrBloomBlurOffsetX, 0.0f, coeff, kBlurTaps,
                                             power)) {
          return logError("Can't render blur X in Bloom scene");
        }
        if (!procTargets->renderGaussianBlur(s5, h4, 0.0f, s.hdrBloomBlurOffsetY, coeff, kBlurTaps,
                                             -power)) {
          return logError("Can't render blur Y in Bloom scene");
        }
      }
      if (!procTargets->renderBrightPass(s4, h5)) return logError("Can't render bright in Bloom scene");
      if (blur) {
        if (!procTargets->renderGaussianBlur(s5, h4, s.hdrBloomBlurOffsetX, 0.0f, coeff, kBlurTaps, 0)) {
          return logError("Can't render blur X in Bloom scene");
        }
        if (!procTargets->renderGaussianBlur(s4, h5, 0.0f, s.hdrBloomBlurOffsetY, coeff, kBlurTaps, 0)) {
          return logError("Can't render blur Y in Bloom scene");
        }
      }
      setupLayer(stillFrame.get(), kBloomLayer, *h5, -1,
                 StillFrameScriptDataItem::kFlagLayer | StillFrameScriptDataItem::kFlagBlendAdd, 0);
    } else {
      hideBloom = true;
    }
  }
  if (hideBloom || hideDof) hidePostEffectLayers(hideBloom, hideDof);
  stateCache->setRenderState(D3DRS_COLORWRITEENABLE, 7);
  return true;
}

void RenderCore::hidePostEffectLayers(bool bloom, bool depthOfField) {
  if (!stillFrame) return;
  StillFrameData& items = stillFrame->data();
  if (bloom && items.findByName(kBloomLayer)) items.deleteByName(kBloomLayer);
  if (depthOfField && items.findByName(kDepthOfFieldLayer)) items.deleteByName(kDepthOfFieldLayer);
}

bool RenderCore::hidePostEffectLayers() {
  hidePostEffectLayers(true, true);
  return true;
}
