// The light's part of a saved game: its payload written field by field and
// read back into a light that the loader made unnamed.
#include <cstring>
#include <string>

#include "core/field_io.h"
#include "core/matrix_fields.h"
#include "core/text_fields.h"
#include "geometry/light_set.h"
#include "objects/light.h"

int32_t Light::save(DataStream& stream) {
  FieldWriter w(stream);
  w.u32(m_flags);
  writeCutText(w, 2, m_name, kNameMax);
  writeVector3(w, m_scale);
  writeMatrix34(w, m_world);
  writeMatrix34(w, m_projection);
  w.f32(diffuseMultiplier).f32(specularMultiplier).f32(m_inverseRange);
  if (w) w.add(saveIntersection(stream, m_volume.get()));
  writeCutText(w, 1, m_lightSet ? std::string(m_lightSet->name) : std::string(), kNameMax);
  return w.result();
}

int32_t Light::load(DataStream& stream) {
  FieldReader r(stream);
  std::memset(m_name, 0, sizeof(m_name));
  uint32_t flags = 0;
  std::string name;
  r.u32(flags);
  // A stored name longer than the field keeps its first 127 bytes; the rest
  // is skipped so the fields after it still line up.
  readCutText(r, 2, name, kNameMax);
  readVector3(r, m_scale);
  readMatrix34(r, m_world);
  readMatrix34(r, m_projection);
  r.f32(diffuseMultiplier).f32(specularMultiplier).f32(m_inverseRange);
  if (!r) return r.result();
  std::memcpy(m_name, name.data(), name.size());
  std::unique_ptr<Intersection> volume;
  r.add(loadIntersection(stream, volume));
  if (!r) return r.result();
  m_volume = std::move(volume);
  std::string lightSetName;
  readCutText(r, 1, lightSetName, kNameMax);
  if (!r) return r.result();
  m_flags = flags;
  m_lightSet = requestLightSet(lightSetName.c_str());
  // The loaded light is in no instance list and holds no allocation; the
  // scene's push after the load makes both.
  m_flags &= ~(kPushed | kAllocated);
  return r.result();
}
