// The layer's life: construction, restart and reset, scale, the per-frame
// update with the single-sprite step, the pre-simulation and the saved form.
#include "objects/particle_layer.h"

#include <algorithm>
#include <cmath>

#include "core/field_io.h"
#include "core/log.h"
#include "core/record_refusal.h"
#include "objects/model_services.h"
#include "objects/particle_layer_steps.h"
#include "objects/particle_owner.h"
#include "objects/particle_settings.h"
#include "objects/zelk_particle_data.h"

namespace {

// A pre-simulation covers at most this much time in at most this many
// steps: a period from the effect file may be arbitrarily long, and the
// pre-simulation runs inside one frame.
constexpr double kMaxPreSimulatedSeconds = 60.0;
constexpr double kMaxPreSimulationSteps = 4096.0;

TimeFrame currentFrame() {
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime);
  return frame;
}

}  // namespace

ParticleLayer::ParticleLayer(ParticleOwner& owner, int32_t index)
    : layerIndex(index), m_owner(&owner) {
  restart(currentFrame());
  if (owner.isInterfaceParticle()) flags |= kInterface;
}

const ParticleLayerData* ParticleLayer::description(const ZelkParticleData& data) const {
  if (layerIndex < 0 || layerIndex >= data.layerCount()) return nullptr;
  return &data.layer(layerIndex);
}

Matrix34 ParticleLayer::emitterTransform() const {
  Matrix34 m = m_owner->worldTransform();
  m.axes.row[0].scaleVector3(layerScale.x);
  m.axes.row[1].scaleVector3(layerScale.y);
  m.axes.row[2].scaleVector3(layerScale.z);
  return m;
}

bool ParticleLayer::setScale(const Vector3& scale) {
  objectScale = scale;
  const ZelkParticleData* data = m_owner->effectData();
  const ParticleLayerData* layerData = data ? description(*data) : nullptr;
  if (!layerData) return false;
  layerScale =
      Vector3(scale.x * layerData->scale, scale.y * layerData->scale, scale.z * layerData->scale);
  return true;
}

void ParticleLayer::clearCycle() {
  flags = (flags | kActive) & ~kInView;
  emitter = ParticleEmitterState();
  emitter.emitting = 1;
  emitter.period = -1.0;
  emitter.sampleJ = 1;
  reserved[0] = reserved[1] = 0.0;
}

void ParticleLayer::restart(const TimeFrame& time) {
  emittedCount = 0;
  points.release();
  clearCycle();
  const ZelkParticleData* data = m_owner->effectData();
  const ParticleLayerData* layerData = data ? description(*data) : nullptr;
  if (!layerData) return;
  if (layerData->worldSpace) {
    flags &= ~kLocalSpace;
  } else {
    flags |= kLocalSpace;
  }
  if (data->kind != ParticleEffectKind_SingleSprite) return;
  flags &= ~kLocalSpace;
  ParticlePoint point = {};
  point.colour[0] = point.colour[1] = point.colour[2] = 0.5f;
  point.colour[3] = 1.0f;
  point.halfWidth = objectScale.x;
  point.halfHeight = objectScale.y;
  point.up = Vector3(0.0f, 1.0f, 0.0f);
  points.append(point);
  update(*data, time, true);
}

void ParticleLayer::reset() { clearCycle(); }

bool ParticleLayer::update(const ZelkParticleData& data, const TimeFrame& time, bool full) {
  if (!(flags & kActive)) return true;
  const ParticleLayerData* layerData = description(data);
  if (!layerData) return true;
  if (data.kind == ParticleEffectKind_System) {
    if (full && emitter.emitting && !m_owner->isPaused()) emitOverTime(*layerData, time);
    move(*layerData, time, full, (flags & (kActive | kInView)) == (kActive | kInView));
    return true;
  }
  if (data.kind == ParticleEffectKind_SingleSprite && points.count() == 1) {
    bool cameraMissing = false;
    singleSprite(*layerData, full, cameraMissing);
    return !cameraMissing;
  }
  return true;
}

void ParticleLayer::singleSprite(const ParticleLayerData& layerData, bool full,
                                 bool& cameraMissing) {
  ParticlePoint& point = points[0];
  Vector3 position = m_owner->worldTransform().t;
  if (full) {
    SceneCameraView* camera = m_owner->sceneCamera();
    if (!camera) {
      cameraMissing = true;
      return;
    }
    if (layerData.cameraOffset != 0.0f) {
      Vector3 away = position;
      away.subtract(camera->transform().t);
      const float length = away.length();
      // A camera standing on the effect gives no direction to move along.
      if (length > 0.0f) {
        away.scaleVector3(layerData.cameraOffset / length);
        position.addVector3(away);
      }
    }
    point.halfWidth = objectScale.x * layerScale.x;
    point.halfHeight = objectScale.y * layerScale.y;
    for (int c = 0; c < 4; ++c) point.colour[c] = layerData.colourMultiplier[c];
  }
  point.worldPosition = position;
  point.worldCopy = position;
}

void ParticleLayer::preSimulate(const ZelkParticleData& data) {
  const ParticleLayerData* layerData = description(data);
  if (!layerData) return;
  const double span = std::min(beginCycle(*layerData), kMaxPreSimulatedSeconds);
  // Only a period loaded from a saved game can be out of range here.
  if (!(span > 0.0)) return;
  double step = particleSettings().bgParticleSimulationPeriod;
  if (!(step * kMaxPreSimulationSteps >= span)) step = span / kMaxPreSimulationSteps;
  TimeFrame frame = currentFrame();
  frame.setDeltas(span);
  forEachStep(frame, step, 1.0, [&](const TimeFrame& stepFrame) {
    if (emitter.emitting && !m_owner->isPaused()) emitOverTime(*layerData, stepFrame);
    move(*layerData, stepFrame, true, true);
  });
}

std::string ParticleLayer::name() const {
  const ZelkParticleData* data = m_owner->effectData();
  const ParticleLayerData* layerData = data ? description(*data) : nullptr;
  return layerData ? layerData->name() : std::string("invalid");
}

bool ParticleLayer::preparePush() {
  emittedCount = 0;
  const ZelkParticleData* data = m_owner->effectData();
  return data && description(*data);
}

void ParticleLayer::release() {
  points.release();
  quads = std::vector<ParticleQuad>();
  emittedCount = 0;
}

void ParticleLayer::removePoint(int32_t index) {
  const int32_t last = points.count() - 1;
  if (index < 0 || index > last) return;
  if (index != last) points[index] = points[last];
  points.removeAt(last);
  --emittedCount;
}

int32_t ParticleLayer::save(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(uint32_t(emittedCount)).u32(flags);
  w.add(bounds.save(stream));
  if (w) w.add(writeEmitterState(stream, emitter));
  w.u32(uint32_t(points.count()));
  for (int32_t i = 0; i < points.count() && w; ++i) w.add(writeParticlePoint(stream, points[i]));
  w.u32(uint32_t(layerIndex)).f64(reserved[0]).f64(reserved[1]);
  w.f32(layerScale.x).f32(layerScale.y).f32(layerScale.z);
  w.f32(objectScale.x).f32(objectScale.y).f32(objectScale.z);
  return w.result();
}

int32_t ParticleLayer::load(DataStream& stream) {
  points.release();
  RecordRefusal refusal;
  FieldReader r(stream);
  uint32_t counter = 0, index = 0;
  r.field("emitted count").u32(counter).field("flags").u32(flags);
  if (r) r.field("bounds").add(bounds.load(stream));
  if (!r) {
    return refusal.refuse(r.result(), "Can't load particle layer [%s]: %s", name().c_str(),
                          readFault(r).c_str());
  }
  largestHalfSizes = bounds.halfSizes();
  r.field("emitter").add(readEmitterState(stream, emitter));
  uint32_t count = 0;
  r.field("point count").u32(count);
  // A saved count is trusted only as far as the bytes left can hold it.
  if (r && int64_t(count) * ParticlePoint::kBytes > r.remaining()) {
    logError("Particle layer [%s]: saved point count %u is more than the saved data holds",
             name().c_str(), count);
    r.fail();
  }
  if (r && !points.resize(int32_t(count))) r.fail();
  r.field("points");
  for (uint32_t i = 0; i < count && r; ++i) r.add(readParticlePoint(stream, points[int32_t(i)]));
  r.field("layer index").u32(index).field("reserved").f64(reserved[0]).f64(reserved[1]);
  r.field("layer scale").f32(layerScale.x).f32(layerScale.y).f32(layerScale.z);
  r.field("object scale").f32(objectScale.x).f32(objectScale.y).f32(objectScale.z);
  if (!r) {
    points.release();
    return refusal.refuse(r.result(), "Can't load particle layer [%s]: %s", name().c_str(),
                          readFault(r).c_str());
  }
  emittedCount = int32_t(counter);
  layerIndex = int32_t(index);
  return r.result();
}
