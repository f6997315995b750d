// The depth and HDR targets: construction, allocation, sizing, and the
// texture manager's set-up of the HDR and shadow slots of the procedural
// table.
#include "render/proc_hdr.h"

#include "core/log.h"
#include "render/proc_texture_table.h"
#include "render/render_core.h"
#include "render/render_settings.h"
#include "render/target_slot_options.h"
#include "render/texture_manager.h"
#include "render/texture_slot.h"
#include "render/video_system.h"

using namespace platform;

namespace {

// Null while there is no video system; the callers then leave their target's fields as they were.
const D3DPRESENT_PARAMETERS* presentParameters() {
  return g_video ? &g_video->device.presentParameters : nullptr;
}

// The shared tail of the allocations: one level in the default pool, not
// dynamic, a render target.
bool allocateRenderTarget(ProcRenderTarget& target) {
  // Assigned rather than combined, so usage flags set earlier on the target are dropped.
  target.usage = D3DUSAGE_RENDERTARGET;
  target.pool = D3DPOOL_DEFAULT;
  target.dynamic = false;
  target.levels = 1;
  if (target.allocateTarget()) return true;
  return logSystemError("Cant allocate procedure texture [%s]", target.name.c_str());
}

// Halves a side `shift` times: 1280 by 2 gives 320, and 3 by 2 would give 0 and is raised to 1. A
// zero or negative shift returns the side unchanged.
int32_t shifted(int32_t side, int32_t shift) {
  // A shift outside 0..30 comes from a setting; it leaves at least 1 texel.
  if (shift <= 0) return side;
  // Shifting a 32-bit value by 32 or more is undefined, so large settings never reach the shift
  // below.
  if (shift > 30) return 1;
  const int32_t out = side >> shift;
  return out > 0 ? out : 1;
}

}  // namespace

// The 256 x 256 size holds only until `allocate`, which replaces it with the back buffer's.
ProcDepth::ProcDepth(const char* name) {
  this->name = name;
  width = 256;
  height = 256;
  depthBuffer = true;
  setClearColour(0);
}

bool ProcDepth::allocate() {
  // A second allocation would overwrite the pointer to the texture already held.
  if (texture) return logError("Can't twice allocate %s texture", name.c_str());
  const D3DPRESENT_PARAMETERS* present = presentParameters();
  if (!present) return false;
  width = int32_t(present->BackBufferWidth);
  height = int32_t(present->BackBufferHeight);
  format = D3DFMT_A8R8G8B8;
  return allocateRenderTarget(*this);
}

// The size of -1 makes `allocateHdrTarget` refuse the target until one of the sizing methods has
// run; format 0 tells it to take the back buffer's format.
ProcHDR::ProcHDR(const char* name) {
  this->name = name;
  width = -1;
  height = -1;
  depthBuffer = false;
  format = 0;
}

bool allocateHdrTarget(ProcRenderTarget& target) {
  if (target.texture) return logError("Can't twice allocate %s texture", target.name.c_str());
  target.usage = D3DUSAGE_RENDERTARGET;
  if (target.width <= 0 || target.height <= 0) {
    return logError("Setup texture [%s] first. Fail allocate", target.name.c_str());
  }
  // A format chosen by a sizing method is kept; only an unset one is filled in here.
  if (target.format == 0) {
    const D3DPRESENT_PARAMETERS* present = presentParameters();
    if (!present) return false;
    target.format = present->BackBufferFormat;
  }
  return allocateRenderTarget(target);
}

bool ProcHDR::allocate() { return allocateHdrTarget(*this); }

// Without a video system nothing changes, so a target never sized before stays at -1 and its
// allocation is refused. For a 1920 x 1080 back buffer, a shift of 1 gives 960 x 540.
void ProcHDR::sizeFromBackBuffer(int32_t shift) {
  const D3DPRESENT_PARAMETERS* present = presentParameters();
  if (!present) return;
  format = present->BackBufferFormat;
  width = shifted(int32_t(present->BackBufferWidth), shift);
  height = shifted(int32_t(present->BackBufferHeight), shift);
  depthBuffer = false;
  renderable = false;
}

// Reads the size fields of the source's handler, so the source has to be sized before the targets
// that depend on it. A 960 x 540 source with a shift of 1 gives 480 x 270.
void ProcHDR::sizeFromSlot(TextureSlot& slot, int32_t shift) {
  const DXTextureHandler* source = slot.currentHandler();
  if (!source) return;
  width = shifted(source->width, shift);
  height = shifted(source->height, shift);
  format = source->textureFormat();
  depthBuffer = false;
}

void ProcHDR::sizeLikeSlot(TextureSlot& slot) {
  const DXTextureHandler* source = slot.currentHandler();
  if (!source) return;
  width = source->width;
  height = source->height;
  format = source->textureFormat();
  depthBuffer = false;
}

namespace {

// Null for an empty slot and also for one holding another kind of handler; `attachTarget` then
// skips the sizing.
ProcHDR* hdrOf(TextureSlot& slot) { return dynamic_cast<ProcHDR*>(slot.currentHandler()); }

// The registered target of the slot's name, before the slot holds it.
ProcHDR* registeredHdr(TextureSlot& slot) {
  if (!g_renderCore || !g_renderCore->textureManager) return nullptr;
  return dynamic_cast<ProcHDR*>(g_renderCore->textureManager->findHandler(slot.name));
}

// Gives the slot its handler when it holds none. `size` is applied to the
// registered target first: a manager that is already loading creates the
// texture as the slot attaches it, and it must then have its size.
template <typename Size>
bool attachTarget(TextureSlot& slot, const Size& size) {
  // `size` can run twice on the same target, so it must give the same result each time. The
  // callers' sizings qualify because they read the back buffer, another slot or the settings, not
  // the target's own size. A slot that already holds a handler is only given its size fields.
  if (!slot.currentHandler()) {
    if (ProcHDR* target = registeredHdr(slot)) size(*target);
    if (!slot.allocateForQuality(kTargetSlotOptions)) return false;
  }
  if (ProcHDR* target = hdrOf(slot)) size(*target);
  return true;
}

}  // namespace

// Sets up or releases the bloom and depth-of-field targets to match the video profile. Having both
// effects off is a success with all six slots released; false means there is no video system or a
// target failed.
bool createHdrTargets(ProcTextureTable& table) {
  if (!g_video) return false;
  const VideoSettings& profile = g_video->profile();
  const bool bloom = profile.ppBloom == 1 && profile.details != kDetailsMinimum;
  // Depth of field is also ruled out on a low-end device, so there bloom can be on alone.
  const bool depth =
      profile.ppDepth == 1 && profile.details != kDetailsMinimum && !g_video->device.lowEnd;
  const RenderSettings& settings = renderSettings();

  TextureSlot& s1 = table.slot(ProcTextureTable::kHdr1);
  TextureSlot& s2 = table.slot(ProcTextureTable::kHdr2);
  TextureSlot& s3 = table.slot(ProcTextureTable::kHdr3);
  TextureSlot& s4 = table.slot(ProcTextureTable::kHdr4);
  TextureSlot& s5 = table.slot(ProcTextureTable::kHdr5);
  TextureSlot& pd = table.slot(ProcTextureTable::kPoissonDof);

  bool ok = true;
  // `s3` comes first because it is the shared base: the targets of both effects take their size
  // and format from its handler.
  if (depth || bloom) {
    const int32_t power = settings.hdrBackBufferDownscalePower;
    if (!attachTarget(s3, [&](ProcHDR& t) { t.sizeFromBackBuffer(power); })) {
      // The set-up goes on after this failure, so the log can name other failing targets too; `ok`
      // makes the end release them all.
      logSystemError("Fail initialize texture HDR-AA-BB");
      ok = false;
    }
    if (depth) {
      const int32_t shift = settings.hdrDepthDownscalePower;
      const auto blurSize = [&](ProcHDR& t) { t.sizeFromSlot(s3, shift); };
      const auto fullSize = [&](ProcHDR& t) { t.sizeLikeSlot(s3); };
      // `logError` yields false, so each flag is false exactly when its target failed. Separate
      // flags let all three be tried, where one chained condition would stop at the first failure.
      const bool a = attachTarget(s1, blurSize) || logError("Fail initialize texture HDRA");
      const bool b = attachTarget(s2, blurSize) || logError("Fail initialize texture HDRB");
      const bool c = attachTarget(pd, fullSize) || logError("Fail initialize texture HDRDEPTH");
      ok = ok && a && b && c;
    } else {
      // Bloom alone still needs `s3`, so only the three depth-of-field targets are released.
      s1.release(1);
      s2.release(1);
      pd.release(1);
    }
  } else {
    s3.release(1);
    s1.release(1);
    s2.release(1);
    pd.release(1);
  }

  if (!bloom) {
    s5.release(1);
    s4.release(1);
  } else {
    const int32_t shift = settings.hdrBloomDownsamplePower;
    // Sized from `s3`, not from the back buffer, so the two shifts add up: 1920 wide with a power
    // of 1 and a shift of 2 gives 960, then 240.
    const auto bloomSize = [&](ProcHDR& t) { t.sizeFromSlot(s3, shift); };
    const bool e = attachTarget(s5, bloomSize) || logError("Fail initialize texture HDRE");
    const bool d = attachTarget(s4, bloomSize) || logError("Fail initialize texture HDRD");
    ok = ok && e && d;
  }

  if (ok) {
    if ((depth || bloom) && s3.mainHandler) {
      logInfo("Post-processing targets: bloom %s, depth of field %s, ProcHDR3 %ix%i",
              bloom ? "on" : "off", depth ? "on" : "off", int(s3.mainHandler->width),
              int(s3.mainHandler->height));
    }
    return true;
  }
  // One failure gives up both effects, even if the other's targets were created, so no partial set
  // remains.
  for (TextureSlot* slot : {&s3, &s1, &s2, &pd, &s5, &s4}) slot->release(1);
  return false;
}

// With shadows off or minimum details it returns false before touching the slots.
bool createShadowTargets(ProcTextureTable& table) {
  if (!g_video) return false;
  const VideoSettings& profile = g_video->profile();
  if (profile.details == kDetailsMinimum || profile.shadows == 0) return false;
  TextureSlot& a = table.slot(ProcTextureTable::kShadow1);
  TextureSlot& b = table.slot(ProcTextureTable::kShadow2);
  const auto shadowSize = [](ProcHDR& t) { t.sizeShadowTarget(); };
  // Releases both slots whichever one failed, so the first target doesn't outlive a failed second.
  const auto fail = [&](const char* message) {
    logError("%s", message);
    a.release(1);
    b.release(1);
    return false;
  };
  if (!attachTarget(a, shadowSize)) return fail("Fail initialize shadowA");
  // The second target is made only when both settings are 2. With `shadows` 2 and `details` 1 the
  // first alone counts as success.
  if (profile.shadows == 2 && profile.details == 2 && !attachTarget(b, shadowSize)) {
    return fail("Fail initialize shadowB");
  }
  return true;
}
