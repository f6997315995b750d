#include "render/texture_slot.h"

#include <cstring>

#include "core/log.h"
#include "platform/text.h"
#include "render/resource_services.h"

TextureSlotOperations*& textureSlotOperations() {
  static TextureSlotOperations* operations = nullptr;
  return operations;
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
  std::memset(this->name, 0, sizeof this->name);
  std::memset(setupName, 0, sizeof setupName);
  if (name) {
    for (int i = 0; i < kNameSize - 1 && name[i]; ++i) {
      this->name[i] = setupName[i] = platform::toLowerAnsi(name[i]);
    }
  }
  this->kind = kind;
  this->addressU = addressU;
  this->addressV = addressV;
  this->flag = flag;
}

DXTextureHandler* TextureSlot::currentHandler() const {
  if (currentFrame > 0 && currentFrame <= frameHandlers.count() &&
      frameHandlers[currentFrame - 1]) {
    return frameHandlers[currentFrame - 1];
  }
  return mainHandler;
}

bool TextureSlot::allocateForQuality(uint32_t flags) {
  TextureSlotOperations* operations = textureSlotOperations();
  return operations && operations->allocateForQuality(*this, flags);
}

void TextureSlot::bind(int32_t stage, int32_t filterKind, int32_t flag) {
  if (TextureSlotOperations* operations = textureSlotOperations()) {
    operations->bind(*this, stage, filterKind, flag);
  }
}

void TextureSlot::bindToStages(const int32_t* registers, int32_t a, int32_t b) {
  if (TextureSlotOperations* operations = textureSlotOperations()) {
    operations->bindToStages(*this, registers, a, b);
  }
}

void TextureSlot::release(int32_t flag) {
  if (TextureSlotOperations* operations = textureSlotOperations()) {
    operations->release(*this, flag);
    return;
  }
  // Without a texture manager nothing owns the handlers: only forget them.
  mainHandler = nullptr;
  frameHandlers.release();
  std::memcpy(name, setupName, sizeof name);
}
