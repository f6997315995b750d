// The texture manager as the render core needs it until the texture code
// lands: its textures by name (render targets of the post effects and
// images imported from beside the executable), the load and release passes,
// the ageing and the loaded flag. Also the check that keeps an external
// name inside the executable's folder.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/d3d9/d3d9.h"
#include "render/dx_texture_handler.h"

// True when `name` is a relative path that stays inside the folder it is
// joined to: not empty, no root (either slash kind), no drive or stream
// colon, no ".." component (nor one of dots and spaces that Windows would
// read as one). Logs nothing; callers report the refusal themselves.
bool isNameInsideFolder(const std::string& name);

// A texture of the manager: a device texture for render targets, the
// decoded size for imported images.
class ManagedTexture : public DXTextureHandler {
 public:
  ~ManagedTexture() override { releaseDevice(); }
  platform::IDirect3DBaseTexture9* deviceTexture() const override { return texture; }
  void releaseDevice();

  platform::IDirect3DTexture9* texture = nullptr;
  bool renderTarget = false;
  // Size as a fraction of the back buffer (render targets): 1 full, 2 half.
  int32_t divisor = 1;
  uint32_t importFlags = 0;
};

class TextureManager {
 public:
  // The post-effect targets the frame's chain draws into.
  static const char* const kRenderTargetNames[6];

  TextureManager() = default;
  TextureManager(const TextureManager&) = delete;
  TextureManager& operator=(const TextureManager&) = delete;

  bool init();
  // The render targets' entries (their device textures come with `load`).
  bool createRenderTargets();
  // (0, 0): the render targets' device textures; (1, reload): the scene's
  // textures. Sets the loaded flag.
  bool load(int32_t first, int32_t second);
  // Every device texture; the entries stay.
  void releaseTextures();
  // Imported images nobody refers to any more.
  void releaseUnreferenced();
  void age();
  // Releases and deletes every texture (shutdown).
  void destroy();

  // Registers the image "<executable folder>\<name>" under its last path
  // component without extension (lower case). False for a name outside the
  // folder (logged), a name already registered (logged), a missing file
  // (silent) or an image that does not decode.
  bool importExternalTexture(const std::string& name, uint32_t flags);

  // Case-insensitive; null when unknown.
  ManagedTexture* find(const std::string& name) const;
  size_t count() const { return m_textures.size(); }

  bool loaded = false;
  int32_t ageings = 0;

 private:
  std::map<std::string, std::unique_ptr<ManagedTexture>> m_textures;  // by lower-case name
};
