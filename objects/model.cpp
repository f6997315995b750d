// The model object: construction and completion, names, showing and
// presence, texture sets, elements, validation and release, its controller,
// and its animation sequences, lip-sync and the events of its animations'
// timelines. Push and pop, with the lighting, are in model_placement.cpp,
// the attachments in model_attachments.h, the links in model_links.cpp and
// the targets in model_targets.cpp, the phases in model_update.cpp.
#include "objects/model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "core/block_pool.h"
#include "core/log.h"
#include "core/text_format.h"
#include "core/text_helpers.h"
#include "geometry/zelk_model.h"
#include "geometry/zelk_pose.h"
#include "objects/animation_sound_source.h"
#include "objects/model_element.h"
#include "objects/model_resource.h"
#include "objects/model_services.h"
#include "objects/model_settings.h"
#include "objects/model_text.h"
#include "objects/name_prefix.h"
#include "objects/particle.h"
#include "objects/sprite_services.h"
#include "objects/world_effects.h"
#include "script/script_call.h"
#include "script/script_variables.h"

namespace {

float rowLength(const Vector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

using ModelPool = BlockPool<sizeof(Model), 4096>;

}  // namespace

void* Model::operator new(size_t size) { return ModelPool::allocate(size); }

// The destructor is virtual, so deleting a model through a base pointer also ends here, and the
// block goes back to the pool it came from.
void Model::operator delete(void* block, size_t size) { ModelPool::deallocate(block, size); }

// The model starts shown and present but not pushed, with its light set, area and lights marked as
// due. Placement, elements and the first pose are left to createModelObject.
Model::Model(ModelScene* owner, ModelResource& resource, const char* instanceName)
    : GameObject(resource.name()), m_owner(owner), m_resource(&resource) {
  flags = kShown | kInView | kLightSetDue | kAreaDue | kLightsDue | kPresent;
  copyToNameBuffer(m_instanceName, instanceName);
  if (startsWith(m_instanceName, "grid_")) {
    flags |= kGridDebug;
    logInfo("Registered path finding grid debug render object [%s] in scene", m_instanceName);
  }
  lookDistance = modelSettings().interestDistance;
  // The instance starts from the resource's property when the model data is ready; otherwise
  // property keeps its own defaults.
  if (ZelkModelDefault* model = data()) property = model->property;
  m_animation = createModelAnimation(*this);
}

// release guards itself with m_released, so destroying a model that was already released does no
// second teardown.
Model::~Model() { release(); }

ZelkModelDefault* Model::data() { return m_resource->data(); }

ObjectHandle Model::ownerHandle() const {
  if (m_owner) return m_owner->handle();
  ObjectHandle none;
  none.bind(nullptr);
  return none;
}

// Missing model data is logged but does not fail the call: the model is still placed, lit and
// posed, only without elements and attachments. An unnamed model, such as one made for a restore,
// skips the element step too.
bool Model::createModelObject(const Matrix34& placement, uint32_t creationFlags) {
  if (creationFlags & kCreateHidden) flags &= ~kShown;

  // The placement may carry scale: keep unit axis rows and the scale apart.
  Matrix34 unit = placement;
  Vector3 scale(1.0f, 1.0f, 1.0f);
  float* factors[3] = {&scale.x, &scale.y, &scale.z};
  // Each axis row gives one scale factor: a row 1 of (0, 2, 0) has length 2, so scale.y becomes 2
  // and the row becomes (0, 1, 0). A row of length zero is left alone with factor 1, which avoids
  // dividing by zero.
  for (int i = 0; i < 3; ++i) {
    const float length = rowLength(unit.axes.row[i]);
    if (length > 0.0f) {
      *factors[i] = length;
      unit.axes.row[i].x /= length;
      unit.axes.row[i].y /= length;
      unit.axes.row[i].z /= length;
    }
  }
  setScale(scale);
  setWorldTransform(unit);

  if (m_instanceName[0]) {
    if (data()) {
      // Without an owner, rule 1 is used. A rule outside the property's table leaves the light-set
      // name as it was.
      const int32_t rule = m_owner ? m_owner->lightRule() : 1;
      if (rule >= 0 && rule < ModelProperty::kTimesOfDay) {
        copyToNameBuffer(m_currentLightSet, property.lightRules[rule].c_str());
      }
      // The -1 switches off the element count check, as there is no expected count to compare with
      // here.
      buildElements(-1);
      // The attachments get the original placement with its scale still in the rows, not the unit
      // matrix.
      attachments.createParticles(placement);
      attachments.createLights(placement);
    } else {
      logError("Can't create model [%s]: resource not found", resourceName());
    }
  }

  areaIndex = -1;
  // The first call ran before there were elements or attachments. The transform is set again now
  // that they exist, and the element boxes are updated after it.
  setWorldTransform(unit);
  for (auto& element : elements) element->updateBoxes();

  if (inVisibilityRegistry() && m_owner) m_owner->addToVisibility(*this);

  refreshLighting();
  // The set asked for next is the one property already holds, so selectTextureSet would return at
  // once without this flag.
  flags |= kTextureSetDue;
  selectTextureSet(int32_t(property.textureSet));
  // The entries may go only now, after the light-set name and the texture set have been read from
  // property.
  if (creationFlags & kCreateDropRules) property.clearEntries();

  // A pose before the first frame.
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime);
  if (m_animation) {
    m_animation->update(frame, false);
    m_animation->computePose(frame, true, (flags & kMainCharacter) != 0);
  }
  actionPoints.update();

  // areaIndex was reset to -1 above, so a value of 0 or more means that one of the steps since
  // then has assigned an area.
  if (areaIndex >= 0 && m_owner) m_owner->markAreaActive(areaIndex);
  return true;
}

// Null counts as the empty name, and the current name succeeds without a search. Any other name is
// refused if the owner finds a different model under it; a model without an owner has no such
// check.
bool Model::rename(const char* name) {
  if (!name) name = "";
  if (std::strcmp(name, m_instanceName) == 0) return true;
  if (m_owner) {
    Model* other = m_owner->findModel(name);
    if (other && other != this) {
      return logError("Model with name [%s] already exist in this scene", m_instanceName);
    }
  }
  copyToNameBuffer(m_instanceName, name);
  return true;
}

// A positive fade time sets the fade's end on the game clock: at total 10.0, a fade of 0.5 ends at
// 10.5. This happens even if the shown state stays the same. Without a fade time the earlier fade
// values are kept.
void Model::setShown(bool shown, float fadeSeconds) {
  if (fadeSeconds > 0.0f) {
    TimeFrame frame;
    if (g_gameTime) frame.capture(*g_gameTime);
    fadeEnd = frame.game().total + fadeSeconds;
    fadeDuration = fadeSeconds;
  }
  if (shown != ((flags & kShown) != 0)) {
    logInfo("%s object %s", shown ? "Show" : "Hide", m_instanceName);
  }
  flags = shown ? (flags | kShown) : (flags & ~kShown);
  // Called even when the state did not change, so a model whose pushed state disagrees with its
  // flags is brought into line.
  updatePresence();
}

// Makes the pushed state follow the shown and present flags: a live model is pushed, any other is
// popped, and one already in the right state gives true. Otherwise the result is that of the push
// or pop.
bool Model::updatePresence() {
  const bool live = shownAndPresent();
  if (live && !pushed()) {
    const bool ok = push();
    // Area, lights and bounds are marked as due after the push whether or not it succeeded.
    flags |= kAreaDue | kLightsDue | kBoundsChanged;
    return ok;
  }
  if (!live && pushed()) return pop(true);
  return true;
}

void Model::setMainCharacter(bool selected) {
  if (selected) {
    flags |= kMainCharacter;
    logInfo("Select main character [%s]", m_instanceName);
    if (m_controller) m_controller->selectMainCharacter();
    if (walkDistance > 0.0f) {
      // A negative distance means not following, so the main character is kept from following
      // itself.
      walkDistance = -1.0f;
      logScriptError(
          "Disable follow mode for object [%s] before set to main character! "
          "(model.walk_distance = -1;)",
          m_instanceName);
    }
  } else {
    flags &= ~kMainCharacter;
    if (m_controller) m_controller->deselectMainCharacter();
  }
}

// Changes the set on the model and on its elements, then refreshes the lighting. Choosing the
// current set does nothing unless kTextureSetDue is raised.
void Model::selectTextureSet(int32_t set) {
  if (set == int32_t(property.textureSet) && !(flags & kTextureSetDue)) return;
  // Valid sets are 0 to 99; a request for 120 is logged and set 0 is used.
  if (set < 0 || set > 99) {
    logError("Invalid texture set [%i] for model [%s]: Choice default value", set,
             m_instanceName);
    set = 0;
  }
  property.textureSet = uint32_t(set);
  for (auto& element : elements) {
    if (element->textureSet() == set) continue;
    // A pushed, shown element is taken out around the change, so its set is never switched here
    // while it is in place. The others take the new set directly.
    if (element->pushed() && element->shown()) {
      element->pop(false);
      element->setTextureSet(set);
      element->push();
    } else {
      element->setTextureSet(set);
    }
  }
  flags &= ~kTextureSetDue;
  refreshLighting();
}

// Replaces the whole property with the scene's record and marks the rule as due; playInitialRule
// clears that mark.
void Model::applyPoseData(const ModelProperty& record) {
  selectTextureSet(int32_t(record.textureSet));
  // selectTextureSet may have corrected the number. With 150 in the record it settles on 0, and
  // copying the record whole would bring 150 back, so the chosen value is kept and restored after
  // the copy.
  const uint32_t selected = property.textureSet;
  property.clearEntries();
  property = record;
  property.textureSet = selected;
  flags |= kRuleDue;
}

// Rebuilds the element list from the model data. A negative expectedCount accepts any count. Both
// failures return before the old elements are touched, so a refused call leaves the model as it
// was.
bool Model::buildElements(int32_t expectedCount) {
  ZelkModelDefault* model = data();
  if (!model) return false;
  const int32_t count = int32_t(model->elements.size());
  if (expectedCount >= 0 && expectedCount != count) {
    return logError("Elements count in model [%s] is Invalid. Expected %i, but found %i",
                    m_instanceName, expectedCount, count);
  }
  // The old elements are released while they are still in the list, and only then destroyed.
  for (auto& element : elements) element->release();
  elements.clear();
  elements.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    auto element = std::make_unique<ModelElement>(*this, i);
    element->setTextureSet(int32_t(property.textureSet));
    element->updateBoxes();
    elements.push_back(std::move(element));
  }
  return true;
}

bool Model::validate() {
  // The element is validated before ok is looked at, so a failure does not stop the later elements
  // from being checked and logged.
  bool ok = true;
  // Each element checks that its current level of detail is 0..2.
  for (auto& element : elements) ok = element->validate() && ok;
  if (elements.empty()) {
    ok = logError("Fail to validate object: Object must has at least 1 element");
  }
  if (!m_instanceName[0]) ok = logError("Fail to validate object: Object must have a name");
  return ok;
}

// A partial receiver belongs in the registry whatever its other flags; a full shadow receiver or a
// path-grid debug object does not. createModelObject and release both ask this, to pair adding
// with removing.
bool Model::inVisibilityRegistry() const {
  return (flags & kPartialReceiver) || !(flags & (kShadowReceiver | kGridDebug));
}

// Prefetches are hints: they change no state, and a bad address in one does not fault. The walk
// does read each element's list of levels when levels is set.
void Model::prefetchParts(bool levels) const {
  for (const auto& element : elements) {
    const ModelElement* e = element.get();
    __builtin_prefetch(e);
    if (!levels) continue;
    // The element's head is two lines: flags, lights, then its own parts.
    __builtin_prefetch(reinterpret_cast<const char*>(e) + 64);
    for (const ModelElementLod& lod : e->lods) {
      __builtin_prefetch(&lod);
      __builtin_prefetch(&lod.boneMatrices);
    }
  }
  if (m_animation) __builtin_prefetch(m_animation.get());
}

// Takes the model apart in a fixed order: out of its pushed state and the visibility registry
// first, then elements, attachments, controller, morph and animation. It returns true on a
// repeated call as well.
bool Model::release() {
  if (m_released) return true;
  // Set before the teardown starts, so a call that comes back here while it runs returns at once.
  m_released = true;
  prefetchParts(true);
  if (pushed()) {
    logError("Model Destructor: Object [%s] is registered: Unregister before release",
             m_instanceName);
    // A model that is still pushed is popped here, while its elements and animation still exist.
    pop(false);
  }
  if (inVisibilityRegistry() && m_owner) m_owner->removeFromVisibility(*this);
  for (auto& element : elements) element->release();
  attachments.release();
  releaseController();
  releaseMorph();
  // Elements go before the animation that their meshes were bound to.
  elements.clear();
  m_animation.reset();
  property.clearEntries();
  return true;
}

// The movement controller the model's type asks for.
bool Model::createController(int32_t kind) {
  // The old controller goes first, so a kind that yields no controller leaves the model with none
  // and with kHasController clear.
  releaseController();
  m_controller = createModelController(kind, *this);
  if (!m_controller) return false;
  flags |= kHasController;
  return true;
}

void Model::releaseController() {
  if (m_controller) {
    m_controller->release();
    m_controller.reset();
  }
  flags &= ~kHasController;
}

// A model's animation sequences (body and face, plain and idle, the rules
// of its property), its lip-sync player and the events of its animations'
// timelines.
namespace {

// The distinct animation names of a sequence text: the first word of each
// bracketed entry, or the whole text when it has no brackets.
size_t distinctAnimations(const char* text) {
  // The set counts a repeated name once: "[walk ,1.0][run][walk]" gives walk and run, so 2. Each
  // name ends at a comma, a closing bracket or a blank, which leaves the speed out.
  std::set<std::string> names;
  const char* open = std::strchr(text, '[');
  // Text without brackets counts as one animation, and empty text as none.
  if (!open) return *text ? 1 : 0;
  for (; open; open = std::strchr(open + 1, '[')) {
    const char* p = open + 1;
    while (*p == ' ' || *p == '\t') ++p;
    const char* end = p;
    while (*end && *end != ',' && *end != ']' && *end != ' ' && *end != '\t') ++end;
    // An entry with no word, such as "[]", adds nothing.
    if (end > p) names.insert(std::string(p, end));
  }
  return names.size();
}

}  // namespace

// The shared path of the play methods and playRule. Null text is treated as empty, and a failure
// is logged with wording that depends on the channel and on whether the sequence was being
// appended.
bool Model::playOnChannel(const char* text, int32_t channel, int32_t mode, bool idle) {
  if (!text) text = "";
  const bool face = channel == ModelAnimation::kFace;
  if (text[0] == '$') {
    // The NPC randomisation tables that map a model to a group's body and
    // face sequences come with the scene; until then no model maps.
    return logError("Can't map object [%s] model [%s] to group [%s]: Animation play failed",
                    m_instanceName, resourceName(), text + 1);
  }
  if (idle) {
    // Idle play needs at least two different animations. With fewer, the mistake is logged and the
    // text still plays, in the mode the caller passed.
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
  // The controller is told before the sequence is tried, so it hears of a sequence that then fails
  // to play too.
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

// A negative slot, or a slot holding a negative rule, means there is nothing to play and counts as
// success. An index past the end of the slots or the rules is a failure.
bool Model::playRule(int32_t slot) {
  if (slot < 0) return true;
  if (slot >= ModelProperty::kRuleSlots) return false;
  const int32_t rule = property.ruleSlots[slot];
  if (rule < 0) return true;
  if (size_t(rule) >= property.rules.size()) return false;
  bool ok = true;
  int32_t mode = ModelAnimation::kPlay;
  // The first animation replaces what plays and the later ones are appended, so the rule runs as
  // one sequence. A speed of 1.5 for walk is passed as "[walk ,1.500000]". One failure makes the
  // result false but does not stop the rest.
  for (const ModelRuleAnimation& animation : property.rules[size_t(rule)].animations) {
    const std::string text = formatText(300, "[%s ,%f]", animation.name.c_str(), animation.speed);
    ok = playOnChannel(text.c_str(), ModelAnimation::kBody, mode, false) && ok;
    mode = ModelAnimation::kAppend;
  }
  return ok;
}

bool Model::playInitialRule() {
  // The slots are reset before slot 0 is played, so the choice does not depend on what they held
  // earlier.
  property.resetRuleSlots();
  flags &= ~kRuleDue;
  return playRule(0);
}

// Needs a shown, present model and no existing morph; the caller must release the old one first,
// as playVoice does.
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
  // A morph made for a pushed model has to be pushed with it. If that fails the morph is dropped,
  // so a failed call leaves none behind.
  if (pushed() && !m_morph->push()) {
    m_morph.reset();
    return logError("Fail to create morph [%s] for object [%s]", track, m_instanceName);
  }
  return true;
}

// Returns the track's duration, or 0 on failure. A hidden model is refused before the old morph is
// touched; past that check the old voice is gone even if the new one fails.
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
  // Stopped first, because releaseMorph destroys the player.
  m_morph->stop();
  releaseMorph();
}

void Model::releaseMorph() {
  if (!m_morph) return;
  // The counterpart of the push in createMorph: the player is popped only while the model itself
  // is pushed.
  if (pushed()) m_morph->pop();
  m_morph.reset();
}

bool Model::voicePlaying() const { return m_morph && m_morph->playing(); }

// The events of an animation's timeline as a model takes them: particles of
// the model started and paused, sounds at the model, footsteps chosen from
// the script variables, actions for the controller or the scripts, and the
// release of the sounds an animation started.
namespace {

constexpr size_t kEventTextMax = 127;

struct FootstepType {
  const char* name;
  const char* suffix;
};

// The first word is matched against the event's argument, and the second goes into the sound name.
constexpr FootstepType kFootstepTypes[] = {{"left", "l"}, {"right", "r"}, {"turn", "t"}};

// There is no ground-material lookup: every step is on this material.
constexpr const char* kPhysicsMaterial = "default";

// A text cell of the globals; the fallback when the store, the cell or its
// text is missing, or the cell holds no text.
std::string globalText(const std::string& path, const char* fallback) {
  if (!g_scriptVariables) return fallback;
  ScriptVariable* cell = g_scriptVariables->find(VAR_GLOBALS, -1, path.c_str());
  const uint32_t type = ScriptVariables::cellType(cell);
  // A missing store, a cell of another type and an empty text all lead to the same fallback, so
  // callers need no check of their own.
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

// Splits the text into code and argument, drops events by level of detail and visibility, then
// acts on the code. A false result means filtered out or invalid; an event whose target is missing
// can still count as taken.
bool Model::handleAnimationEvent(AnimationSoundSource* animation, const char* source,
                                 const char* text, const TimeFrame& time, bool leaving,
                                 bool force) {
  (void)source, (void)force;
  // "code=argument", split at the first "=" unless the text starts with it.
  char code[kEventTextMax + 1] = {};
  // The text is copied because the split writes into it; anything past 127 characters is cut off.
  std::snprintf(code, sizeof(code), "%s", text ? text : "");
  const char* argument = "";
  // Only the first "=" splits: "sound=door=1" gives code "sound" and argument "door=1". Text that
  // starts with "=" stays whole, with an empty argument.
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
  // The first element's level stands for the whole model. A model without elements is not filtered
  // by level.
  if (!elements.empty() && elements[0]) {
    const int32_t level = elements[0]->currentLod;
    // Leaving events pass the filter, so a particle started at a nearer level is still paused
    // after the model has moved to a farther one.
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
  // Footsteps of a model that is not visible are dropped unless it is the main character.
  if (isFootstep && !(flags & (kVisible | kMainCharacter))) return false;

  const Matrix34 world = m_world;
  const Vector3 position = world.t;

  if (isParticle) {
    const std::string name = attachments.attachmentName(argument);
    GameObject* object = m_owner ? m_owner->findParticle(name.c_str()) : nullptr;
    if (!object) {
      logError("Can't play object [%s] animation event: particle [%s] NOT found.",
               m_instanceName, name.c_str());
      // The event was valid and only its particle is missing, so it counts as taken after the log
      // line.
      return true;
    }
    if (Particle* particle = dynamic_cast<Particle*>(object)) {
      // Entering the point resumes the particle and resets its layers at the given time; leaving
      // pauses it.
      if (leaving) {
        particle->setPaused(true, false);
      } else {
        particle->setPaused(false, false);
        particle->resetLayers(time);
      }
    }
    return true;
  }
  // Particles have returned by now, so only the other four codes are accepted. An unknown code is
  // reported on leaving as well as on entering.
  if (!isAction && !isRelease && !isSound && !isFootstep) {
    return logError("Invalid animation event code [%s] with arg [%s]", code, argument);
  }
  // The remaining codes act on entering only; without this return, a sound or a footstep would be
  // played a second time on leaving.
  if (leaving) return true;

  if (isAction) {
    // The controller has first refusal. Only an action it does not take is queued as a script
    // callback, with the instance name and the argument.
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
    // With an animation, the sound goes through it, the same object that release_sounds asks to
    // stop its sounds. The step driver passes null, so its sounds are played directly in the
    // world.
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
  // The remap cell can replace the material's name; without one it stays "default". The category
  // is looked up by instance name and falls back to "male".
  const std::string material =
      globalText(prefix + "physics-material-remap." + kPhysicsMaterial, "default");
  const std::string category =
      globalText(prefix + "object-category." + m_instanceName, "male");
  char sound[kEventTextMax + 1];
  // With both fallbacks, a "left" step gives "fs_default(male)l_##".
  std::snprintf(sound, sizeof(sound), "fs_%s(%s)%s_##", material.c_str(), category.c_str(),
                type->suffix);
  worldEffects().play3dSound(sound, position, 0);
  // The distance limits only the particle, as the sound has been played by now. A model without an
  // owner gets no particle, and an empty effect name means there is none for this material.
  if (m_owner &&
      m_owner->mainCharacterDistance(position) < settings.maxFootstepsParticlesDistance) {
    const std::string effect = globalText(prefix + "particle." + kPhysicsMaterial, "");
    if (!effect.empty()) worldEffects().play3dParticle(effect.c_str(), world);
  }
  return true;
}
