// A model's animation sequences (body and face, plain and idle, the rules
// of its property) and its lip-sync player.
#include <cstring>
#include <set>
#include <string>

#include "core/log.h"
#include "core/text_format.h"
#include "objects/model.h"

namespace {

// The distinct animation names of a sequence text: the first word of each
// bracketed entry, or the whole text when it has no brackets.
size_t distinctAnimations(const char* text) {
  std::set<std::string> names;
  // The set drops repeats: "[walk ,1.0][walk ,0.5]" counts 1, "[walk][run]" counts 2. Text without
  // brackets is taken as one animation, and empty text as none.
  const char* open = std::strchr(text, '[');
  if (!open) return *text ? 1 : 0;
  for (; open; open = std::strchr(open + 1, '[')) {
    const char* p = open + 1;
    while (*p == ' ' || *p == '\t') ++p;
    const char* end = p;
    while (*end && *end != ',' && *end != ']' && *end != ' ' && *end != '\t') ++end;
    // An entry without a name, such as "[]" or "[ ,1.0]", adds nothing to the count.
    if (end > p) names.insert(std::string(p, end));
  }
  return names.size();
}

}  // namespace

// The shared path of the body, face, idle and rule calls. True means the animation component took
// the sequence; each failure is logged here, so callers only pass the result on.
bool Model::playOnChannel(const char* text, int32_t channel, int32_t mode, bool idle) {
  if (!text) text = "";
  const bool face = channel == ModelAnimation::kFace;
  // A leading '$' marks a group name. It is refused before the controller is told, so nothing that
  // plays is disturbed.
  if (text[0] == '$') {
    // The NPC randomisation tables that map a model to a group's body and
    // face sequences come with the scene; until then no model maps.
    return logError("Can't map object [%s] model [%s] to group [%s]: Animation play failed",
                    m_instanceName, resourceName(), text + 1);
  }
  if (idle) {
    // The error does not end the call: the sequence goes on in the mode passed in, so
    // "[wait][wait]" is reported and then played as a plain sequence.
    if (distinctAnimations(text) < 2) {
      logError(face ? "Face idle must be at least 2 different animations or more. Don't use idle "
                      "in case of single animation. (object [%s], model [%s]), animation {%s}"
                    : "Animation idle must be at least 2 different animations or more. Don't use "
                      "idle in case of single animation. (object [%s], model [%s]), animation {%s}",
               m_instanceName, resourceName(), text);
    } else {
      mode = ModelAnimation::kIdle;
    }
  }
  // The controller hears of the sequence before the component tries it, hence also of one that
  // then fails to play.
  if (m_controller) m_controller->sequenceStarts();
  if (m_animation && m_animation->playSequence(text, channel, mode)) return true;
  if (mode == ModelAnimation::kAppend) {
    return logError(face ? "Fail to append face animation sequence for object [%s]"
                         : "Fail to append animation sequence for object [%s]",
                    m_instanceName);
  }
  return logError(face ? "Fail to play face animation sequence for object [%s]"
                       : "Fail to play animation sequence for object [%s]",
                  m_instanceName);
}

bool Model::playSequence(const char* text) {
  return playOnChannel(text, ModelAnimation::kBody, ModelAnimation::kPlay, false);
}

bool Model::playFaceSequence(const char* text) {
  return playOnChannel(text, ModelAnimation::kFace, ModelAnimation::kPlay, false);
}

bool Model::playIdleSequence(const char* text) {
  return playOnChannel(text, ModelAnimation::kBody, ModelAnimation::kPlay, true);
}

bool Model::playFaceIdleSequence(const char* text) {
  return playOnChannel(text, ModelAnimation::kFace, ModelAnimation::kPlay, true);
}

// A negative slot, or a slot that holds a negative rule, means nothing to play and succeeds. A
// slot or rule index past its end fails without a log entry.
bool Model::playRule(int32_t slot) {
  if (slot < 0) return true;
  if (slot >= ModelProperty::kRuleSlots) return false;
  const int32_t rule = property.ruleSlots[slot];
  if (rule < 0) return true;
  if (size_t(rule) >= property.rules.size()) return false;
  bool ok = true;
  int32_t mode = ModelAnimation::kPlay;
  for (const ModelRuleAnimation& animation : property.rules[size_t(rule)].animations) {
    const std::string text = formatText(300, "[%s ,%f]", animation.name.c_str(), animation.speed);
    // The call stands left of && so that it runs even after an earlier failure. With three
    // animations the modes are play, append, append; one failure makes the whole answer false.
    ok = playOnChannel(text.c_str(), ModelAnimation::kBody, mode, false) && ok;
    mode = ModelAnimation::kAppend;
  }
  return ok;
}

bool Model::playInitialRule() {
  property.resetRuleSlots();
  // Cleared before playing, so the flag does not depend on whether the rule could be played.
  flags &= ~kRuleDue;
  return playRule(0);
}

// A model holds one player at a time, and an existing one is refused, not replaced: call
// releaseMorph first, as playVoice does.
bool Model::createMorph(const char* track) {
  if (!track) track = "";
  if (!shownAndPresent()) {
    return logError("Can't create morph for invisible object [%s]", m_instanceName);
  }
  if (m_morph) {
    return logError("Can't create model [%s] morph [%s]: First release old morph [%s]",
                    m_instanceName, track, m_morph->getName());
  }
  m_morph = createMorphPlayer(track, *this);
  if (!m_morph) return logError("Fail to create morph [%s] for object [%s]", track, m_instanceName);
  // On a pushed model the player must be pushed as well. One that fails is dropped at once, so
  // releaseMorph never pops a player whose push failed here.
  if (pushed() && !m_morph->push()) {
    m_morph.reset();
    return logError("Fail to create morph [%s] for object [%s]", track, m_instanceName);
  }
  return true;
}

// Returns the track's duration, or 0 on failure. The visibility test comes before the release, so
// a call refused for an invisible model leaves the current voice in place.
float Model::playVoice(const char* track) {
  if (!track) track = "";
  if (!shownAndPresent()) {
    logError("Can't play voice [%s] invisible object [%s]", track, m_instanceName);
    return 0.0f;
  }
  releaseMorph();
  if (!createMorph(track)) return 0.0f;
  if (!m_morph->play()) {
    releaseMorph();
    logError("Can't play morph [%s] for model [%s]", track, m_instanceName);
    return 0.0f;
  }
  return m_morph->duration();
}

void Model::stopVoice() {
  if (!m_morph) return;
  m_morph->stop();
  releaseMorph();
}

// The counterpart of the push in createMorph: the player is popped while it still exists, then
// destroyed. Without a player it does nothing, so it can be called repeatedly.
void Model::releaseMorph() {
  if (!m_morph) return;
  if (pushed()) m_morph->pop();
  m_morph.reset();
}

bool Model::voicePlaying() const { return m_morph && m_morph->playing(); }
