#include "app/game_core_connections.h"

#include "core/game_time.h"
#include "render/render_core.h"
#include "sound/sound_system.h"
#include "world/game_core_services.h"

namespace {

class LoadingFrameUpdates : public GameCoreFrameService {
 public:
  void updateSound(const TimeFrame& frame) override {
    if (g_sound) g_sound->update(frame, 1);
  }
  // The render core holds the interface system and hands the frame on.
  void updateInterface(const TimeFrame& frame) override {
    if (g_renderCore) g_renderCore->updateStillFrame(frame);
  }
};

LoadingFrameUpdates g_loadingFrame;

}  // namespace

void connectGameCoreServices() { gameCoreServices().frame = &g_loadingFrame; }

void disconnectGameCoreServices() {
  if (gameCoreServices().frame == &g_loadingFrame) gameCoreServices().frame = nullptr;
}
