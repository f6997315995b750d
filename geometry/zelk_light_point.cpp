// The point light: a sphere of light around its position, one texture slot.
#include "core/matrix_fields.h"
#include "core/text_fields.h"
#include "geometry/zelk_light.h"

#include "core/field_io.h"
#include "core/log.h"
#include "core/value_limits.h"
#include "core/xml_writer.h"

// Keeps a point light's pose and radius, derives its sphere from them, and passes them to Direct3D
// 9, clones, a binary record and XML. Two radii are in play: this method scales the stored one at
// minimum light detail, and that reach feeds the volume and the inverse range. The binary record
// and the Direct3D range start from the stored radius instead.
float ZelkLight_POINT::radius() const {
  return lightDetailsMinimum() ? m_radius * ffpLightSettings().touchRadiusMult : m_radius;
}

void ZelkLight_POINT::setPointPlacement(const Matrix34& world, float radius) {
  m_world = world;
  m_radius = radius;
  // m_radius has to be set first because radius() reads it. A stored radius of 10 with a
  // multiplier of 1.5 gives a reach of 15 and an inverse range of 1/15; the reach must not be
  // zero.
  const float reach = this->radius();
  m_inverseRange = 1.0f / reach;
  m_volume.shape = LightVolume::Sphere;
  m_volume.matrix = world;
  m_volume.size = reach;
  m_volume.halfSizes = Vector3(reach, reach, reach);
  m_inverse.setInverse(world);
}

void ZelkLight_POINT::fillD3DLight(platform::D3DLIGHT9& out, const LightPass& pass) const {
  fillD3DLightBase(out, pass);
  out.Type = platform::D3DLIGHT_POINT;
  const FfpLightSettings& s = ffpLightSettings();
  if (flags & kAttenuated) {
    out.Attenuation0 = s.pointAtten0;
    out.Attenuation1 = s.pointAtten1;
    out.Attenuation2 = s.pointAtten2;
    out.Range = m_radius * s.radiusMult;
  } else {
    out.Attenuation0 = 1.0f;
    out.Range = 1e10f;
  }
}

ZelkLight* ZelkLight_POINT::clone() {
  auto* copy = new ZelkLight_POINT();
  copyCommonTo(*copy);
  copy->m_world = m_world;
  copy->m_radius = m_radius;
  copy->m_inverse = m_inverse;
  copy->m_volume = m_volume;
  copy->m_inverseRange = m_inverseRange;
  handOverSlot(m_slot, copy->m_slot);
  return copy;
}

// A disabled slot counts as success, whereas allocate asks for its texture without looking at
// enabled.
bool ZelkLight_POINT::allocateTextures() {
  return !m_slot.enabled || m_slot.allocateForQuality(0, false);
}

void ZelkLight_POINT::releaseTextures() { m_slot.release(0); }

bool ZelkLight_POINT::allocate() {
  if (flags & kAllocated) {
    return logError("Can't allocate light [%s]: Already allocated", name.c_str());
  }
  // On failure kAllocated stays clear, so a later call may try again.
  if (!m_slot.allocateForQuality(0, false)) return false;
  flags |= kAllocated;
  return true;
}

int32_t ZelkLight_POINT::writePayload(DataStream& stream) {
  FieldWriter w(stream);
  w.add(m_slot.write(stream));
  writeMatrix34(w, m_world);
  w.f32(m_radius);
  return w.result();
}

int32_t ZelkLight_POINT::readPayload(DataStream& stream) {
  FieldReader r(stream);
  r.add(m_slot.read(stream));
  Matrix34 world(1.0f);
  float radius = 0.0f;
  readMatrix34(r, world);
  r.f32(radius);
  boundMatrix(world, kLightValueLimit);
  // The record holds the unscaled radius, so the detail multiplier is applied once, on loading,
  // and never accumulates over save and load.
  if (r) setPointPlacement(world, boundedValue(radius, kLightValueLimit));
  return r.result();
}

void ZelkLight_POINT::writeXmlData(XmlNode& light) const {
  XmlNode* data = light.addChild("data");
  data->setAttribute("radius", "%f", double(radius()));
  data->setAttribute("attenuation", "%f", double(m_inverseRange));
  m_world.t.writeXml(*data->addChild("position"));
}
