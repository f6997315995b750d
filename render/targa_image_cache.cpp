// The image cache's entries: finding and creating them, the acquire rule,
// the decode of an entry (files or texture functions) and the ageing.
#include "render/targa_image_cache.h"

#include <new>

#include "core/memory_stream.h"
#include "core/game_time.h"
#include "core/log.h"
#include "files/file_database.h"
#include "platform/text.h"
#include "render/damaged_texture_file.h"
#include "render/world_clock.h"

namespace {

constexpr uint32_t kReleasedFlags = ResourceHolderBase::kAllocated |
                                    ResourceHolderBase::kSecondAllocation |
                                    ResourceHolderBase::kDataInMemory;

// The holders keep their names lower-cased and cut; lookups must use the
// same form or a mixed-case name would never find its entry.
std::string holderFormOf(const char* name) {
  std::string out;
  for (int n = 0; name[n] && n < ResourceHolderBase::kNameMax; ++n) {
    out += platform::toLowerAnsi(name[n]);
  }
  return out;
}

// The whole bytes of a database file: a packed file is stored as a block
// (compressed when that saved space), which the read unpacks.
bool readWhole(uint32_t id, MemoryStream& out) {
  return g_fileDatabase->readResource(out, id) && out.size() > 0;
}

bool isPng(MemoryStream& bytes) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!bytes.buffer() || bytes.size() < 8) return false;
  for (int i = 0; i < 8; ++i) {
    if (bytes.buffer()[i] != kSignature[i]) return false;
  }
  return true;
}

}  // namespace

TargaImageCacheManager::~TargaImageCacheManager() {
  if (TextureFunctionList::imageSource() == this) TextureFunctionList::setImageSource(nullptr);
}

TargaImageCacheEntry* TargaImageCacheManager::findEntry(const char* name) const {
  if (!name) return nullptr;
  return static_cast<TargaImageCacheEntry*>(find(holderFormOf(name).c_str()));
}

TargaImageCacheEntry* TargaImageCacheManager::findOrCreate(const char* name) {
  if (!name) return nullptr;
  if (TargaImageCacheEntry* entry = findEntry(name)) return entry;
  auto* entry = new (std::nothrow) TargaImageCacheEntry(name);
  if (!entry) return nullptr;
  if (!insert(entry)) {
    delete entry;
    return nullptr;
  }
  return entry;
}

TargaImageCacheItem* TargaImageCacheManager::acquire(const char* name) {
  TargaImageCacheEntry* entry = findOrCreate(name);
  if (!entry) return nullptr;
  ResourceHolder<TargaImageCacheItem>& holder = entry->holder;
  if (!holder.headerLoaded()) {
    // A failed decode leaves the entry busy: it is never tried again.
    if (holder.isBusy() || !decode(*entry)) return nullptr;
  }
  ++entry->useCount;
  entry->deadline = 0.0;
  return holder.resource;
}

void TargaImageCacheManager::releaseUse(const char* name) {
  if (TargaImageCacheEntry* entry = findEntry(name)) --entry->useCount;
}

void TargaImageCacheManager::resetUse(const char* name) {
  if (TargaImageCacheEntry* entry = findEntry(name)) {
    entry->useCount = 0;
    entry->deadline = 0.0;
  }
}

const ImageBuffer* TargaImageCacheManager::dilationMask(const std::string& name) {
  TargaImageCacheItem* item = acquire(name.c_str());
  if (!item) return nullptr;
  // The use is dropped here, at once: the texture functions only read the
  // mask during their apply, and the image outlives that because only the
  // ageing (between frames, 30 s after the entry was found unused) frees it.
  releaseUse(name.c_str());
  return item->image.pixels() ? &item->image : nullptr;
}

bool TargaImageCacheManager::decode(TargaImageCacheEntry& entry) {
  ResourceHolder<TargaImageCacheItem>& holder = entry.holder;
  if (holder.isBusy()) return false;
  if (holder.headerLoaded()) {
    return logResourceError("Can't twice load %s [%s] header resource: Already in RAM",
                            holder.title(), holder.name());
  }
  holder.flags |= ResourceHolderBase::kBusy;
  const std::string name = holder.name();
  TargaImageCacheItem* item = nullptr;
  bool read = false;
  try {
    item = new TargaImageCacheItem();
    if (item->functions.parse(name)) {
      read = item->functions.any() ? decodeDerived(*item)
                                   : decodeFiles(*item, item->functions.name().c_str());
    }
    if (read && !item->image.pixels()) {
      // Texture functions that yielded no image leave nothing to keep.
      delete item;
      item = nullptr;
    }
  } catch (...) {
    delete item;
    return logResourceError("Exception: Failed to load %s [%s] header", holder.title(),
                            name.c_str());
  }
  if (!read) {
    delete item;
    return logResourceError("Fail read %s [%s] header", holder.title(), name.c_str());
  }
  if (!item) {
    return logResourceError("Fail while load %s [%s] header", holder.title(), name.c_str());
  }

  ImageBuffer& image = item->image;
  image.prepareTgaHeader();
  if (image.hasAlpha() || (item->flags & TargaImageCacheItem::kPngExists)) {
    item->flags |= TargaImageCacheItem::kAlpha;
  } else {
    item->flags &= ~TargaImageCacheItem::kAlpha;
  }
  holder.resource = item;
  holder.flags &= ~ResourceHolderBase::kBusy;
  // The time spent decoding must not reach the game clock as one long frame.
  if (g_gameTime) g_gameTime->real1.restart();
  holder.flags |= ResourceHolderBase::kHeaderLoaded;
  return true;
}

bool TargaImageCacheManager::decodeDerived(TargaImageCacheItem& item) {
  const std::string& plain = item.functions.name();
  TargaImageCacheItem* base = acquire(plain.c_str());
  if (!base) return false;
  // The base's use ends with this step, also when a codec throws.
  struct UseDrop {
    TargaImageCacheManager& cache;
    const std::string& name;
    ~UseDrop() { cache.releaseUse(name.c_str()); }
  } dropBaseUse{*this, plain};
  item.flags = base->flags | TargaImageCacheItem::kDerived;
  // The functions work on plain pixels: a run-length coded base is expanded
  // on a copy, the cached base stays as it was decoded.
  const ImageBuffer* source = &base->image;
  ImageBuffer expanded;
  if (source->isRle()) {
    source = expanded.copyFrom(*source) && expanded.decodeRle() ? &expanded : nullptr;
  }
  // `apply` writes into the item's image; a failed step leaves it empty.
  if (!source || !item.functions.apply(*source, item.image)) item.image.clear();
  return true;
}

bool TargaImageCacheManager::decodeFiles(TargaImageCacheItem& item, const char* name) {
  if (!g_fileDatabase) return false;
  const uint32_t pngId = g_fileDatabase->findFile(".png", name, nullptr);
  const uint32_t jpgId = g_fileDatabase->findFile(".jpg", name, nullptr);
  if (pngId) item.flags |= TargaImageCacheItem::kPngExists;
  if (jpgId) item.flags |= TargaImageCacheItem::kJpgExists;
  if (!pngId && !jpgId) return logError("Missed texture [%s] (%s) or (%s)", name, ".jpg", ".png");

  ImageBuffer& image = item.image;
  if (jpgId) {
    MemoryStream jpg;
    if (!readWhole(jpgId, jpg)) return false;
    if (!image.loadFromStream(jpg, false)) return refuseDamagedTextureFile(name, ".jpg");
  }
  if (pngId) {
    MemoryStream png;
    if (!readWhole(pngId, png)) {
      logError("Invalid alpha channel texture %s%s", name, ".png");
      // Without a colour image there is nothing left to show.
      return jpgId != 0;
    }
    if (!jpgId) {
      if (isPng(png) && image.loadFromStream(png, false)) return true;
      return refuseDamagedTextureFile(name, ".png");
    }
    // The alpha step refuses a ".png" of another size than the ".jpg" and
    // leaves the colour image as it was.
    if (!image.loadPngAlpha(png, false)) {
      logError("Can't load alpha channel data from file %s%s", name, ".png");
      if (!isPng(png)) refuseDamagedTextureFile(name, ".png");
    }
  }
  return true;
}

void TargaImageCacheManager::ageCache() {
  if (g_gameTime) ageAccumulator += g_gameTime->real1.delta;
  if (ageAccumulator < 1.0) return;
  ageAccumulator = ageAccumulator > 2.0 ? 0.0 : ageAccumulator - 1.0;
  const double now = worldNow();
  const int32_t visits = resource_ageing::visitsPerPass(items.count());
  for (int32_t v = 0; v < visits && items.count() > 0; ++v) {
    if (cursor < 0 || cursor >= items.count()) cursor = 0;
    TargaImageCacheEntry& entry = *entryAt(cursor);
    ++cursor;
    if (entry.useCount > 0) {
      entry.deadline = 0.0;
      continue;
    }
    if (entry.deadline == 0.0) {
      entry.deadline = now + keepTime;
    } else if (now > entry.deadline) {
      entry.holder.flags &= ~kReleasedFlags;
      if (entry.holder.headerLoaded()) entry.holder.release();
    }
  }
}

void TargaImageCacheManager::destroyEntries() { destroyItems(); }
