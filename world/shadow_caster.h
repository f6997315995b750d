// One soft-shadow caster and its records: a record per shadow light that
// touches the caster, each fading in and out over its fade time and
// holding the atlas cell and projection it is drawn with.
#pragma once

#include <cstdint>
#include <vector>

#include "core/vector3.h"
#include "objects/object_handle.h"
#include "platform/d3d9/d3d9.h"

struct ShadowAtlasCell;

struct ShadowRecord {
  static constexpr uint32_t kShown = 2;
  static constexpr uint32_t kUnconfirmed = 4;

  Vector3 direction;  // unit vector from the light towards the caster
  Vector3 eye;        // position of the shadow view
  platform::D3DMATRIX projection = platform::identityMatrix();  // world to atlas clip
  float depthRange = 0.0f;
  // Fractions of the atlas size.
  float cellLeft = 0.0f;
  float cellTop = 0.0f;
  float cellWidth = 0.0f;
  float cellHeight = 0.0f;
  int32_t cellSize = 0;     // texels; below 1: no cell
  int32_t cellNumber = -1;  // -1: no cell
  uint32_t flags = 0;
  float intensity = 0.0f;
  float fadeStart = 0.0f;
  float fadeTarget = 0.0f;
  double fadeElapsed = -1.0;  // negative while no fade runs
  double fadeDuration = 0.0;
  uint32_t caster = 0;
  uint32_t light = 0;

  bool hasCell() const { return cellSize >= 1 && cellNumber >= 0; }
  void clearCell() {
    cellSize = 0;
    cellNumber = -1;
  }
  void takeCell(const ShadowAtlasCell& cell);
  // One fade step at `rate` per second over `dt` seconds (see the .cpp).
  void advanceFade(float rate, double dt);

 private:
  void startFade(float target, float rate);
};

class ShadowCaster {
 public:
  explicit ShadowCaster(ObjectHandle handle = ObjectHandle()) : handle(handle) {}

  // One step: `lights` are the shadow lights that touch the caster, or null
  // when the caster does not qualify this step (then its records go at
  // once). New lights get a record, the records fade, and those left
  // unconfirmed are deleted.
  void update(const std::vector<ObjectHandle>* lights, float rate, double dt);
  // The record of the light, or null.
  ShadowRecord* findRecord(uint32_t light);
  // Inserts at the light's sorted place (low 24 bits).
  ShadowRecord& insertRecord(const ShadowRecord& record);

  ObjectHandle handle;
  std::vector<ShadowRecord> records;  // sorted by the light's low 24 bits
};

// The low 24 bits of a handle value, which order the soft shadows' lists.
inline uint32_t shadowKey(uint32_t handle) { return handle & 0x00FFFFFFu; }
