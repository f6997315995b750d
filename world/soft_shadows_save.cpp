// The soft shadows' saved form: the casters with their 64-byte records,
// then the receivers. Projections and cells are not kept; the next step and
// frame compute them again.
#include "core/field_io.h"
#include "core/log.h"
#include "world/soft_shadows.h"

namespace {

constexpr int32_t kRecordBytes = 64;
// A caster: its handle and record count.
constexpr int32_t kCasterBytes = 8;

void writeVector(FieldWriter& w, const Vector3& v) { w.f32(v.x).f32(v.y).f32(v.z); }
void readVector(FieldReader& r, Vector3& v) { r.f32(v.x).f32(v.y).f32(v.z); }

}  // namespace

int32_t SoftShadows::save(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(uint32_t(m_casters.size()));
  for (const ShadowCaster& caster : m_casters) {
    w.u32(caster.handle.value()).u32(uint32_t(caster.records.size()));
    for (const ShadowRecord& record : caster.records) {
      writeVector(w, record.direction);
      writeVector(w, record.eye);
      w.u32(record.flags).u32(record.caster).u32(record.light);
      w.f32(record.intensity).f32(record.fadeStart).f32(record.fadeTarget);
      w.f64(record.fadeElapsed).f64(record.fadeDuration);
    }
  }
  w.u32(uint32_t(m_receivers.size()));
  for (ObjectHandle receiver : m_receivers) w.u32(receiver.value());
  return w.result();
}

int32_t SoftShadows::load(DataStream& stream) {
  clear();
  FieldReader r(stream);
  uint32_t casters = 0;
  r.count(casters, kCasterBytes);
  for (uint32_t i = 0; i < casters && r; ++i) {
    uint32_t handle = 0;
    uint32_t records = 0;
    r.u32(handle).count(records, kRecordBytes);
    if (!r) break;
    ShadowCaster caster{ObjectHandle(handle)};
    caster.records.reserve(records);
    for (uint32_t j = 0; j < records && r; ++j) {
      ShadowRecord record;
      double elapsed = 0.0;
      double duration = 0.0;
      readVector(r, record.direction);
      readVector(r, record.eye);
      r.u32(record.flags).u32(record.caster).u32(record.light);
      r.f32(record.intensity).f32(record.fadeStart).f32(record.fadeTarget);
      r.f64(elapsed).f64(duration);
      // A fade that was running completes shortly after the load.
      record.fadeElapsed = 0.0;
      record.fadeDuration = kLoadedFadeDuration;
      if (!r) break;
      if (caster.findRecord(record.light)) {
        r.fail();
        break;
      }
      caster.insertRecord(record);
    }
    if (!r) break;
    // A caster or a light listed twice would break the sorted lists.
    if (findCaster(caster.handle)) {
      r.fail();
      break;
    }
    m_casters.insert(m_casters.begin() + std::ptrdiff_t(casterPlace(handle)), std::move(caster));
  }
  uint32_t receivers = 0;
  r.count(receivers, 4);
  for (uint32_t i = 0; i < receivers && r; ++i) {
    uint32_t handle = 0;
    r.u32(handle);
    if (r) m_receivers.push_back(ObjectHandle(handle));
  }
  if (!r) {
    logError("Scene [%s]: can't load soft shadows: the saved form is damaged",
             m_sceneName.c_str());
    clear();
    return -1;
  }
  return r.result();
}
