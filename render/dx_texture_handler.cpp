// The texture handler's shared part: releasing, attaching to and detaching
// from texture slots, and the texture-memory estimate.
#include "render/dx_texture_handler.h"

#include "core/log.h"
#include "render/texture_slot.h"

using namespace platform;

// Returns a reference to the pointer itself, so the manager connects by assigning to it. The
// pointer starts as null and nothing here deletes the object, which stays with whoever connected
// it.
TextureHandlerServices*& textureHandlerServices() {
  static TextureHandlerServices* services = nullptr;
  return services;
}

namespace {

// Like the two queries below, answers false while no services are connected, so the code that asks
// needs no null check.
bool managerAllocated() {
  TextureHandlerServices* services = textureHandlerServices();
  return services && services->managerAllocated();
}

bool textureCaching() {
  TextureHandlerServices* services = textureHandlerServices();
  return services && services->textureCaching();
}

bool resourceLog() {
  TextureHandlerServices* services = textureHandlerServices();
  return services && services->resourceLog();
}

// Level description of a 2D or cube texture; false past the last level.
bool levelDesc(IDirect3DBaseTexture9* texture, uint32_t level, D3DSURFACE_DESC& desc) {
  // The type decides the cast, as GetLevelDesc is not part of the base interface. A volume texture
  // falls to the default and fails at level 0, so it measures as zero bytes.
  switch (texture->GetType()) {
    case D3DRTYPE_TEXTURE:
      return static_cast<IDirect3DTexture9*>(texture)->GetLevelDesc(level, &desc) == D3D_OK;
    case D3DRTYPE_CUBETEXTURE:
      return static_cast<IDirect3DCubeTexture9*>(texture)->GetLevelDesc(level, &desc) == D3D_OK;
    default:
      return false;
  }
}

// Bytes of one level as the estimate counts them; DXT1 is half a byte per
// texel with the halved width's fraction dropped.
uint32_t levelBytes(const D3DSURFACE_DESC& desc) {
  const uint32_t w = desc.Width;
  const uint32_t h = desc.Height;
  switch (desc.Format) {
    case D3DFMT_R8G8B8:
      return w * 3 * h;
    case D3DFMT_A1R5G5B5:
      return w * 2 * h;
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_DXT3:
    case D3DFMT_DXT5:
      return w * h;
    // A 256 by 256 level gives 128 * 256 = 32768 bytes; a level one texel wide gives 0.
    case D3DFMT_DXT1:
      return (w / 2) * h;
    default:
      return w * 4 * h;
  }
}

// Levels are far fewer than this; it only bounds a texture that never
// refuses a level description.
constexpr uint32_t kMaxLevels = 32;

}  // namespace

// The member initialisers have already set `texture` to null here, so the assignment finds nothing
// of its own to release.
DXTextureHandler::DXTextureHandler(const DXTextureHandler& other) { *this = other; }

DXTextureHandler& DXTextureHandler::operator=(const DXTextureHandler& other) {
  if (this == &other) return *this;
  // Each handler gives back one reference in releaseTexture, so the copy must add one of its own.
  if (other.texture) other.texture->AddRef();
  if (texture) texture->Release();
  name = other.name;
  memorySize = other.memorySize;
  width = other.width;
  height = other.height;
  references = other.references;
  texture = other.texture;
  textureType = other.textureType;
  ageingDeadline = other.ageingDeadline;
  options = other.options;
  lastUse = other.lastUse;
  state = other.state;
  usage = other.usage;
  return *this;
}

// A virtual call in a destructor reaches only this class's version, so a derived kind has to let
// go of its own source in its own destructor.
DXTextureHandler::~DXTextureHandler() { releaseTexture(); }

// Both calls are virtual, so a derived kind also drops its movie or image use here. The handler
// object itself lives on.
void DXTextureHandler::release() {
  releaseTexture();
  releaseSource();
}

void DXTextureHandler::releaseTexture() {
  // A negative time marks the texture as released. With caching on, attach then leaves it unmade.
  lastUse = -1.0;
  if (texture) texture->Release();
  texture = nullptr;
}

bool DXTextureHandler::attach(int32_t frame, TextureSlot& slot, uint32_t options) {
  if (frame < 0) {
    return logSystemError("Texture [%s] can't be attached to frame %d", slot.name, frame);
  }
  // An entry past the end of the frame list counts as free. An occupied one is refused even if it
  // holds this same handler, so it must be detached first.
  DXTextureHandler* held = nullptr;
  if (frame == 0) {
    held = slot.mainHandler;
  } else if (frame <= slot.frameHandlers.count()) {
    held = slot.frameHandlers[frame - 1];
  }
  if (held) {
    return logSystemError(" Texture [%s] already allocated. Possible reference overload", slot.name);
  }
  // The first slot to attach settles an unknown type. Option bits are merged only while no slot
  // refers to the handler, so later slots cannot change how the shared texture is made.
  if (textureType == kTypeUnknown) textureType = slot.kind;
  if (references == 0) this->options |= options;

  // All four conditions must agree. kOptionAllocateAlways stands in for the manager's allocated
  // state, but manual allocation still wins over it. A new handler has a negative `lastUse`, so
  // with caching on it is attached without a texture.
  const bool wanted = !texture || needsReallocation();
  const bool mayAllocate = managerAllocated() || (this->options & kOptionAllocateAlways) != 0;
  const bool manual = (this->options & kOptionManualAllocation) != 0;
  const bool cachedAway = textureCaching() && lastUse < 0.0;
  if (wanted && mayAllocate && !manual && !cachedAway) {
    // Fails before the slot and the count are touched, so a failed attach needs no detach.
    if (!allocate()) return false;
    ageingDeadline = 0.0;
  }

  if (frame > 0 && frame > slot.frameHandlers.count()) {
    // Doubles the size until the frame fits: a list of 4 asked for frame 9 goes through 8 to 16,
    // and an empty one asked for frame 3 goes from 1 through 2 to 4. Frame n lives at index n - 1.
    int32_t count = slot.frameHandlers.count() > 0 ? slot.frameHandlers.count() : 1;
    while (count < frame) count *= 2;
    if (!slot.frameHandlers.resize(count)) {
      return logSystemError("Texture [%s] can't grow its frame list to %d", slot.name, count);
    }
  }
  // Counts slot entries, not slots: one handler in two frames of a slot counts twice.
  ++references;
  if (frame == 0) {
    slot.mainHandler = this;
  } else {
    slot.frameHandlers[frame - 1] = this;
  }
  return true;
}

bool DXTextureHandler::detach(int32_t frame, TextureSlot& slot, bool releaseNow) {
  DXTextureHandler** entry = nullptr;
  if (frame == 0) {
    entry = &slot.mainHandler;
  } else if (frame > 0 && frame <= slot.frameHandlers.count()) {
    entry = &slot.frameHandlers[frame - 1];
  }
  // The count may drop only for an entry that really holds this handler, or another slot's
  // reference would be lost.
  if (!entry || *entry != this) {
    return logSystemError("Texture [%s] not attached to [%s]", slot.name, name.c_str());
  }
  *entry = nullptr;
  // When the last entry goes and `releaseNow` is false, the texture stays for a later attach. The
  // handler is not deleted in either case.
  if (--references < 1) {
    references = 0;
    if (releaseNow) release();
  }
  return true;
}

// `added` only picks the sign in the log line. Without a texture the old figures stay.
void DXTextureHandler::measureMemory(bool added) {
  if (!texture) return;
  uint32_t total = 0;
  D3DSURFACE_DESC first;
  D3DSURFACE_DESC desc;
  for (uint32_t level = 0; level < kMaxLevels && levelDesc(texture, level, desc); ++level) {
    if (level == 0) {
      first = desc;
      width = static_cast<int32_t>(desc.Width);
      height = static_cast<int32_t>(desc.Height);
    }
    // Adds a fixed 128 bytes per level. A 4 by 4 texture at four bytes per texel with three levels
    // gives 64 + 16 + 4 + 3 * 128 = 468.
    total += levelBytes(desc) + 128;
  }
  memorySize = total;
  if (resourceLog()) {
    logSystem("(#) %s%.3f Kb [%s] (%s)  %ix%i x%i [%s Texture memory]", added ? "+" : "-",
              static_cast<double>(total) / 1024.0, name.c_str(), formatName(first.Format), width,
              height, static_cast<int>(texture->GetLevelCount()), poolName(first.Pool));
  }
}

bool DXTextureHandler::createFromFileInMemory(const uint8_t* bytes, uint32_t size,
                                              uint32_t loadFlags) {
  TextureHandlerServices* services = textureHandlerServices();
  if (!services) {
    return logResourceError("Cannot allocate texture [%s]. Reason: [%s]", name.c_str(),
                            "no texture loader");
  }
  return services->createFromFileInMemory(*this, bytes, size, loadFlags);
}
