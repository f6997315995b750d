// The stand-in options object's load: the video group and the keys group.
#include "app/game_setup.h"

#include "core/config_store.h"
#include "input/input_system.h"
#include "render/video_settings.h"
#include "render/video_system.h"

bool GameSetup::load(int applyVideo) {
  VideoSettings video;
  video.setDefaults();
  if (g_config) {
    g_config->reloadRequest = 1;
    g_config->commit();
  }
  video.readIni("video");
  // The safe profile keeps its own values: a fall-back that took the
  // player's options would fail the same way.
  if (g_video && g_video->currentProfile != 0) g_video->profile() = video;
  // The keys group acts on the live bindings: the defaults, then whatever
  // the player's section keys holds.
  if (g_input) {
    g_input->buttons().bindDefaults();
    g_input->buttons().readBindings("keys");
  }
  return true;
}
