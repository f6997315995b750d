// The object behind one texture name (`DXTextureHandler`): its device
// texture, the slots that refer to it, its ageing times, and the seam
// through which it reaches the texture manager's state and loaders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace platform {
class ID3DXRenderToSurface;
}

class DXTextureHandler;
class MovieTextureInstance;
class TextureSlot;

// What a handler needs of the texture manager and the file database. The
// manager connects its implementation; with none connected the manager is
// never in its allocated state, caching and the resource log are off and no
// file exists.
class TextureHandlerServices {
 public:
  virtual ~TextureHandlerServices() = default;
  virtual bool managerAllocated() = 0;
  virtual bool textureCaching() = 0;
  virtual bool resourceLog() = 0;
  // Whether the file database holds `name` with `extension` (".dds", ...).
  virtual bool hasFile(const std::string& name, const char* extension) = 0;
  // The whole file, as mapped bytes; false when missing or the map fails.
  virtual bool readFile(const std::string& name, const char* extension,
                        std::vector<uint8_t>& out) = 0;
  // Creates the handler's texture from an image file held in memory.
  virtual bool createFromFileInMemory(DXTextureHandler& handler, const uint8_t* bytes,
                                      uint32_t size, uint32_t loadFlags) = 0;
  // The uncompressed allocation of the image-backed kinds (image cache and
  // external files); false (logged) when it has no image.
  virtual bool allocateFromImage(DXTextureHandler& handler) = 0;
  // Drops the handler's use of its image-cache entry.
  virtual void dropImageUse(DXTextureHandler& handler) = 0;
};

// The connected services, or null.
TextureHandlerServices*& textureHandlerServices();

class DXTextureHandler {
 public:
  // Option bits merged from the texture slots.
  static constexpr uint32_t kOptionUncompressed = 0x100;
  static constexpr uint32_t kOptionNoMipmaps = 0x200;
  static constexpr uint32_t kOptionMovie = 0x20000;
  static constexpr uint32_t kOptionManualAllocation = 0x40000;
  static constexpr uint32_t kOptionRenderTarget = 0x100000;
  static constexpr uint32_t kOptionInterfaceImage = 0x200000;
  static constexpr uint32_t kOptionAllocateAlways = 0x400000;
  // State bits.
  static constexpr uint32_t kStateAlpha = 0x2;
  static constexpr uint32_t kStateProbed = 0x4;
  static constexpr uint32_t kStateInterfaceImage = 0x8;
  static constexpr uint32_t kStateLazyFailed = 0x10;
  static constexpr uint32_t kStateImageUse = 0x20;
  // Texture types.
  static constexpr int32_t kType2D = 0;
  static constexpr int32_t kTypeCube = 1;
  static constexpr int32_t kTypeUnknown = 4;
  // Load flags of `createFromFileInMemory`.
  static constexpr uint32_t kLoadUncompressed = 0x2;
  static constexpr uint32_t kLoadCompress = 0x4;
  static constexpr uint32_t kLoadAlpha = 0x8;
  static constexpr uint32_t kLoadLinearMip = 0x10;
  static constexpr uint32_t kLoadNoMip = 0x20;
  static constexpr uint32_t kLoadLinear = 0x40;
  // Kind requests of `create`.
  static constexpr int32_t kRequestCompressed = 2;
  static constexpr int32_t kRequestAutomatic = 6;

  DXTextureHandler() = default;
  // A copy holds its own reference to the texture.
  DXTextureHandler(const DXTextureHandler& other);
  DXTextureHandler& operator=(const DXTextureHandler& other);

  virtual void probe() {}
  virtual bool isInterfaceImage() const { return (state & kStateInterfaceImage) != 0; }
  // 0 external file, 1 packed, 2 compressed packed, 4 procedural; -1 for a
  // bare handler that stands for no source.
  virtual int32_t kind() const { return -1; }
  virtual ~DXTextureHandler();
  virtual bool allocate() { return false; }
  virtual bool allocateMovie() { return false; }
  virtual void release();
  virtual void releaseSource() {}
  virtual void releaseTexture();
  virtual bool needsReallocation() const { return false; }
  virtual bool play() { return false; }
  virtual bool isPlaying() const { return false; }
  // Whether a played video has come to its end, and whether it starts over
  // there. No kind decodes video: every kind answers false to both.
  virtual bool hasEnded() const { return false; }
  virtual bool isLooping() const { return false; }
  virtual bool isMovie() const { return false; }
  virtual int32_t reservedQuery() const { return 0; }
  virtual uint32_t textureFormat() const { return 0; }
  virtual platform::ID3DXRenderToSurface* renderToSurface() const { return nullptr; }

  // The device texture that binding sets on a stage; null while none is made.
  virtual platform::IDirect3DBaseTexture9* deviceTexture() const { return texture; }

  // Puts the handler into the slot's entry at `frame` (0 the main entry, n
  // the frame array's entry n), allocating its texture when due.
  bool attach(int32_t frame, TextureSlot& slot, uint32_t options);
  bool detach(int32_t frame, TextureSlot& slot, bool releaseNow);
  // Recomputes `memorySize` from the texture's levels.
  void measureMemory(bool added);
  // Creates the texture from an image file in memory (the manager's loader).
  bool createFromFileInMemory(const uint8_t* bytes, uint32_t size, uint32_t loadFlags);

  // Enumerator names of a pool and of a format value.
  static const char* poolName(uint32_t pool);
  static const char* formatName(uint32_t format);
  // The name without its texture-function prefix; valid until the next call.
  static const char* plainTextureName(const char* name);
  // The handler kind the manager makes for `name` under a kind request, or
  // null (no source for it).
  static DXTextureHandler* create(const std::string& name, int32_t request);

  // The name text, which interface items also use as an image source.
  std::string name;
  uint32_t memorySize = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t references = 0;
  // Owned; a cube texture for texture type 1.
  platform::IDirect3DBaseTexture9* texture = nullptr;
  int32_t textureType = kTypeUnknown;
  double ageingDeadline = 0.0;
  uint32_t options = 0;
  double lastUse = -1.0;
  uint32_t state = 0;
  uint32_t usage = 0;
};

// A texture from the file database's ".dds" file of its name.
class DXPackedTextureHandler : public DXTextureHandler {
 public:
  explicit DXPackedTextureHandler(const std::string& name);
  void probe() override;
  int32_t kind() const override { return 1; }
  bool allocate() override;
};

// A texture from the image cache (".jpg" and/or ".png" of the plain name,
// through the name's texture functions) or a ".bik" movie.
class DXCompressedPackedTextureHandler : public DXTextureHandler {
 public:
  explicit DXCompressedPackedTextureHandler(const std::string& name);
  // A movie still attached is popped through the movie data manager.
  ~DXCompressedPackedTextureHandler() override;
  void probe() override;
  int32_t kind() const override { return 2; }
  bool allocate() override;
  // Creates the texture of the attached movie at the decoder's frame size;
  // a movie whose texture cannot be made is popped at once.
  bool allocateMovie() override;
  void releaseSource() override;
  // Without a video decoder nothing plays: a name with a ".bik" file lets go
  // of its handler, and the answer is always false.
  bool play() override;
  bool isPlaying() const override;
  bool isMovie() const override { return movie != nullptr; }

  // Attached by the movie side; removed through the movie data manager,
  // never deleted here.
  MovieTextureInstance* movie = nullptr;

 private:
  void dropMovie();
};

// A texture from an image file outside the packages, by full path.
class DXFileTextureHandler : public DXTextureHandler {
 public:
  explicit DXFileTextureHandler(const std::string& path);
  int32_t kind() const override { return 0; }
  bool allocate() override;

  std::string path;
};
