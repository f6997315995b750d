// The debug switches reader of the configuration pass.
#include "core/debug_switches.h"

#include "app/application.h"
#include "core/config_store.h"
#include "core/log.h"
#include "render/frame_pass_log.h"

namespace {

// Ties a key of the "debug" section to its default and to the bit it sets in the switch word.
struct DebugSwitchKey {
  const char* key;
  bool def;
  uint32_t bit;
};

// Adding a switch needs only a row here, since the reader walks the whole table. With no
// configured values, the nine rows marked true are the ones switched on.
const DebugSwitchKey kSwitches[] = {
    {"input_log", false, DEBUG_INPUT_LOG},
    {"resource_log", false, DEBUG_RESOURCE_LOG},
    {"script_call_log", true, DEBUG_SCRIPT_CALL_LOG},
    {"quest_log", true, DEBUG_QUEST_LOG},
    {"enable_script_msg", true, DEBUG_ENABLE_SCRIPT_MSG},
    {"enable_script_debug_msg", false, DEBUG_ENABLE_SCRIPT_DEBUG_MSG},
    {"enable_script_log_msg", true, DEBUG_ENABLE_SCRIPT_LOG_MSG},
    {"sf_style_log", false, DEBUG_SF_STYLE_LOG},
    {"character_animator_log", false, DEBUG_CHARACTER_ANIMATOR_LOG},
    {"triggers_log", true, DEBUG_TRIGGERS_LOG},
    {"camera_log", true, DEBUG_CAMERA_LOG},
    {"actions_log", true, DEBUG_ACTIONS_LOG},
    {"controller_log", true, DEBUG_CONTROLLER_LOG},
    {"physics_log", false, DEBUG_PHYSICS_LOG},
    {"sound_log", false, DEBUG_SOUND_LOG},
    {"sfmodule_log", true, DEBUG_SFMODULE_LOG},
    {"animation_event", false, DEBUG_ANIMATION_EVENT},
    {"frame_pass_log", false, DEBUG_FRAME_PASS_LOG},
};

}  // namespace

// The word is built from zero on each call, so a switch turned off since the last read reaches
// setDebugSwitches as a clear bit.
void Application::readDebugFlags() {
  uint32_t word = 0;
  for (const DebugSwitchKey& s : kSwitches) {
    if (!config->readBool("debug", s.key, s.def)) continue;
    word |= s.bit;
    logInfo("Enabled flag [%s] %s.", "debug", s.key);
  }
  setDebugSwitches(word);
  // Called for off as well as on, so a later configuration pass can also stop the frame pass log.
  logFramePasses((word & DEBUG_FRAME_PASS_LOG) != 0);
}
