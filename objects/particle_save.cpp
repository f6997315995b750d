// The particle's part of a saved game: the placement record, the payload
// written field by field, and the load that rebuilds the layers of a
// particle the loader made. A payload whose layers do not fit the effect is
// refused rather than run against descriptions that do not exist.
#include <cstring>
#include <string>

#include "core/field_io.h"
#include "core/log.h"
#include "core/matrix_fields.h"
#include "core/text_fields.h"
#include "core/text_helpers.h"
#include "objects/particle.h"
#include "objects/particle_resource.h"
#include "objects/particle_scene.h"
#include "objects/zelk_particle_data.h"

int32_t ParticlePlacement::write(DataStream& stream) const {
  FieldWriter w(stream);
  writeVector3(w, registryPosition);
  writeMatrix34(w, world);
  writeMatrix34(w, inverseWorld);
  return w.result();
}

int32_t ParticlePlacement::read(DataStream& stream) {
  FieldReader r(stream);
  ParticlePlacement loaded;
  readVector3(r, loaded.registryPosition);
  readMatrix34(r, loaded.world);
  readMatrix34(r, loaded.inverseWorld);
  if (r) *this = loaded;
  return r.result();
}

int32_t Particle::save(DataStream& stream) {
  FieldWriter w(stream);
  writeCutText(w, 2, m_instanceName, kNameMax);
  if (w) w.add(placement.write(stream));
  writeCutText(w, 2, reservedName, kNameMax);
  w.i32(visibilityIndex).u32(flags).u32(uint32_t(layers.size()));
  for (const auto& layer : layers) {
    if (!w) break;
    w.add(layer->save(stream));
  }
  return w.result();
}

int32_t Particle::load(DataStream& stream) {
  // The instance list holds a pushed particle; its layers cannot be replaced
  // under it.
  if (pushed()) pop(true);
  FieldReader r(stream);
  std::string name;
  // A longer stored name is cut to the field, its surplus skipped.
  readCutText(r, 2, name, kNameMax);
  ParticlePlacement loaded;
  if (r) r.add(loaded.read(stream));
  if (!r) {
    logError("Can't load particle [%s] (%s): saved data is truncated", m_instanceName,
             resourceName());
    return r.result();
  }
  copyToNameBuffer(m_instanceName, name.c_str());
  placement.registryPosition = loaded.registryPosition;
  if (!placeAt(loaded.world, true)) {
    logError("Can't initialize particle [%s] (%s)", m_instanceName, resourceName());
    return -1;
  }

  std::string reserved;
  int32_t savedIndex = -1;
  uint32_t savedFlags = 0, count = 0;
  readCutText(r, 2, reserved, kNameMax);
  r.i32(savedIndex).u32(savedFlags).u32(count);
  if (!r) {
    logError("Can't load particle [%s] (%s): saved data is truncated", m_instanceName,
             resourceName());
    return r.result();
  }
  std::memset(reservedName, 0, sizeof reservedName);
  std::memcpy(reservedName, reserved.data(), reserved.size());

  // Layers run against the effect's descriptions: a count or an index the
  // effect does not have cannot be simulated or drawn.
  const ZelkParticleData* data = effectData();
  const uint32_t available = data ? uint32_t(data->layerCount()) : 0;
  if (count != available) {
    logError("Can't load particle [%s] (%s): saved layers count %u, but effect has %u",
             m_instanceName, resourceName(), count, available);
    return -1;
  }
  for (auto& layer : layers) layer->release();
  layers.clear();
  layers.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    layers.push_back(std::make_unique<ParticleLayer>(*this, int32_t(i)));
    r.add(layers.back()->load(stream));
    if (!r) break;
    const int32_t index = layers.back()->layerIndex;
    if (index < 0 || uint32_t(index) >= available) {
      logError("Can't load particle [%s] (%s): saved layer [%u] has index %i, but effect has %u",
               m_instanceName, resourceName(), i, index, available);
      r.fail();
    }
  }
  if (!r) {
    // No half-loaded layer is left to run.
    for (auto& layer : layers) layer->release();
    layers.clear();
    logError("Can't load particle [%s] (%s): saved layers are invalid", m_instanceName,
             resourceName());
    return r.result();
  }

  // The kind of the particle is the one it was made as, whatever the record
  // says; it is in no instance list until the scene pushes it.
  flags = (savedFlags & ~(kInterface | kPushed)) | (flags & kInterface);
  flags |= kLightingRefresh | kRegistryUpdate | kLinkVisible;
  // The saved index named an entry of the registry of the saved game; the
  // particle enters its scene's registry anew.
  (void)savedIndex;
  visibilityIndex = -1;
  if (!(flags & kInterface) && scene() && !enterRegistry()) {
    logError("Particle [%s] is not registered in PVS system", m_instanceName);
  }
  updateLayerBounds();
  return r.result();
}
