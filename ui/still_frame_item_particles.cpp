// The item's particle system: setting and removing it, its switches, its
// order key, its per-frame placement and mask points, its draw inside the
// interface walk and its share of the forget test. The stored block and the
// mask image are in still_frame_item_particles_save.cpp.
#include "ui/still_frame_item_particles.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/config_store.h"
#include "core/game_time.h"
#include "core/log.h"
#include "core/random.h"
#include "files/image_buffer.h"
#include "objects/particle.h"
#include "objects/particle_resource.h"
#include "render/render_settings.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// Scene units per virtual screen pixel.
constexpr float kSfParticleSceneUnit = 0.01f;
// The restart's step, seconds.
constexpr double kSfParticleRestartStep = 0.001;

float& sfParticleMaskPeriod() {
  static float period = 0.3f;
  return period;
}

std::string sfParticleLowered(const char* text, size_t keep) {
  std::string out(text ? text : "");
  if (out.size() > keep) out.resize(keep);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A slot coordinate taken into 0..1 by whole steps down; a value that is
// no number counts as 0.
float sfParticleReduced(float v) {
  if (std::isnan(v)) return 0.0f;
  if (v > 1.0f) v -= std::ceil(v - 1.0f);
  return v;
}

// The texel index of coordinate `t` (0..1) on a side of `size` texels,
// kept inside the image.
int32_t sfParticleTexel(double t, int32_t size) {
  const double at = std::floor(t * double(size));
  if (!(at > 0.0)) return 0;
  if (at >= double(size - 1)) return size - 1;
  return int32_t(at);
}

// Cells from the centre along an axis of that length: one per 8 pixels,
// at most `limit`.
double sfParticleCells(float length, int32_t limit) {
  const double cells = double(length) * 0.125;
  if (!(cells > 0.0)) return 0.0;
  return std::min(cells, double(limit));
}

}  // namespace

void readParticleMaskSetting() {
  sfParticleMaskPeriod() =
      g_config ? g_config->readFloat("particle", "sf_particle_mask_update_period", 0.3f) : 0.3f;
}

float particleMaskUpdatePeriod() { return sfParticleMaskPeriod(); }

StillFrameItemParticles::StillFrameItemParticles(StillFrameScriptDataItem& owner)
    : m_owner(owner) {}

StillFrameItemParticles::~StillFrameItemParticles() { release(); }

void StillFrameItemParticles::reset() {
  release();
  maskStamp = 0.0;
  mask = StillFrameParticleMask();
  order = 0;
  relX = relY = 0.0f;
  reserved[0] = reserved[1] = 0;
  m_drawWaves.clear();
}

void StillFrameItemParticles::release() {
  if (m_particle) {
    if (m_particle->pushed()) m_particle->pop(true);
    m_particle->release();
    m_particle.reset();
  }
  releaseMask();
}

Matrix34 StillFrameItemParticles::scenePlacement() const {
  Matrix34 world;
  m_owner.link.worldMatrix(StillFrameTransform::kModeUnsized, world, m_owner.transform.width * relX,
                           m_owner.transform.height * relY);
  Matrix34 place(1.0f);
  place.t = Vector3(world.t.x * kSfParticleSceneUnit,
                    (float(renderSettings().sfVirtualHeight) - world.t.y) * kSfParticleSceneUnit,
                    world.t.z * kSfParticleSceneUnit);
  return place;
}

bool StillFrameItemParticles::setParticle(const char* text) {
  const std::string given = text ? std::string(text).substr(0, kNameMax) : std::string();
  const std::string wanted = sfParticleLowered(given.c_str(), kNameMax);
  if (m_particle && wanted == m_particle->resourceName()) return true;
  if (wanted.empty()) {
    release();
    return true;
  }
  order = 1;
  release();
  ParticleResource* resource = requestParticleResource(wanted.c_str());
  Particle* made =
      resource ? resource->createDetachedParticle(m_owner.name.c_str(), false) : nullptr;
  if (!made) {
    return logError("SF[%s]->setParticle: Can't create particle [%s]", m_owner.name.c_str(),
                    given.c_str());
  }
  std::unique_ptr<Particle> system(made);
  system->itemText = m_owner.image().source.texture.name;
  if (!system->placeAt(scenePlacement(), false)) {
    return logError("SF[%s]->setParticle: Can't initialize particle [%s]", m_owner.name.c_str(),
                    given.c_str());
  }
  if (!system->push()) {
    system->release();
    return logError("SF[%s]->setParticle: Can't push particle [%s]", m_owner.name.c_str(),
                    given.c_str());
  }
  system->setShown(true, false);
  system->setPaused(false, false);
  if (wanted.size() >= 3 && wanted.compare(wanted.size() - 3, 3, "_bg") == 0) {
    system->requestRefresh();
  }
  m_particle = std::move(system);
  return true;
}

bool StillFrameItemParticles::restart() {
  if (!m_particle) return false;
  TimeFrame step;
  step.setDeltas(kSfParticleRestartStep);
  m_particle->restartAt(step);
  m_particle->updateStep(step, 0);
  m_particle->animateStep(step, 0);
  return true;
}

bool StillFrameItemParticles::setPaused(bool pause) {
  if (!m_particle) return false;
  m_particle->setPaused(pause, true);
  if (!pause) {
    TimeFrame now;
    if (g_gameTime) now.capture(*g_gameTime);
    m_particle->resetLayers(now);
  }
  return true;
}

bool StillFrameItemParticles::push() {
  if (!m_particle || m_particle->pushed()) return true;
  return m_particle->push();
}

void StillFrameItemParticles::pop() {
  if (m_particle && m_particle->pushed()) m_particle->pop(true);
  releaseMask();
}

bool StillFrameItemParticles::setRelativeLetters(const char* text) {
  if (!text) return false;
  relX = relY = 0.0f;
  for (const char* p = text; *p; ++p) {
    switch (*p) {
      case 'l':
        relX = -0.5f;
        break;
      case 'r':
        relX = 0.5f;
        break;
      case 't':
        relY = -0.5f;
        break;
      case 'b':
        relY = 0.5f;
        break;
      default:
        break;
    }
  }
  return true;
}

void StillFrameItemParticles::setRelX(float pixels) { relX = pixels / m_owner.transform.width; }

void StillFrameItemParticles::setRelY(float pixels) { relY = pixels / m_owner.transform.height; }

bool StillFrameItemParticles::orderKey(int64_t current, int64_t& next) const {
  next = kNoKey;
  if (!m_particle) return false;
  const int64_t key = (int64_t(m_owner.link.effectiveOrder(true)) + int64_t(order) +
                       int64_t(m_owner.moduleOrder())) *
                          StillFrameScriptDataItem::kKeyScale +
                      int64_t(m_owner.link.localOrder);
  if (key < current) return false;
  if (key == current) return true;
  next = key;
  return false;
}

void StillFrameItemParticles::makeEmissionPoints() {
  Particle& system = *m_particle;
  Matrix34 world;
  m_owner.link.worldMatrix(0, world);
  const float width = world.axes.row[0].length();
  const float height = world.axes.row[1].length();
  const double a = sfParticleCells(width, kMaskCellsMax);
  const double b = sfParticleCells(height, kMaskCellsMax);

  // A mask of 3-byte pixels has no alpha: it is no mask.
  const ImageBuffer* image = maskImage();
  const bool masked = image && image->pixels() && image->width() > 0 && image->height() > 0 &&
                      (image->bytesPerPixel() == 1 || image->bytesPerPixel() == 4);
  const StillFrameItemImage& slot = m_owner.image();
  const double u0 = sfParticleReduced(slot.x), v0 = sfParticleReduced(slot.y);
  const double du = sfParticleReduced(slot.dx), dv = sfParticleReduced(slot.dy);

  for (int32_t i = int32_t(std::trunc(-a)); double(i) < a; ++i) {
    for (int32_t j = int32_t(std::trunc(-b)); double(j) < b; ++j) {
      if (masked) {
        // The cell's centre lies 4i, 4j pixels from the item's centre.
        const double u = u0 + (0.5 + 4.0 * double(i) / double(width)) * du;
        const double v = v0 + (0.5 + 4.0 * double(j) / double(height)) * dv;
        const int32_t tx = sfParticleTexel(u, image->width());
        const int32_t ty = sfParticleTexel(v, image->height());
        const uint8_t* texel = image->pixelAt(tx, ty);
        const uint8_t alpha = image->bytesPerPixel() == 1 ? texel[0] : texel[3];
        if (alpha < kMaskAlphaMin) continue;
      }
      const float r1 = float(randomUnit());
      const float r2 = float(randomUnit());
      system.emissionPoints.emplace_back(
          (r1 * 4.0f + 4.0f * float(i) - 2.0f) * kSfParticleSceneUnit,
          -(r2 * 4.0f + 4.0f * float(j) - 2.0f) * kSfParticleSceneUnit, 0.0f);
    }
  }
}

void StillFrameItemParticles::update(const TimeFrame& frame) {
  if (!m_particle || !m_owner.visible()) return;
  Particle& system = *m_particle;
  if (system.isShown() && !system.pushed()) system.push();
  const uint32_t active = Particle::kShown | Particle::kPushed | Particle::kLinkVisible;
  if ((system.flags & active) != active) return;

  if (mask.flags & StillFrameParticleMask::kEmit) {
    relX = relY = 0.0f;
    if (!(mask.flags & StillFrameParticleMask::kPointsMade)) {
      const double now = frame.game().total;
      if (now - maskStamp < double(particleMaskUpdatePeriod())) maskStamp = now;
      system.emissionPoints.clear();
      // The layers have no switch of their own for the points: every layer
      // emits from them once there are any.
      if (!system.isPaused() && system.layerCount() > 0) {
        makeEmissionPoints();
        system.densityValue = mask.power;
        mask.flags |= StillFrameParticleMask::kPointsMade;
      }
    }
  }

  system.updateStep(frame, 0);
  system.setWorldTransform(scenePlacement());
  system.animateStep(frame, 0);
}

bool StillFrameItemParticles::draw(StillFrameDrawRecord& record, const TimeFrame& frame) {
  if (!m_particle) return false;
  Particle& system = *m_particle;
  system.beginFrame(frame, 0);
  system.prepareRender(frame, 0);
  if (!system.inView()) return true;
  float drawn[4];
  m_owner.effectiveColour(drawn);
  const float alpha = drawn[3] * m_owner.inheritedAlpha * m_owner.maxAlpha;
  if (!(alpha > 0.0f)) return true;
  // The record of a round in which the item itself did not draw carries no
  // colour: the particles take the item's.
  for (int i = 0; i < 3; ++i) record.colour[i] = drawn[i] * 2.0f;
  record.alpha = alpha;
  m_owner.link.worldMatrix(0, record.transform, m_owner.transform.width * relX,
                           m_owner.transform.height * relY);
  // The layers set the local transform up from this transform (and clear
  // the bit): without it their pixel quads would go through the item's
  // matrix alone and land far off the screen.
  record.flags |= StillFrameDrawRecord::kFlagNeedsSetup;
  // Only the waves that move elements apply to particles.
  m_drawWaves.clear();
  for (int32_t i = 0; record.effects && i < record.effectCount; ++i) {
    const StillFrameWaveTerm& term = record.effects[i];
    if (term.kind >= 3 && term.kind <= 5) m_drawWaves.push_back(term);
  }
  record.effects = m_drawWaves.empty() ? nullptr : m_drawWaves.data();
  record.effectCount = int32_t(m_drawWaves.size());
  system.drawLayers(&record);
  return true;
}

bool StillFrameItemParticles::testForget() const {
  if (!m_particle) return true;
  Particle& system = *m_particle;
  system.setPaused(true, true);
  return !(system.inView() && m_owner.visibleAlpha() > 0.0f &&
           !(system.flags & Particle::kDrawnIntoRecord));
}
