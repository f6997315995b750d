// The texture manager's set-up of the render targets of the procedural
// table: screenshot, HDR, reflection and shadow targets, by the current
// video profile.
#include "render/proc_hdr.h"
#include "render/proc_mirror.h"
#include "render/proc_screenshot.h"
#include "render/proc_texture_table.h"
#include "render/render_core.h"
#include "render/texture_manager.h"

bool TextureManager::createRenderTargets() {
  // The targets live in the render core's table; each set-up logs its own
  // failures, and the set-up as a whole never fails.
  if (!g_renderCore || g_renderCore->textureManager.get() != this ||
      !g_renderCore->procTextures) {
    return true;
  }
  ProcTextureTable& table = *g_renderCore->procTextures;
  createScreenshotTarget(table);
  createHdrTargets(table);
  createReflectionTarget(table);
  createShadowTargets(table);
  return true;
}
