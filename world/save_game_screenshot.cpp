// The saved game's screenshot: the export target of the procedural
// textures, reached through a texture slot of its name.
#include "core/log.h"
#include "render/proc_screenshot.h"
#include "render/screenshot_settings.h"
#include "render/texture_slot.h"
#include "world/save_game.h"

namespace {

// Slot option: no mip maps.
constexpr uint32_t kScreenShotSlotOptions = 0x200;

}  // namespace

bool SaveGame::buildScreenShot(ImageBuffer& image, bool withInterface) {
  readGameIniKeys();
  if (!screenshotSettings().useScreenshot) return true;
  TextureSlot slot;
  slot.set(0, "procSaveScreenShot", 0, 0, 0);
  if (!slot.allocateForQuality(kScreenShotSlotOptions)) return false;
  auto* target = dynamic_cast<ProcScreenShotExport*>(slot.currentHandler());
  bool ok = false;
  if (target) {
    ok = target->renderForSaveGame(image, withInterface);
  } else {
    logError("Can't save screen shoot to file in memory");
  }
  slot.release(0);
  return ok;
}
