// The directional light: a box of light in front of it along its third
// axis, two texture slots and a projection onto the box.
#include "core/matrix_fields.h"
#include "core/text_fields.h"
#include "geometry/zelk_light.h"

#include "core/field_io.h"
#include "core/log.h"
#include "core/value_limits.h"
#include "core/xml_writer.h"

// Places a directional light and carries that placement to Direct3D 9, to clones, to a binary
// record and to XML. Pose, radius and distance are the source values; the inverse matrix, the
// projection and the box volume are derived from them here. Loading goes through this method too,
// so the derived values follow the loaded ones. Radius and distance are divisors and must not be
// zero.
void ZelkLight_DIRECT::setDirectPlacement(const Matrix34& world, float radius, float distance) {
  m_world = world;
  m_radius = radius;
  m_distance = distance;
  m_inverseDistance = 1.0f / distance;
  m_inverse.setInverse(world);
  // Seen from the light, the lit box maps to [0, 1] across and in depth.
  m_projection = Matrix34(0.0f);
  // With radius 10 and distance 40, a light-space x of -10 gives -0.5 + 0.5 = 0 and x of 10 gives
  // 1, while z runs from 0 at the light to 1 at 40.
  m_projection.axes.row[0] = Vector3(1.0f / (2.0f * radius), 0.0f, 0.0f);
  m_projection.axes.row[1] = Vector3(0.0f, 1.0f / (2.0f * radius), 0.0f);
  m_projection.axes.row[2] = Vector3(0.0f, 0.0f, 1.0f / distance);
  m_projection.t = Vector3(0.5f, 0.5f, 0.0f);
  m_volume.shape = LightVolume::Box;
  m_volume.matrix = world;
  Vector3 ahead = world.axes.row[2];
  // The box is centred halfway along the beam: distance 40 puts the centre 20 ahead with a half
  // depth of 20, covering 0 to 40. This relies on a third axis of unit length.
  m_volume.matrix.t.addVector3(ahead.scaleVector3(0.5f * distance));
  m_volume.halfSizes = Vector3(radius, radius, 0.5f * distance);
  m_volume.size = 0.0f;
}

void ZelkLight_DIRECT::fillD3DLight(platform::D3DLIGHT9& out, const LightPass& pass) const {
  fillD3DLightBase(out, pass);
  out.Type = platform::D3DLIGHT_DIRECTIONAL;
  out.Attenuation0 = 1.0f;
  out.Range = (flags & kAttenuated) ? m_distance * ffpLightSettings().radiusMult : 1e10f;
}

// Derived values are copied, not recomputed, so a field added to this light needs a line here as
// well.
ZelkLight* ZelkLight_DIRECT::clone() {
  auto* copy = new ZelkLight_DIRECT();
  copyCommonTo(*copy);
  copy->m_radius = m_radius;
  copy->m_distance = m_distance;
  copy->m_world = m_world;
  copy->m_inverse = m_inverse;
  copy->m_projection = m_projection;
  copy->m_volume = m_volume;
  copy->m_inverseDistance = m_inverseDistance;
  for (int i = 0; i < 2; ++i) handOverSlot(m_slots[i], copy->m_slots[i]);
  return copy;
}

// A disabled slot is skipped and does not count as a failure. Unlike allocate, this leaves
// kAllocated alone.
bool ZelkLight_DIRECT::allocateTextures() {
  bool ok = true;
  for (TextureSlot& slot : m_slots) {
    if (slot.enabled && !slot.allocateForQuality(0, false)) ok = false;
  }
  return ok;
}

void ZelkLight_DIRECT::releaseTextures() {
  for (TextureSlot& slot : m_slots) slot.release(0);
}

bool ZelkLight_DIRECT::allocate() {
  if (flags & kAllocated) {
    return logError("Can't allocate light [%s]: Already allocated", name.c_str());
  }
  // Both slots are tried, also after the first one failed.
  const bool first = m_slots[0].allocateForQuality(0, false);
  const bool second = m_slots[1].allocateForQuality(0, false);
  if (first && second) {
    flags |= kAllocated;
    return true;
  }
  flags &= ~kAllocated;
  return false;
}

// Only source values are stored. The order of slots, radius, distance and matrix must match
// readPayload.
int32_t ZelkLight_DIRECT::writePayload(DataStream& stream) {
  FieldWriter w(stream);
  w.add(m_slots[0].write(stream));
  if (w) w.add(m_slots[1].write(stream));
  w.f32(m_radius).f32(m_distance);
  writeMatrix34(w, m_world);
  return w.result();
}

int32_t ZelkLight_DIRECT::readPayload(DataStream& stream) {
  FieldReader r(stream);
  r.add(m_slots[0].read(stream));
  if (r) r.add(m_slots[1].read(stream));
  float radius = 0.0f;
  float distance = 0.0f;
  Matrix34 world(1.0f);
  r.f32(radius).f32(distance);
  readMatrix34(r, world);
  boundMatrix(world, kLightValueLimit);
  if (r) {
    // The placement changes only after a complete read; a short record leaves the old one
    // standing.
    setDirectPlacement(world, boundedValue(radius, kLightValueLimit),
                       boundedValue(distance, kLightValueLimit));
  }
  return r.result();
}

void ZelkLight_DIRECT::writeXmlData(XmlNode& light) const {
  XmlNode* data = light.addChild("data");
  data->setAttribute("radius", "%f", double(m_radius));
  data->setAttribute("distance", "%f", double(m_distance));
  XmlNode* pose = data->addChild("pose");
  const char* const rows[] = {"x", "y", "z"};
  for (int i = 0; i < 3; ++i) m_world.axes.row[i].writeXml(*pose->addChild(rows[i]));
  m_world.t.writeXml(*pose->addChild("c"));
}
