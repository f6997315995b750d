// A named texture reference as materials, the sky, interface items and the
// procedural table hold it (`TextureSlot`): allocation of its handlers by
// built file names, binding to sampler stages, its stream form, and the
// seam through which it reaches the texture manager and the device state.
#pragma once

#include <cstdint>

#include "core/grow_array.h"

class DataStream;
class DXTextureHandler;
class TextureSlot;

// What a slot needs of the render core. The render core connects its
// implementation; without one nothing is found, allocated or bound, and a
// release only lets go of the handlers.
class TextureSlotServices {
 public:
  // The current video profile's values that allocation and binding read.
  struct Profile {
    int32_t quality = 1;  // 0 low, 1 normal, 2 high
    int32_t resWidth = 1024;
    int32_t details = 2;  // 0 minimum
  };

  virtual ~TextureSlotServices() = default;
  // Whether the texture manager knows `name` or would make a handler for
  // it under the kind request (2 compressed, 6 automatic); creates nothing.
  virtual bool handlerExists(const char* name, int32_t request) = 0;
  // The manager finds or makes the handler of `name` and attaches it to the
  // slot's entry at `frame`.
  virtual bool attachToSlot(int32_t frame, const char* name, TextureSlot& slot,
                            uint32_t options) = 0;
  virtual Profile profile() = 0;
  // Setting render.enable_texture_caching: load a texture at its first bind.
  virtual bool textureCaching() = 0;
  // World-clock seconds, the handlers' last-use stamps.
  virtual double frameTime() = 0;
  // The handler's texture (none for null) on a sampler stage (0..15).
  virtual void setStageTexture(int32_t stage, DXTextureHandler* handler) = 0;
  // A sampler state (a D3DSAMPLERSTATETYPE) of a stage, through the state
  // cache.
  virtual void setSamplerState(int32_t stage, uint32_t type, uint32_t value) = 0;
  // The device's address-mode table, indexed by a slot's address indexes.
  virtual int32_t addressModeCount() = 0;
  virtual uint32_t addressMode(int32_t index) = 0;
  // The mip, minification and magnification filters of a sampler set: its
  // full or its basic triple. False for a set the device does not have.
  virtual bool samplerFilters(int32_t samplerSet, bool full, uint32_t filters[3]) = 0;
  // The anisotropy that goes with an anisotropic filter of that triple.
  virtual uint32_t maxAnisotropy(bool full) = 0;
};

// The connected services, or null.
TextureSlotServices*& textureSlotServices();

class TextureSlot {
 public:
  static constexpr int kNameSize = 256;
  // Stored names and built file names keep at most this many characters.
  static constexpr int kNameMax = kNameSize - 1;
  // Sampler stages of the device.
  static constexpr int32_t kStages = 16;
  // Stage lists hold at most this many numbers (ended early by a negative).
  static constexpr int kStageListLength = 8;
  // Allocation flag read by the slot itself: numbered frames.
  static constexpr uint32_t kAnimated = 0x10000;
  // Option bit: the name stands for a movie texture.
  static constexpr uint32_t kMovie = 0x20000;
  // Texture-manager kind requests.
  static constexpr int32_t kRequestCompressed = 2;
  static constexpr int32_t kRequestAutomatic = 6;
  // `read` of an enabled slot without a name.
  static constexpr int32_t kEmptyName = -777;

  TextureSlot();
  ~TextureSlot();
  TextureSlot(const TextureSlot&) = delete;
  TextureSlot& operator=(const TextureSlot&) = delete;

  // Enables the slot under a name (at most 255 characters, lower-cased into
  // both name buffers) with its kind, address modes and flag.
  void set(int32_t kind, const char* name, int32_t addressU, int32_t addressV, uint8_t flag);

  // The handler that binding and drawing use: frame handler n - 1 for a
  // current frame n above 0 that exists, else the main handler.
  DXTextureHandler* currentHandler() const;
  // The frames the slot holds: the main one and its animation frames up to
  // the last attached one (the frame list grows by doubling, so its length
  // can run past the frames there are).
  int32_t heldFrames() const;

  // Attaches the handlers of the names built from the set-up name (frame,
  // mip level and quality suffixes, falling back to normal quality and mip
  // level 0). True for a disabled slot and once a main handler is held.
  bool allocate(int32_t quality, int32_t mipLevel, uint32_t flags, bool existenceCheck, bool quiet);
  // `allocate` at the profile's quality (low below 800 pixels wide), mip
  // level 0, with the existence check.
  bool allocateForQuality(uint32_t flags, bool quiet = false);
  // Makes every held handler load its texture; on failure the slot is
  // disabled.
  bool allocateHandlers();
  // Hands every handler back (mode nonzero: release the texture with the
  // last reference), restores the name and frame 0.
  void release(int32_t mode);

  // The stream form; bytes, or -1 (broken) / kEmptyName. Reading releases
  // the slot first.
  int read(DataStream& stream);
  int write(DataStream& stream) const;

  // Takes every field of another slot, its handler references included.
  void assign(const TextureSlot& other);
  // An empty name is valid; otherwise the texture manager must know it.
  bool isValid();
  // The alpha flag takes the main handler's alpha bit.
  void copyAlphaFlag();

  // Sets the current frame's texture on a stage with its address and filter
  // states; `fullFiltering` asks for the set's full triple, which applies
  // above the minimum details only.
  void bind(int32_t stage, int32_t samplerSet, bool fullFiltering);
  // `bind` for each listed stage.
  void bindToStages(const int32_t* stages, int32_t samplerSet, bool fullFiltering);
  // An enabled slot without a main handler allocates first (not quiet).
  void bindAllocating(int32_t stage, int32_t samplerSet, uint32_t flags, bool fullFiltering);
  void bindAllocatingToStages(const int32_t* stages, int32_t samplerSet, uint32_t flags,
                              bool fullFiltering);

  // Replaces the texture-function prefix of the name by ">functions>".
  void setFunctionName(const char* functions);

  bool enabled = false;
  int32_t kind = 0;      // 0 a 2D texture, 1 a cube map
  int32_t addressU = 0;  // indexes into the device's address modes
  int32_t addressV = 0;
  uint8_t flag = 0;           // the alpha flag
  char name[kNameSize];       // the lookup name; the texture code may rewrite it
  char setupName[kNameSize];  // as set up; used in messages
  DXTextureHandler* mainHandler = nullptr;
  GrowArray<DXTextureHandler*> frameHandlers;
  int32_t currentFrame = 0;

 private:
  // Builds `base` + suffixes into `out`; false when it would not fit.
  static bool buildName(char (&out)[kNameSize], const char* base, bool animated, int32_t frame,
                        int32_t mipLevel, int32_t quality);
  // Tries the variants of one frame; true when one was attached.
  bool allocateFrame(int32_t frame, int32_t quality, int32_t mipLevel, uint32_t flags,
                     bool existenceCheck);
};
