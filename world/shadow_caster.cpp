// A caster's records: their refresh from the lights that touch the caster
// and their fade.
#include "world/shadow_caster.h"

#include <algorithm>

#include "world/shadow_atlas.h"

void ShadowRecord::takeCell(const ShadowAtlasCell& cell) {
  cellSize = cell.size;
  cellNumber = cell.number;
  cellLeft = cell.left;
  cellTop = cell.top;
  cellWidth = cell.width;
  cellHeight = cell.height;
}

void ShadowRecord::startFade(float target, float rate) {
  if (intensity == target || rate == 0.0f) {
    intensity = target;
    fadeElapsed = -1.0;
    fadeDuration = 1.0;
    fadeTarget = target;
    return;
  }
  fadeStart = intensity;
  fadeTarget = target;
  fadeDuration = 1.0 / double(rate);
  fadeElapsed = 0.0;
}

void ShadowRecord::advanceFade(float rate, double dt) {
  clearCell();
  // The steady state: shown, confirmed, no fade running.
  if ((flags & (kShown | kUnconfirmed)) == kShown && fadeTarget != 0.0f && fadeElapsed < 0.0) {
    return;
  }
  if (!(flags & kShown)) {
    if (flags & kUnconfirmed) return;
    flags |= kShown;
    startFade(1.0f, rate);
  } else if (flags & kUnconfirmed) {
    if (fadeTarget != 0.0f) startFade(0.0f, rate);
    if (intensity == 0.0f) {
      // Stays unconfirmed and is deleted.
      flags &= ~kShown;
      return;
    }
    flags &= ~kUnconfirmed;
  } else if (fadeTarget == 0.0f) {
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
    c = 1.0;
  }
  intensity = float((1.0 - c) * double(fadeStart) + c * double(fadeTarget));
}

ShadowRecord* ShadowCaster::findRecord(uint32_t light) {
  const uint32_t key = shadowKey(light);
  // A caster is touched by a few lights: a scan beats the search.
  if (records.size() <= 8) {
    for (ShadowRecord& record : records) {
      if (shadowKey(record.light) == key) return &record;
    }
    return nullptr;
  }
  auto it = std::lower_bound(records.begin(), records.end(), key,
                             [](const ShadowRecord& r, uint32_t k) { return shadowKey(r.light) < k; });
  return it != records.end() && shadowKey(it->light) == key ? &*it : nullptr;
}

ShadowRecord& ShadowCaster::insertRecord(const ShadowRecord& record) {
  const uint32_t key = shadowKey(record.light);
  auto it = std::lower_bound(records.begin(), records.end(), key,
                             [](const ShadowRecord& r, uint32_t k) { return shadowKey(r.light) < k; });
  return *records.insert(it, record);
}

void ShadowCaster::update(const std::vector<ObjectHandle>* lights, float rate, double dt) {
  for (ShadowRecord& record : records) record.flags |= ShadowRecord::kUnconfirmed;
  if (!lights) {
    records.clear();
    return;
  }
  for (ObjectHandle light : *lights) {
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
  for (ShadowRecord& record : records) {
    record.advanceFade(rate, dt);
    if (record.flags & ShadowRecord::kUnconfirmed) unconfirmed = true;
  }
  if (!unconfirmed) return;
  records.erase(std::remove_if(records.begin(), records.end(),
                               [](const ShadowRecord& r) {
                                 return (r.flags & ShadowRecord::kUnconfirmed) != 0;
                               }),
                records.end());
}
