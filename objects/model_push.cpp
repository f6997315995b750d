// Pushing a model into the active scene and popping it out: the NPC
// optimisation by video details, the render context, the elements, the
// shadow sets, the animation layers, the controller and the lights.
#include <algorithm>

#include "core/log.h"
#include "geometry/zelk_model.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_resource.h"
#include "objects/name_prefix.h"
#include "render/video_system.h"

namespace {

// Puts a model into its scene and takes it out again. A push first settles whether the model may
// appear, then has the resource register it, and only after that brings in the elements, shadow
// roles, face and body animation, controller and lights. A pop undoes these steps. After the
// opening checks, a failed step turns the result false but does not stop the later ones. Shadow
// roles are worked out by the decide functions and applied by the register functions, which change
// the flag and the scene's list together.
enum NpcRank { kNotNpc = 0, kNpc = 1, kSecondRankNpc = 2 };

// The two ranks cannot be confused by test order: "npc2_guard" has a "2" where "npc_" needs the
// underscore.
NpcRank npcRank(const char* name) {
  if (startsWith(name, "npc_") || startsWith(name, "pb_npc_")) return kNpc;
  if (startsWith(name, "npc2_") || startsWith(name, "pb_npc2_")) return kSecondRankNpc;
  return kNotNpc;
}

// Without a video system the answer is 2, so the rule for details 1 does not hide second-rank
// NPCs.
int currentDetails() { return g_video ? g_video->profile().details : 2; }

}  // namespace

bool Model::push() {
  if (pushed()) return logError("Can't push object [%s] twice", m_instanceName);

  const NpcRank rank = npcRank(m_instanceName);
  if (rank != kNotNpc) {
    const int details = currentDetails();
    if (details == kDetailsMinimum || (details == 1 && rank == kSecondRankNpc)) {
      // Answers true although nothing was registered: the model is not pushed, and a later pop()
      // of it is refused.
      logInfo("NPC optimization: Hide object [%s]", m_instanceName);
      flags &= ~kPresent;
      updatePresence();
      return true;
    }
    if (!shownAndPresent()) {
      logInfo("NPC optimization: Restore object [%s]", m_instanceName);
      // Only the presence bit returns; the next check still refuses a model that is not shown.
      flags |= kPresent;
    }
  }
  if (!shownAndPresent()) {
    return logError("Can't push invisible model: push only at visible phase");
  }

  bool ok = m_resource->pushModel(*this);
  if (areaIndex >= 0 && m_owner) m_owner->markAreaActive(areaIndex);
  // Must precede the element pushes, because it rewrites the receiver bit in each element's flags.
  registerShadowReceiver(decideShadowReceiver());
  for (size_t i = 0; i < elements.size(); ++i) {
    ModelElement& element = *elements[i];
    if (element.shown() && !element.push()) {
      logError("Can't push %i element from model [%s]", int32_t(i), m_instanceName);
      ok = false;
    }
  }
  registerShadowCaster(decideShadowCaster());

  const bool skeleton = m_animation && m_animation->findBone("bip01") >= 0;
  if (skeleton && rank == kNotNpc) flags |= kCharacter;
  if (m_morph && !m_morph->push()) ok = false;
  if (m_animation && !m_animation->prepareLayers()) ok = false;
  if (m_controller && !m_controller->push()) ok = false;
  setLightsShown(true);

  // kPushed tells that the resource took the model; this bit tells that every checked part
  // succeeded.
  flags = ok ? (flags | kLastPushOk) : (flags & ~kLastPushOk);
  if (areaIndex >= 0) flags |= kAreaDue;
  flags |= kLightsDue | kLightSetDue | kBoundsChanged | kInView;
  if (skeleton) flags |= kHasSkeleton;
  if (flags & kRuleDue) playInitialRule();
  // Raised after the initial rule, so it is set whatever that rule did to the flags.
  flags |= kMaterialsDue;
  return ok;
}

// Once popModel succeeds kPushed is clear, so a pop whose later steps failed cannot simply be
// repeated.
bool Model::pop(bool flag) {
  if (!pushed()) return logError("Can't pop object [%s]: push first", m_instanceName);
  flags &= ~kLastPushOk;
  bool ok = m_resource->popModel(*this);
  for (size_t i = 0; i < elements.size(); ++i) {
    if (!elements[i]->pop(flag)) {
      logError(" Can't pop %i element from model [%s]", int32_t(i), m_instanceName);
      ok = false;
    }
  }
  // Also clears the bit that decideShadowCaster trusts, so the next push decides afresh.
  registerShadowCaster(false);
  registerShadowReceiver(false);
  if (m_morph && !m_morph->pop()) ok = false;
  if (m_animation && !m_animation->finishLayers()) ok = false;
  if (m_controller && !m_controller->pop()) ok = false;
  setLightsShown(false);
  flags &= ~(kInView | kVisible | kPlacedUnseen);
  return ok;
}

void Model::setLightsShown(bool shown) {
  if (!m_owner) return;
  for (ObjectHandle handle : lightHandles) {
    if (handle.isNull()) continue;
    if (GameObject* light = handle.get()) m_owner->setLightShown(light, shown);
  }
}

// Clears the old element bits, then sets new ones. With three elements of which only the second
// carries kAllReceiveShadow in its data, all three become receivers.
bool Model::decideShadowReceiver() {
  for (auto& element : elements) element->flags &= ~ModelElement::kReceivesShadows;
  bool any = false;
  if (startsWith(m_instanceName, "shadow_")) {
    for (auto& element : elements) element->flags |= ModelElement::kReceivesShadows;
    return !elements.empty();
  }
  ZelkModelDefault* model = data();
  if (!model) return false;
  // The live and stored lists may differ in length; only indexes present in both are read.
  const size_t count = std::min(elements.size(), model->elements.size());
  bool all = false;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t dataFlags = model->elements[i]->flags;
    if (dataFlags & ModelElementData::kAllReceiveShadow) all = true;
    if (dataFlags & ModelElementData::kReceivesShadow) {
      flags |= kPartialReceiver;
      elements[i]->flags |= ModelElement::kReceivesShadows;
      any = true;
    }
  }
  if (all) {
    for (auto& element : elements) element->flags |= ModelElement::kReceivesShadows;
    any = !elements.empty();
  }
  return any;
}

// The role belongs to the whole model: one bone, flagged element or "castshadow_" name is enough.
bool Model::decideShadowCaster() {
  if (flags & kShadowCaster) return true;
  if (m_animation && (m_animation->findBone("bip01") >= 0 || m_animation->findBone("body") >= 0)) {
    return true;
  }
  ZelkModelDefault* model = data();
  if (!model) return false;
  for (const auto& element : model->elements) {
    if (element->flags & ModelElementData::kCastsShadow) return true;
    if (startsWith(element->name.c_str(), "castshadow_")) return true;
  }
  return false;
}

// Returns when the bit already matches, so repeated calls do not add or remove the handle twice.
// Without an owner only the bit changes.
void Model::registerShadowReceiver(bool receiver) {
  if (receiver == ((flags & kShadowReceiver) != 0)) return;
  flags = receiver ? (flags | kShadowReceiver) : (flags & ~kShadowReceiver);
  if (modelVerboseLog()) {
    logInfo("%s shadows receiver [%s] (%s)", receiver ? "Register" : "Unregister", m_instanceName,
            resourceName());
  }
  if (!m_owner) return;
  if (receiver) {
    m_owner->addShadowReceiver(handle());
  } else {
    m_owner->removeShadowReceiver(handle());
  }
}

void Model::registerShadowCaster(bool caster) {
  if (caster == ((flags & kShadowCaster) != 0)) return;
  flags = caster ? (flags | kShadowCaster) : (flags & ~kShadowCaster);
  if (modelVerboseLog()) {
    logInfo("%s shadows caster [%s] (%s)", caster ? "Register" : "Unregister", m_instanceName,
            resourceName());
  }
  if (!m_owner) return;
  if (caster) {
    m_owner->addShadowCaster(handle());
  } else {
    m_owner->removeShadowCaster(handle());
  }
}
