// The scene sky: registration on its sky item, visibility, the per-frame
// update that publishes the atmosphere, and the saved record.
#include "world/scene_sky.h"

#include "core/field_io.h"
#include "core/game_time.h"
#include "core/log.h"
#include "render/resource_repository.h"
#include "render/sky_data.h"
#include "world/sky_system.h"

namespace {

// Ties a sky's registration on its resource item to its per-frame work. push and pop register and
// unregister the sky and keep the pushed bit; setVisible goes through the same two, with
// m_poppedByHiding recording that hiding did the pop. update loads the data on demand, picks the
// record by light mode and weather, moves the clouds and publishes the record.
struct LayerSetup {
  const char* name;
  int32_t addressU, addressV;
  uint8_t flag;
};

const LayerSetup kLayerSetups[SceneSky::kLayers] = {
    {"sky_main", 1, 1, 1},
    {"sky_clouds", 1, 1, 1},
    {"sky_rain", 1, 1, 0},
    {"sky_fog", 1, 1, 1},
};

// The weather count bounds the light mode too, so both must keep the same number of values.
bool inSkyRange(int32_t value) { return value >= 0 && value < kSkyWeathers; }

}  // namespace

SceneSky::SceneSky(SkyResource& item) : m_item(&item) {
  for (int32_t i = 0; i < kLayers; ++i) {
    const LayerSetup& s = kLayerSetups[i];
    m_layers[i].set(0, s.name, s.addressU, s.addressV, s.flag);
  }
}

SceneSky::~SceneSky() {
  if (m_flags & kPushed) logError("Deallocate scene sky before destructor call");
  if (m_flags & kListed) {
    logError("Unregister scene sky before destructor call");
    // The item must not keep a pointer to a deleted sky.
    m_item->popInstance(*this, m_flags);
  }
  for (int32_t i = kLayers - 1; i >= 0; --i) m_layers[i].release(1);
}

bool SceneSky::push() {
  if (!m_item->pushInstance(*this, m_flags)) {
    return logError("Can't register sky [%s]", resourceName());
  }
  m_flags |= kPushed;
  // Reached only on success: after a refused push the mark stays, and a later pop still answers
  // true.
  m_poppedByHiding = false;
  return true;
}

bool SceneSky::pop() {
  // Hiding has already popped the sky, so the scene's own pop succeeds without asking the item
  // again. Clearing the mark also keeps a later setVisible(true) from pushing a sky the scene has
  // let go.
  if (!(m_flags & kPushed) && m_poppedByHiding) {
    m_poppedByHiding = false;
    return true;
  }
  if (!m_item->popInstance(*this, m_flags)) return logError("Can't pop sky [%s]", resourceName());
  for (TextureSlot& layer : m_layers) layer.release(1);
  // Forgets the earlier attempts, so that each layer may be allocated again after the next push.
  m_layersTried = 0;
  m_flags &= ~kPushed;
  return true;
}

void SceneSky::setVisible(bool visible) {
  if (visible == isVisible()) return;
  if (visible) {
    m_flags &= ~kHidden;
    if (m_poppedByHiding) push();
    return;
  }
  m_flags |= kHidden;
  if (WorldSkySystem* system = worldSkySystem()) system->dome().releaseBuffers();
  // A sky that is not pushed has nothing to pop.
  if ((m_flags & kPushed) && pop()) m_poppedByHiding = true;
}

bool SceneSky::ensureLoaded() {
  ResourceHolder<ZelkSkyDataInstance>& holder = m_item->holder;
  if (!holder.headerLoaded()) {
    // A busy holder is not asked to load; the caller gets false and can try again next frame.
    if (holder.isBusy() || !holder.loadHeader()) return false;
  }
  return holder.resource != nullptr;
}

const SkyRecord* SceneSky::currentRecord() const {
  const ZelkSkyDataInstance* data = m_item->holder.resource;
  return data ? data->record(m_lightMode, m_weather) : nullptr;
}

bool SceneSky::update(const TimeFrame& frame) {
  if (!ensureLoaded()) return false;
  const SkyRecord* record = currentRecord();
  if (!record) return false;
  const double step = double(record->cloudsSpeed) * frame.game().delta;
  // The sum is made in double and then narrowed. With a speed of 0.5 and a delta of 0.02 the step
  // is 0.01: this offset gains 0.01 and the second one 0.001.
  m_cloudsOffset1 = float(m_cloudsOffset1 + step);
  m_cloudsOffset2 = float(m_cloudsOffset2 + step * 0.1);
  skyAtmosphere().publish(*record);
  return true;
}

int32_t SceneSky::save(DataStream& stream) const {
  FieldWriter w(stream);
  w.f32(m_cloudsOffset1).f32(m_cloudsOffset2).u32(m_flags).i32(m_weather).i32(m_lightMode);
  return w.result();
}

int32_t SceneSky::load(DataStream& stream) {
  // Read into locals first, so that a short stream or a value out of range leaves the sky as it
  // was.
  float offset1 = 0.0f, offset2 = 0.0f;
  uint32_t flags = 0;
  int32_t weather = 0, lightMode = 0;
  FieldReader r(stream);
  r.f32(offset1).f32(offset2).u32(flags).i32(weather).i32(lightMode);
  if (!r) return r.result();
  if (!inSkyRange(weather) || !inSkyRange(lightMode)) {
    logError("Sky [%s]: saved light mode %i or weather %i out of range", resourceName(),
             int(lightMode), int(weather));
    return -1;
  }
  m_cloudsOffset1 = offset1;
  m_cloudsOffset2 = offset2;
  const uint32_t registration = kListed | kPushed;
  // Registration belongs to this object, not to the saved one. Saved flags 0xE loaded into a sky
  // with flags 0x2 give 0x8 | 0x2 = 0xA: hidden and listed, but not pushed.
  m_flags = (flags & ~registration) | (m_flags & registration);
  m_weather = weather;
  m_lightMode = lightMode;
  return r.result();
}

bool SceneSky::setLightMode(int32_t mode) {
  if (!inSkyRange(mode)) {
    return logError("Sky [%s]: light mode %i out of range 0..3", resourceName(), int(mode));
  }
  m_lightMode = mode;
  return true;
}

bool SceneSky::setWeather(int32_t weather) {
  if (!inSkyRange(weather)) {
    return logError("Sky [%s]: weather %i out of range 0..3", resourceName(), int(weather));
  }
  m_weather = weather;
  return true;
}

SceneSky* createSceneSky(SkyResource& item, bool allowInvalid) {
  // With allowInvalid a sky is made on a busy item too; its update returns false until the header
  // is loaded.
  if (item.holder.isBusy() && !allowInvalid) {
    ResourceRepository::reportError(item.holder, "ZelkSky [%s] resource is invalid",
                                    item.holder.name());
    return nullptr;
  }
  return new SceneSky(item);
}
