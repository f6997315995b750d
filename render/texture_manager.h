// The texture manager: the one owner of every texture handler, kept sorted
// by name; it finds or creates the handler of a name, attaches handlers to
// texture slots, loads, releases and ages the textures, imports images from
// beside the executable, and owns the image cache. It is also what the
// handlers reach through `TextureHandlerServices`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/grow_array.h"
#include "render/dx_texture_handler.h"

class ImageBuffer;
class TargaImageCacheManager;
class TextureSlot;

// The messages of an image upload: a refused surface lock, a failed row
// copy, and the step to the loader's ladder. Each may name the texture.
struct ImageUploadMessages {
  const char* lock;
  const char* copy;
  const char* fallback;
};

// True when `name` is a relative path that stays inside the folder it is
// joined to: not empty, no root (either slash kind), no drive or stream
// colon, no ".." component (nor one of dots and spaces that Windows would
// read as one). Logs nothing; callers report the refusal themselves.
bool isNameInsideFolder(const std::string& name);

class TextureManager : public TextureHandlerServices {
 public:
  // Loading stages of the progress bar.
  static constexpr int kReleaseStage = 0;
  static constexpr int kAllocateStage = 14;
  // Handlers and cache entries one ageing pass looks at, at most.
  static constexpr int32_t kAgeingVisits = 50;

  // Connects itself as the handlers' services.
  TextureManager();
  // Destroys every handler and disconnects.
  ~TextureManager() override;
  TextureManager(const TextureManager&) = delete;
  TextureManager& operator=(const TextureManager&) = delete;

  // The procedural handlers under their lower-case names (the names texture
  // slots ask for). A name already registered keeps its first handler.
  void registerProceduralHandlers();
  // The render targets of the frame's effects; always true.
  bool createRenderTargets();

  // The registered handler of `name`, or a new one of the kind `request`
  // chooses, inserted at its sorted place; null when there is no source for
  // it. With `existsOnly` nothing is created: the answer is only non-null
  // when the name is registered or would get a handler (it may then be a
  // shared placeholder, never to be attached).
  DXTextureHandler* getHandler(const char* name, int32_t request, bool existsOnly);
  // False for a disabled slot; otherwise the handler of `name` (movie
  // requests for option 0x20000) attached to the slot's entry at `frame`.
  bool attachToSlot(int32_t frame, const char* name, TextureSlot& slot, uint32_t options);
  // Registers the image "<external-files folder>\<path>" under its last
  // path component without extension. Refused (logged) for a path that
  // leaves the folder and for a name the texture database knows; a missing
  // file fails quietly unless `expected`.
  bool importExternalTexture(const std::string& path, bool expected = false);

  // Creates the textures of referenced handlers: all of them when forced,
  // else only render targets. Enters the allocated state; false when one
  // failed.
  bool allocateAll(bool force, bool showProgress);
  // Lets go of the sources of handlers with neither texture nor references
  // and leaves the allocated state.
  void releaseUnused();
  // Every handler's texture and source; leaves the allocated state.
  void releaseAllTextures();
  // Once a frame: ages the image cache, then at most one pass per second of
  // world time over a few handlers, releasing unreferenced textures after
  // the keep time and, with caching on, referenced ones not bound lately.
  void age();
  // Deletes every handler and every image-cache entry.
  void destroyHandlers();

  // Exact (byte-wise) lookup; null when not registered.
  DXTextureHandler* findHandler(const char* name) const;
  int32_t count() const { return m_handlers.count(); }
  DXTextureHandler* handlerAt(int32_t index) const { return m_handlers[index]; }
  TargaImageCacheManager& imageCache() { return *m_imageCache; }

  // TextureHandlerServices.
  bool managerAllocated() override { return allocated; }
  bool textureCaching() override;
  bool resourceLog() override;
  bool hasFile(const std::string& name, const char* extension) override;
  bool readFile(const std::string& name, const char* extension,
                std::vector<uint8_t>& out) override;
  bool createFromFileInMemory(DXTextureHandler& handler, const uint8_t* bytes, uint32_t size,
                              uint32_t loadFlags) override;
  bool allocateFromImage(DXTextureHandler& handler) override;
  void dropImageUse(DXTextureHandler& handler) override;

  int32_t ageingCursor = 0;
  double ageingAccumulator = 0.0;
  // While false, attaching a handler does not create its texture.
  bool allocated = false;
  // Seconds an unreferenced texture survives.
  float keepTime = 15.0f;

 private:
  // Takes the handler over at its sorted place; false (the handler deleted)
  // when the name is taken or the array cannot grow.
  bool insert(DXTextureHandler* handler);
  // The image of an image-backed handler into a texture of its own: an
  // uncompressed copy when the device takes one of the image's size, else
  // the image's in-memory TGA through the loader with `loadFlags`.
  bool uploadImage(DXTextureHandler& handler, ImageBuffer& image, uint32_t loadFlags,
                   const ImageUploadMessages& messages);
  bool allocateFromCache(DXTextureHandler& handler);
  bool allocateFromFile(DXFileTextureHandler& handler);

  GrowArray<DXTextureHandler*> m_handlers;
  std::unique_ptr<TargaImageCacheManager> m_imageCache;
};
