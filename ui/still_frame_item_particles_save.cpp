// The particle block of the item record, and the mask image the particles
// emit from (a texture-function name of the item's image in the image
// cache).
#include <cctype>

#include "core/field_io.h"
#include "core/log.h"
#include "core/text_fields.h"
#include "files/image_buffer.h"
#include "objects/particle.h"
#include "objects/particle_resource.h"
#include "render/targa_image_cache.h"
#include "render/texture_function_list.h"
#include "ui/still_frame_hit_area.h"
#include "ui/still_frame_item_particles.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// What a stored block holds after the system's own record.
struct SfParticleBlockTail {
  double maskStamp = 0.0;
  int32_t order = 0;
  float relX = 0.0f;
  float relY = 0.0f;
  uint32_t maskFlags = 0;
  std::string maskName;
  int32_t border = 0;
  float power = 0.0f;
  uint32_t reserved[2] = {0, 0};
};

}  // namespace

std::string StillFrameItemParticles::maskImageName() const {
  const StillFrameImageSource& source = m_owner.image().source;
  const std::string texture = source.texture.name;
  if (texture.empty()) return std::string();
  TextureFunctionList list;
  if (!list.parse(texture)) return std::string();
  // The functions the name carries, then the slot's atlas (unless the name
  // carries it already) and the dilation, in the canonical order.
  if ((source.atlasFlags & StillFrameImageSource::kAtlasOn) &&
      !(list.flags() & TextureFunctionList::kAtlas)) {
    list.setAtlas(source.atlas[0], source.atlas[1], source.atlas[2], source.atlas[3],
                  (source.atlasFlags & StillFrameImageSource::kAtlasRotated) != 0);
  }
  // The prefix dilates by a kernel image: the mask names the kernel of its
  // border width.
  if (mask.border > 0) list.setDilationMask(std::to_string(mask.border));
  return list.format();
}

bool StillFrameItemParticles::makeMask() {
  releaseMask();
  mask.name = maskImageName().substr(0, StillFrameParticleMask::kNameMax);
  mask.flags |= StillFrameParticleMask::kMaking;
  TargaImageCacheManager* cache = stillFrameImageCache();
  if (mask.name.empty() || !cache) return false;
  TargaImageCacheItem* item = cache->acquire(mask.name.c_str());
  if (!item) return false;
  m_maskHeld = true;
  if (!item->image.pixels()) return false;
  mask.texture = &item->image;
  mask.flags = (mask.flags & ~StillFrameParticleMask::kMaking) | StillFrameParticleMask::kMade;
  return true;
}

const ImageBuffer* StillFrameItemParticles::maskImage() {
  if (!(mask.flags & (StillFrameParticleMask::kMaking | StillFrameParticleMask::kMade))) {
    makeMask();
  }
  return mask.texture;
}

void StillFrameItemParticles::releaseMask() {
  if (m_maskHeld) {
    if (TargaImageCacheManager* cache = stillFrameImageCache()) {
      cache->releaseUse(mask.name.c_str());
    }
    m_maskHeld = false;
  }
  mask.texture = nullptr;
  mask.flags &= ~(StillFrameParticleMask::kMade | StillFrameParticleMask::kPointsMade);
}

int32_t StillFrameItemParticles::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.u8(m_particle ? 1 : 0);
  if (!m_particle) return w.result();
  writeCutText(w, 2, m_particle->resourceName(), kNameMax);
  if (w) w.add(m_particle->save(stream));
  w.f64(maskStamp).i32(order).f32(relX).f32(relY).u32(mask.flags);
  writeCutText(w, 2, mask.name, StillFrameParticleMask::kNameMax);
  w.i32(mask.border).f32(mask.power).u32(reserved[0]).u32(reserved[1]);
  return w.result();
}

int32_t StillFrameItemParticles::read(DataStream& stream) {
  const char* item = m_owner.name.c_str();
  FieldReader r(stream);
  uint8_t present = 0;
  r.u8(present);
  if (!r) {
    logError("SF[%s]->load: particle block is truncated", item);
    return r.result();
  }
  if (present == 0) return r.result();
  if (present != 1) {
    logError("SF[%s]->load: invalid particle block (present %u)", item, unsigned(present));
    return -1;
  }
  std::string name;
  // A longer stored name is cut to the field and its surplus skipped.
  readCutText(r, 2, name, kNameMax);
  if (!r) {
    logError("SF[%s]->load: particle block is truncated", item);
    return r.result();
  }
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));

  // The block has no length: without the system its own record cannot be
  // passed over, so the read ends here.
  release();
  ParticleResource* resource = name.empty() ? nullptr : requestParticleResource(name.c_str());
  Particle* made = resource ? resource->createDetachedParticle(item, false) : nullptr;
  if (!made) {
    logError("SF[%s]->load: Can't create particle [%s]", item, name.c_str());
    return -1;
  }
  std::unique_ptr<Particle> system(made);
  system->itemText = m_owner.image().source.texture.name;
  r.add(system->load(stream));
  if (!r) {
    logError("SF[%s]->load: Can't read particle [%s]", item, name.c_str());
    return r.result();
  }
  m_particle = std::move(system);

  SfParticleBlockTail tail;
  r.f64(tail.maskStamp).i32(tail.order).f32(tail.relX).f32(tail.relY).u32(tail.maskFlags);
  readCutText(r, 2, tail.maskName, StillFrameParticleMask::kNameMax);
  r.i32(tail.border).f32(tail.power).u32(tail.reserved[0]).u32(tail.reserved[1]);
  if (!r) {
    logError("SF[%s]->load: particle block is truncated", item);
    return r.result();
  }
  maskStamp = tail.maskStamp;
  order = tail.order;
  relX = tail.relX;
  relY = tail.relY;
  // The mask image and its points are made again.
  mask.texture = nullptr;
  mask.flags = tail.maskFlags & ~(StillFrameParticleMask::kMaking | StillFrameParticleMask::kMade |
                                  StillFrameParticleMask::kPointsMade);
  mask.name = tail.maskName;
  mask.border = tail.border;
  mask.power = tail.power;
  reserved[0] = tail.reserved[0];
  reserved[1] = tail.reserved[1];
  return r.result();
}
