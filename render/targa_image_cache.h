// The image cache: decoded ".jpg"/".png" images and texture-function results
// kept in memory by name, shared by the packed textures, the texture
// functions' masks and the 2D interface, and aged out when unused.
#pragma once

#include <cstdint>
#include <string>

#include "files/image_buffer.h"
#include "render/resource_item.h"
#include "render/resource_manager.h"
#include "render/resource_object.h"
#include "render/texture_function_list.h"

// The decoded image of one cache entry.
class TargaImageCacheItem : public ResourceObject {
 public:
  static constexpr uint32_t kPngExists = 0x400;
  static constexpr uint32_t kJpgExists = 0x800;
  // Made by texture functions from another entry's image.
  static constexpr uint32_t kDerived = 0x1000;
  // The image has alpha, or a ".png" stood behind it.
  static constexpr uint32_t kAlpha = 0x2000;

  // There is no header reader: the decode needs the cache itself (a derived
  // image acquires its base), so the cache runs it instead of the holder.

  TextureFunctionList functions;
  ImageBuffer image;
  uint32_t flags = 0;
};

inline constexpr ResourceKind kTargaImageCacheKind{"TGA Cache item", "image", "", "", "", "", ""};

// One entry: the holder (with its item) plus the ageing state.
class TargaImageCacheEntry : public ResourceItem<TargaImageCacheItem> {
 public:
  explicit TargaImageCacheEntry(const char* name)
      : ResourceItem<TargaImageCacheItem>(kTargaImageCacheKind, name) {}

  double deadline = 0.0;  // world-clock seconds; 0 while not counting
  int32_t useCount = 0;
};

class TargaImageCacheManager : public ZelkResourceManager<TargaImageCacheItem>,
                               public TextureFunctionImageSource {
 public:
  TargaImageCacheManager() = default;
  ~TargaImageCacheManager() override;

  // The decoded item of `name` with one more use, or null when it cannot be
  // had. An entry whose decode failed once answers null from then on
  // without trying again.
  TargaImageCacheItem* acquire(const char* name);
  // Drops one use of the entry (nothing for an unknown name).
  void releaseUse(const char* name);
  // Use count and deadline back to 0.
  void resetUse(const char* name);
  // Once a frame: at most one pass per second of world time over a few
  // entries in turn; unused entries are released 30 s after they were
  // first found unused.
  void ageCache();
  // Releases and deletes every entry.
  void destroyEntries();
  // The generic ageing goes by referrers, which cache entries never have.
  void age() = delete;

  // The entry of `name` (lower-cased like the holders' names), created
  // unloaded when missing; null only when it cannot be inserted.
  TargaImageCacheEntry* findOrCreate(const char* name);
  // The entry of `name` when it exists.
  TargaImageCacheEntry* findEntry(const char* name) const;
  TargaImageCacheEntry* entryAt(int32_t index) const {
    return static_cast<TargaImageCacheEntry*>(items[index]);
  }

  // TextureFunctionImageSource: the mask's image through `acquire`.
  const ImageBuffer* dilationMask(const std::string& name) override;

 private:
  // The entry's header load: decodes its image; false leaves it busy.
  bool decode(TargaImageCacheEntry& entry);
  bool decodeDerived(TargaImageCacheItem& item);
  bool decodeFiles(TargaImageCacheItem& item, const char* name);
};
