// A named texture reference as materials, the sky, interface items and the
// procedural table hold it (`TextureSlot`), and the seam through which the
// texture code allocates, binds and releases a slot's handlers.
#pragma once

#include <cstdint>

#include "core/grow_array.h"

class DXTextureHandler;
class TextureSlot;

// The texture code's operations on a slot. The texture manager connects its
// implementation; until then allocation and binding do nothing and a
// release only lets go of the handlers (see `TextureSlot::release`).
class TextureSlotOperations {
 public:
  virtual ~TextureSlotOperations() = default;
  // Allocates the slot's textures when it has none, at the profile's quality.
  virtual bool allocateForQuality(TextureSlot& slot, uint32_t flags) = 0;
  // Sets the current texture for a stage with its address and filter states.
  virtual void bind(TextureSlot& slot, int32_t stage, int32_t filterKind, int32_t flag) = 0;
  // Binds the current texture to each sampler register listed (at most
  // eight; the list ends at a negative entry).
  virtual void bindToStages(TextureSlot& slot, const int32_t* registers, int32_t a,
                            int32_t b) = 0;
  // Releases the main and frame handlers and puts the set-up name back.
  virtual void release(TextureSlot& slot, int32_t flag) = 0;
};

// The connected operations, or null.
TextureSlotOperations*& textureSlotOperations();

class TextureSlot {
 public:
  static constexpr int kNameSize = 256;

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

  bool allocateForQuality(uint32_t flags);
  void bind(int32_t stage, int32_t filterKind, int32_t flag);
  void bindToStages(const int32_t* registers, int32_t a, int32_t b);
  void release(int32_t flag);

  bool enabled = false;
  int32_t kind = 0;      // 0 a 2D texture, 1 a cube map
  int32_t addressU = 0;  // 0 clamp, 1 wrap, 2 mirror, 3 border
  int32_t addressV = 0;
  uint8_t flag = 0;
  char name[kNameSize];       // the lookup name; the texture code may rewrite it
  char setupName[kNameSize];  // as set up; used in messages
  DXTextureHandler* mainHandler = nullptr;
  GrowArray<DXTextureHandler*> frameHandlers;
  int32_t currentFrame = 0;
};
