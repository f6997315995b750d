// The splash screen and the draw commit of the render core.
#include <string>

#include "core/config_store.h"
#include "core/log.h"
#include "core/path_parts.h"
#include "render/material_state_block.h"
#include "render/render_core.h"
#include "render/render_settings.h"
#include "render/render_state_cache.h"
#include "render/shader_manager.h"
#include "render/still_frame_services.h"
#include "render/texture_manager.h"

bool RenderCore::showSplash() {
  const std::string name =
      g_config ? g_config->readString("game", "splash", "splash_screen.jpg") : "splash_screen.jpg";
  // No image, no splash: the start-up goes on without a word.
  if (!textureManager->importExternalTexture(name, false)) return true;
  PathParts path(name);
  if (!stillFrame) return true;
  if (!stillFrame->allocated() && !stillFrame->allocate()) return false;
  StillFrameItemView* splash = stillFrame->findItem("sys_splash");
  if (!splash) splash = stillFrame->createItem("sys_splash");
  if (!splash) return false;
  splash->setItemOrder(1000000);
  path.stripExtension();
  const std::string source = path.empty() ? std::string() : path.last();
  if (!splash->setItemImage(source.c_str())) {
    logError("Can't setup splash texture %s", source.c_str());
    return true;
  }
  const RenderSettings& settings = renderSettings();
  splash->setItemRect(0.0f, 0.0f, float(settings.sfVirtualWidth), float(settings.sfVirtualHeight));
  if (vertexDeclarations) vertexDeclarations->create();
  return drawStillFrameOnly();
}

void RenderCore::commitDrawState(bool forcePixel) {
  shaderManager->materialState().apply(*stateCache);
  commitPrograms(forcePixel);
  stateCache->flush();
}

void RenderCore::commitPrograms(bool forcePixel) {
  ShaderProgram* pixel = shaderManager->currentPixelProgram();
  ShaderProgram* vertex = shaderManager->currentVertexProgram();
  if (!pixel || (!vertex && !forcePixel)) return;
  // Each makes its device shader when it has none yet and uploads its
  // constants: all of them on the first commit after its selection, then
  // only those that changed.
  if (vertex) vertex->commit();
  pixel->commit();
}

void RenderCore::clearTextureStages(MaterialStateBlock& block) {
  for (uint32_t stage = 0; stage < uint32_t(MaterialStateBlock::kStages); ++stage) {
    block.setTexture(stage, nullptr);
  }
  block.apply(*stateCache);
}
