// The scene's update phases: which objects run (unlinked before linked,
// world content only while the camera mode lets the world run), the
// staggered sub-step masks, the deletions objects ask for, the lighting
// refresh, the scene timers, the waypoint links and the grid obstacles.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "core/camera_modes.h"
#include "objects/model.h"
#include "objects/particle.h"
#include "render/render_scene_services.h"
#include "render/video_settings.h"
#include "render/video_system.h"
#include "script/timer_core.h"
#include "world/scene.h"
#include "world/scene_companion_trail.h"
#include "world/scene_lightsets.h"
#include "world/scene_rain.h"
#include "world/scene_services.h"
#include "world/scene_sky.h"
#include "world/soft_shadows.h"

namespace {

// Whether the world runs and whether the scene timers run, by camera mode:
// everything stands still in the Stillframe mode.
constexpr uint8_t kWorldActive[12] = {1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1};
constexpr uint8_t kTimersActive[12] = {1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1};

// The application's camera mode, the forced player view counting as
// Player; Observer without an application.
int32_t cameraMode() {
  RenderApplicationService* application = renderCoreServices().application;
  const int32_t mode = application ? application->effectiveCameraMode() : CAMERA_MODE_OBSERVER;
  return mode >= 0 && mode < 12 ? mode : CAMERA_MODE_OBSERVER;
}

// The per-step reflection work is worth its cost only with details above
// minimum, water above low and the water reflection on.
bool reflectionStaggerOn() {
  const VideoSettings profile = g_video ? g_video->profile() : VideoSettings();
  return profile.details > kDetailsMinimum && profile.water > 0 && profile.waterReflection != 0;
}

// The object operation a phase runs: motion (updateStep) and animation
// (animateStep) once per fixed step, finish (beginFrame) once a frame,
// state (prepareRender) before drawing.
using PhaseOperation = bool (GameObject::*)(const TimeFrame&, uint32_t);
const PhaseOperation kPhaseMotion = &GameObject::updateStep;
const PhaseOperation kPhaseAnimation = &GameObject::animateStep;
const PhaseOperation kPhaseState = &GameObject::prepareRender;
const PhaseOperation kPhaseFinish = &GameObject::beginFrame;

// The staggered masks along one walk of a list. Each due pair knows the
// next index at which its bit is due, so an entry that is due for nothing
// costs one comparison instead of a residue per pair.
class StaggerWalk {
 public:
  StaggerWalk(const SceneStagger& stagger, bool force) {
    for (int k = 0; k < SceneStagger::kJobs; ++k) {
      const SceneStagger::Pair& pair = stagger.pairs[k];
      if (pair.period < 1) continue;
      m_forceMask |= 1u << k;
      // A counter outside 0..period-1 never equals an index modulo the
      // period: that bit is never due.
      if (pair.counter < 0 || pair.counter >= pair.period) continue;
      // A bit of period 1 is due at every index.
      if (pair.period == 1) {
        m_alwaysMask |= 1u << k;
        continue;
      }
      m_due[m_count] = Due{size_t(pair.counter), size_t(pair.period), 1u << k};
      ++m_count;
    }
    if (!force) m_forceMask = 0;
    m_nextDue = nearest();
  }

  // The mask of the entry at `index`; called for every index in order.
  uint32_t maskAt(size_t index) {
    if (index != m_nextDue) return m_forceMask | m_alwaysMask;
    uint32_t bits = 0;
    for (int k = 0; k < m_count; ++k) {
      if (m_due[k].next != index) continue;
      bits |= m_due[k].bit;
      m_due[k].next += m_due[k].period;
    }
    m_nextDue = nearest();
    return m_forceMask | m_alwaysMask | bits;
  }

 private:
  struct Due {
    size_t next;
    size_t period;
    uint32_t bit;
  };
  size_t nearest() const {
    size_t next = SIZE_MAX;
    for (int k = 0; k < m_count; ++k) next = m_due[k].next < next ? m_due[k].next : next;
    return next;
  }

  Due m_due[SceneStagger::kJobs] = {};
  int m_count = 0;
  uint32_t m_forceMask = 0;
  uint32_t m_alwaysMask = 0;
  size_t m_nextDue = SIZE_MAX;
};

using DeferredRun = SceneStaggers::Deferred;

// The phase over one list: bit k of each entry's mask from the list's
// stagger state (every due bit when `force`); only linked or only unlinked
// objects (the unlinked walk notes the linked entries in `deferLinked`
// when given). False when an object answered false.
bool runPhase(const TimeFrame& frame, const std::vector<ObjectHandle>& list,
              const SceneStagger& stagger, bool force, bool linked, PhaseOperation operation,
              std::vector<DeferredRun>* deferLinked = nullptr) {
  if (list.empty()) return true;
  StaggerWalk masks(stagger, force);
  bool ok = true;
  // An object may add to or remove from the list it is in: the walk reads
  // the list's length and its entry anew at every step.
  for (size_t i = 0; i < list.size(); ++i) {
    const uint32_t mask = masks.maskAt(i);
    GameObject* object = list[i].get();
    if (!object) continue;
    const bool hasTarget = !object->link().target().isNull();
    if (hasTarget != linked) {
      if (hasTarget && deferLinked) deferLinked->push_back(DeferredRun{list[i], mask});
      continue;
    }
    if (!(object->*operation)(frame, mask)) ok = false;
  }
  return ok;
}

// Models, lights, particles and sprites (while the world runs), then the
// sound lists: the unlinked objects, then the linked ones.
bool runPhaseAll(Scene& scene, const TimeFrame& frame, bool active, PhaseOperation operation) {
  SceneStaggers& staggers = scene.staggers();
  const bool force = (scene.flags & Scene::kFullUpdate) != 0;
  // The unlinked walk notes the linked entries, which then run in list
  // order once every unlinked object ran. The note is taken over while in
  // use, so a phase started from inside a phase has its own.
  std::vector<DeferredRun> deferred;
  deferred.swap(staggers.deferred);
  deferred.clear();
  bool ok = true;
  if (active) {
    if (!runPhase(frame, scene.models(), staggers.models, force, false, operation, &deferred)) {
      ok = false;
    }
    if (!runPhase(frame, scene.lights().list, staggers.lights, force, false, operation,
                  &deferred)) {
      ok = false;
    }
    if (!runPhase(frame, scene.particles().list, staggers.particles, force, false, operation,
                  &deferred)) {
      ok = false;
    }
    if (!runPhase(frame, scene.sprites(), staggers.sprites, force, false, operation,
                  &deferred)) {
      ok = false;
    }
  }
  for (int channel = 0; channel < Scene::kSoundChannels; ++channel) {
    if (!runPhase(frame, scene.sounds().lists[channel], staggers.sounds[channel], force, false,
                  operation, &deferred)) {
      ok = false;
    }
  }
  // Resolved again: an unlinked object's step may have deleted or unlinked
  // it.
  for (const DeferredRun& run : deferred) {
    GameObject* object = run.handle.get();
    if (!object || object->link().target().isNull()) continue;
    if (!(object->*operation)(frame, run.mask)) ok = false;
  }
  deferred.swap(staggers.deferred);
  return ok;
}

// The model removals that objects asked for at the end of the animation
// phase.
void removeDeletedModels(Scene& scene) {
  std::vector<ObjectHandle> marked;
  for (ObjectHandle handle : scene.models()) {
    GameObject* object = handle.get();
    if (!object || object->objectType() != GameObjectType_MODEL) continue;
    if (static_cast<Model*>(object)->flags & Model::kObjectMark) marked.push_back(handle);
  }
  for (ObjectHandle handle : marked) {
    if (auto* model = dynamic_cast<Model*>(handle.get())) scene.removeModel(model);
  }
}

}  // namespace

bool Scene::worldActive() { return kWorldActive[cameraMode()] != 0; }
bool Scene::timersActive() { return kTimersActive[cameraMode()] != 0; }

bool Scene::updateMotion(const TimeFrame& frame, uint32_t) {
  const bool active = worldActive();
  m_staggers.advance(reflectionStaggerOn());
  const bool ok = runPhaseAll(*this, frame, active, kPhaseMotion);
  flags &= ~kFullUpdate;
  if (cameraMode() != CAMERA_MODE_STILLFRAME) m_shadows->updateCasters(frame.game().delta);
  return ok;
}

bool Scene::updateAnimation(const TimeFrame& frame, uint32_t) {
  const bool active = worldActive();
  bool ok = runPhase(frame, m_dialogs.list, m_staggers.dialogs, (flags & kFullUpdate) != 0, false,
                     kPhaseAnimation);
  if (active) {
    if (!m_cameras.update(frame)) ok = false;
  }
  if (!runPhaseAll(*this, frame, active, kPhaseAnimation)) ok = false;
  // The deletions asked for during the phase, once every object ran.
  removeDeletedModels(*this);
  m_particles.deleteFinished();
  for (int channel = 0; channel < kSoundChannels; ++channel) {
    // A deletion may reach other entries of the list: it is scanned again
    // from its start after each one.
    bool deleted = true;
    while (deleted) {
      deleted = false;
      const std::vector<ObjectHandle>& list = m_sounds.lists[channel];
      for (size_t i = 0; i < list.size(); ++i) {
        // The sound lists hold scene sounds only (createSound).
        auto* sound = static_cast<SceneSound*>(list[i].get());
        if (!sound || !(sound->flags & SceneSound::kReleased)) continue;
        // A refused deletion would be met again at once: the scan stops.
        const std::string name = sound->instanceName();
        deleted = m_sounds.deleteSoundAt(channel, int32_t(i), name.c_str());
        break;
      }
    }
  }
  return ok;
}

bool Scene::updateFinish(const TimeFrame& frame, uint32_t) {
  const bool active = worldActive();
  // A scene that was not initialised (one restored from a save) allocates
  // its waypoint set at its first frame.
  m_waypointSet.load();
  // The companion trail follows the main character while the world runs
  // and no main dialog holds the scene.
  if (active && !m_dialogs.isMainDialogActive()) m_companionTrail->update(frame);
  if (m_sky) m_sky->update(frame);
  const bool ok = runPhaseAll(*this, frame, active, kPhaseFinish);
  allocateModelData();
  return ok;
}

bool Scene::updateState(const TimeFrame& frame, uint32_t) {
  const bool active = worldActive();
  bool ok = true;
  if (active && (flags & (kRefreshLighting | kResolveLightsets)) && !refreshLightsets()) {
    ok = false;
  }
  if (!runPhaseAll(*this, frame, active, kPhaseState)) ok = false;
  m_controllerRecords.removeFinished();
  if (flags & kJustInitialized) {
    for (ObjectHandle handle : m_particles.list) {
      if (auto* particle = dynamic_cast<Particle*>(handle.get())) particle->requestRefresh();
    }
    flags &= ~kJustInitialized;
  }
  m_grids.updateObstacles(frame);
  return ok;
}

bool Scene::refreshLightsets() {
  bool ok = true;
  if (flags & kResolveLightsets) {
    flags &= ~kResolveLightsets;
    if (!lightsets().resolveAll()) ok = false;
  }
  if (SceneRain* rain = m_rain.current()) rain->flags |= SceneRain::kReadWave;
  if (!(flags & kRefreshLighting)) return ok;
  flags &= ~kRefreshLighting;
  for (ObjectHandle handle : m_models) {
    auto* model = dynamic_cast<Model*>(handle.get());
    if (!model || model->objectType() != GameObjectType_MODEL) continue;
    model->flags |= Model::kMaterialsDue;
    if (!model->refreshLighting()) ok = false;
  }
  for (ObjectHandle handle : m_particles.list) {
    GameObject* particle = handle.get();
    if (particle && !particle->refreshLighting()) ok = false;
  }
  for (ObjectHandle handle : m_lights.list) {
    if (GameObject* light = handle.get()) light->refreshLighting();
  }
  return ok;
}

TimerCoreAPI& Scene::timers() {
  if (!m_timers) m_timers = std::make_unique<TimerCoreAPI>();
  return *m_timers;
}

void Scene::updateTimers(const TimeFrame& frame) {
  TimeFrame copy;
  copy.copy(frame);
  if (!timersActive()) copy.setDeltas(0.0);
  timers().update(copy);
}
