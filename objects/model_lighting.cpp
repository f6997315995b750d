// How a model chooses and applies its light set, gathers the lights of its
// elements, and leaves the scene's soft-shadow sets.
#include <algorithm>
#include <cctype>
#include <string>

#include "core/log.h"
#include "core/text_helpers.h"
#include "geometry/light_set.h"
#include "geometry/light_set_library.h"
#include "objects/light.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "objects/model_settings.h"
#include "render/material_instance.h"

namespace {

// A light set's colours as the tints of the materials: entry 0 for the
// exterior, entry 1 for the interior material. Each term goes to the tint
// of its name; the specular term is the tint added to the ambient colour.
void lightSetColours(const LightSet& set, ElementColourSet out[2]) {
  const LightSetTerms* terms[2] = {&set.exterior, &set.interior};
  for (int i = 0; i < 2; ++i) {
    const LightSetTerms& t = *terms[i];
    const LightSetColour* order[6] = {&t.ambient, &t.specular, &t.diffuse,
                                      &t.env,     &t.main,     &t.global};
    for (int k = 0; k < 6; ++k) {
      out[i].tints[k][0] = order[k]->r;
      out[i].tints[k][1] = order[k]->g;
      out[i].tints[k][2] = order[k]->b;
    }
  }
}

// The point whose light area lights the model: the pelvis or the body bone
// (lowered by its offset when the bone is marked for it) when the skeleton
// has one, else the model's position.
Vector3 lightProbe(Model& model) {
  for (const char* bone : {"bip01 pelvis", "body"}) {
    const int32_t index = model.findBone(bone);
    if (index < 0) continue;
    Matrix34 world(1.0f);
    if (!model.getBoneWorldTransform(world, index)) continue;
    float offset = 0.0f;
    if (model.animation() && model.animation()->probeOffset(index, offset)) world.t.y -= offset;
    return world.t;
  }
  return model.worldTransform().t;
}

}  // namespace

bool Model::refreshLighting() {
  flags &= ~kLightSetDue;
  const int32_t rule = m_owner ? m_owner->lightRule() : 1;
  std::string candidate;
  if (rule >= 0 && rule < ModelProperty::kTimesOfDay) candidate = property.lightRules[rule];
  for (char& c : candidate) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (GameObject* carrier = link().target().isNull() ? nullptr : link().target().get()) {
    if (carrier->objectType() == GameObjectType_MODEL) {
      candidate = static_cast<Model*>(carrier)->currentLightSet();
    }
  }

  std::string chosen;
  if (!candidate.empty()) {
    // Without a light-set library (tools, tests of the model alone) the
    // name is kept as it is; there is nothing to check it against.
    if (g_lightSets) {
      LightSet* set = g_lightSets->request(candidate.c_str(), true);
      if (!set) {
        return logError("Cannot find lightset with name [%s] for object [%s] (model [%s])",
                        candidate.c_str(), m_instanceName, resourceName());
      }
      chosen = set->name;
    } else {
      chosen = candidate;
    }
  } else {
    const char* area = m_owner
                           ? m_owner->lightAreaSet(lightProbe(*this),
                                                   modelSettings().lightAreaTestSphereRadius, rule)
                           : nullptr;
    if (!area) return logError("Can't setup dynamic lightset for model [%s]", m_instanceName);
    chosen = area;
  }
  if (chosen.empty()) {
    return logSystemError("Try to set model [%s] lightset to %s", m_instanceName, "NULL");
  }
  copyToNameBuffer(m_currentLightSet, chosen.c_str());
  return applyLightset();
}

void Model::setLightSetName(const char* name) {
  copyToNameBuffer(m_currentLightSet, name ? name : "");
}

bool Model::applyLightset() {
  if (!m_currentLightSet[0]) return false;
  // Without a library the chosen name stands; the elements keep the light
  // set they have.
  if (!g_lightSets) return true;
  LightSet* set = g_lightSets->request(m_currentLightSet, true);
  if (!set) return false;
  ElementColourSet colours[2];
  lightSetColours(*set, colours);
  for (auto& element : elements) {
    element->lightSet = set;
    for (ModelElementLod& lod : element->lods) {
      for (auto& part : lod.materials) part->material.applyElementColours(colours, 2);
    }
  }
  // The model's lights take its light set at their next relight.
  for (ObjectHandle handle : lightHandles) {
    if (handle.isNull()) continue;
    if (Light* light = dynamic_cast<Light*>(handle.get())) light->refreshLighting();
  }
  return true;
}

bool Model::collectLights(std::vector<ObjectHandle>& list) {
  if (!shownAndPresent() || !(flags & kInView)) return !list.empty();
  for (auto& element : elements) {
    if (!element->shown()) continue;
    for (ObjectHandle light : element->lightHandles) {
      if (light.isNull()) continue;
      const Light* object = dynamic_cast<const Light*>(light.get());
      if (!object || !object->shownAndActive()) continue;
      if (std::find(list.begin(), list.end(), light) == list.end()) list.push_back(light);
    }
  }
  return !list.empty();
}

void Model::unregisterShadows() {
  registerShadowCaster(false);
  registerShadowReceiver(false);
}
