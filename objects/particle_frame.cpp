// The particle's frame: the one-shot bookkeeping at the frame's start, the
// visibility test the render context runs, the render preparation that
// follows the link and simulates the layers, the start sound, and the draws
// into interface records.
#include <cmath>

#include "objects/model.h"
#include "objects/model_services.h"
#include "objects/particle.h"
#include "objects/particle_resource.h"
#include "objects/particle_scene.h"
#include "objects/world_effects.h"
#include "objects/zelk_particle_data.h"

namespace {

// The description a layer draws with, or null when the data has none for it.
ParticleLayerData* drawDescription(ZelkParticleData& data, const ParticleLayer& layer) {
  if (layer.layerIndex < 0 || layer.layerIndex >= data.layerCount()) return nullptr;
  return &data.layer(layer.layerIndex);
}

}  // namespace

bool Particle::beginFrame(const TimeFrame&, uint32_t) {
  if (!(flags & kOneShot)) return true;
  bool any = false;
  for (const auto& layer : layers) any = any || layer->points.count() > 0;
  if (any) {
    flags |= kHadParticles;
  } else if (flags & kHadParticles) {
    flags = (flags & ~kHadParticles) | kFinished;
  }
  return true;
}

bool Particle::testVisibility() {
  flags &= ~(kInArea | kInView);
  if (!isShown() || !pushed() || !linkVisible()) return false;
  if (!(flags & kInterface)) {
    if (ParticleScene* owner = scene()) {
      SceneCameraView* camera = owner->currentCamera();
      if (!camera) return false;
      if (worldEffects().freeCameraView()) {
        Vector3 away = placement.world.t;
        away.subtract(camera->transform().t);
        distanceKey = int32_t(1e8 - double(away.length()) * 10000.0);
        if (!worldEffects().isObjectAllowedOnScreen(*this)) return false;
      } else {
        distanceKey = 0;
      }
    }
  }
  for (auto& layer : layers) {
    if (layer->updateVisibility()) flags |= kInView;
    if (layer->flags & ParticleLayer::kAreaTested) flags |= kInArea;
  }
  if (!link().target().isNull()) {
    // Only a model says whether it was seen this frame.
    if (auto* model = dynamic_cast<Model*>(link().target().get())) {
      if (!(model->flags & Model::kVisible)) flags &= ~kInView;
    }
  }
  return inView();
}

bool Particle::prepareRender(const TimeFrame& frame, uint32_t) {
  if (flags & kInterface) testVisibility();
  const bool linked = !link().target().isNull();
  if (linked) {
    Matrix34 followed(1.0f);
    if (link().evaluate(followed)) {
      flags |= kLinkVisible;
      setWorldTransform(followed);
    } else {
      flags &= ~kLinkVisible;
    }
  } else {
    flags |= kLinkVisible;
  }
  if (!isShown() || !pushed() || !linkVisible()) return true;

  ZelkParticleData* data = m_resource->data();
  if ((flags & (kInView | kPreSimulationRequest)) == (kInView | kPreSimulationRequest)) {
    flags &= ~kPreSimulationRequest;
    if (data) {
      for (auto& layer : layers) layer->preSimulate(*data);
    }
  }
  bool result = true;
  const bool inArea = (flags & kInArea) != 0;
  if (inArea || linked) {
    flags &= ~kEmittedThisFrame;
    if (data) {
      for (auto& layer : layers) {
        if (!layer->update(*data, frame, inArea)) result = false;
      }
    }
  }
  const uint32_t soundDue = kSoundPending | kEmittedThisFrame | kInArea;
  if ((flags & soundDue) == soundDue) {
    flags &= ~kSoundPending;
    playStartSound();
  }
  if (inArea && !(flags & kRegistryUpdate)) updateLayerBounds();
  if ((flags & kRegistryUpdate) && visibilityIndex >= 0) {
    if (ParticleScene* owner = scene()) {
      if (flags & kBoundsDirty) updateLayerBounds();
      owner->setParticleAreaState(visibilityIndex, 0);
    }
    flags &= ~kRegistryUpdate;
  }
  if ((flags & (kLightingRefresh | kInArea)) == (kLightingRefresh | kInArea)) refreshLighting();
  return result;
}

void Particle::playStartSound() {
  if ((flags & (kLinkVisible | kInArea)) != (kLinkVisible | kInArea)) return;
  const ZelkParticleData* data = effectData();
  if (!data || data->soundName.empty()) return;
  if (flags & kInterface) {
    worldEffects().playGlobalSound(data->soundName.c_str(), kInterfaceSoundVolume);
  } else {
    worldEffects().play3dSound(data->soundName.c_str(), placement.world.t, 0);
  }
}

bool Particle::drawLayers(StillFrameDrawRecord* record) {
  flags |= kDrawnIntoRecord;
  if (!isShown() || !pushed() || !linkVisible()) return false;
  ZelkParticleData* data = m_resource->data();
  if (!data) return false;
  for (auto& layer : layers) {
    if (ParticleLayerData* description = drawDescription(*data, *layer)) {
      layer->draw(record, *description);
    }
  }
  return true;
}

bool Particle::drawLayer(StillFrameDrawRecord* record, int32_t index) {
  ZelkParticleData* data = m_resource->data();
  ParticleLayer* drawn = layer(index);
  if (!data || !drawn) return false;
  ParticleLayerData* description = drawDescription(*data, *drawn);
  return description && drawn->draw(record, *description);
}
