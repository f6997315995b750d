// Relighting a light: its light set, the options it takes from its record
// once, and its volume, inverse range and projection from the record, the
// placement and the scale.
#include <algorithm>

#include "core/log.h"
#include "geometry/light_set.h"
#include "geometry/light_set_library.h"
#include "objects/intersection_obbox.h"
#include "objects/intersection_sphere.h"
#include "objects/light.h"
#include "objects/light_services.h"
#include "objects/model.h"
#include "render/render_device.h"

namespace {

// A loaded volume of the wrong shape is dropped, so the relight below makes
// the one the kind needs.
void keepVolumeOfType(std::unique_ptr<Intersection>& volume, IntersectionType type) {
  if (volume && volume->type() != type) volume.reset();
  if (!volume) volume = createIntersection(type);
}

// Zero maps to zero, so an empty radius or distance gives no infinity in the range or projection.
float inverseOf(float value) { return value != 0.0f ? 1.0f / value : 0.0f; }

}  // namespace

void Light::computeOptions(const ZelkLight& record) {
  uint32_t bits = kOptionsComputed;
  ZelkLight& slots = const_cast<ZelkLight&>(record);
  if (record.mode == LightMode_hollywood) bits |= kHollywood;
  if (record.flags & ZelkLight::kAttenuated) bits |= kAttenuated;
  if (slots.textureSlot(1).enabled) bits |= kSlot1Enabled;
  if (slots.textureSlot(0).enabled) bits |= kSlot0Enabled;
  if (record.kind() == 0) bits |= kPoint;
  if (record.kind() == 1) bits |= kDirectional;
  if (record.flags & ZelkLight::kShadow) bits |= kShadow;
  if (record.flags & ZelkLight::kFill) bits |= kFill;
  if (record.material == LightMaterial_Exterior || record.material == LightMaterial_Both) {
    bits |= kExterior;
  }
  if (record.material == LightMaterial_Interior || record.material == LightMaterial_Both) {
    bits |= kInterior;
  }
  if (colorToD3DColor(record.colour.x, record.colour.y, record.colour.z) == 0) bits |= kBlack;
  // Clearing kRecordBits first drops stale options, while the switching, push and relight bits
  // outside that mask survive.
  m_flags = (m_flags & ~kRecordBits) | bits;
}

void Light::relight(const ZelkLight& record) {
  m_flags &= ~kRelightDue;
  resolveLightSet(record);
  // The options are taken once. While kOptionsComputed stands, a later change to the record's
  // flags, material or texture slots does not reach m_flags, though the light set is resolved on
  // every relight.
  if (!(m_flags & kOptionsComputed)) computeOptions(record);

  switch (record.kind()) {
    case 0: {
      keepVolumeOfType(m_volume, IntersectionType_SPHERE);
      // A sphere has one radius, so the largest scale is used to cover every axis: radius 5 with
      // scale (1, 2, 3) gives 15, and an inverse range of 1/15.
      const float largest = std::max(m_scale.x, std::max(m_scale.y, m_scale.z));
      const float radius = record.radius() * largest;
      m_volume->setupUniform(m_world, radius);
      m_inverseRange = inverseOf(radius);
      m_projection.setInverse(m_world);
      break;
    }
    case 1: {
      keepVolumeOfType(m_volume, IntersectionType_OBBOX);
      const float r = record.radius();
      const float d = record.distance();
      const float halfDepth = d * m_scale.z * 0.5f;
      const Vector3 halfSizes(r * m_scale.x, r * m_scale.y, halfDepth);
      Matrix34 box = m_world;
      Vector3 ahead = m_world.axes.row[2];
      // The box centre moves half the depth along Z, so the box starts at the light and reaches
      // forward: distance 10 with scale.z 2 gives halfDepth 10 and covers 0 to 20 ahead. The axis
      // is a copy because scaleVector3 changes its vector in place.
      box.t.addVector3(ahead.scaleVector3(halfDepth));
      m_volume->setupHalfSizes(box, halfSizes);
      m_inverseRange = inverseOf(d);
      m_projection = Matrix34(0.0f);
      // Together with the 0.5 offset this maps -r..r to 0..1: with r 4, x = -4 gives -4/8 + 0.5 =
      // 0 and x = 4 gives 1. Depth 0..d maps to 0..1. The placement is not included;
      // setupShaderConstants applies it for each draw.
      m_projection.axes.row[0].x = inverseOf(2.0f * r);
      m_projection.axes.row[1].y = inverseOf(2.0f * r);
      m_projection.axes.row[2].z = inverseOf(d);
      m_projection.t = Vector3(0.5f, 0.5f, 0.0f);
      break;
    }
    default:
      // Other kinds keep whatever volume, inverse range and projection they had.
      break;
  }
}

void Light::resolveLightSet(const ZelkLight& record) {
  std::string name;
  if (!link().target().isNull()) {
    // A light on a model lights with the model's light set; on anything
    // else it has none.
    GameObject* target = link().target().get();
    if (target && target->objectType() == GameObjectType_MODEL) {
      name = static_cast<Model*>(target)->currentLightSet();
    }
  } else {
    // The scene's mode takes precedence over the global one, and the range check below guards the
    // array index.
    const int32_t mode = m_scene ? m_scene->lightSetMode() : currentLightSetMode();
    if (mode >= 0 && mode < ZelkLight::kLightSetModes) name = record.lightSets[mode].name;
  }
  // The old set is dropped first, so an empty name or a failed request leaves none.
  m_lightSet = nullptr;
  if (name.empty()) return;
  m_lightSet = requestLightSet(name.c_str());
  // A missing library is not reported, only a name that the library could not supply.
  if (!m_lightSet && g_lightSets) {
    logError("Invalid lightset [%s] in light [%s]", name.c_str(), m_name);
  }
}
