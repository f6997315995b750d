// Texture slots: set-up, allocation of handlers by built file names,
// loading and release of the held handlers, copies and the function prefix.
#include "render/texture_slot.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/missing_resources.h"
#include "platform/text.h"
#include "render/dx_texture_handler.h"
#include "render/resource_services.h"
#include "render/texture_function_list.h"

namespace {

// Four-digit frame numbers end here.
constexpr int32_t kFrameLimit = 10000;

const char* const kQualitySuffix[3] = {"-low", "", "-high"};

// Copies at most 255 characters of `text` into a zero-filled name buffer,
// lower-cased when asked.
void storeName(char (&out)[TextureSlot::kNameSize], const char* text, bool lower) {
  std::memset(out, 0, sizeof out);
  if (!text) return;
  for (int i = 0; i < TextureSlot::kNameMax && text[i]; ++i) {
    out[i] = lower ? platform::toLowerAnsi(text[i]) : text[i];
  }
}

bool textureLoaded(const DXTextureHandler& handler) { return handler.deviceTexture() != nullptr; }

}  // namespace

TextureSlotServices*& textureSlotServices() {
  static TextureSlotServices* services = nullptr;
  return services;
}

TextureSlot::TextureSlot() {
  std::memset(name, 0, sizeof name);
  std::memset(setupName, 0, sizeof setupName);
}

TextureSlot::~TextureSlot() {
  if (mainHandler && !resourcesInDebugExit()) {
    logError("Unreleased texture handler to [%s]. re-Call release from destructor", setupName);
    release(0);
  }
  frameHandlers.release();
}

void TextureSlot::set(int32_t kind, const char* name, int32_t addressU, int32_t addressV,
                      uint8_t flag) {
  enabled = true;
  storeName(this->name, name, true);
  storeName(setupName, name, true);
  this->kind = kind;
  this->addressU = addressU;
  this->addressV = addressV;
  this->flag = flag;
}

int32_t TextureSlot::heldFrames() const {
  int32_t frames = frameHandlers.count();
  while (frames > 0 && !frameHandlers[frames - 1]) --frames;
  return frames + 1;
}

DXTextureHandler* TextureSlot::currentHandler() const {
  if (currentFrame > 0 && currentFrame <= frameHandlers.count() &&
      frameHandlers[currentFrame - 1]) {
    return frameHandlers[currentFrame - 1];
  }
  return mainHandler;
}

bool TextureSlot::buildName(char (&out)[kNameSize], const char* base, bool animated,
                            int32_t frame, int32_t mipLevel, int32_t quality) {
  char frameText[16] = "";
  char mipText[16] = "";
  if (animated) std::snprintf(frameText, sizeof frameText, "%04i", int(frame));
  if (mipLevel > 0) std::snprintf(mipText, sizeof mipText, "-m%02i", int(mipLevel));
  const size_t length = std::strlen(base) + std::strlen(frameText) + std::strlen(mipText) +
                        std::strlen(kQualitySuffix[quality]);
  // A name cut short would find another texture than the one meant.
  if (length > size_t(kNameMax)) return false;
  std::memset(out, 0, sizeof out);
  std::snprintf(out, sizeof out, "%s%s%s%s", base, frameText, mipText, kQualitySuffix[quality]);
  return true;
}

bool TextureSlot::allocateFrame(int32_t frame, int32_t quality, int32_t mipLevel,
                                uint32_t flags, bool existenceCheck) {
  TextureSlotServices* services = textureSlotServices();
  if (!services) return false;
  struct Variant {
    int32_t quality, mipLevel;
  } variants[4];
  int count = 0;
  variants[count++] = {quality, mipLevel};
  if (quality != 1) variants[count++] = {1, mipLevel};
  if (mipLevel != 0) {
    variants[count++] = {quality, 0};
    if (quality != 1) variants[count++] = {1, 0};
  }
  const bool animated = (flags & kAnimated) != 0;
  const int32_t request = (flags & kMovie) ? kRequestCompressed : kRequestAutomatic;
  char base[kNameSize];
  std::memcpy(base, setupName, sizeof base);
  base[kNameMax] = 0;
  for (int i = 0; i < count; ++i) {
    // The attach messages name the slot by its current name: the built one.
    if (!buildName(name, base, animated, frame, variants[i].mipLevel, variants[i].quality)) {
      continue;
    }
    if (existenceCheck && !services->handlerExists(name, request)) continue;
    if (services->attachToSlot(animated ? frame : 0, name, *this, flags)) return true;
  }
  return false;
}

bool TextureSlot::allocate(int32_t quality, int32_t mipLevel, uint32_t flags,
                           bool existenceCheck, bool quiet) {
  if (!enabled) return true;
  if (mainHandler) logError(" Try to allocate texture [%s] twice", setupName);
  // A negative quality has no suffix either.
  if (quality > 2 || quality < 0) return logError("Invalid texture quality value");
  if (mipLevel < 0) mipLevel = 0;
  if (!textureSlotServices()) return false;

  const bool animated = (flags & kAnimated) != 0;
  for (int32_t frame = 0; frame < kFrameLimit; ++frame) {
    if (!allocateFrame(frame, quality, mipLevel, flags, existenceCheck)) break;
    if (!animated) break;
  }
  // The built names were only for the manager: the slot keeps its own.
  std::memcpy(name, setupName, sizeof name);
  if (mainHandler) return true;
  if (!quiet && !isDamagedResource(setupName)) {
    // (A damaged file was told as such when it was refused.)
    logError(" Cannot allocate %s texture [%s]: Not found", animated ? "animated" : "", setupName);
    noteMissingResource(setupName);
  }
  return false;
}

bool TextureSlot::allocateForQuality(uint32_t flags, bool quiet) {
  TextureSlotServices* services = textureSlotServices();
  const TextureSlotServices::Profile profile =
      services ? services->profile() : TextureSlotServices::Profile{};
  const int32_t quality = profile.resWidth >= 800 ? profile.quality : 0;
  return allocate(quality, 0, flags, true, quiet);
}

bool TextureSlot::allocateHandlers() {
  if (!enabled) return true;
  bool ok = mainHandler != nullptr;
  if (mainHandler && !textureLoaded(*mainHandler) && !mainHandler->allocate()) {
    logError("Can't allocate texture %i) [%s]", 0, setupName);
    ok = false;
  }
  for (int32_t i = 0; i < frameHandlers.count(); ++i) {
    DXTextureHandler* handler = frameHandlers[i];
    // The frame array grows by doubling: entries past the last frame are
    // empty and stand for no frame.
    if (!handler || textureLoaded(*handler)) continue;
    if (!handler->allocate()) {
      logError("Can't allocate texture %i) [%s]", int(i + 1), setupName);
      ok = false;
    }
  }
  if (ok) return true;
  logError("Fail to allocate texture handler [%s]", setupName);
  enabled = false;
  return false;
}

void TextureSlot::release(int32_t mode) {
  if (!mainHandler && frameHandlers.count() == 0) return;
  // Movie handlers let go of their texture with their last slot.
  const bool now = mode != 0 || (mainHandler && mainHandler->isMovie());
  if (mainHandler && !mainHandler->detach(0, *this, now)) {
    logError(" Can't release texture [%s]", name);
  }
  mainHandler = nullptr;
  // An empty entry does not end the walk: a frame after it still holds a
  // reference that would otherwise never be given back.
  for (int32_t i = 0; i < frameHandlers.count(); ++i) {
    DXTextureHandler* handler = frameHandlers[i];
    if (handler && !handler->detach(i + 1, *this, now)) {
      logError(" Can't release texture [%s]", name);
    }
  }
  frameHandlers.release();
  std::memcpy(name, setupName, sizeof name);
  currentFrame = 0;
}

void TextureSlot::assign(const TextureSlot& other) {
  if (this == &other) return;
  release(0);
  enabled = other.enabled;
  kind = other.kind;
  addressU = other.addressU;
  addressV = other.addressV;
  flag = other.flag;
  std::memcpy(name, other.name, sizeof name);
  std::memcpy(setupName, other.setupName, sizeof setupName);
  currentFrame = other.currentFrame;
  mainHandler = other.mainHandler;
  frameHandlers = other.frameHandlers;
  // Each slot gives its references back on its own release, so the copy
  // counts its own.
  if (mainHandler) ++mainHandler->references;
  for (DXTextureHandler* handler : frameHandlers) {
    if (handler) ++handler->references;
  }
}

bool TextureSlot::isValid() {
  if (name[0] == 0) return true;
  TextureSlotServices* services = textureSlotServices();
  return services && services->handlerExists(name, kRequestAutomatic);
}

void TextureSlot::copyAlphaFlag() {
  if (!mainHandler) return;
  flag = (mainHandler->state & DXTextureHandler::kStateAlpha) ? 1 : 0;
}

void TextureSlot::setFunctionName(const char* functions) {
  TextureFunctionList list;
  const std::string plain = list.parse(name) ? list.name() : std::string();
  const std::string full = ">" + std::string(functions ? functions : "") + ">" + plain;
  storeName(name, full.c_str(), false);
  storeName(setupName, full.c_str(), false);
}
