// The events of an animation's timeline as a model takes them: particles of
// the model started and paused, sounds at the model, footsteps chosen from
// the script variables, actions for the controller or the scripts, and the
// release of the sounds an animation started.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "objects/animation_sound_source.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_settings.h"
#include "objects/particle.h"
#include "objects/world_effects.h"
#include "script/script_call.h"
#include "script/script_variables.h"

namespace {

constexpr size_t kEventTextMax = 127;

struct FootstepType {
  const char* name;
  const char* suffix;
};

constexpr FootstepType kFootstepTypes[] = {{"left", "l"}, {"right", "r"}, {"turn", "t"}};

// There is no ground-material lookup: every step is on this material.
constexpr const char* kPhysicsMaterial = "default";

// A text cell of the globals; the fallback when the store, the cell or its
// text is missing, or the cell holds no text.
std::string globalText(const std::string& path, const char* fallback) {
  if (!g_scriptVariables) return fallback;
  ScriptVariable* cell = g_scriptVariables->find(VAR_GLOBALS, -1, path.c_str());
  const uint32_t type = ScriptVariables::cellType(cell);
  if (type != SV_STRING && type != SV_WSTRING) return fallback;
  std::string text;
  if (!ScriptVariables::cellToString(cell, text) || text.empty()) return fallback;
  return text;
}

// Whether an event at this level of detail is dropped by its pair of
// settings; levels other than 1 and 2 always pass.
bool droppedAtLevel(int32_t level, bool lod1Enabled, bool lod2Enabled) {
  return (level == 1 && !lod1Enabled) || (level == 2 && !lod2Enabled);
}

}  // namespace

bool Model::handleAnimationEvent(AnimationSoundSource* animation, const char* source,
                                 const char* text, const TimeFrame& time, bool leaving,
                                 bool force) {
  (void)source, (void)force;
  // "code=argument", split at the first "=" unless the text starts with it.
  char code[kEventTextMax + 1] = {};
  std::snprintf(code, sizeof(code), "%s", text ? text : "");
  const char* argument = "";
  if (char* split = std::strchr(code, '=')) {
    if (split != code) {
      *split = '\0';
      argument = split + 1;
    }
  }
  const bool isAction = std::strcmp(code, "action") == 0;
  const bool isParticle = std::strcmp(code, "particle") == 0;
  const bool isRelease = std::strcmp(code, "release_sounds") == 0;
  const bool isSound = std::strcmp(code, "sound") == 0;
  const bool isFootstep = std::strcmp(code, "footstep") == 0;

  const ModelSettings& settings = modelSettings();
  if (!elements.empty() && elements[0]) {
    const int32_t level = elements[0]->currentLod;
    if (isParticle && !leaving &&
        droppedAtLevel(level, settings.enableLod1Particles, settings.enableLod2Particles)) {
      return false;
    }
    if (isSound && droppedAtLevel(level, settings.enableLod1Sounds, settings.enableLod2Sounds)) {
      return false;
    }
    if (isFootstep &&
        droppedAtLevel(level, settings.enableLod1Footsteps, settings.enableLod2Footsteps)) {
      return false;
    }
  }
  if (isFootstep && !(flags & (kVisible | kMainCharacter))) return false;

  const Matrix34 world = m_world;
  const Vector3 position = world.t;

  if (isParticle) {
    const std::string name = attachmentName(argument);
    GameObject* object = m_owner ? m_owner->findParticle(name.c_str()) : nullptr;
    if (!object) {
      logError("Can't play object [%s] animation event: particle [%s] NOT found.",
               m_instanceName, name.c_str());
      return true;
    }
    if (Particle* particle = dynamic_cast<Particle*>(object)) {
      if (leaving) {
        particle->setPaused(true, false);
      } else {
        particle->setPaused(false, false);
        particle->resetLayers(time);
      }
    }
    return true;
  }
  if (!isAction && !isRelease && !isSound && !isFootstep) {
    return logError("Invalid animation event code [%s] with arg [%s]", code, argument);
  }
  if (leaving) return true;

  if (isAction) {
    if (m_controller && m_controller->offerAction(argument)) return true;
    ScriptCall call;
    call.initTwoArgs("callback_animation_enter", m_instanceName, argument, 0.0f);
    worldEffects().queueScriptEvent(call, "Animation callback");
    return true;
  }
  if (isRelease) {
    if (animation) animation->stopSounds();
    return true;
  }
  if (isSound) {
    if (animation) {
      animation->playSound(argument, position);
    } else {
      worldEffects().play3dSound(argument, position, 0);
    }
    return true;
  }

  const FootstepType* type = nullptr;
  for (const FootstepType& candidate : kFootstepTypes) {
    if (std::strcmp(candidate.name, argument) == 0) type = &candidate;
  }
  if (!type) return logError("Invalid animation footstep type [%s]", argument);
  const std::string prefix = "sounds.footstep-repository.";
  const std::string material =
      globalText(prefix + "physics-material-remap." + kPhysicsMaterial, "default");
  const std::string category =
      globalText(prefix + "object-category." + m_instanceName, "male");
  char sound[kEventTextMax + 1];
  std::snprintf(sound, sizeof(sound), "fs_%s(%s)%s_##", material.c_str(), category.c_str(),
                type->suffix);
  worldEffects().play3dSound(sound, position, 0);
  if (m_owner &&
      m_owner->mainCharacterDistance(position) < settings.maxFootstepsParticlesDistance) {
    const std::string effect = globalText(prefix + "particle." + kPhysicsMaterial, "");
    if (!effect.empty()) worldEffects().play3dParticle(effect.c_str(), world);
  }
  return true;
}
