// The particle object's life: construction, the show, pause and restart
// switches, names, placement and scale, push and pop, release, and what a
// layer asks of its particle. The per-frame work is in particle_frame.cpp,
// the saved form in particle_save.cpp.
#include "objects/particle.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/text_helpers.h"
#include "objects/particle_resource.h"
#include "objects/particle_scene.h"
#include "objects/particle_script.h"
#include "objects/world_effects.h"
#include "objects/zelk_particle_data.h"
#include "render/video_system.h"

namespace {

// Builds particles for the interface or for a scene and keeps each one in step with its resource's
// list of pushed instances, the scene's visibility registry and the layers made from the effect
// data. `placeAt` builds the layers and enters the registry, `push` lists the particle if its
// layers still match the data, and `release` undoes all of it, at the latest in the destructor.
// The methods share the `flags` word and `visibilityIndex`, where a negative value means that the
// particle is not in the registry.
TimeFrame clockFrame() {
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime);
  return frame;
}

}  // namespace

Particle::Particle(ParticleResource& resource, const char* name)
    : GameObject(resource.name()), m_resource(&resource) {
  initialize(name);
  // Must follow `initialize`, which assigns `flags` as a whole and would wipe the bit.
  flags |= kInterface;
}

Particle::Particle(ParticleScene* owner, ParticleResource& resource, const char* name)
    : GameObject(resource.name()), m_resource(&resource), m_scene(owner) {
  // The handle is kept beside the raw scene pointer because `scene()` uses it to tell whether that
  // pointer may still be followed.
  if (owner) m_owner = owner->handle();
  if (name) {
    initialize(name);
  } else {
    // The name comes from the low 32 bits of the particle's address: at 0x7F0012345678 it is
    // "auto_particle_12345678".
    char automatic[kNameMax + 1] = {};
    std::snprintf(automatic, sizeof automatic, "auto_particle_%08X",
                  unsigned(uint32_t(reinterpret_cast<uintptr_t>(this))));
    initialize(automatic);
  }
}

Particle::~Particle() {
  // Scripts hold interface particles by pointer: they must not reach this one.
  if (flags & kInterface) forgetParticleScriptObjects(this);
  release();
  emissionPoints.clear();
  layers.clear();
}

void Particle::initialize(const char* name) {
  densityValue = 1.0f;
  distanceKey = 0;
  copyToNameBuffer(m_instanceName, name);
  visibilityIndex = -1;
  setWorldTransform(Matrix34(1.0f));
  // Replaces whatever `setWorldTransform` has just raised. The particle starts out marked as shown
  // but is not pushed yet; that takes a separate `push`.
  flags = kShown | kInArea | kLightingRefresh | kRegistryUpdate | kLinkVisible | kBoundsDirty |
          kSoundPending;
}

// All bits set stands for "no owner scene", and `saveGameObject` writes that value into the
// record's owner field.
ObjectHandle Particle::ownerHandle() const {
  if ((flags & kInterface) || m_owner.isNull()) return ObjectHandle(0xFFFFFFFFu);
  return m_owner;
}

ParticleScene* Particle::scene() const {
  if (!m_scene || m_owner.isNull() || !g_objects) return nullptr;
  // Looked up quietly: a scene that is gone leaves a freed slot behind.
  return g_objects->liveObject(m_owner.index()) ? m_scene : nullptr;
}

// ---------------------------------------------------------------------------
// Switches

bool Particle::setShown(bool show, bool quiet) {
  // An unchanged state returns the state itself, not success: hiding a hidden particle gives
  // false, while a real hide gives the result of `pop`.
  if (isShown() == show) return show;
  if (!quiet) {
    logInfo("%s particle [%s] (%s)", show ? "Show" : "Hide", m_instanceName, resourceName());
  }
  if (show) {
    // Set before `push`, which may hide the particle again when the graphics details are too low.
    // The call then returns true although the particle ends up hidden.
    flags |= kShown;
    // A particle pushed while hidden is in its lists already.
    return pushed() ? true : push();
  }
  flags &= ~kShown;
  return pushed() ? pop(true) : true;
}

bool Particle::setPaused(bool pause, bool quiet) {
  if (isPaused() == pause) return pause;
  if (!quiet) {
    logInfo("%s particle [%s] (%s)", pause ? "Pause" : "Play", m_instanceName, resourceName());
  }
  if (pause) {
    flags |= kPaused;
  } else {
    flags &= ~kPaused;
  }
  return true;
}

void Particle::restart() { restartAt(clockFrame()); }

void Particle::restartAt(const TimeFrame& time) {
  for (auto& layer : layers) {
    layer->setScale(layer->objectScale);
    layer->restart(time);
  }
}

void Particle::resetLayers(const TimeFrame&) {
  for (auto& layer : layers) layer->reset();
  flags |= kSoundPending;
}

bool Particle::rename(const char* name) {
  const char* wanted = name ? name : "";
  if (std::strcmp(wanted, m_instanceName) == 0) return true;
  // Names must be unique only among the particles of a live scene; interface particles may share
  // one.
  if (!(flags & kInterface)) {
    if (ParticleScene* owner = scene()) {
      GameObject* other = owner->findParticle(wanted);
      if (other && other != this) {
        return logError("Particle with name [%s] already exist in this scene", wanted);
      }
    }
  }
  copyToNameBuffer(m_instanceName, wanted);
  return true;
}

// ---------------------------------------------------------------------------
// Placement

bool Particle::setWorldTransform(const Matrix34& m) {
  const Vector3& last = placement.registryPosition;
  // Compared with the position last stored for the registry, not with the previous call, so slow
  // drift adds up. With steps of 0.4 of the threshold along x, the first two (0.4, 0.8) raise
  // nothing and the third (1.2) raises the flags and stores the new position. A pure rotation
  // raises none.
  if (std::fabs(m.t.x - last.x) > kMoveThreshold || std::fabs(m.t.y - last.y) > kMoveThreshold ||
      std::fabs(m.t.z - last.z) > kMoveThreshold) {
    placement.registryPosition = m.t;
    flags |= kBoundsDirty | kRegistryUpdate | kLightingRefresh;
  }
  // Stored even for a move below the threshold, so the matrix and its inverse always belong
  // together.
  placement.world = m;
  placement.inverseWorld.setInverse(m);
  return true;
}

bool Particle::teleport(const char* waypoint, float offset) {
  if (!waypoint || !*waypoint) {
    return logScriptError("Fail teleport particle to empty destination: [%s]->NULL",
                          m_instanceName);
  }
  Matrix34 target(1.0f);
  if (!worldEffects().findPointWaypoint(waypoint, target)) {
    return logError("Required waypoint with name [%s] to execute TELEPORT for particle object [%s]",
                    waypoint, m_instanceName);
  }
  // The offset runs along the waypoint's own first axis: with the waypoint at (10, 0, 0), that
  // axis (0, 1, 0) and offset 2, the particle lands at (10, 2, 0). It takes over the waypoint's
  // orientation too.
  Vector3 along = target.axes.row[0];
  along.scaleVector3(offset);
  target.t.addVector3(along);
  return setWorldTransform(target);
}

bool Particle::placeAt(const Matrix34& m, bool keepLayers) {
  // A particle placed again leaves its old registry entry first, so that the
  // registry never holds an entry the particle no longer knows about.
  leaveRegistry();
  setWorldTransform(m);
  // On this path the particle stays out of the registry, with `visibilityIndex` at -1, until
  // `enterRegistry` is called.
  if (keepLayers) return true;
  if (const ZelkParticleData* data = effectData()) {
    const int32_t count = data->layerCount();
    layers.clear();
    layers.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) layers.push_back(std::make_unique<ParticleLayer>(*this, i));
  }
  updateLayerBounds();
  if (!(flags & kInterface) && scene()) {
    if (!enterRegistry()) logError("Particle [%s] is not registered in PVS system", m_instanceName);
  }
  // Raised regardless of distance, since `setWorldTransform` skips them when the particle is
  // placed where it already was, yet its layers may be new.
  flags |= kBoundsDirty | kRegistryUpdate | kLightingRefresh;
  restart();
  return true;
}

bool Particle::setScale(const Vector3& scale) {
  const ZelkParticleData* data = effectData();
  if (!data) return false;
  for (auto& layer : layers) layer->setScale(scale);
  // Only this kind starts over when scaled; layers of other kinds run on with the new scale.
  if (data->kind == ParticleEffectKind_SingleSprite) {
    const TimeFrame frame = clockFrame();
    for (auto& layer : layers) layer->restart(frame);
  }
  return setWorldTransform(placement.world);
}

void Particle::updateLayerBounds() {
  for (auto& layer : layers) layer->updateBounds();
}

void Particle::leaveRegistry() {
  if (visibilityIndex < 0) return;
  // When the scene is gone there is no registry to leave, and only the index is dropped.
  if (ParticleScene* owner = scene()) owner->removeParticleFromVisibility(*this);
  visibilityIndex = -1;
}

bool Particle::enterRegistry() {
  ParticleScene* owner = scene();
  if (!owner) return false;
  // Reset first so that the index shows afterwards whether the scene entered the particle. An
  // entry still held at this point would be forgotten, hence `leaveRegistry` comes first in
  // `placeAt`.
  visibilityIndex = -1;
  owner->addParticleToVisibility(*this);
  return visibilityIndex >= 0;
}

bool Particle::layerBoundsIntersect(int32_t index, const Intersection& volume) const {
  if (index < 0 || index >= layerCount()) return false;
  return layers[size_t(index)]->bounds.intersects(&volume);
}

// ---------------------------------------------------------------------------
// Push, pop and release

bool Particle::push() {
  if (pushed()) return logError("Can't push particle [%s] twice", m_instanceName);
  bool result = m_resource->pushInstance(*this);
  if (const ZelkParticleData* data = effectData()) {
    // The layers date from the last `placeAt`; if the effect had 3 then and its data now has 4,
    // layer indices no longer match the descriptions.
    if (layerCount() != data->layerCount()) {
      logError("Can't push particle [%s]: particle layers is changed from [%i] to [%i]",
               m_instanceName, layerCount(), data->layerCount());
      // Nothing of a refused push stays listed.
      if (pushed()) m_resource->popInstance(*this);
      return false;
    }
    // Without a video system no layer can ask for too much, so nothing is disabled.
    const int32_t details = g_video ? g_video->profile().details : INT32_MAX;
    for (const auto& layer : layers) {
      const ParticleLayerData* description = layer->description(*data);
      // One demanding layer hides the whole particle: a minimum of 2 at details 1 does, a minimum
      // of 1 does not.
      if (!description || description->minimumDetails <= details) continue;
      logInfo("Disable particle [%s] (class [%s]): current graphics details too low",
              m_instanceName, resourceName());
      setShown(false, true);
      // A particle that was hidden already is popped here.
      if (pushed()) pop(true);
      return true;
    }
  }
  for (auto& layer : layers) {
    if (layer->preparePush()) continue;
    logError("Can't push particle [%s] layer [%i]", m_instanceName, layer->layerIndex);
    // The remaining layers are still prepared and the particle stays listed, so false from here
    // does not mean that it is not pushed.
    result = false;
  }
  return result;
}

bool Particle::pop(bool) {
  if (!pushed()) return logError("Can't pop particle [%s]: push first", m_instanceName);
  return m_resource->popInstance(*this);
}

// Can be called again: the second call finds no registry entry, no push and no layers, and returns
// true. The destructor relies on this after an explicit release.
bool Particle::release() {
  leaveRegistry();
  bool result = true;
  if (pushed()) result = pop(true);
  for (auto& layer : layers) layer->release();
  layers.clear();
  return result;
}

// ---------------------------------------------------------------------------
// What the layers ask

const ZelkParticleData* Particle::effectData() { return m_resource->data(); }

SceneCameraView* Particle::sceneCamera() {
  ParticleScene* owner = scene();
  return owner ? owner->currentCamera() : nullptr;
}

bool Particle::freeCameraView() const { return worldEffects().freeCameraView(); }

bool Particle::layerInVisibleArea(int32_t layerIndex) {
  // A particle outside the registry, such as one of the interface, counts as visible, because
  // there is no entry to test.
  if (visibilityIndex < 0) return true;
  ParticleScene* owner = scene();
  return owner ? owner->particleLayerInVisibleArea(visibilityIndex, layerIndex) : true;
}

bool Particle::refreshLighting() {
  flags &= ~kLightingRefresh;
  return true;
}
