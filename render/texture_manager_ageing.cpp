// The texture manager's ageing: a few handlers per second of world time,
// releasing textures nobody refers to after the keep time and, with texture
// caching on, referenced textures that were not bound for a while.
#include "core/game_time.h"
#include "render/targa_image_cache.h"
#include "render/texture_manager.h"
#include "render/texture_settings.h"
#include "render/world_clock.h"

namespace {

double worldDelta() { return g_gameTime ? g_gameTime->real1.delta : 0.0; }

}  // namespace

void TextureManager::age() {
  m_imageCache->ageCache();
  ageingAccumulator += worldDelta();
  if (ageingAccumulator < 1.0) return;
  // A long frame gives one pass, not several.
  if (ageingAccumulator > 2.0) {
    ageingAccumulator = 0.0;
  } else {
    ageingAccumulator -= 1.0;
  }
  const int32_t total = m_handlers.count();
  const int32_t visits = total < kAgeingVisits ? total : kAgeingVisits;
  const double now = worldNow();
  const bool caching = textureCaching();
  const double cacheTime = textureSettings().textureRenderCacheTime;
  for (int32_t v = 0; v < visits; ++v) {
    if (++ageingCursor >= total || ageingCursor < 0) ageingCursor = 0;
    if (!allocated) continue;
    DXTextureHandler& h = *m_handlers[ageingCursor];
    if (h.references > 0) {
      h.ageingDeadline = 0.0;
      if (!h.texture || !caching || (h.options & DXTextureHandler::kOptionManualAllocation)) {
        continue;
      }
      if (h.lastUse <= 0.0) h.lastUse = now;
      // The references stay: the next bind makes the texture again.
      if (now - h.lastUse > cacheTime) h.release();
    } else if (h.texture) {
      if (h.ageingDeadline == 0.0) {
        h.ageingDeadline = now + double(keepTime);
      } else if (now > h.ageingDeadline) {
        h.release();
        h.ageingDeadline = 0.0;
      }
    }
  }
}
