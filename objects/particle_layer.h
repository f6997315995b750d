// One emitter of a running particle effect (`ParticleLayer`): its cycle,
// emission, motion and ageing of particles, the visibility tests, the
// bounds, the 2D quads it hands to the interface renderer, and its saved
// form. Each particle runs one layer per layer description of its effect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "core/grow_array.h"
#include "core/matrix34.h"
#include "objects/intersection_obbox.h"
#include "objects/particle_point.h"
#include "render/still_frame_draw_record.h"

class DataStream;
class ParticleLayerData;
class ParticleOwner;
class ZelkParticleData;

class ParticleLayer {
 public:
  // Layer flags.
  static constexpr uint32_t kActive = 0x01;      // takes part in updates and draws
  static constexpr uint32_t kInView = 0x02;      // some point passed the view test
  static constexpr uint32_t kAreaTested = 0x04;  // passed the coarse area test
  static constexpr uint32_t kLocalSpace = 0x08;  // particles follow the emitter
  static constexpr uint32_t kInterface = 0x10;   // the owner is an interface particle

  // Motion is sub-stepped at this period; emission at most at 0.01 s.
  static constexpr double kMotionStep = 1.0 / 85.0;
  // Most particles held back by the maximum that the accumulator keeps.
  static constexpr double kAccumulatorLimit = 1000.0;
  // A cycle never runs shorter than this, so its inverse stays finite.
  static constexpr double kMinPeriod = 0.01;

  // Restarts at once with the current clock deltas.
  ParticleLayer(ParticleOwner& owner, int32_t index);
  ~ParticleLayer() = default;
  ParticleLayer(const ParticleLayer&) = delete;
  ParticleLayer& operator=(const ParticleLayer&) = delete;

  // The layer scale becomes objectScale times the description's scale;
  // false when the effect data is not available.
  bool setScale(const Vector3& scale);
  // Particles freed, a new cycle pending; a single sprite gets its point.
  void restart(const TimeFrame& time);
  // A new cycle pending; the living particles stay.
  void reset();
  // The per-frame step; `full` when the particle lies in a visible area.
  // False only for a single sprite without a scene camera.
  bool update(const ZelkParticleData& data, const TimeFrame& time, bool full);
  // One emitter period in background steps.
  void preSimulate(const ZelkParticleData& data);

  // Visibility and drawing.
  bool updateVisibility();
  bool testPoints();
  void updateBounds();
  // Builds quads of the points in view and queues the record; false when
  // there are no points or the texture cannot be loaded.
  bool draw(StillFrameDrawRecord* record, ParticleLayerData& layerData);

  // The description's name, or "invalid" without effect data.
  std::string name() const;
  bool preparePush();
  int32_t save(DataStream& stream) const;
  int32_t load(DataStream& stream);
  void release();
  // The last point takes the slot.
  void removePoint(int32_t index);

  // The steps of an update, open to the particle and the tests.
  // Begins a cycle when none runs; the period either way.
  double beginCycle(const ParticleLayerData& layerData);
  void emitOverTime(const ParticleLayerData& layerData, const TimeFrame& time);
  void emit(const ParticleLayerData& layerData, int32_t count);
  // Makes room for `excess` particles; the number it could not make room for.
  int32_t makeRoom(const ParticleLayerData& layerData, int32_t excess);
  void agePoints(const ParticleLayerData& layerData, const TimeFrame& step, bool full);
  void move(const ParticleLayerData& layerData, const TimeFrame& time, bool full, bool inView);
  // The owner's world transform with its axis rows scaled by the layer scale.
  Matrix34 emitterTransform() const;
  // This layer's description in the data, or null.
  const ParticleLayerData* description(const ZelkParticleData& data) const;

  ParticleOwner& owner() const { return *m_owner; }

  // State, in the order of the layer record.
  uint32_t flags = 0;
  IntersectionOBBox bounds;
  Vector3 largestHalfSizes;
  int32_t emittedCount = 0;
  ParticleEmitterState emitter = {};
  GrowArray<ParticlePoint> points;
  int32_t layerIndex = 0;
  // Built by the draw; keeps its capacity between frames.
  std::vector<ParticleQuad> quads;
  Vector3 layerScale = Vector3(1.0f, 1.0f, 1.0f);
  Vector3 objectScale = Vector3(1.0f, 1.0f, 1.0f);
  double reserved[2] = {0.0, 0.0};

 private:
  void clearCycle();
  void singleSprite(const ParticleLayerData& layerData, bool full, bool& cameraMissing);
  void transformPass(const ParticleLayerData& layerData, bool full, bool coloursFresh);
  void applyKillBox(const ParticleLayerData& layerData);

  ParticleOwner* m_owner;
};
