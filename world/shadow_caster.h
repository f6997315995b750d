// One soft-shadow caster and its records: a record per shadow light that
// touches the caster, each fading in and out over its fade time and
// holding the atlas cell and projection it is drawn with.
#pragma once

#include <cstdint>
#include <vector>

#include "core/vector3.h"
#include "objects/object_handle.h"
#include "platform/d3d9/d3d9.h"
#include "world/shadow_atlas.h"

// The low 24 bits of a handle value, which order the soft shadows' lists.
inline uint32_t shadowKey(uint32_t handle) { return handle & 0x00FFFFFFu; }

// What every step reads and writes (flags, light, cell, fade) fills the
// first cache line; the drawing's values follow.
struct alignas(64) ShadowRecord {
  static constexpr uint32_t kShown = 2;
  static constexpr uint32_t kUnconfirmed = 4;

  uint32_t flags = 0;
  uint32_t light = 0;
  int32_t cellSize = 0;     // texels; below 1: no cell
  int32_t cellNumber = -1;  // -1: no cell
  // Fractions of the atlas size.
  float cellLeft = 0.0f;
  float cellTop = 0.0f;
  float cellWidth = 0.0f;
  float cellHeight = 0.0f;
  float fadeTarget = 0.0f;
  float intensity = 0.0f;
  double fadeElapsed = -1.0;  // negative while no fade runs
  double fadeDuration = 0.0;
  float fadeStart = 0.0f;

 private:
  // Set by the last fade step that left the record shown, confirmed, at or
  // fading towards 1 and with no fade running: while the flags stay so, the
  // next step has nothing to do. A record starts without it, so fields set
  // from outside (a load) are looked at by a full step first.
  bool m_steady = false;

 public:
  uint32_t caster = 0;

  Vector3 direction;  // unit vector from the light towards the caster
  Vector3 eye;        // position of the shadow view
  platform::D3DMATRIX projection = platform::identityMatrix();  // world to atlas clip
  float depthRange = 0.0f;

  bool hasCell() const { return cellSize >= 1 && cellNumber >= 0; }
  void clearCell() {
    cellSize = 0;
    cellNumber = -1;
  }
  void takeCell(const ShadowAtlasCell& cell) {
    cellSize = cell.size;
    cellNumber = cell.number;
    cellLeft = cell.left;
    cellTop = cell.top;
    cellWidth = cell.width;
    cellHeight = cell.height;
  }
  // One fade step at `rate` per second over `dt` seconds (see the .cpp).
  // Inline for the steady state (shown, confirmed, no fade running), which
  // nearly every record is in at nearly every step.
  void advanceFade(float rate, double dt) {
    clearCell();
    if (m_steady && (flags & (kShown | kUnconfirmed)) == kShown) return;
    changeFade(rate, dt);
  }

 private:
  void changeFade(float rate, double dt);
  void fadeStep(float rate, double dt);
  void startFade(float target, float rate);
};

class ShadowCaster {
 public:
  explicit ShadowCaster(ObjectHandle handle = ObjectHandle()) : handle(handle) {}

  // One step: `lights` are the shadow lights that touch the caster, or null
  // when the caster does not qualify this step (then its records go at
  // once). New lights get a record, the records fade, and those left
  // unconfirmed are deleted. True when some record is shown (flag 2)
  // afterwards.
  //
  // Inline and in one pass over the records for a caster touched by a few
  // lights (the soft shadows refresh every caster every step); new lights,
  // deletions and long light lists go out of line.
  [[gnu::always_inline]] bool update(const std::vector<ObjectHandle>* lights, float rate, double dt) {
    if (!lights) {
      records.clear();
      return false;
    }
    if (lights->size() > kScanLimit) return updateMany(*lights, rate, dt);
    const size_t count = records.size();
    size_t matched = 0;
    bool unconfirmed = false;
    bool shown = false;
    // The usual step: the same lights as the last one, listed in the
    // records' order. Each record lit in its own place just takes its fade
    // step; the first that is not ends the run, and it and the rest are
    // matched against the whole list.
    if (lights->size() == count) {
      const ObjectHandle* light = lights->data();
      for (; matched < count; ++matched) {
        ShadowRecord& record = records[matched];
        if (shadowKey(light[matched].value()) != shadowKey(record.light)) break;
        record.flags &= ~ShadowRecord::kUnconfirmed;
        record.advanceFade(rate, dt);
        shown |= (record.flags & ShadowRecord::kShown) != 0;
      }
      if (matched == count) return shown;
    }
    for (size_t k = matched; k < count; ++k) {
      ShadowRecord& record = records[k];
      const uint32_t key = shadowKey(record.light);
      bool lit = false;
      for (const ObjectHandle light : *lights) {
        if (shadowKey(light.value()) == key) {
          lit = true;
          break;
        }
      }
      if (lit) {
        ++matched;
        record.flags &= ~ShadowRecord::kUnconfirmed;
      } else {
        record.flags |= ShadowRecord::kUnconfirmed;
      }
      record.advanceFade(rate, dt);
      unconfirmed |= (record.flags & ShadowRecord::kUnconfirmed) != 0;
      shown |= (record.flags & ShadowRecord::kShown) != 0;
    }
    // Records have distinct keys, so as many lit records as lights means
    // every light has its record.
    if (matched < lights->size()) shown |= addRecords(*lights, rate, dt);
    if (unconfirmed) dropUnconfirmed();
    return shown;
  }
  // The record of the light, or null.
  ShadowRecord* findRecord(uint32_t light) {
    // A caster is touched by a few lights: a scan beats the search.
    if (records.size() > kScanLimit) return searchRecord(light);
    const uint32_t key = shadowKey(light);
    for (ShadowRecord& record : records) {
      if (shadowKey(record.light) == key) return &record;
    }
    return nullptr;
  }
  // Whether some record is shown (flag 2).
  bool anyShown() const {
    for (const ShadowRecord& record : records) {
      if (record.flags & ShadowRecord::kShown) return true;
    }
    return false;
  }
  // Inserts at the light's sorted place (low 24 bits).
  ShadowRecord& insertRecord(const ShadowRecord& record);

  ObjectHandle handle;
  std::vector<ShadowRecord> records;  // sorted by the light's low 24 bits

 private:
  static constexpr size_t kScanLimit = 8;
  ShadowRecord* searchRecord(uint32_t light);
  // `update` for any number of lights: every record unconfirmed, those of
  // the lights confirmed or created, all faded, the unconfirmed deleted.
  bool updateMany(const std::vector<ObjectHandle>& lights, float rate, double dt);
  // Creates the records of the lights that have none, at their sorted
  // places, and advances their fade; true when one is shown.
  bool addRecords(const std::vector<ObjectHandle>& lights, float rate, double dt);
  // Deletes the records still unconfirmed, keeping the others' order.
  void dropUnconfirmed();
};
