// A caster's records: their refresh from the lights that touch the caster
// and their fade.
#include "world/shadow_caster.h"

#include <algorithm>

// Keeps a caster's shadow records in step with the lights touching it and fades each record's
// intensity in and out. A full update marks all records unconfirmed, confirms or inserts one per
// light, advances the fades, then erases those still unconfirmed. Records stay sorted by shadowKey
// of their light, which both the search and the insertion rely on.
void ShadowRecord::startFade(float target, float rate) {
  if (intensity == target || rate == 0.0f) {
    intensity = target;
    fadeElapsed = -1.0;
    fadeDuration = 1.0;
    fadeTarget = target;
    return;
  }
  // Starting from the current intensity avoids a jump when a fade reverses midway. A rate of 2
  // gives a duration of 0.5, so a dt of 0.125 covers a quarter of the fade.
  fadeStart = intensity;
  fadeTarget = target;
  fadeDuration = 1.0 / double(rate);
  fadeElapsed = 0.0;
}

// advanceFade past the steady state, the cell already cleared.
void ShadowRecord::changeFade(float rate, double dt) {
  fadeStep(rate, dt);
  // A record whose target is zero is not steady even after its fade ends, because a later step
  // still has to remove it or fade it back in.
  m_steady = (flags & (kShown | kUnconfirmed)) == kShown && fadeTarget != 0.0f && fadeElapsed < 0.0;
}

void ShadowRecord::fadeStep(float rate, double dt) {
  if (!(flags & kShown)) {
    if (flags & kUnconfirmed) return;
    flags |= kShown;
    startFade(1.0f, rate);
  } else if (flags & kUnconfirmed) {
    // Starts the fade-out once; on later steps the target is already zero and the running fade
    // continues.
    if (fadeTarget != 0.0f) startFade(0.0f, rate);
    if (intensity == 0.0f) {
      // Stays unconfirmed and is deleted.
      flags &= ~kShown;
      return;
    }
    // Clearing the mark keeps a record that is still fading out from being erased this step; the
    // next updateMany marks it again.
    flags &= ~kUnconfirmed;
  } else if (fadeTarget == 0.0f) {
    // The light is back during or after a fade-out, so the record turns towards full intensity.
    startFade(1.0f, rate);
  }
  if (fadeElapsed < 0.0) return;
  double c = 0.0;
  if (fadeDuration == 0.0) {
    intensity = 0.0f;
    fadeElapsed = -1.0;
    return;
  }
  fadeElapsed += dt;
  c = fadeElapsed / fadeDuration;
  if (c >= 1.0) {
    fadeElapsed = -1.0;
    fadeDuration = 0.0;
    // Clamping makes the blend land exactly on the target, which the comparison of intensity with
    // zero above depends on.
    c = 1.0;
  }
  intensity = float((1.0 - c) * double(fadeStart) + c * double(fadeTarget));
}

ShadowRecord* ShadowCaster::searchRecord(uint32_t light) {
  const uint32_t key = shadowKey(light);
  auto it = std::lower_bound(records.begin(), records.end(), key,
                             [](const ShadowRecord& r, uint32_t k) { return shadowKey(r.light) < k; });
  return it != records.end() && shadowKey(it->light) == key ? &*it : nullptr;
}

// Does not check for an equal key, so callers search first. The returned reference holds only
// until records is next changed.
ShadowRecord& ShadowCaster::insertRecord(const ShadowRecord& record) {
  const uint32_t key = shadowKey(record.light);
  auto it = std::lower_bound(records.begin(), records.end(), key,
                             [](const ShadowRecord& r, uint32_t k) { return shadowKey(r.light) < k; });
  return *records.insert(it, record);
}

bool ShadowCaster::updateMany(const std::vector<ObjectHandle>& lights, float rate, double dt) {
  for (ShadowRecord& record : records) record.flags |= ShadowRecord::kUnconfirmed;
  for (ObjectHandle light : lights) {
    // A light listed twice finds the record made for its first entry, so it gets no second one.
    if (ShadowRecord* record = findRecord(light.value())) {
      record->flags &= ~ShadowRecord::kUnconfirmed;
      continue;
    }
    ShadowRecord record;
    record.caster = handle.value();
    record.light = light.value();
    insertRecord(record);
  }
  bool unconfirmed = false;
  bool shown = false;
  // Runs after all insertions, since inserting can move the records.
  for (ShadowRecord& record : records) {
    record.advanceFade(rate, dt);
    unconfirmed |= (record.flags & ShadowRecord::kUnconfirmed) != 0;
    shown |= (record.flags & ShadowRecord::kShown) != 0;
  }
  if (unconfirmed) dropUnconfirmed();
  return shown;
}

bool ShadowCaster::addRecords(const std::vector<ObjectHandle>& lights, float rate, double dt) {
  bool shown = false;
  for (ObjectHandle light : lights) {
    // Existing records are neither advanced nor confirmed here, and the result speaks only for the
    // new ones.
    if (findRecord(light.value())) continue;
    ShadowRecord created;
    created.caster = handle.value();
    created.light = light.value();
    ShadowRecord& record = insertRecord(created);
    record.advanceFade(rate, dt);
    shown |= (record.flags & ShadowRecord::kShown) != 0;
  }
  return shown;
}

void ShadowCaster::dropUnconfirmed() {
  records.erase(std::remove_if(records.begin(), records.end(),
                               [](const ShadowRecord& r) {
                                 return (r.flags & ShadowRecord::kUnconfirmed) != 0;
                               }),
                records.end());
}
